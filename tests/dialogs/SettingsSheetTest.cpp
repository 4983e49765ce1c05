/*
 * Drives the settings sheet through its four pages. The DialogTest fixture supplies the answers of
 * file pickers, font dialog and yes/no questions (pickedSound, pickedFont, answerYes) and records
 * messages, opened files and picker folders, so a test sets those members before it clicks. Most
 * tests build a SettingsSheet over the settings record, change widgets, then accept or reject, and
 * read the result back through Stored, the record or files in the data folder. A rejected sheet
 * writes nothing, while a few actions (writing the font file, choosing USB, resetting contacts)
 * take effect at once.
 */
#include "ui/dialogs/SettingsSheet.h"
#include "ui/send/Spelling.h"

#include "core/Language.h"
#include "platform/Autostart.h"
#include "contacts/ContactStore.h"
#include "tests/dialogs/DialogFixture.h"
#include "ui/Translate.h"
#include "ui/dialogs/FontConversion.h"
#include "view/HtmlPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

class SettingsSheetTest : public tv::test::DialogTest {
protected:
    // Resolves a file name inside the program's data folder.
    QString DataFile(const QString& name) const { return paths().dataFile(name); }
    // Replaces the field's contents with real key events, so validators and change handlers run as
    // they do for a user; an empty text is entered as Delete over the selection.
    void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
};

} // namespace

TEST_F(SettingsSheetTest, PagesInTabOrderWithTheirCaptions)
{
    SettingsSheet sheet(record());
    EXPECT_EQ(sheet.windowTitle(), u"Settings"_s);
    ASSERT_EQ(sheet.Tabs()->count(), 4);
    const QStringList captions = {u"Basic"_s, u"Style"_s, u"Connection"_s, u"Advanced"_s};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sheet.Tabs()->tabText(i), captions[i]);
}

TEST_F(SettingsSheetTest, BasicPageWritesItsOptionsOnOkAndNothingOnCancel)
{
    {
        // The first sheet lives in its own scope so it is gone before the second one is opened
        // over the same record.
        SettingsSheet sheet(record());
        BasicSettingsPage* page = sheet.Basic();
        // A fresh profile shows the defaults.
        EXPECT_FALSE(page->TrayMessageBox()->isChecked());
        EXPECT_TRUE(page->PlaySoundBox()->isChecked());
        EXPECT_TRUE(page->NotificationPanelBox()->isChecked());
        EXPECT_TRUE(page->IncomingCallsBox()->isChecked());
        EXPECT_FALSE(page->HideMinimizedBox()->isChecked());
        EXPECT_EQ(page->ListStyleBox()->currentText(), u"Chat"_s);

        page->TrayMessageBox()->setChecked(true);
        page->HideMinimizedBox()->setChecked(true);
        page->IncomingCallsBox()->setChecked(false);
        page->ListStyleBox()->setCurrentIndex(1);
        sheet.reject();
    }
    EXPECT_FALSE(record().TrayMessage);
    // After Cancel the list style has no stored value at all, not even the default.
    EXPECT_FALSE(Stored(u"settings/ListStyle"_s).isValid());

    SettingsSheet sheet(record());
    BasicSettingsPage* page = sheet.Basic();
    page->TrayMessageBox()->setChecked(true);
    page->HideMinimizedBox()->setChecked(true);
    page->NotificationPanelBox()->setChecked(false);
    page->IncomingCallsBox()->setChecked(false);
    page->ListStyleBox()->setCurrentIndex(1);
    // No session bus here: the desktop's notifications are not offered, the choice is kept as it is.
    EXPECT_FALSE(page->DesktopNotificationsBox()->isEnabled());
    EXPECT_FALSE(page->DesktopNotificationsBox()->toolTip().isEmpty());
    page->DesktopNotificationsBox()->setChecked(true);
    // A click turns the sound off (it is on by default), which disables the file picker.
    page->PlaySoundBox()->click();
    EXPECT_FALSE(page->PickFileButton()->isEnabled());
    sheet.OkButton()->click();

    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(Stored(u"settings/TrayMessage"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/HideMinimized"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/ShowNotificationPanel"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/ShowIncomingCalls"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/PlaySound"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/ListStyle"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/UseDesktopNotifications"_s).toInt(), 1);
    EXPECT_GE(recorder.Count(UM_LIST_CHANGED, -6), 1); // the list style changed: the views hear it
}

