/*
 * Tests SettingsRecord against a real profile, font file and password file in a temporary data
 * folder, which each fixture sets through setPaths. The fixture also registers itself as the
 * notice handler, so every notice that Save sends lands in received as a message and wParam pair.
 * The tests cover the defaults of a fresh record, which keys Save writes back, how stored values
 * are read, damaged profiles (copied aside as .kept and reported), the password file's salted hash
 * and its fail-closed reading, the 92-byte font layout, automatic start entries and the shipped
 * sound file.
 */
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/Autostart.h"
#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::writeFile;

namespace {

// Every test gets its own installation: data folder, profile, "font.dat", "tvl.dat".
class SettingsTest : public ::testing::Test, public NoticeHandler {
protected:
    // A fixed program folder lets defaults built from it, such as ActiveTheme, be compared as
    // exact strings.
    void SetUp() override
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.programFolder = u"/opt/tellvane/"_s;
        p.dataFolderGiven = true;
        setPaths(p);
        notices().SetHandler(this, &owner);
    }
    // Clearing the handler keeps notices sent after this test from reaching a destroyed fixture.
    void TearDown() override { notices().ClearHandler(); }

    // Records each notice in the order received; the tests compare whole sequences, so order and
    // count both matter.
    std::intptr_t HandleNotice(Notice& n) override
    {
        received.push_back({n.message, n.wParam});
        return 0;
    }

    // Reset fills the defaults; a test then calls Load to overlay what the profile holds.
    SettingsRecord fresh()
    {
        SettingsRecord r;
        r.Reset();
        return r;
    }
    // A new QSettings on each call reads the file as it stands, so it sees what the last Save
    // wrote.
    QSettings profile() { return QSettings(dir.file(u"Tellvane.ini"_s), QSettings::IniFormat); }

    TempFolder dir;
    QObject owner;
    std::vector<std::pair<int, std::intptr_t>> received;
};

} // namespace

TEST_F(SettingsTest, FreshProfileGivesEveryDefaultAndFirstSaveWritesTheWrittenBackKeys)
{
    SettingsRecord r = fresh();
    // Load returns its problems as a list; a missing profile is no problem and leaves every
    // default.
    EXPECT_TRUE(r.Load().isEmpty());
    EXPECT_EQ(r.Port, 21654);
    EXPECT_EQ(r.wifiport, 21754);
    EXPECT_TRUE(r.SyncConnect);
    EXPECT_TRUE(r.PlaySound);
    EXPECT_TRUE(r.ShowNotificationPanel);
    EXPECT_TRUE(r.ShowIncomingCalls);
    EXPECT_TRUE(r.ShowGuide);
    EXPECT_EQ(r.ListStyle, 2);
    EXPECT_EQ(r.TreeHeight, 200);
    EXPECT_EQ(r.Folder, 1);
    EXPECT_EQ(r.TimerElapse, 1000);
    EXPECT_EQ(r.StartupMode, 5);
    EXPECT_EQ(r.ActiveTheme, u"/opt/tellvane/image/Themes/BluePattern.jpg"_s);
    EXPECT_EQ(r.AutoStartState, 0); // no entry in the test's config folder
    EXPECT_FALSE(r.HasPassword());
    EXPECT_EQ(r.ConversationFont.height, -13);
    EXPECT_EQ(r.ConversationFont.faceName, u"Arial"_s);

    // Save writes back only the listed keys; Port, TimerElapse, StartupMode and ReverseEnter are
    // read but never written, so they stay absent from a fresh profile.
    r.Save();
    QSettings p = profile();
    const QStringList written = {u"wifiport"_s, u"WifiCode"_s, u"EnableBT"_s, u"EnableUSB"_s, u"SyncConnect"_s,
                                 u"DLR"_s, u"EnableLogging"_s, u"SyncOutlookContacts"_s, u"LangCode"_s,
                                 u"LangChange"_s, u"PlaySound"_s, u"SoundFile"_s, u"TrayMessage"_s,
                                 u"ShowNotificationPanel"_s, u"ShowIncomingCalls"_s, u"HideMinimized"_s,
                                 u"ListStyle"_s, u"ActiveTheme"_s, u"TreeHeight"_s, u"Folder"_s, u"ShowGuide"_s,
                                 u"Warning1"_s, u"HideReplyInfo"_s, u"AutoReplySMS"_s, u"AutoReplyPhone"_s,
                                 u"AutoReplyFlags"_s};
    for (const QString& key : written)
        EXPECT_TRUE(p.contains(u"settings/"_s + key)) << key.toStdString();
    for (const QString& key : {u"Port"_s, u"TimerElapse"_s, u"StartupMode"_s, u"ReverseEnter"_s})
        EXPECT_FALSE(p.contains(u"settings/"_s + key)) << key.toStdString();
    EXPECT_TRUE(p.contains(u"device/CurDeviceID"_s));
    // A bool is stored as the number 1.
    EXPECT_EQ(p.value(u"settings/SyncConnect"_s).toInt(), 1);
}

