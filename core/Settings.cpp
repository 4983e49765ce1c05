/*
 * Loads, saves and publishes the program's settings. SettingsRecord reads the "settings" and
 * "device" groups of a QSettings profile, where each missing key keeps the value already in the
 * record. It also reads the conversation font from font.dat and a password hash from tvl.dat. Save
 * writes the groups back, rewrites or removes tvl.dat, and sends list and connection notices.
 * After Load, Save and SaveFont, a copy of the plain Settings is published under a mutex, and
 * other threads read it through currentSettings. Passwords are hashed and checked with libsodium's
 * password-hash strings.
 */
#include "core/Settings.h"

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "platform/Autostart.h"
#include "platform/DataPaths.h"
#include "platform/ErrnoText.h"
#include "platform/ExclusiveFile.h"
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QtEndian>

#include <sodium.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// This lock guards g_published, the copy that currentSettings returns; readers get their own copy
// and never hold the lock for long.
QMutex g_publishedLock;
Settings g_published;

constexpr qint64 kPasswordFileLimit = 1024; // a larger byte count means a damaged "tvl.dat"

QString fontFile() { return paths().dataFile(u"font.dat"_s); }
QString passwordFile() { return paths().dataFile(u"tvl.dat"_s); }

// A missing key, or a value that is not a whole number such as "abc", keeps the fallback rather
// than reading as 0.
int readInt(QSettings& p, const QString& key, int fallback)
{
    bool ok = false;
    const int v = p.value(key).toInt(&ok);
    return ok ? v : fallback;
}

// A boolean option is on when its value is exactly 1.
bool readBool(QSettings& p, const QString& key, bool fallback)
{
    // The value "2" reads as off, while "true" is not a number and keeps the fallback.
    bool ok = false;
    const int v = p.value(key).toInt(&ok);
    return ok ? v == 1 : fallback;
}

// Only a missing key takes the fallback; a key present with an empty value gives empty text.
QString readString(QSettings& p, const QString& key, const QString& fallback)
{
    const QVariant v = p.value(key);
    return v.isValid() ? v.toString() : fallback;
}

// This writes 1 or 0, which readBool reads back as the same value.
void writeBool(QSettings& p, const QString& key, bool on) { p.setValue(key, on ? 1 : 0); }