TEST_F(SettingsSheetTest, PickFileChecksPlaySoundAndAChoiceCancelledKeepsTheFile)
{
    // The sound starts off, so the picker button is disabled until the box is checked.
    record().PlaySound = false;
    record().SoundFile = dir.path() + u"/program/Media/ding.wav"_s;
    QDir().mkpath(dir.path() + u"/program/Media"_s);
    SettingsSheet sheet(record());
    BasicSettingsPage* page = sheet.Basic();
    EXPECT_FALSE(page->PickFileButton()->isEnabled());
    page->PlaySoundBox()->setChecked(true);

    EXPECT_TRUE(page->PickFileButton()->isEnabled());

    // An empty answer means the picker was cancelled: the label keeps the current path, and the
    // picker opened in that sound's folder.
    pickedSound.clear(); // cancelled
    page->PickFileButton()->click();
    // soundFolders records the folder each picker opened in, in order.
    EXPECT_EQ(soundFolders, QStringList{dir.path() + u"/program/Media"_s});
    EXPECT_EQ(page->SoundFileLabel()->text(), dir.path() + u"/program/Media/ding.wav"_s);

    pickedSound = u"/home/anna/sounds/bell.wav"_s;
    page->PickFileButton()->click();
    EXPECT_TRUE(page->PlaySoundBox()->isChecked());
    EXPECT_EQ(page->SoundFileLabel()->text(), u"/home/anna/sounds/bell.wav"_s);
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/SoundFile"_s).toString(), u"/home/anna/sounds/bell.wav"_s);
    // Choosing a file also keeps PlaySound on, and both are stored only on accept.
    EXPECT_EQ(Stored(u"settings/PlaySound"_s).toInt(), 1);
}

// A sound chosen once: the next picker without a current sound opens where it was, not at the
// program's sounds again; a folder that is gone no longer counts.
TEST_F(SettingsSheetTest, TheSoundPickerOpensWhereASoundWasLastChosen)
{
    QDir().mkpath(dir.path() + u"/program/Media"_s);
    QDir().mkpath(dir.path() + u"/sounds"_s);
    record().PlaySound = true;
    record().SoundFile.clear();
    {
        SettingsSheet sheet(record());
        // This sheet is destroyed without being accepted, yet the folder of the picked sound is
        // remembered.
        pickedSound = dir.path() + u"/sounds/bell.wav"_s;
        sheet.Basic()->PickFileButton()->click();
    }
    {
        SettingsSheet sheet(record()); // the sound was not kept: Cancel
        sheet.Basic()->PickFileButton()->click();
    }
    // Removing the remembered folder makes the next picker fall back to the program's sounds.
    QDir(dir.path() + u"/sounds"_s).removeRecursively();
    {
        SettingsSheet sheet(record());
        sheet.Basic()->PickFileButton()->click();
    }
    // The three openings: the program's Media folder while nothing was chosen, the remembered
    // sounds folder, then Media again once that folder is gone.
    EXPECT_EQ(soundFolders, QStringList({dir.path() + u"/program/Media"_s, dir.path() + u"/sounds"_s,
                                         dir.path() + u"/program/Media"_s}));
}

// The sound pickers' file type is named in the program's language; the patterns stay as they are.
TEST_F(SettingsSheetTest, SoundFileTypeIsNamedInTheProgramsLanguage)
{
    EXPECT_EQ(SoundFileFilter(), u"Wave Files (*.WAV *.wav)"_s);
    QDir().mkpath(paths().programFolder + u"LANG"_s);
    // A language file is UTF-16 text after the FF FE byte-order mark, with one line per text: its
    // number, a tab, the text. The filter's name is looked up under the number on this line.
    const QString lines = u"31103\tWave-Dateien\n"_s;
    QByteArray bytes("\xFF\xFE");
    // Appends the string's UTF-16 code units byte for byte after the byte-order mark.
    bytes += QByteArray(reinterpret_cast<const char*>(lines.utf16()), lines.size() * 2);
    tv::test::writeFile(paths().programFolder + u"LANG/DE.txt"_s, bytes);
    // Code 0 follows the system language, given here as 1031, which makes the lookup read
    // LANG/DE.txt.
    language().SelectLanguage(0, 1031);
    // The destructor switches back to English even when an ASSERT ends the test early, so later
    // tests do not see the German text.
    struct BackToEnglish {
        ~BackToEnglish() { language().SelectLanguage(-1, 1033); }
    } restore;
    EXPECT_EQ(SoundFileFilter(), u"Wave-Dateien (*.WAV *.wav)"_s);
}