TEST_F(SettingsTest, ValuesAreReadAsTheProfileHoldsThem)
{
    {
        QSettings p = profile();
        p.setValue(u"settings/Port"_s, 30000);
        p.setValue(u"settings/SyncConnect"_s, 2);  // on only when exactly 1
        p.setValue(u"settings/ReverseEnter"_s, 7); // on when not 0
        // A value that is not a number leaves the default in place, as the TreeHeight check below
        // shows.
        p.setValue(u"settings/TreeHeight"_s, u"not a number"_s);
        p.setValue(u"settings/WifiCode"_s, u"4711"_s);
        p.setValue(u"device/CurDeviceName"_s, u"Zoë's phone"_s);
    }
    SettingsRecord r = fresh();
    r.Load();
    EXPECT_EQ(r.Port, 30000);
    EXPECT_FALSE(r.SyncConnect);
    EXPECT_TRUE(r.ReverseEnter);
    EXPECT_EQ(r.TreeHeight, 200);
    EXPECT_EQ(r.WifiCode, u"4711"_s);
    EXPECT_EQ(r.CurDeviceName, u"Zoë's phone"_s);
    EXPECT_EQ(currentSettings().Port, 30000) << "Load publishes the record for worker threads";
}

TEST_F(SettingsTest, DamagedProfileGivesDefaults)
{
    // The explicit length of 30 keeps the NUL bytes; the file must not stop Load, and every value
    // falls back to its default.
    writeFile(dir.file(u"Tellvane.ini"_s), QByteArray("\x00\xff[settings\n=Port\x01garbage\n\n[[[", 30));
    SettingsRecord r = fresh();
    r.Load();
    EXPECT_EQ(r.Port, 21654);
    EXPECT_EQ(r.ListStyle, 2);
}

TEST_F(SettingsTest, SaveNotifiesAndMarksALanguageChange)
{
    SettingsRecord r = fresh();
    r.Load();
    r.Save();
    // With nothing changed, Save sends only UM_CONNECTION_SETTINGS with wParam 0, and LangChange
    // stays 0.
    EXPECT_EQ(received, (std::vector<std::pair<int, std::intptr_t>>{{UM_CONNECTION_SETTINGS, 0}}));
    EXPECT_EQ(profile().value(u"settings/LangChange"_s).toInt(), 0);

    received.clear();
    r.LangCode = 1053;
    r.ListStyle = 0;
    r.Save();
    // A changed ListStyle adds UM_LIST_CHANGED ahead of UM_CONNECTION_SETTINGS, and a new LangCode
    // raises LangChange in the profile.
    EXPECT_EQ(received,
              (std::vector<std::pair<int, std::intptr_t>>{{UM_LIST_CHANGED, -6}, {UM_CONNECTION_SETTINGS, 0}}));
    EXPECT_EQ(profile().value(u"settings/LangChange"_s).toInt(), 1);

    // The synchronisation resets the flag; saving again must not raise it once more.
    r.LangChange = 0;
    r.Save();
    EXPECT_EQ(profile().value(u"settings/LangChange"_s).toInt(), 0);
}