// A settings file that is not a settings text (binary bytes, or text without one key in it) would
// be rewritten with the defaults at the next save: a copy is kept beside it first. Returns the
// copy's path, or empty when the file reads as settings.
QString keepUnreadableProfile(const QSettings& p)
{
    const QString file = p.fileName();
    QFile f(file);
    // A missing file has size 0 too, so there is nothing to keep in either case.
    if (f.size() == 0 || !f.open(QIODevice::ReadOnly)) return {};
    // Only the first megabyte is scanned for a zero byte.
    const bool binary = f.read(1 << 20).contains('\0');
    // A text file is kept only when QSettings reported a format error or found no key at all.
    if (!binary && p.status() != QSettings::FormatError && !p.allKeys().isEmpty()) return {};
    const QString kept = file + u".kept"_s;
    // QFile::copy does not overwrite an existing file, so an older ".kept" copy is removed first.
    // If the copy still fails, nothing is reported.
    QFile::remove(kept);
    if (!QFile::copy(file, kept)) return {};
    Log().Write(u"Settings file unreadable, kept as "_s + kept);
    return kept;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LOGFONTW

LogFont LogFont::Default(int dpiY)
{
    // At 120 dpi, (1200 + 36) / 72 = 17, so the exact value 16.67 becomes a height of -17.
    LogFont f;
    // MulDiv rounds half away from zero.
    f.height = -int((10LL * dpiY + 36) / 72);
    f.faceName = u"Arial"_s;
    return f;
}

QByteArray LogFont::ToBytes() const
{
    // The zero fill pads the unused name units and supplies the name's terminator.
    QByteArray out(kSize, '\0');
    char* d = out.data();
    // The layout is five 32-bit little-endian ints at bytes 0-19, eight flag bytes at 20-27, then
    // the face name as UTF-16LE units from byte 28.
    const std::int32_t ints[] = {height, width, escapement, orientation, weight};
    for (int i = 0; i < 5; ++i)
        qToLittleEndian<std::int32_t>(ints[i], d + 4 * i);
    const std::uint8_t bytes[] = {italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality,
                                  pitchAndFamily};
    std::memcpy(d + 20, bytes, 8);
    const QString face = faceName.left(31); // the terminator must fit in the 32 units
    for (qsizetype i = 0; i < face.size(); ++i)
        qToLittleEndian<quint16>(face.at(i).unicode(), d + 28 + 2 * i);
    return out;
}

LogFont LogFont::FromBytes(const QByteArray& bytes, LogFont base)
{
    // Read into a full 92-byte image of the old font, so a short input changes only what it covers.
    QByteArray image = base.ToBytes();
    // An input longer than kSize is cut. A 20-byte input replaces only the five ints and keeps
    // base's flags and face name.
    std::memcpy(image.data(), bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), kSize)));
    const char* d = image.constData();
    LogFont f;
    f.height = qFromLittleEndian<std::int32_t>(d);
    f.width = qFromLittleEndian<std::int32_t>(d + 4);
    f.escapement = qFromLittleEndian<std::int32_t>(d + 8);
    f.orientation = qFromLittleEndian<std::int32_t>(d + 12);
    f.weight = qFromLittleEndian<std::int32_t>(d + 16);
    std::uint8_t* bytesOut[] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision,
                                &f.clipPrecision, &f.quality, &f.pitchAndFamily};
    for (int i = 0; i < 8; ++i)
        *bytesOut[i] = std::uint8_t(d[20 + i]);
    // The face name ends at the first zero unit, or after 32 units when there is none.
    for (int i = 0; i < 32; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(d + 28 + 2 * i);
        if (unit == 0)
            break;
        f.faceName += QChar(unit);
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// The record

void SettingsRecord::Reset(int screenDpiY)
{
    // Only the Settings part is reset to its defaults; the sound, theme and font defaults then
    // depend on the program folder and the screen dpi.
    static_cast<Settings&>(*this) = Settings();
    const QString program = paths().programFolder;
    SoundFile = program + u"Media/ding.wav"_s;
    ActiveTheme = program + u"image/Themes/BluePattern.jpg"_s;
    ConversationFont = LogFont::Default(screenDpiY);
}

QStringList SettingsRecord::Load()
{
    QStringList problems;
    // Every key below falls back to this copy, so Load after Reset gives defaults for missing
    // keys, and a second Load keeps the current values.
    const Settings d = *this; // the defaults set by Reset (or the previous values)
    auto profile = openProfile();
    QSettings& p = *profile;
    // This runs before any key is read, so this problem comes first in the list; reading then goes
    // on and falls back for each missing key.
    if (const QString kept = keepUnreadableProfile(p); !kept.isEmpty())
        problems << u"The settings file could not be read; the default settings are used. The file was "
                    u"kept as \"%1\"."_s.arg(QDir::toNativeSeparators(kept));

    p.beginGroup(u"settings"_s);
    Port = readInt(p, u"Port"_s, d.Port);
    wifiport = readInt(p, u"wifiport"_s, d.wifiport);
    WifiCode = readString(p, u"WifiCode"_s, d.WifiCode);
    EnableBT = readBool(p, u"EnableBT"_s, d.EnableBT);
    EnableUSB = readBool(p, u"EnableUSB"_s, d.EnableUSB);
    SyncConnect = readBool(p, u"SyncConnect"_s, d.SyncConnect);
    DLR = readBool(p, u"DLR"_s, d.DLR);
    EnableLogging = readBool(p, u"EnableLogging"_s, d.EnableLogging);
    SyncOutlookContacts = readBool(p, u"SyncOutlookContacts"_s, d.SyncOutlookContacts);
    AddressBookPath = readString(p, u"AddressBookPath"_s, d.AddressBookPath);
    LangCode = readInt(p, u"LangCode"_s, d.LangCode);
    LangChange = readInt(p, u"LangChange"_s, d.LangChange);
    PlaySound = readBool(p, u"PlaySound"_s, d.PlaySound);
    SoundFile = readString(p, u"SoundFile"_s, d.SoundFile);
    TrayMessage = readBool(p, u"TrayMessage"_s, d.TrayMessage);
    ShowNotificationPanel = readBool(p, u"ShowNotificationPanel"_s, d.ShowNotificationPanel);
    ShowIncomingCalls = readBool(p, u"ShowIncomingCalls"_s, d.ShowIncomingCalls);
    UseDesktopNotifications = readBool(p, u"UseDesktopNotifications"_s, d.UseDesktopNotifications);
    HideMinimized = readBool(p, u"HideMinimized"_s, d.HideMinimized);
    ListStyle = readInt(p, u"ListStyle"_s, d.ListStyle);
    ActiveTheme = readString(p, u"ActiveTheme"_s, d.ActiveTheme);
    TreeHeight = readInt(p, u"TreeHeight"_s, d.TreeHeight);
    Folder = readInt(p, u"Folder"_s, d.Folder);
    ShowGuide = readBool(p, u"ShowGuide"_s, d.ShowGuide);
    Warning1 = readBool(p, u"Warning1"_s, d.Warning1);
    HideReplyInfo = readBool(p, u"HideReplyInfo"_s, d.HideReplyInfo);
    AutoReplySMS = readString(p, u"AutoReplySMS"_s, d.AutoReplySMS);
    AutoReplyPhone = readString(p, u"AutoReplyPhone"_s, d.AutoReplyPhone);
    AutoReplyFlags = readInt(p, u"AutoReplyFlags"_s, d.AutoReplyFlags);
    TimerElapse = readInt(p, u"TimerElapse"_s, d.TimerElapse);
    AddMessageSize = readBool(p, u"AddMessageSize"_s, d.AddMessageSize);
    IgnoreContactImage = readBool(p, u"IgnoreContactImage"_s, d.IgnoreContactImage);
    SearchInString = readBool(p, u"SearchInString"_s, d.SearchInString);
    // ReverseEnter counts any nonzero number as on, unlike readBool's exact 1.
    ReverseEnter = readInt(p, u"ReverseEnter"_s, d.ReverseEnter ? 1 : 0) != 0;
    ShowOldStyleGroup = readBool(p, u"ShowOldStyleGroup"_s, d.ShowOldStyleGroup);
    // Save compares against these to tell whether the language or the list style changed since
    // loading.
    m_loadedLangCode = LangCode;
    m_loadedListStyle = ListStyle;
    // This state comes from the system, not the file. When it is 1, registering again with mode -1
    // renews the entry with this run's program path and data folder, and a failure is ignored.
    AutoStartState = Autostart::State();
    StartupMode = readInt(p, u"StartupMode"_s, d.StartupMode);
    if (AutoStartState == 1)
        RegisterAutoStart(-1);
    p.endGroup();

    p.beginGroup(u"device"_s);
    CurDeviceID = readString(p, u"CurDeviceID"_s, d.CurDeviceID);
    CurDeviceName = readString(p, u"CurDeviceName"_s, d.CurDeviceName);
    p.endGroup();

    // From here on, log writes follow the option just read.
    Log().SetEnabled(EnableLogging);

    ConversationFont = d.ConversationFont;
    QFile font(fontFile());
    if (font.exists()) {
        if (!font.open(QIODevice::ReadOnly)) {
            // A font file that exists but cannot be opened keeps the default font and reports the
            // errno text.
            problems << ErrnoText(errno);
        } else {
            const QByteArray bytes = font.read(LogFont::kSize);
            ConversationFont = LogFont::FromBytes(bytes, ConversationFont);
            // A short file still sets the fields it covers, and is reported as an EIO error text.
            if (bytes.size() < LogFont::kSize)
                problems << ErrnoText(EIO);
        }
    }

    // "tvl.dat": a 32-bit byte count, then that many bytes of the password's hash.
    // A file that exists but does not hold a usable hash fails closed: whoever damaged it must not
    // get in without the password.
    PasswordHash.clear();
    m_passwordFileDamaged = false;
    QFile pw(passwordFile());
    if (pw.exists()) {
        const bool opened = pw.open(QIODevice::ReadOnly);
        const QByteArray head = opened ? pw.read(4) : QByteArray();
        // A file shorter than 4 bytes, or one that cannot be opened, gives count 0, which the
        // check below refuses as damaged.
        const quint32 n = head.size() == 4 ? qFromLittleEndian<quint32>(head.constData()) : 0;
        // The count is checked before reading, so a count such as 4,000,000,000 never asks for
        // that many bytes.
        const QByteArray hash = n <= kPasswordFileLimit ? pw.read(n) : QByteArray();
        // The hash is accepted only when it is complete, starts with "$argon2" and holds no zero
        // byte, since CheckPassword's appended terminator would otherwise cut it short.
        if (head.size() == 4 && n > 0 && n <= kPasswordFileLimit && hash.size() == qsizetype(n) &&
            hash.startsWith("$argon2") && !hash.contains('\0')) {
            PasswordHash = hash;
        } else {
            m_passwordFileDamaged = true;
            Log().Write(u"tvl.dat is damaged: the start-up password cannot be checked"_s);
            problems << PasswordProblem();
        }
    }

    // The record is published last, after the font and password have been read.
    publishSettings(*this);
    return problems;
}

QStringList SettingsRecord::Save()
{
    QStringList problems;
    {
        auto profile = openProfile();
        QSettings& p = *profile;
        p.beginGroup(u"settings"_s);
        p.setValue(u"wifiport"_s, wifiport);
        p.setValue(u"WifiCode"_s, WifiCode);
        writeBool(p, u"EnableBT"_s, EnableBT);
        writeBool(p, u"EnableUSB"_s, EnableUSB);
        writeBool(p, u"SyncConnect"_s, SyncConnect);
        writeBool(p, u"DLR"_s, DLR);
        writeBool(p, u"EnableLogging"_s, EnableLogging);
        writeBool(p, u"SyncOutlookContacts"_s, SyncOutlookContacts);
        p.setValue(u"AddressBookPath"_s, AddressBookPath);
        p.setValue(u"LangCode"_s, LangCode);
        p.setValue(u"LangChange"_s, LangChange);
        writeBool(p, u"PlaySound"_s, PlaySound);
        p.setValue(u"SoundFile"_s, SoundFile);
        writeBool(p, u"TrayMessage"_s, TrayMessage);
        writeBool(p, u"ShowNotificationPanel"_s, ShowNotificationPanel);
        writeBool(p, u"ShowIncomingCalls"_s, ShowIncomingCalls);
        writeBool(p, u"UseDesktopNotifications"_s, UseDesktopNotifications);
        writeBool(p, u"HideMinimized"_s, HideMinimized);
        p.setValue(u"ListStyle"_s, ListStyle);
        p.setValue(u"ActiveTheme"_s, ActiveTheme);
        p.setValue(u"TreeHeight"_s, TreeHeight);
        p.setValue(u"Folder"_s, Folder);
        writeBool(p, u"ShowGuide"_s, ShowGuide);
        writeBool(p, u"Warning1"_s, Warning1);
        writeBool(p, u"HideReplyInfo"_s, HideReplyInfo);
        p.setValue(u"AutoReplySMS"_s, AutoReplySMS);
        p.setValue(u"AutoReplyPhone"_s, AutoReplyPhone);
        p.setValue(u"AutoReplyFlags"_s, AutoReplyFlags);
        if (m_loadedLangCode != LangCode) {
            LangChange = 1;
            p.setValue(u"LangChange"_s, 1);
            // Flag the change once: the synchronisation that handles it resets the flag, and a later
            // save must not raise it again.
            m_loadedLangCode = LangCode;
        }
        p.endGroup();
        p.beginGroup(u"device"_s);
        p.setValue(u"CurDeviceID"_s, CurDeviceID);
        p.setValue(u"CurDeviceName"_s, CurDeviceName);
        p.endGroup();
        // Syncing writes the file before the settings are published and the notices go out.
        p.sync();
    }
    // Publishing comes before the blocking Sends, so a handler that reads currentSettings sees the
    // saved values.
    publishSettings(*this);

    // m_loadedListStyle is set only by Load, so once the style changes, each later Save sends this
    // notice.
    if (ListStyle != m_loadedListStyle)
        notices().Send(UM_LIST_CHANGED, -6, 0);
    notices().Send(UM_CONNECTION_SETTINGS, 0, 0);

    Log().SetEnabled(EnableLogging);

    // A damaged file stays untouched, and CheckPassword refuses every password until the file is
    // removed or SetPassword clears the flag.
    if (m_passwordFileDamaged) {
        // Left as it is: only the user resets the password, by removing the file.
    } else if (PasswordHash.isEmpty()) {
        // An empty hash means no start-up password, so the file is removed.
        QFile::remove(passwordFile());
    } else {
        // Through a temporary file and a rename (mode 0600): a save that dies half way leaves the
        // old password, never a damaged file.
        QByteArray bytes(4, '\0');
        // This is the layout Load reads: a 97-byte hash is preceded by the bytes 61 00 00 00.
        qToLittleEndian<quint32>(quint32(PasswordHash.size()), bytes.data());
        bytes += PasswordHash;
        ExclusiveFile pw;
        if (!pw.Open(passwordFile(), ExclusiveFile::Mode::ReadWrite) || !pw.ReplaceContent(bytes))
            problems << u"Failed to save file"_s;
        // Permissions are applied to the final path as well, so the saved file ends up owner read
        // and write only.
        QFile::setPermissions(passwordFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return problems;
}

QString SettingsRecord::PasswordProblem() const
{
    if (!m_passwordFileDamaged) return {};
    return u"The start-up password file \"%1\" is damaged, so the password cannot be checked. To "
           u"remove the start-up password, delete that file and start Tellvane again."_s
        .arg(QDir::toNativeSeparators(passwordFile()));
}

void SettingsRecord::SetPassword(const QString& password)
{
    // Setting or clearing a password ends the damaged state, so the next Save rewrites or removes
    // tvl.dat.
    m_passwordFileDamaged = false;
    if (password.isEmpty()) {
        PasswordHash.clear();
        return;
    }
    // If libsodium cannot start, or hashing fails, PasswordHash keeps its previous value.
    if (sodium_init() < 0)
        return;
    const QByteArray clear = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str writes a zero-terminated string, so QByteArray(hash) keeps only the text
    // before the terminator.
    if (crypto_pwhash_str(hash, clear.constData(), size_t(clear.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
        PasswordHash = QByteArray(hash);
}

bool SettingsRecord::CheckPassword(const QString& typed) const
{
    // A damaged file refuses every password, while an empty hash accepts any password.
    if (m_passwordFileDamaged)
        return false;
    if (PasswordHash.isEmpty())
        return true;
    if (sodium_init() < 0)
        return false;
    const QByteArray clear = typed.toUtf8();
    // Verification needs a zero-terminated string, and the stored hash holds only the text, so the
    // terminator is added here.
    const QByteArray hash = PasswordHash + '\0';
    return crypto_pwhash_str_verify(hash.constData(), clear.constData(), size_t(clear.size())) == 0;
}

bool SettingsRecord::SaveFont(const LogFont& font, QString* error)
{
    QFile f(fontFile());
    const QByteArray bytes = font.ToBytes();
    // The record and the published copy change only after the bytes are written and flushed. On
    // failure the old font stays and error gets the errno text.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        if (error)
            *error = ErrnoText(errno);
        return false;
    }
    ConversationFont = font;
    publishSettings(*this);
    return true;
}

QStringList SettingsRecord::RegisterAutoStart(int mode)
{
    QString error;
    // Mode 0 unregisters and any other mode registers. Mode -1, used by Load, ignores a
    // registration failure, while other modes return its text.
    if (mode == 0) {
        if (!Autostart::Unregister(&error))
            return {error};
        return {};
    }
    // The same installation starts at log-in: a data folder given on this command line goes along.
    QStringList arguments{u"--minimized"_s};
    if (paths().dataFolderGiven && !paths().dataFolder.isEmpty())
        arguments << u"--data-dir"_s << paths().dataFolder;
    // Without an application object there is no program path, so nothing is registered and nothing
    // is reported.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (program.isEmpty())
        return {};
    if (!Autostart::Register(program, arguments, &error) && mode != -1)
        return {error};
    return {};
}

SettingsRecord& settingsRecord()
{
    static SettingsRecord record;
    return record;
}

Settings currentSettings()
{
    // Callers get a copy, so they never read the published settings while publishSettings is
    // replacing them.
    QMutexLocker locker(&g_publishedLock);
    return g_published;
}

void publishSettings(const Settings& s)
{
    QMutexLocker locker(&g_publishedLock);
    g_published = s;
}

} // namespace tv