TEST_F(SettingsSheetTest, SelectFontWritesFontDatAtOnceEvenWhenTheSheetIsCancelled)
{
    QFont chosen(u"DejaVu Sans"_s);
    chosen.setPointSize(12);
    chosen.setBold(true);
    chosen.setItalic(true);
    // The font dialog will answer with this font.
    pickedFont = chosen;
    {
        SettingsSheet sheet(record());
        sheet.Basic()->SelectFontButton()->click();
        EXPECT_TRUE(sheet.Basic()->FontSample()->text().startsWith(u"DejaVu Sans, 12"_s));
        // The sheet is cancelled, but the font was written when it was chosen.
        sheet.reject();
    }
    const QByteArray bytes = tv::test::readFile(DataFile(u"font.dat"_s));
    // font.dat holds one fixed-size record of 92 bytes.
    ASSERT_EQ(bytes.size(), 92);
    // The height is stored in pixels at the screen's logical DPI: at 96 dpi, 12 pt gives
    // -qRound(12 * 96 / 72) = -16.
    const int dpi = qRound(QApplication::primaryScreen()->logicalDotsPerInchY());
    const LogFont stored = LogFont::FromBytes(bytes, LogFont());
    EXPECT_EQ(stored.height, -qRound(12.0 * dpi / 72));
    // Bold is stored as weight 700.
    EXPECT_EQ(stored.weight, 700);
    EXPECT_EQ(stored.italic, 1);
    EXPECT_EQ(stored.underline, 0);
    EXPECT_EQ(stored.faceName, u"DejaVu Sans"_s);
    EXPECT_EQ(record().ConversationFont, stored);

    // Back from the stored form to the same font.
    const QFont again = QFontFromLogFont(stored, dpi);
    EXPECT_EQ(again.family(), u"DejaVu Sans"_s);
    EXPECT_NEAR(again.pointSizeF(), 12.0, 0.01);
    EXPECT_TRUE(again.bold());
    EXPECT_TRUE(again.italic());

    // A cancelled font dialog writes nothing.
    QFile::remove(DataFile(u"font.dat"_s));
    // An empty answer means the font dialog was cancelled.
    pickedFont.reset();
    SettingsSheet sheet(record());
    sheet.Basic()->SelectFontButton()->click();
    EXPECT_FALSE(QFile::exists(DataFile(u"font.dat"_s)));
}

TEST_F(SettingsSheetTest, AFontThatCannotBeWrittenIsReported)
{
    // A folder standing where font.dat belongs makes the write fail.
    QDir().mkpath(DataFile(u"font.dat"_s)); // a folder in the file's place
    pickedFont = QFont(u"DejaVu Serif"_s, 11);
    const LogFont before = record().ConversationFont;
    SettingsSheet sheet(record());
    sheet.Basic()->SelectFontButton()->click();
    // The failure is reported once as an error, and the record keeps its previous font.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Error);
    EXPECT_FALSE(messages[0].second.isEmpty());
    EXPECT_EQ(record().ConversationFont, before);
}

TEST_F(SettingsSheetTest, StylePageListsTheThemePicturesAndStoresTheChosenOne)
{
    const QString themes = dir.path() + u"/program/image/Themes/"_s;
    QDir().mkpath(themes);
    for (const QString& name : {u"Sand"_s, u"BluePattern"_s, u"Aqua"_s}) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(themes + name + u".jpg"_s));
    }
    // A file that is not a picture must not appear in the list.
    tv::test::writeFile(themes + u"notes.txt"_s, "not a picture");
    QDir().mkpath(dir.path() + u"/program/html"_s);
    // The preview template's $THEME$, $FROM$ and $BODYTEXT$ markers are filled in when the preview
    // is written.
    const QString templ = u"<html><body background='$THEME$'><p>$FROM$</p><p>$BODYTEXT$</p></body></html>"_s;
    tv::test::writeFile(dir.path() + u"/program/html/preview.html"_s,
                        QByteArray("\xFF\xFE") +
                            QByteArray(reinterpret_cast<const char*>(templ.utf16()), templ.size() * 2));
    // The stored theme decides which entry is selected when the sheet opens.
    record().ActiveTheme = themes + u"BluePattern.jpg"_s;

    SettingsSheet sheet(record());
    StyleSettingsPage* page = sheet.Style();
    QStringList names;
    for (int i = 0; i < page->ThemeList()->count(); ++i)
        names << page->ThemeList()->item(i)->text();
    // Names are shown without their extension and sorted, whatever the order on disk.
    EXPECT_EQ(names, QStringList({u"Aqua"_s, u"BluePattern"_s, u"Sand"_s}));
    EXPECT_EQ(page->ThemeList()->currentItem()->text(), u"BluePattern"_s);
    EXPECT_EQ(page->PreviewTheme(), themes + u"BluePattern.jpg"_s);

    // Row 2 of the sorted list is Sand.
    page->ThemeList()->setCurrentRow(2);
    EXPECT_EQ(page->PreviewTheme(), themes + u"Sand.jpg"_s);
    // The preview page is written for the chosen picture and shown.
    const QString html = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(tv::test::readFile(PreviewPagePath()).constData() + 2),
        (tv::test::readFile(PreviewPagePath()).size() - 2) / 2);
    // The written page is UTF-16 after a two-byte mark, so the two bytes are skipped and the rest
    // halved into code units before searching for the picture's name.
    EXPECT_TRUE(html.contains(u"Sand.jpg"_s)) << html.toStdString();
    // The shown preview carries the body text filled in for $BODYTEXT$.
    EXPECT_TRUE(page->Preview()->toPlainText().contains(u"Test Message"_s))
        << page->Preview()->toPlainText().toStdString();
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/ActiveTheme"_s).toString(), themes + u"Sand.jpg"_s);
}