TEST_F(SettingsTest, LoggingSwitchFollowsLoadAndSave)
{
    SettingsRecord r = fresh();
    r.Load();
    // Log() is the process-wide writer: Load leaves it off by default, and each Save turns it on
    // or off to match EnableLogging.
    EXPECT_FALSE(Log().IsEnabled());
    r.EnableLogging = true;
    r.Save();
    EXPECT_TRUE(Log().IsEnabled());
    r.EnableLogging = false;
    r.Save();
    EXPECT_FALSE(Log().IsEnabled());
}

TEST_F(SettingsTest, AnUnreadableSettingsFileIsKeptAndReported)
{
    QByteArray binary(300, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 37 + 11) & 0xFF);
    const QString file = dir.file(u"Tellvane.ini"_s);
    // Two unreadable profiles, one of pseudo-random bytes and one of lines without a key; each
    // must be copied aside unchanged, reported once, and then replaced by defaults.
    for (const QByteArray& bytes : {binary, QByteArray("garbage without a key\n\x01\x02 more\n")}) {
        SCOPED_TRACE(bytes.left(12).toHex().toStdString());
        // Removing the previous copy makes each case prove that its own Load wrote the .kept file.
        QFile::remove(file + u".kept"_s);
        writeFile(file, bytes);
        SettingsRecord r = fresh();
        const QStringList problems = r.Load();
        ASSERT_EQ(problems.size(), 1);
        // The message names the kept copy by its native path, so the user can find the file.
        EXPECT_TRUE(problems[0].contains(QDir::toNativeSeparators(file + u".kept"_s))) << problems[0].toStdString();
        EXPECT_EQ(readFile(file + u".kept"_s), bytes);
        EXPECT_EQ(r.Port, 21654); // the defaults
        r.Save();
        // Save rewrites the profile but never touches the kept copy.
        EXPECT_EQ(readFile(file + u".kept"_s), bytes);
    }
    // A good file is no problem.
    SettingsRecord r = fresh();
    // The last Save in the loop wrote a readable profile, so this Load reports nothing.
    EXPECT_TRUE(r.Load().isEmpty());
}

TEST_F(SettingsTest, PasswordFileHoldsOnlyASaltedHash)
{
    const QString secret = u"Geheim-Passwort-42"_s;
    SettingsRecord r = fresh();
    r.Load();
    r.SetPassword(secret);
    r.Save();

    const QByteArray file = readFile(dir.file(u"tvl.dat"_s));
    ASSERT_GE(file.size(), 4);
    // The first four bytes are a little-endian count of the bytes after them, followed by an
    // argon2 encoded hash string.
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData()), quint32(file.size() - 4));
    EXPECT_TRUE(file.mid(4).startsWith("$argon2"));
    // The raw UTF-16 bytes of the password are checked too, alongside the UTF-8 form and a
    // fragment of it.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    EXPECT_FALSE(file.contains(secret.toUtf8()));
    EXPECT_FALSE(file.contains(utf16));
    EXPECT_FALSE(file.contains("Geheim"));
    // The file must not be readable by group or others.
    EXPECT_EQ(QFile::permissions(dir.file(u"tvl.dat"_s)) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    SettingsRecord again = fresh();
    again.Load();
    EXPECT_TRUE(again.HasPassword());
    EXPECT_TRUE(again.CheckPassword(secret));
    EXPECT_FALSE(again.CheckPassword(u"geheim-passwort-42"_s));
    EXPECT_FALSE(again.CheckPassword(QString()));

    // An empty password makes Save delete the file rather than store a hash of nothing.
    again.SetPassword(QString());
    again.Save();
    EXPECT_FALSE(QFile::exists(dir.file(u"tvl.dat"_s)));
}

