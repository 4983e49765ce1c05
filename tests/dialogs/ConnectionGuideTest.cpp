/*
 * Drives the connection guide dialog through its pages and checks the page titles and which
 * widgets show for each chosen link. It also checks the Bluetooth page text for a started and a
 * failed server, and what finishing, cancelling and the open-folder button leave in the stored
 * profile, the notices, the message boxes and the opened targets. Each test builds a guide over
 * the fixture's shared settings record, whose stub services record instead of acting. ToLinkPage
 * is the common walk from the first page, through the link choice, to step 3; most tests start
 * from there before pressing Next or Cancel.
 */
#include "ui/dialogs/ConnectionGuide.h"

#include "tests/dialogs/DialogFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Inherits the fresh installation of DialogTest, so each test starts on an empty profile with stub
// services that record what the guide asks for.
class ConnectionGuideTest : public tv::test::DialogTest {
protected:
    using Link = ConnectionGuide::Link;
    // Walks from the first page to the link page of `link`.
    void ToLinkPage(ConnectionGuide& guide, Link link)
    {
        guide.NextButton()->click();
        guide.LinkRadio(link)->click();
        guide.NextButton()->click();
        // Steps count from 1, and the chosen link's own page is step 3. The ASSERT returns only
        // from this helper, so a caller goes on after a failed walk unless it checks for failure
        // itself.
        ASSERT_EQ(guide.Step(), 3);
    }
};

} // namespace

TEST_F(ConnectionGuideTest, PagesFollowTheChosenLink)
{
    // One case per link: the title of its page, the step on which Next turns into Finish (Wi-Fi
    // has one page more, the address page), and the target its link button must open.
    const struct {
        Link link;
        QString linkTitle;
        int lastStep;
        QString linkTarget; // of the link button on the link page; empty when it is hidden
    } cases[] = {
        {Link::Bluetooth, u"Bluetooth Connection"_s, 3, u"https://www.tellvane.example/bluetooth.aspx"_s},
        {Link::Wifi, u"Wi-Fi Connection Code"_s, 4, QString()},
        {Link::Usb, u"USB Connection"_s, 3, u"https://www.tellvane.example/usbdriver.aspx"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linkTitle.toStdString());
        // Each pass sets the code on the shared record and then builds a new guide, so every case
        // starts from the same record.
        record().WifiCode = u"13579"_s;
        ConnectionGuide guide(settingsRecord());
        EXPECT_EQ(guide.Title()->text(), u"Install APK"_s);
        EXPECT_FALSE(guide.BackButton()->isEnabled());
        EXPECT_TRUE(guide.QrCodeButton()->isVisibleTo(&guide));
        EXPECT_TRUE(guide.LinkRadio(Link::Bluetooth)->isChecked()); // Bluetooth is preselected

        guide.NextButton()->click();
        EXPECT_EQ(guide.Title()->text(), u"How do you want to connect to the device?"_s);
        EXPECT_FALSE(guide.QrCodeButton()->isVisibleTo(&guide));
        EXPECT_TRUE(guide.LinkButton()->isVisibleTo(&guide));
        // This is checked while Bluetooth is still the checked radio, before the case's own link
        // is clicked.
        EXPECT_EQ(guide.LinkButtonTarget(), u"https://www.tellvane.example/bluetooth.aspx"_s);
        guide.LinkRadio(c.link)->click();
        guide.NextButton()->click();
        EXPECT_EQ(guide.Title()->text(), c.linkTitle);
        EXPECT_EQ(guide.CodeField()->isVisibleTo(&guide), c.link == Link::Wifi);
        EXPECT_EQ(guide.LinkButton()->isVisibleTo(&guide), !c.linkTarget.isEmpty());
        // The button is clicked only when the case expects it to be visible. The fixture's open
        // service appends the target to `opened` instead of launching anything.
        if (!c.linkTarget.isEmpty()) {
            guide.LinkButton()->click();
            EXPECT_EQ(opened.last(), c.linkTarget);
        }
        // The loop ends only if Next keeps moving on. For Wi-Fi, Next must be enabled on the code
        // page, and an empty code keeps it disabled (see the Wi-Fi finishing test), so the code
        // set in the record above is needed here.
        while (guide.Step() < c.lastStep)
            guide.NextButton()->click();
        EXPECT_EQ(guide.NextButton()->text(), u"Finish"_s);
        EXPECT_TRUE(guide.OnLastPage());

        // Going back from the last page turns Finish back into Next. The result stays 0, because
        // the dialog was neither accepted nor rejected.
        guide.BackButton()->click();
        EXPECT_EQ(guide.Step(), c.lastStep - 1);
        EXPECT_EQ(guide.NextButton()->text(), u"Next >"_s);
        EXPECT_EQ(guide.result(), 0);
    }
}

