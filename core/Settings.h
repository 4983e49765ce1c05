#pragma once
// The settings record: every option of the program, loaded from the profile (platform/Profile.h)
// at start-up and written back by Save. Section "settings" unless noted.
//
// Threads: the user-interface thread loads, changes and saves the record (`settingsRecord()`);
// worker threads read a copy (`currentSettings()`), which Load and Save publish.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tv {

// The conversation font as the 92-byte LOGFONTW of "font.dat" (little-endian):
//   lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight   int32 each
//   lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision,
//   lfClipPrecision, lfQuality, lfPitchAndFamily                uint8 each
//   lfFaceName                                                  32 UTF-16 units, zero-padded
struct LogFont {
    static constexpr int kSize = 92;
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
                 quality = 0, pitchAndFamily = 0;
    QString faceName;

    // 10 points at the given vertical resolution, face "Arial".
    static LogFont Default(int dpiY = 96);
    QByteArray ToBytes() const;
    // Reads up to 92 bytes over `base`; a shorter input changes only the fields it covers.
    static LogFont FromBytes(const QByteArray& bytes, LogFont base);
    bool operator==(const LogFont&) const = default;
};

struct Settings {
    // Written back: no.
    int Port = 21654;
    int TimerElapse = 1000;
    int StartupMode = 5;
    bool AddMessageSize = false;
    bool IgnoreContactImage = false;
    bool SearchInString = false;
    bool ReverseEnter = false;
    bool ShowOldStyleGroup = false;
    // Written back: yes.
    int wifiport = 21754;
    QString WifiCode;
    bool EnableBT = false;
    bool EnableUSB = false;
    bool SyncConnect = true;
    bool DLR = false;
    bool EnableLogging = false;
    bool SyncOutlookContacts = false;
    // The address book copied when SyncOutlookContacts is on: a ".vcf" file or a folder of them;
    // empty for the default (~/.contacts).
    QString AddressBookPath;
    int LangCode = 0;
    int LangChange = 0;
    bool PlaySound = true;
    QString SoundFile;
    bool TrayMessage = false;
    bool ShowNotificationPanel = true;
    bool ShowIncomingCalls = true;
    // New SMS and missed calls as the desktop's notifications, where the desktop offers them.
    bool UseDesktopNotifications = false;
    bool HideMinimized = false;
    int ListStyle = 2;
    QString ActiveTheme;
    int TreeHeight = 200;
    int Folder = 1;
    bool ShowGuide = true;
    bool Warning1 = false;
    bool HideReplyInfo = false;
    QString AutoReplySMS;
    QString AutoReplyPhone;
    int AutoReplyFlags = 0;
    // Section "device".
    QString CurDeviceID;
    QString CurDeviceName;
    // Kept outside the profile.
    LogFont ConversationFont;    // "font.dat"
    QByteArray PasswordHash;     // the start-up password's salted slow hash ("tvl.dat"); empty = none
    int AutoStartState = -1;     // the automatic start at log-in: -1 unknown, 0 off, 1 on (at Load)
};

} // namespace tv

namespace tv {

// The process-wide record. Load and Save return the texts the user must see (a short "font.dat",
// a failed write); the caller shows them in a message box, or logs them without a screen.
class SettingsRecord : public Settings {
public:
    // Sets the defaults that depend on the program folder and the screen.
    void Reset(int screenDpiY = 96);
    QStringList Load();
    QStringList Save();

    // Replaces the start-up password: stores only its salted hash; an empty text removes it.
    // Takes effect in "tvl.dat" at the next Save.
    void SetPassword(const QString& password);
    // A damaged "tvl.dat" counts as a password that no text matches: the program stays locked
    // until the user removes the file (PasswordProblem says so), and no save touches it.
    bool HasPassword() const { return !PasswordHash.isEmpty() || m_passwordFileDamaged; }
    bool CheckPassword(const QString& typed) const;
    // Empty, or the text that names the damaged password file and how to reset the password.
    QString PasswordProblem() const;

    // Writes "font.dat" at once (the font dialog does so on OK); false with the error text otherwise.
    bool SaveFont(const LogFont& font, QString* error = nullptr);

    // The automatic start, here at log-in (platform/Autostart.h): mode 1 registers the running
    // program file, 0 unregisters, -1 registers again silently (so that the entry follows the
    // program file when it has moved). Returns the system's error text to show; none in silent mode.
    QStringList RegisterAutoStart(int mode);

    int LoadedLangCode() const { return m_loadedLangCode; }
    int LoadedListStyle() const { return m_loadedListStyle; }

private:
    int m_loadedLangCode = 0;
    int m_loadedListStyle = 2;
    bool m_passwordFileDamaged = false;
};

SettingsRecord& settingsRecord();

// A copy of the record as last loaded or saved; safe from any thread.
Settings currentSettings();
// Makes `s` what currentSettings() returns (the record does this at Load and Save; tests may too).
void publishSettings(const Settings& s);

} // namespace tv