TEST_F(SettingsTest, DamagedPasswordFileFailsClosedAndStays)
{
    // A damaged file must not turn the start-up password off: it is asked for and refused, the
    // message names the file to remove, and no save touches the file.
    QByteArray random(64, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 73 + 41) & 0xFF);
    // Each case is a password file that cannot be used: cut, wrongly counted, of an older or other
    // format, or pseudo-random.
    const QByteArray cases[] = {
        QByteArray(),                                                 // empty
        QByteArray("\x01\x00", 2),                                    // cut inside the byte count
        QByteArray("\x00\x00\x00\x00", 4),                            // zero length
        QByteArray("\xFF\xFF\xFF\xFF", 4) + "$argon2id$",              // 0xFFFFFFFF length
        QByteArray("\x00\x10\x00\x00", 4) + "$argon2id$",              // count above the 1024-byte limit
        QByteArray("\x40\x00\x00\x00", 4) + "$argon2id$v",             // fewer bytes than counted
        QByteArray("\x04\x00\x00\x00", 4) + QByteArray("h\0i\0", 4),   // an old reversible scramble
        QByteArray("\x0B\x00\x00\x00", 4) + "$2y$10$abcd",              // a hash of another kind
        random,
    };
    const QString file = dir.file(u"tvl.dat"_s);
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        writeFile(file, bytes);
        SettingsRecord r = fresh();
        const QStringList problems = r.Load();
        // HasPassword stays true for an unusable file, so start-up still asks for the password and
        // refuses every answer.
        EXPECT_TRUE(r.HasPassword());
        EXPECT_FALSE(r.CheckPassword(QString()));
        // Text equal to the hash prefix is refused as well.
        EXPECT_FALSE(r.CheckPassword(u"$argon2id$"_s));
        EXPECT_TRUE(r.PasswordProblem().contains(QDir::toNativeSeparators(file))) << r.PasswordProblem().toStdString();
        // PasswordProblem names the file and appears among Load's problems.
        EXPECT_TRUE(problems.contains(r.PasswordProblem()));
        r.Save();
        // Save leaves the unusable file byte for byte as it was.
        EXPECT_EQ(readFile(file), bytes);
    }
}