TEST_F(SettingsSheetTest, ConnectionPageShowsTheStoredLink)
{
    // Wi-Fi is checked, and its code field enabled, only when a code is stored and neither
    // Bluetooth nor USB is on; with no code and neither on, no radio is checked. OK stays enabled
    // in every stored state.
    const struct {
        QString code;
        bool bt, usb;
        bool wifiChecked, codeEnabled;
    } cases[] = {
        {u"12345"_s, false, false, true, true},
        {QString(), false, false, false, false},
        {u"12345"_s, true, false, false, false},
        {u"12345"_s, false, true, false, false},
    };
    for (const auto& c : cases) {
        record().WifiCode = c.code;
        record().EnableBT = c.bt;
        record().EnableUSB = c.usb;
        SettingsSheet sheet(record());
        ConnectionSettingsPage* page = sheet.Connection();
        // Labels each failure with its case's code and links.
        SCOPED_TRACE(c.code.toStdString() + (c.bt ? " bt" : "") + (c.usb ? " usb" : ""));
        EXPECT_EQ(page->CodeField()->text(), c.code);
        EXPECT_EQ(page->WifiRadio()->isChecked(), c.wifiChecked);
        EXPECT_EQ(page->BluetoothRadio()->isChecked(), c.bt);
        EXPECT_EQ(page->UsbRadio()->isChecked(), c.usb);
        EXPECT_EQ(page->CodeField()->isEnabled(), c.codeEnabled);
        EXPECT_EQ(page->CodeLabel()->isEnabled(), c.codeEnabled);
        EXPECT_TRUE(sheet.OkButton()->isEnabled());
    }
}

