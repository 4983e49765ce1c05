// The pairing windows: the question for a new phone (its code, "Pair", "Cancel"), the question for
// a phone that cannot encrypt (No the default), the paired phones on the Connection page, and the
// connection guide's QR code with this computer's address, port and certificate.
#include "device/DeviceLink.h"
#include "device/LinkIdentity.h"
#include "device/Pairings.h"
#include "tests/dialogs/DialogFixture.h"
#include "ui/dialogs/ConnectionGuide.h"
#include "ui/dialogs/PairingDialog.h"
#include "ui/dialogs/SettingsSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// An encrypted peer gets a 64-character fingerprint of one repeated character, so a different key
// character gives a different fingerprint, and it gets the same code the dialog is handed. An
// unencrypted peer keeps both fields empty.
LinkPeer Peer(bool encrypted, char key = 'a')
{
    LinkPeer peer;
    peer.encrypted = encrypted;
    if (encrypted) {
        peer.fingerprint = QString(64, QChar::fromLatin1(key));
        peer.code = u"K7Q2M9XD"_s;
    }
    return peer;
}

// Looks for the id in the store's list of paired phones by a linear scan, which is enough for the
// few entries a test creates.
bool Paired(const QString& id)
{
    for (const PairedPhone& phone : pairings().Paired())
        if (phone.id == id) return true;
    return false;
}

class PairingWindows : public DialogTest {};

} // namespace

// Runs the same question twice, pressing Pair in one round and Cancel in the other. Each round
// uses its own id so the first round's verdict cannot carry over into the second. Check has to
// answer NowWaiting first, which puts the phone in the state the dialog then decides.
TEST_F(PairingWindows, PairTrustsTheKeyAndCancelRefusesIt)
{
    for (const bool pair : {true, false}) {
        const QString id = pair ? u"P-PAIR"_s : u"P-CANCEL"_s;
        ASSERT_EQ(pairings().Check(id, u"Anna's phone"_s, Peer(true)), Pairings::Verdict::NowWaiting);
        // The last argument follows the peer's encryption: true here, false for the unencrypted
        // phone in the next test.
        PairingDialog dialog(id, u"Anna's phone"_s, u"K7Q2M9XD"_s, true);
        // The dialog lives on the stack and is read after the click, so it must not delete itself
        // when a button closes it.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(dialog.QuestionLabel()->text(), u"Pair with Anna's phone?"_s);
        // The eight-character code is shown as two groups of four.
        EXPECT_EQ(dialog.CodeLabel()->text(), u"K7Q2 M9XD"_s);
        EXPECT_EQ(dialog.PairButton()->text(), u"Pair"_s);
        EXPECT_EQ(dialog.CancelButton()->text(), u"Cancel"_s);
        (pair ? dialog.PairButton() : dialog.CancelButton())->click();
        EXPECT_EQ(Paired(id), pair);
        // A second Check with an empty name returns the stored decision: Trusted after Pair,
        // Refused after Cancel.
        EXPECT_EQ(pairings().Check(id, {}, Peer(true)),
                  pair ? Pairings::Verdict::Trusted : Pairings::Verdict::Refused);
    }
}

TEST_F(PairingWindows, AnOldPhoneIsAskedWithNoAsTheDefault)
{
    ASSERT_EQ(pairings().Check(u"OLD-1"_s, u"Old phone"_s, Peer(false)), Pairings::Verdict::NowWaiting);
    PairingDialog dialog(u"OLD-1"_s, u"Old phone"_s, {}, false);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // Shown so that isVisible and the default button reflect a real window; a hidden dialog
    // reports all of its children as invisible.
    dialog.show();
    EXPECT_EQ(dialog.QuestionLabel()->text(),
              u"Old phone cannot encrypt the connection. Anyone on your network could read your messages. "
              u"Connect anyway?"_s);
    EXPECT_FALSE(dialog.CodeLabel()->isVisible());
    EXPECT_TRUE(dialog.CancelButton()->isDefault());
    EXPECT_FALSE(dialog.PairButton()->isDefault());
    // Enter takes the default: the phone is not allowed.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(Paired(u"OLD-1"_s));
    EXPECT_EQ(pairings().Check(u"OLD-1"_s, {}, Peer(false)), Pairings::Verdict::Refused);
}

TEST_F(PairingWindows, TheConnectionPageListsPairingsAndRemovesOneOnOk)
{
    for (const QString& id : {u"KEEP"_s, u"DROP"_s}) {
        // The two phones get different key characters ('b' and 'c'), so the DROP row's fingerprint
        // can be told apart from KEEP's.
        pairings().Check(id, id + u" phone"_s, Peer(true, id == u"KEEP"_s ? 'b' : 'c'));
        ASSERT_TRUE(pairings().Accept(id));
    }
    SettingsSheet sheet(settingsRecord());
    QTreeWidget* list = sheet.Connection()->PairingList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 1 holds the phone's id; column 2 holds the description, which names the encryption
    // and the fingerprint split by colons.
    QTreeWidgetItem* drop = list->findItems(u"DROP"_s, Qt::MatchExactly, 1).value(0);
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->text(2).contains(u"encrypted"_s));
    EXPECT_TRUE(drop->text(2).contains(u"cccc:cccc"_s));
    drop->setSelected(true);
    sheet.Connection()->RemovePairingButton()->click();
    // Removing a row changes only the list; the store is not written until the sheet is accepted.
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_TRUE(Paired(u"DROP"_s)) << "nothing changes before OK";
    sheet.accept();
    EXPECT_FALSE(Paired(u"DROP"_s));
    EXPECT_TRUE(Paired(u"KEEP"_s));
    // After removal the phone is unknown again, so Check treats it as new (NowWaiting) rather than
    // Refused.
    EXPECT_EQ(pairings().Check(u"DROP"_s, {}, Peer(true, 'c')), Pairings::Verdict::NowWaiting);
}

TEST_F(PairingWindows, TheGuidesWifiPageCarriesAddressPortAndCertificate)
{
    // The host address comes from a replaceable service function, so the expected pairing text is
    // known in advance.
    dialogServices().hostAddress = [] { return u"192.168.7.20"_s; };
    settingsRecord().wifiport = 21799;
    ConnectionGuide guide(settingsRecord());
    guide.LinkRadio(ConnectionGuide::Link::Wifi)->setChecked(true);
    // Three Next clicks, with a code typed into guideCode before the third, bring the guide to the
    // page that shows the pairing text.
    for (int step = 1; step < 4; ++step) {
        if (step == 3) guide.findChild<QLineEdit*>(u"guideCode"_s)->setText(u"12345"_s);
        guide.findChild<QPushButton*>(u"next"_s)->click();
    }
    // The expected fingerprint is computed from the link's own certificate bytes, so the test does
    // not depend on which certificate was generated.
    const std::shared_ptr<const LinkIdentity> identity = deviceLink().Identity();
    ASSERT_TRUE(identity && identity->IsValid());
    EXPECT_EQ(guide.PairingText(), u"tellvane:pc?host=192.168.7.20&port=21799&cert=sha256:"_s +
                                       CertificateFingerprint(identity->certificateDer));
    // A non-null pixmap shows that the pairing text was encoded and drawn.
    EXPECT_FALSE(guide.PairingCode()->pixmap().isNull());
}