TEST_F(SettingsTest, PasswordFileIsReplacedWholeNotRewrittenInPlace)
{
    SettingsRecord r = fresh();
    r.Load();
    r.SetPassword(u"first"_s);
    r.Save();
    const QString file = dir.file(u"tvl.dat"_s);
    QFile before(file);
    // An open handle still reads the old bytes after the second Save; that holds when the new
    // content goes to a new file that takes the name, and fails when the same file is rewritten in
    // place.
    ASSERT_TRUE(before.open(QIODevice::ReadOnly)); // a reader holding the old file sees it whole
    const QByteArray old = readFile(file);
    r.SetPassword(u"second"_s);
    r.Save();
    EXPECT_EQ(before.readAll(), old);
    SettingsRecord again = fresh();
    again.Load();
    EXPECT_TRUE(again.CheckPassword(u"second"_s));
    // The replacing file again has no group or other read permission.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(SettingsTest, FontFileIsTheLogfontLayout)
{
    // Built from the field table: five int32, eight bytes, 32 UTF-16 units.
    QByteArray expected;
    // Appends one little-endian int32, as the file stores them.
    auto i32 = [&](qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        expected.append(b, 4);
    };
    // The five int32 fields; -16 and 700 match the height and weight set on f below.
    i32(-16); i32(0); i32(0); i32(0); i32(700);
    expected.append("\x01\x00\x00\x01\x00\x00\x05\x22", 8);
    const QString face = u"Segoe UI"_s;
    expected.append(reinterpret_cast<const char*>(face.utf16()), face.size() * 2);
    // The face name is padded with zero units to 32 units: 5×4 + 8 + 32×2 = 92 bytes in all.
    expected.append(QByteArray(92 - expected.size(), '\0'));
    ASSERT_EQ(expected.size(), 92);

    LogFont f;
    f.height = -16;
    f.weight = 700;
    f.italic = 1;
    f.charSet = 1;
    f.quality = 5;
    f.pitchAndFamily = 0x22;
    f.faceName = face;
    EXPECT_EQ(f.ToBytes(), expected);

    writeFile(dir.file(u"font.dat"_s), expected);
    SettingsRecord r = fresh();
    EXPECT_TRUE(r.Load().isEmpty());
    // Load reads the same bytes back into an equal LogFont and reports no problem.
    EXPECT_EQ(r.ConversationFont, f);

    SettingsRecord w = fresh();
    w.Load();
    LogFont bigger = f;
    bigger.height = -20;
    ASSERT_TRUE(w.SaveFont(bigger));
    // SaveFont keeps the fixed size of 92 bytes.
    EXPECT_EQ(readFile(dir.file(u"font.dat"_s)).size(), 92);
}

TEST_F(SettingsTest, ShortFontFileKeepsWhatArrivedAndComplainsEveryStart)
{
    // Eight bytes hold only the first two int32 fields: height −30 and a zero.
    QByteArray eight(8, '\0');
    qToLittleEndian<qint32>(-30, eight.data());
    writeFile(dir.file(u"font.dat"_s), eight);
    // Each start reads the same short file again: the height that arrived is used, the face stays
    // at its default, and one problem is reported, so nothing on load repairs the file.
    for (int start = 0; start < 2; ++start) {
        SettingsRecord r = fresh();
        EXPECT_EQ(r.Load().size(), 1);
        EXPECT_EQ(r.ConversationFont.height, -30);
        EXPECT_EQ(r.ConversationFont.faceName, u"Arial"_s);
    }
}

TEST(LogFont, DefaultHeightRoundsLikeMulDiv)
{
    // Heights are negative, and the values show rounding to the nearest, not truncation: 16.67
    // gives 17 and 26.67 gives 27.
    EXPECT_EQ(LogFont::Default(96).height, -13);  // 13.33
    EXPECT_EQ(LogFont::Default(120).height, -17); // 16.67
    EXPECT_EQ(LogFont::Default(144).height, -20);
    EXPECT_EQ(LogFont::Default(192).height, -27); // 26.67
}

TEST_F(SettingsTest, ARegisteredAutomaticStartFollowsTheProgramFileAndAnAbsentOneStaysAbsent)
{
    const QString entry = Autostart::EntryPath();
    ASSERT_FALSE(entry.isEmpty());
    // Removing any entry first makes the first Load prove that an absent entry is left absent.
    QFile::remove(entry);
    SettingsRecord r = fresh();
    r.Load();
    EXPECT_EQ(r.AutoStartState, 0);
    EXPECT_FALSE(QFile::exists(entry)) << "loading never registers on its own";

    QDir().mkpath(QFileInfo(entry).path());
    // An entry whose Exec names a program path elsewhere; Load counts it as registered and
    // rewrites Exec to the running program while keeping its argument.
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/moved/away/Tellvane --minimized\n");
    r.Load();
    EXPECT_EQ(r.AutoStartState, 1);
    const QByteArray text = readFile(entry);
    EXPECT_FALSE(text.contains("/moved/away/")) << text.constData();
    EXPECT_TRUE(text.contains(QFile::encodeName(QCoreApplication::applicationFilePath()) + " --minimized"))
        << text.constData();
    QFile::remove(entry);
}

// The default sound is a file the program ships: "Media/ding.wav" of the program folder, a PCM wave.
TEST(SettingsDefaults, SoundFileIsShipped)
{
    tv::DataPaths p;
    p.programFolder = QStringLiteral(TELLVANE_SOURCE_DIR "/resources/");
    // The program folder is the source tree's resources folder, where the default sound file is
    // found.
    tv::setPaths(p);
    tv::SettingsRecord record;
    record.Reset();
    const QByteArray wave = tv::test::readFile(record.SoundFile);
    // The paths are reset before any ASSERT, because a failing ASSERT returns at once and would
    // leave these paths set for later tests.
    tv::setPaths(tv::DataPaths());
    ASSERT_GT(wave.size(), 44) << qPrintable(record.SoundFile);
    // The canonical 44-byte wave header: format code 1 at offset 20, "data" at 36, and at 40 the
    // data size, which must equal the file size minus 44.
    EXPECT_EQ(wave.first(4), "RIFF");
    EXPECT_EQ(wave.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(wave.constData() + 20), 1) << "PCM";
    EXPECT_EQ(wave.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(wave.constData() + 40), quint32(wave.size() - 44));
}