TEST_F(SettingsSheetTest, ConnectionPageHoldsOkWhileWifiHasNoCodeAndAppliesTheLink)
{
    SettingsSheet sheet(record());
    ConnectionSettingsPage* page = sheet.Connection();
    page->WifiRadio()->click();
    EXPECT_TRUE(page->CodeField()->isEnabled());
    // Wi-Fi without a code disables OK, and accept() is held as well, so result() stays 0.
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
    sheet.accept(); // held: the sheet stays open
    EXPECT_EQ(sheet.result(), 0);

    Type(page->CodeField(), u"12345678"_s);
    // The field takes at most seven characters, so typing eight keeps the first seven.
    EXPECT_EQ(page->CodeField()->text(), u"1234567"_s); // no longer code could ever be matched
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    Type(page->CodeField(), QString());
    EXPECT_FALSE(sheet.OkButton()->isEnabled());
    Type(page->CodeField(), u"24680"_s);

    page->BluetoothRadio()->click();
    EXPECT_FALSE(page->CodeField()->isEnabled());
    EXPECT_TRUE(sheet.OkButton()->isEnabled());
    // usbChosen counts immediate switches to USB; Bluetooth and Wi-Fi wait for OK.
    EXPECT_EQ(usbChosen, 0);
    page->UsbRadio()->click();
    EXPECT_EQ(usbChosen, 1); // USB switches the link at once
    page->BluetoothRadio()->click();

    // Clears earlier messages so that front() is the first one sent by OK.
    recorder.received.clear();
    sheet.OkButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The code stays although Bluetooth was chosen.
    EXPECT_EQ(Stored(u"settings/WifiCode"_s).toString(), u"24680"_s);
    EXPECT_EQ(Stored(u"settings/EnableBT"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/EnableUSB"_s).toInt(), 0);
    // Exactly one status message goes to the link pane.
    EXPECT_EQ(recorder.Count(UM_STATUS, status::LinkPane), 1);
    EXPECT_GE(recorder.Count(UM_CONNECTION_SETTINGS), 1);
    // The link pane hears of the change before the settings are applied.
    EXPECT_EQ(recorder.received.front().message, UM_STATUS);
}

TEST_F(SettingsSheetTest, ConnectionPageShowsTheAddressAndTheBluetoothState)
{
    // Without a host address the address label is hidden. Active Bluetooth without a peer names
    // the port; with a peer it names the peer, and the Bluetooth link is then hidden.
    const struct {
        QString host;
        bool active;
        QString peer;
        QString addressText, bluetoothText;
        bool linkShown;
    } cases[] = {
        {u"10.0.0.7"_s, false, QString(), u"Your computer's IP is 10.0.0.7"_s, QString(), true},
        {QString(), true, QString(), QString(), u"Bluetooth enabled on port 4"_s, true},
        {u"10.0.0.7"_s, true, u"00:11:22:33:44:55"_s, u"Your computer's IP is 10.0.0.7"_s,
         u"Connected to 00:11:22:33:44:55"_s, false},
    };
    for (const auto& c : cases) {
        hostAddress = c.host;
        bluetoothActive = c.active;
        bluetoothPeer = c.peer;
        bluetoothPort = 4;
        SettingsSheet sheet(record());
        ConnectionSettingsPage* page = sheet.Connection();
        // isVisibleTo(page) is used because the sheet itself is never shown.
        EXPECT_EQ(page->AddressLabel()->isVisibleTo(page), !c.addressText.isEmpty());
        if (!c.addressText.isEmpty()) EXPECT_EQ(page->AddressLabel()->text(), c.addressText);
        EXPECT_EQ(page->BluetoothLabel()->text(), c.bluetoothText);
        EXPECT_EQ(page->BluetoothLink()->isVisibleTo(page), c.linkShown);
    }

    // A phone that connects while the sheet is open shows when the page is shown again.
    bluetoothActive = true;
    bluetoothPeer.clear();
    SettingsSheet sheet(record());
    EXPECT_EQ(sheet.Connection()->BluetoothLabel()->text(), u"Bluetooth enabled on port 4"_s);
    bluetoothPeer = u"AA:BB:CC:DD:EE:FF"_s;
    // Switching to tab 2, the Connection page, reads the Bluetooth state again and shows the new
    // peer.
    sheet.Tabs()->setCurrentIndex(2);
    EXPECT_EQ(sheet.Connection()->BluetoothLabel()->text(), u"Connected to AA:BB:CC:DD:EE:FF"_s);
}

TEST_F(SettingsSheetTest, AdvancedPageWritesItsOptions)
{
    SettingsSheet sheet(record());
    AdvancedSettingsPage* page = sheet.Advanced();
    // Connecting with sync is on by default.
    EXPECT_TRUE(page->SyncConnectBox()->isChecked());
    page->SyncConnectBox()->setChecked(false);
    page->DeliveryReportBox()->setChecked(true);
    page->LoggingBox()->setChecked(true);
    page->OutlookBox()->setChecked(true);
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/SyncConnect"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/DLR"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/EnableLogging"_s).toInt(), 1);
    EXPECT_EQ(Stored(u"settings/SyncOutlookContacts"_s).toInt(), 1);
}

TEST_F(SettingsSheetTest, LanguageListPreselectsAndStoresOnlyAChoiceMade)
{
    const struct {
        int langCode, system;
        int preselected;
    } cases[] = {{0, 2060, 1}, {0, 3084, 1}, {0, 1033, 0}, {0, 1031, 9}, {-1, 1036, 0}, {1046, 1033, 11}};
    for (const auto& c : cases) {
        record().LangCode = c.langCode;
        systemLanguage = c.system;
        SettingsSheet sheet(record());
        EXPECT_EQ(sheet.Advanced()->LanguagePosition(), c.preselected) << c.langCode << " on " << c.system;
        EXPECT_EQ(sheet.Advanced()->EditLanguageButton()->isEnabled(), c.preselected != 0);
    }

    // Following the system language (0) survives an OK that leaves the list alone.
    record().LangCode = 0;
    systemLanguage = 1036;
    {
        SettingsSheet sheet(record());
        sheet.accept();
    }
    // An OK that leaves the list alone keeps 0, sets no change flag and shows no message.
    EXPECT_EQ(Stored(u"settings/LangCode"_s).toInt(), 0);
    EXPECT_EQ(Stored(u"settings/LangChange"_s).toInt(), 0);
    EXPECT_TRUE(messages.empty());

    SettingsSheet sheet(record());
    QComboBox* list = sheet.Advanced()->LanguageBox();
    // Moves away and back to English (data 0). Only the first change shows the restart notice, and
    // English is then stored as -1, not 0.
    list->setCurrentIndex(list->findData(4));
    list->setCurrentIndex(list->findData(0)); // English
    EXPECT_FALSE(sheet.Advanced()->EditLanguageButton()->isEnabled());
    ASSERT_EQ(messages.size(), 1u); // text 159 at the first change only
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Information);
    EXPECT_EQ(messages[0].second, u"This setting will have effect the next time Tellvane is started."_s);
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/LangCode"_s).toInt(), -1);
    EXPECT_EQ(Stored(u"settings/LangChange"_s).toInt(), 1);
}

// Each language under its own name, in the order of those names, whatever the program's language.
TEST_F(SettingsSheetTest, TheLanguageListIsSortedByTheNativeNames)
{
    SettingsSheet sheet(record());
    QComboBox* list = sheet.Advanced()->LanguageBox();
    // One entry for each language the program knows.
    ASSERT_EQ(list->count(), int(LanguageList().size()));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    for (const QString& name : {u"Čeština"_s, u"Русский"_s, u"Deutsch"_s, u"English"_s, u"Français"_s, u"Ελληνικά"_s})
        EXPECT_TRUE(shown.contains(name)) << qPrintable(name) << " in " << qPrintable(shown.join(u", "_s));
    EXPECT_FALSE(shown.contains(u"Czech"_s));
    EXPECT_FALSE(shown.contains(u"Russian"_s));
    // A fixed US-English collator checks the order independently of the program's language; for
    // example Čeština sorts before Dansk because Č sorts with C.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_LE(collator.compare(shown[i - 1], shown[i]), 0) << qPrintable(shown[i - 1]) << " before " << qPrintable(shown[i]);
    EXPECT_LT(shown.indexOf(u"Afrikaans"_s), shown.indexOf(u"Deutsch"_s));
    EXPECT_LT(shown.indexOf(u"Svenska"_s), shown.indexOf(u"Русский"_s));
    EXPECT_LT(shown.indexOf(u"Čeština"_s), shown.indexOf(u"Dansk"_s));
}

// The list's order is not the stored one: choosing by name stores that language's code.
TEST_F(SettingsSheetTest, ALanguageChosenInTheSortedListIsTheOneStored)
{
    SettingsSheet sheet(record());
    QComboBox* list = sheet.Advanced()->LanguageBox();
    // Found by name because the list order differs from the stored order; Svenska stores code
    // 1053.
    list->setCurrentIndex(list->findText(u"Svenska"_s));
    EXPECT_TRUE(sheet.Advanced()->EditLanguageButton()->isEnabled());
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/LangCode"_s).toInt(), 1053);
}

// The dictionaries found on the computer are listed; the one chosen is kept for the send window.
TEST_F(SettingsSheetTest, SpellingListsTheInstalledDictionariesAndKeepsTheChoice)
{
    const QString folder = dir.path() + u"/dicts"_s;
    QDir().mkpath(folder);
    // A minimal .aff/.dic pair whose only word is "zorp".
    tv::test::writeFile(folder + u"/xx_YY.aff"_s, "SET UTF-8\n");
    tv::test::writeFile(folder + u"/xx_YY.dic"_s, "1\nzorp\n");
    // DICPATH points the dictionary search at the test folder; it is unset at the end.
    qputenv("DICPATH", folder.toLocal8Bit());
    SettingsSheet sheet(record());
    QComboBox* box = sheet.Advanced()->SpellingBox();
    ASSERT_NE(box, nullptr);
    // Entry 0 has empty data, which means the dictionary follows the language.
    EXPECT_TRUE(box->itemData(0).toString().isEmpty()); // by language
    const int made = box->findData(u"xx_YY"_s);
    ASSERT_GE(made, 1);
    // Every installed dictionary that is found is listed at index 1 or later.
    for (const InstalledDictionary& d : InstalledDictionaries(DictionaryFolders()))
        EXPECT_GE(box->findData(d.name), 1) << qPrintable(d.name);
    box->setCurrentIndex(made);
    sheet.accept();
    EXPECT_EQ(Stored(u"settings/SpellDictionary"_s).toString(), u"xx_YY"_s);
    // After accept, the program's speller uses the stored dictionary, which knows the word from
    // the .dic file.
    Speller* speller = Speller::ForProgram();
    ASSERT_NE(speller, nullptr);
    EXPECT_EQ(speller->Dictionary(), u"xx_YY"_s);
    EXPECT_TRUE(speller->Check(u"zorp"_s));
    qunsetenv("DICPATH");
}

TEST_F(SettingsSheetTest, TheAddressBookBoxNamesTheAddressBook)
{
    SettingsSheet sheet(record());
    EXPECT_FALSE(sheet.Advanced()->OutlookBox()->text().contains(u"Outlook"_s));
    EXPECT_TRUE(sheet.Advanced()->OutlookBox()->text().contains(u"Address Book"_s));
}

TEST_F(SettingsSheetTest, EditLanguageOpensTheLanguageFileAndTheMissingTextsWhenTheyExist)
{
    SettingsSheet sheet(record());
    AdvancedSettingsPage* page = sheet.Advanced();
    page->LanguageBox()->setCurrentIndex(page->LanguageBox()->findText(u"Deutsch"_s));
    page->EditLanguageButton()->click();
    // Without a file of missing texts in the data folder, only the program's language file is
    // opened. Once DE.txt exists there (just a byte-order mark), both files are opened in this
    // order.
    EXPECT_EQ(opened, QStringList{paths().programFolder + u"LANG/DE.txt"_s});

    opened.clear();
    tv::test::writeFile(DataFile(u"DE.txt"_s), "\xFF\xFE");
    page->EditLanguageButton()->click();
    EXPECT_EQ(opened, QStringList({paths().programFolder + u"LANG/DE.txt"_s, DataFile(u"DE.txt"_s)}));
}

TEST_F(SettingsSheetTest, PasswordIsSetKeptAndRemovedAndNeverShown)
{
    // The password is kept in this data file.
    const QString file = DataFile(u"tvl.dat"_s);
    {
        SettingsSheet sheet(record());
        EXPECT_TRUE(sheet.Advanced()->PasswordField()->text().isEmpty());
        Type(sheet.Advanced()->PasswordField(), u"s3cret pass"_s);
        sheet.accept();
    }
    ASSERT_TRUE(QFile::exists(file));
    // The typed text does not appear in the file, yet it still checks, while a prefix of it does
    // not.
    EXPECT_FALSE(tv::test::readFile(file).contains("s3cret"));
    EXPECT_TRUE(record().CheckPassword(u"s3cret pass"_s));
    EXPECT_FALSE(record().CheckPassword(u"s3cret"_s));

    {
        SettingsSheet sheet(record()); // opened and closed with OK without touching the field
        // The field never shows the stored password, and an OK without typing keeps it.
        EXPECT_FALSE(sheet.Advanced()->PasswordField()->text().contains(u"s3cret"_s));
        sheet.accept();
    }
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(record().CheckPassword(u"s3cret pass"_s));

    {
        SettingsSheet sheet(record());
        // An emptied field removes the file and the password.
        Type(sheet.Advanced()->PasswordField(), QString());
        sheet.accept();
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(record().HasPassword());
}

TEST_F(SettingsSheetTest, ResetRemovesTheContactsOnlyAfterYes)
{
    contactList().Clear();
    contactList().Add(u"Anna"_s, u"+4917012345"_s, QString(), QString(), 2, true, false);
    contactList().Add(u"Ben"_s, u"+4917099999"_s, QString(), QString(), 2, true, true);
    SettingsSheet sheet(record());
    // answerYes answers the question box; No first, which must leave both contacts.
    answerYes = false;
    sheet.Advanced()->ResetContactsButton()->click();
    ASSERT_EQ(questions.size(), 1);
    // Exactly one question was asked, and it begins with the removal question.
    EXPECT_TRUE(questions[0].startsWith(u"Do you like to remove all contacts stored in Tellvane?"_s));
    EXPECT_EQ(contactList().Count(), 2);
    answerYes = true;
    sheet.Advanced()->ResetContactsButton()->click();
    EXPECT_EQ(contactList().Count(), 0);
}

TEST_F(SettingsSheetTest, BasicPageCarriesTheControlNumbersOfItsTextBlock)
{
    SettingsSheet sheet(record());
    // Finds the text block whose number is the Basic page's; if several match, the last one is
    // used.
    const DialogTextBlock* block = nullptr;
    for (const DialogTextBlock& b : DialogTextBlocks())
        if (b.dialogNumber == BasicSettingsPage::kDialogNumber) block = &b;
    ASSERT_NE(block, nullptr);
    for (const DialogControlText& control : block->controls) {
        if (control.controlId == 1090) continue; // the sound file's path: a value, never translated
        int found = 0;
        for (QWidget* child : sheet.Basic()->findChildren<QWidget*>())
            found += child->property(kControlIdProperty).toInt() == control.controlId;
        EXPECT_EQ(found, 1) << control.controlId;
    }
}

TEST_F(SettingsSheetTest, SettingsCommandSavesAndReloadsTheRecordAfterOkAndCancel)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Changed in memory without saving; in both rounds this value ends up in the profile, so
        // the command saves the record whether the sheet is accepted or not.
        record().Folder = ok ? 7 : 8; // changed by the main view without a save
        bool refreshed = false;
        // The zero timer fires inside the sheet's modal loop, so the sheet is found as the active
        // modal widget and closed from there.
        QTimer::singleShot(0, [ok] {
            auto* sheet = qobject_cast<SettingsSheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            sheet->Basic()->HideMinimizedBox()->setChecked(ok);
            ok ? sheet->accept() : sheet->reject();
        });
        // The command returns whether the sheet was accepted and calls the refresh callback only
        // after OK.
        EXPECT_EQ(RunSettingsCommand(nullptr, [&] { refreshed = true; }), ok);
        EXPECT_EQ(refreshed, ok);
        EXPECT_EQ(Stored(u"settings/Folder"_s).toInt(), ok ? 7 : 8);
        EXPECT_EQ(record().Folder, ok ? 7 : 8);
        // The second round's false is cancelled, so the first round's accepted true is what is
        // read back.
        EXPECT_TRUE(record().HideMinimized); // from the first round's OK, read back from the profile
        EXPECT_EQ(currentSettings().HideMinimized, true);
    }
}