TEST_F(ConnectionGuideTest, BluetoothPageStartsTheServerAndSaysWhereItListens)
{
    // The fixture's startBluetoothServer returns bluetoothPort, so 4 acts as a started server and
    // -1 as a failed one. The expected text is picked by whether the port is above zero.
    for (const int port : {4, -1}) {
        bluetoothPort = port;
        ConnectionGuide guide(settingsRecord());
        ToLinkPage(guide, Link::Bluetooth);
        if (port > 0)
            EXPECT_TRUE(guide.Text()->text().startsWith(u"Bluetooth is started on port 4."_s))
                << guide.Text()->text().toStdString();
        else
            EXPECT_TRUE(
                guide.Text()->text().startsWith(u"Tellvane was unable to initiate the bluetooth adapter."_s));
    }
}

TEST_F(ConnectionGuideTest, FinishingOnWifiStoresTheCodeTurnsBluetoothOffAndKeepsUsb)
{
    // Both links are on beforehand, so finishing on Wi-Fi must show which one it turns off and
    // which it keeps.
    record().EnableBT = true;
    record().EnableUSB = true;
    // The fixture's hostAddress service returns this value, and the address page must show it in
    // the label named guideAddress.
    hostAddress = u"192.168.7.3"_s;
    ConnectionGuide guide(settingsRecord());
    ToLinkPage(guide, Link::Wifi);
    EXPECT_FALSE(guide.NextButton()->isEnabled()); // no code yet
    QTest::keyClicks(guide.CodeField(), u"24680"_s);
    EXPECT_TRUE(guide.NextButton()->isEnabled());
    guide.NextButton()->click();
    EXPECT_EQ(guide.Title()->text(), u"Wi-Fi IP-address"_s);
    EXPECT_NE(guide.findChild<QLabel*>(u"guideAddress"_s), nullptr);
    EXPECT_EQ(guide.findChild<QLabel*>(u"guideAddress"_s)->text(), u"192.168.7.3"_s);

    guide.NextButton()->click();
    EXPECT_EQ(guide.result(), QDialog::Accepted);
    // Stored reads the profile back, so these checks confirm the choice was written out and not
    // only kept in the in-memory record.
    EXPECT_EQ(Stored(u"settings/WifiCode"_s).toString(), u"24680"_s);
    EXPECT_EQ(Stored(u"settings/EnableBT"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/EnableUSB"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/ShowGuide"_s).toInt(), 0);
    // The count comes from the fixture's NoticeRecorder.
    EXPECT_GE(recorder.Count(UM_CONNECTION_SETTINGS), 1);
    EXPECT_EQ(
        MessageTexts(),
        QStringList{u"You can now connect from the phone: open the Tellvane app there and start the "
                    u"connection. The status bar shows when the phone is connected; Settings..., page "
                    u"Connection, changes how it connects."_s});
}

TEST_F(ConnectionGuideTest, FinishingOnBluetoothOrUsbTurnsThatLinkOn)
{
    {
        // This block has its own scope, so the first guide is destroyed before the second is built
        // over the same record.
        ConnectionGuide guide(settingsRecord());
        ToLinkPage(guide, Link::Bluetooth);
        guide.NextButton()->click();
        EXPECT_EQ(guide.result(), QDialog::Accepted);
        EXPECT_EQ(Stored(u"settings/EnableBT"_s).toInt(), 1);
        EXPECT_EQ(Stored(u"settings/EnableUSB"_s).toInt(), 0);
        // usbChosen counts calls to the chooseUsb stub, which finishing on Bluetooth must not
        // make.
        EXPECT_EQ(usbChosen, 0);
    }
    // Bluetooth is switched off so the USB case does not start with it left on by the block above.
    record().EnableBT = false;
    ConnectionGuide guide(settingsRecord());
    ToLinkPage(guide, Link::Usb);
    guide.NextButton()->click();
    EXPECT_EQ(guide.result(), QDialog::Accepted);
    EXPECT_EQ(usbChosen, 1);
    EXPECT_EQ(Stored(u"settings/EnableUSB"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/ShowGuide"_s).toInt(), 0);
}

TEST_F(ConnectionGuideTest, CancelChangesNothingSoTheGuideComesAgain)
{
    ConnectionGuide guide(settingsRecord());
    ToLinkPage(guide, Link::Wifi);
    QTest::keyClicks(guide.CodeField(), u"11111"_s);
    // Cancel is reached by its object name.
    guide.findChild<QPushButton*>(u"cancel"_s)->click();
    EXPECT_EQ(guide.result(), QDialog::Rejected);
    // The in-memory record still asks for the guide and still has no code. An invalid Stored value
    // means the key was never written.
    EXPECT_TRUE(record().ShowGuide);
    EXPECT_TRUE(record().WifiCode.isEmpty());
    EXPECT_FALSE(Stored(u"settings/ShowGuide"_s).isValid());
    EXPECT_EQ(recorder.Count(UM_CONNECTION_SETTINGS), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConnectionGuideTest, OpenFolderShowsTheAppFolder)
{
    ConnectionGuide guide(settingsRecord());
    guide.OpenFolderButton()->click();
    // The fixture's programFolder ends in a slash, so appending apk gives the folder inside it.
    EXPECT_EQ(opened, QStringList{paths().programFolder + u"apk"_s});
}