TEST_F(SettingsSheetTest, PagesTakeTheirTextsFromTheLanguageFile)
{
    QDir().mkpath(paths().programFolder + u"LANG"_s);
    // 10701 is the Basic page block's own caption and 192 the string table's tab caption for the
    // same page; the test expects the block's text to win.
    const QString lines =
        u"192\tRéglages de base\n10701\tGénéral\n10702\tMessage dans la zone de notification\n"
        u"10713\tNotifications du bureau\n309\tConnexion\n"_s;
    QByteArray bytes("\xFF\xFE");
    bytes += QByteArray(reinterpret_cast<const char*>(lines.utf16()), lines.size() * 2);
    tv::test::writeFile(paths().programFolder + u"LANG/FR.txt"_s, bytes);
    language().SelectLanguage(1036, 1033);
    struct BackToEnglish {
        ~BackToEnglish() { language().SelectLanguage(-1, 1033); }
    } restore;

    SettingsSheet sheet(record());
    // The page's own text of its block wins over the tab caption of the string table.
    EXPECT_EQ(sheet.Tabs()->tabText(0), u"Général"_s);
    EXPECT_EQ(sheet.Tabs()->tabText(2), u"Connexion"_s);
    EXPECT_EQ(sheet.Basic()->TrayMessageBox()->text(), u"Message dans la zone de notification"_s);
    // Texts missing from the file stay in English.
    EXPECT_EQ(sheet.Basic()->PlaySoundBox()->text(), u"Play a sound"_s); // not in the file: English
    EXPECT_EQ(sheet.Basic()->DesktopNotificationsBox()->text(), u"Notifications du bureau"_s);
}

TEST_F(SettingsSheetTest, AutomaticStartAtLogInIsWrittenAndRemovedByTheAdvancedBox)
{
    const QString entry = Autostart::EntryPath();
    ASSERT_FALSE(entry.isEmpty());
    QFile::remove(entry);
    // Reloads the record after the entry is deleted, so the box starts unchecked.
    settingsRecord().Load();
    {
        SettingsSheet sheet(record());
        QCheckBox* box = sheet.Advanced()->AutoStartBox();
        EXPECT_TRUE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        box->setChecked(true);
        sheet.accept();
    }
    ASSERT_TRUE(QFile::exists(entry));
    const QByteArray text = tv::test::readFile(entry);
    // This installation (its data folder) starts in the tray.
    EXPECT_TRUE(text.contains(" --minimized --data-dir ")) << text.constData();
    EXPECT_TRUE(text.contains(QFile::encodeName(paths().dataFolder))) << text.constData();
    // Reloading reads the state back from the written entry as 1.
    settingsRecord().Load();
    EXPECT_EQ(record().AutoStartState, 1);
    {
        SettingsSheet sheet(record());
        EXPECT_TRUE(sheet.Advanced()->AutoStartBox()->isChecked());
        sheet.Advanced()->AutoStartBox()->setChecked(false);
        sheet.accept();
    }
    // Unchecking removes the entry, and neither change shows a message.
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(messages.empty());
}
