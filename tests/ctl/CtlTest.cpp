#include "app/ctl/Ctl.h"

#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "store/MessageList.h"
#include "tests/contacts/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using tv::test::contactRecord;
using tv::test::int32;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::text16;
using tv::test::writeFile;

namespace {

QByteArray header()
{
    return text16(u"WARNING: DO NOT EDIT!\n"_s).chopped(2);
}

QByteArray oleDate(double v)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8); // little-endian machine, as the files are
    return b;
}

// One message record: EntryId, Number, Name, Text, DateTime, RepliedText, RecipientText, Flags,
// LocalId, ReplyToId, FolderId, DeliveryReport.
QByteArray messageRecord(const QString& entryId, const QString& number, const QString& name,
                         const QString& text, double date, int flags, int localId, int folderId,
                         const QString& repliedText = {}, const QString& recipientText = {},
                         int replyToId = -1, int deliveryReport = 0)
{
    return text16(entryId) + text16(number) + text16(name) + text16(text) + oleDate(date) +
           text16(repliedText) + text16(recipientText) + int32(flags) + int32(localId) + int32(replyToId) +
           int32(folderId) + int32(deliveryReport);
}

// One folder record: Name, FolderId, ParentId, Level.
QByteArray folderRecord(const QString& name, int id, int parent, int level)
{
    return text16(name) + int32(id) + int32(parent) + int32(level);
}

// 2024-05-01 12:30 local time.
constexpr double kMay1 = 45413.0 + 12.5 / 24.0;

// A data folder of one phone "phone1" with an inbox, a user list and contacts.
struct FixtureStore {
    TempFolder dir;
    QString device() const { return dir.path() + u"/Folders/phone1"_s; }

    FixtureStore()
    {
        QDir().mkpath(device());
        writeFile(dir.file(u"Tellvane.ini"_s), "[device]\nCurDeviceID=phone1\n");
        writeFile(device() + u"/inbox.dat"_s,
                  header() +
                      messageRecord(u"e1"_s, u"+4915123456789"_s, u"Ann"_s, u"Hello\x1b[31m red"_s, kMay1, 1,
                                    11, 1) +
                      messageRecord(u"e2"_s, u"0800"_s, u""_s, u"Zweite Nachricht"_s, kMay1, 0, 12, 1));
        writeFile(device() + u"/user.dat"_s,
                  header() + messageRecord(u"u1"_s, u"1"_s, u""_s, u"in A"_s, kMay1, 4, 21, 100000) +
                      messageRecord(u"u2"_s, u"2"_s, u""_s, u"in B"_s, kMay1, 4, 22, 100001));
        writeFile(device() + u"/folders.dat"_s, header() + folderRecord(u"Inbox"_s, 1, 0, 0) +
                                                    folderRecord(u"Work"_s, 100000, 0, 0) +
                                                    folderRecord(u"Sub"_s, 100001, 100000, 1));
        writeFile(device() + u"/contacts.dat"_s,
                  contactRecord(u"Ann"_s, u"+49 151 23456789"_s, 5, 1, 1, u"ACME"_s, u"Family"_s) +
                      contactRecord(u"Bob"_s, u"0800"_s, 6, 3, 0, u""_s, u""_s));
    }
};

struct Result {
    int code = -1;
    QString out, err;
};

Result run(const QStringList& args)
{
    Result r;
    QTextStream out(&r.out), err(&r.err);
    r.code = tv::ctl::Run(args, out, err);
    return r;
}

QJsonArray jsonOf(const Result& r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).array();
}

// Every file below the folder with its bytes and modification time.
QMap<QString, QPair<QByteArray, QDateTime>> snapshot(const QString& folder)
{
    QMap<QString, QPair<QByteArray, QDateTime>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, {readFile(path), QFileInfo(path).lastModified()});
    }
    return files;
}

} // namespace

TEST(Ctl, MessagesOfTheInboxAsJson)
{
    FixtureStore store;
    const Result r = run({u"messages"_s, u"1"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray messages = jsonOf(r);
    ASSERT_EQ(messages.size(), 2);
    const QJsonObject first = messages[0].toObject();
    EXPECT_EQ(first[u"localId"_s].toInt(), 11);
    EXPECT_EQ(first[u"entryId"_s].toString(), u"e1"_s);
    EXPECT_EQ(first[u"number"_s].toString(), u"+4915123456789"_s);
    EXPECT_EQ(first[u"text"_s].toString(), u"Hello\x1b[31m red"_s) << "JSON carries the text unchanged";
    EXPECT_EQ(first[u"date"_s].toString(), u"2024-05-01T12:30:00"_s);
    EXPECT_EQ(first[u"flags"_s].toInt(), 1);
    EXPECT_EQ(messages[1].toObject()[u"localId"_s].toInt(), 12);
}

TEST(Ctl, ReadableTablesWithoutTerminalControls)
{
    FixtureStore store;
    const Result r = run({u"messages"_s, u"inbox"_s, u"--data-dir="_s + store.dir.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(u"Id  Date              State  Number"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"11  2024-05-01 12:30  read   +4915123456789  Ann   Hello [31m red"_s))
        << lines[1].toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x1b)));

    const Result contacts = run({u"contacts"_s, u"--data-dir"_s, store.dir.path()});
    ASSERT_EQ(contacts.code, 0) << contacts.err.toStdString();
    EXPECT_EQ(contacts.out, u"Id  Name  Number            Kind    Fav  Company  Category\n"
                            "5   Ann   +49 151 23456789  Mobile  *    ACME     Family\n"
                            "6   Bob   0800              Work\n"_s);
}

// The listing as it was built before it streamed: every row in a table and an array, printed whole.
// The streamed listing must print exactly the same bytes.
QString listedWhole(const QString& file, bool json, int folderId = 0)
{
    tv::MessageList list(u"inbox"_s, 0);
    list.SetPath(file);
    list.Load();
    tv::ctl::Table table{{u"Id"_s, u"Date"_s, u"State"_s, u"Number"_s, u"Name"_s, u"Text"_s}, {}};
    QJsonArray array;
    for (const tv::MessageRecord& m : list.Records(folderId)) {
        const QDateTime when = m.DateTime.ToDateTime();
        QString state = (m.Flags & tv::flags::Outgoing) ? u"out"_s : (m.Flags & tv::flags::Read) ? u"read"_s : u"new"_s;
        if (m.Flags & tv::flags::Replied) state += u",replied"_s;
        if (m.Flags & tv::flags::Admin) state += u",admin"_s;
        table.rows.append({QString::number(m.LocalId),
                           when.isValid() ? when.toString(u"yyyy-MM-dd hh:mm"_s) : QString(), state,
                           tv::ctl::CellText(m.Number, 30), tv::ctl::CellText(m.Name, 30),
                           tv::ctl::CellText(m.Text, 60)});
        array.append(QJsonObject{
            {u"localId"_s, m.LocalId}, {u"entryId"_s, m.EntryId}, {u"folderId"_s, m.FolderId},
            {u"number"_s, m.Number}, {u"name"_s, m.Name}, {u"recipientText"_s, m.RecipientText},
            {u"text"_s, m.Text},
            {u"date"_s, m.DateTime.IsValid() ? QJsonValue(when.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null)},
            {u"repliedText"_s, m.RepliedText}, {u"flags"_s, m.Flags}, {u"replyToId"_s, m.ReplyToId},
            {u"deliveryReport"_s, m.DeliveryReport}});
    }
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    tv::ctl::CtlContext ctl(outStream, errStream);
    ctl.json = json;
    ctl.Print(table, array);
    return out;
}

TEST(Ctl, StreamedListingsPrintWhatTheWholeListPrinted)
{
    // In a zone with summer time: 2024-03-31 02:30 does not exist there.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    FixtureStore store;
    const QString path = store.device() + u"/inbox.dat"_s;
    const QString longText = QString(57, u'x') + QChar(0xD83D) + QChar(0xDE00) + u" and more after the cut"_s;
    writeFile(path, header() +
                        messageRecord(u"e1"_s, u"+4915123456789"_s, u"Ann"_s, u"Hello\x1b[31m red"_s, kMay1, 1, 11, 1) +
                        messageRecord(u"e\"2\\"_s, u"0800"_s, u""_s, u"tab\there\nline "_s, kMay1 + 0.4999999, 0x103, 7, 1) +
                        messageRecord(u""_s, u"+49 151 1"_s, u"Jürgen Grüße"_s, longText, 45382.0 + 2.5 / 24, 4, 123456, 1) +
                        messageRecord(u"e4"_s, QString(40, u'9'), u"Zoë"_s, u"   "_s, 1e300, 2, -5, 1) +
                        messageRecord(u"e5"_s, u"1"_s, u"lone "_s + QChar(0xD800), u"\u2028\x7f"_s, -1.25, 0, 99, 1) +
                        messageRecord(u"e6"_s, u"2"_s, u"old"_s, u"year 1750"_s, -54000.3, 1, 100, 1) +
                        messageRecord(u"e7"_s, u"3"_s, u"every field"_s, u"set"_s, kMay1, 2, 101, 1,
                                      u"01.05.24 13:00"_s, u"Ann <3>"_s, 11, 1));
    for (const bool json : {false, true}) {
        QStringList args{u"messages"_s, u"1"_s, u"--data-dir"_s, store.dir.path()};
        if (json) args << u"--json"_s;
        const Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), listedWhole(path, json).toStdString()) << (json ? "json" : "table");

        // The program writes the same listing, encoded as its standard output stream encodes text.
        QProcess program;
        program.start(tv::test::binFolder() + u"/tellvanectl"_s, args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 0);
        QByteArray encoded;
        QTextStream(&encoded) << r.out;
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), encoded.toStdString());
    }

    // A filtered user folder and an empty one.
    const QString user = store.device() + u"/user.dat"_s;
    for (const bool json : {false, true}) {
        for (const int folder : {100001, 100005}) {
            QStringList args{u"messages"_s, QString::number(folder), u"--data-dir"_s, store.dir.path()};
            if (json) args << u"--json"_s;
            EXPECT_EQ(run(args).out.toStdString(), listedWhole(user, json, folder).toStdString()) << folder;
        }
    }

    // A damaged file: what could be read, and the failure.
    writeFile(path, readFile(path).chopped(5));
    for (const bool json : {false, true}) {
        QStringList args{u"messages"_s, u"1"_s, u"--data-dir"_s, store.dir.path()};
        if (json) args << u"--json"_s;
        const Result r = run(args);
        EXPECT_EQ(r.code, tv::ctl::kFailed);
        EXPECT_TRUE(r.err.startsWith(u"Failed to load folder.  "_s + path)) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), listedWhole(path, json).toStdString());
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

TEST(Ctl, UserFoldersAreFilteredFromTheUserList)
{
    FixtureStore store;
    const Result r = run({u"messages"_s, u"100001"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray messages = jsonOf(r);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toObject()[u"text"_s].toString(), u"in B"_s);

    // A folder without a file is an empty list.
    const Result drafts = run({u"messages"_s, u"drafts"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    EXPECT_EQ(drafts.code, 0);
    EXPECT_TRUE(jsonOf(drafts).isEmpty());
}

TEST(Ctl, FoldersWithCountsAndFoldersByName)
{
    FixtureStore store;
    const Result r = run({u"folders"_s, u"--data-dir"_s, store.dir.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Id      Parent  Messages  Name\n"
                     "1       0       2         Inbox\n"
                     "100000  0       1         Work\n"
                     "100001  100000  1           Sub\n"_s);

    const Result sub = run({u"messages"_s, u"sub"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    ASSERT_EQ(sub.code, 0) << sub.err.toStdString();
    ASSERT_EQ(jsonOf(sub).size(), 1);
    EXPECT_EQ(jsonOf(sub)[0].toObject()[u"localId"_s].toInt(), 22);
}

TEST(Ctl, TemplatesAndAMissingTemplateFileStaysMissing)
{
    FixtureStore store;
    const QString path = store.dir.path() + u"/Folders/templates.dat"_s;
    const Result none = run({u"templates"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    EXPECT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_TRUE(jsonOf(none).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    writeFile(path,
              text16(u"Late"_s) + text16(u"Running late,\r\nsorry"_s) + text16(u"Ok"_s) + text16(u""_s));
    const Result r = run({u"templates"_s, u"--data-dir"_s, store.dir.path()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Name  Text\nLate  Running late,  sorry\nOk\n"_s);
}

TEST(Ctl, ErrorsAndUsage)
{
    FixtureStore store;
    const QString d = store.dir.path();
    const struct {
        QStringList args;
        int code;
        const char16_t* inErr;
    } cases[] = {
        {{}, tv::ctl::kUsage, u"Usage:"},
        {{u"nonsense"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"unknown command"},
        {{u"messages"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"usage"},
        {{u"messages"_s, u"1"_s, u"2"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"usage"},
        {{u"messages"_s, u"Nowhere"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"unknown folder"},
        {{u"messages"_s, u"-3"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"unknown folder"},
        {{u"contacts"_s, u"--colour"_s, u"--data-dir"_s, d}, tv::ctl::kUsage, u"unknown option"},
        {{u"contacts"_s, u"--data-dir"_s}, tv::ctl::kUsage, u"needs a folder"},
        {{u"contacts"_s, u"--data-dir"_s, d + u"/missing"_s}, tv::ctl::kFailed, u"no Tellvane data folder"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringView(c.inErr))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(d + u"/missing"_s));
}

TEST(Ctl, HelpAndVersionNeedNoDataFolder)
{
    const Result version = run({u"--version"_s, u"--data-dir"_s, u"/nonexistent"_s});
    EXPECT_EQ(version.code, tv::ctl::kOk);
    EXPECT_EQ(version.out, u"tellvanectl " TELLVANE_VERSION "\n"_s);
    const Result help = run({u"--help"_s});
    EXPECT_EQ(help.code, tv::ctl::kOk);
    EXPECT_TRUE(help.out.contains(u"Exit status: 0 success"_s)) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
}

TEST(Ctl, DamagedFilePrintsWhatCouldBeReadAndFails)
{
    FixtureStore store;
    const QString path = store.device() + u"/contacts.dat"_s;
    writeFile(path, readFile(path).chopped(3)); // cut inside Bob's category
    const Result r = run({u"contacts"_s, u"--data-dir"_s, store.dir.path(), u"--json"_s});
    EXPECT_EQ(r.code, tv::ctl::kFailed);
    EXPECT_TRUE(r.err.startsWith(u"Failed to load folder.  "_s + path)) << r.err.toStdString();
    ASSERT_EQ(jsonOf(r).size(), 1);
    EXPECT_EQ(jsonOf(r)[0].toObject()[u"name"_s].toString(), u"Ann"_s);
}

TEST(Ctl, WithoutAPhoneTheFilesOfTheDataFolderAreRead)
{
    TempFolder dir;
    writeFile(dir.file(u"contacts.dat"_s), contactRecord(u"Solo"_s, u"1"_s, 1, 0, 0, u""_s, u""_s));
    const Result r = run({u"contacts"_s, u"--data-dir"_s, dir.path(), u"--json"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(jsonOf(r).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file(u"Tellvane.ini"_s))) << "reading must not create a profile";
    EXPECT_FALSE(QFileInfo::exists(dir.file(u"Folders"_s)));

    writeFile(dir.file(u"Tellvane.ini"_s), "[device]\nCurDeviceID=..\n");
    const Result bad = run({u"contacts"_s, u"--data-dir"_s, dir.path()});
    EXPECT_EQ(bad.code, tv::ctl::kFailed);
    EXPECT_TRUE(bad.err.contains(u"unusable phone folder"_s)) << bad.err.toStdString();
}

// A running instance (it holds the single-instance lock) is asked to write its lists first; what
// it wrote is what the client shows.
TEST(Ctl, RunningInstanceWritesItsListsFirst)
{
    FixtureStore store;
    const QString scope = store.dir.path();
    tv::LockFile running(scope + u"/test.lck"_s);
    ASSERT_TRUE(running.Acquire());
    tv::NamedEvent saveLists(tv::kSaveListsEventName, scope);
    ASSERT_TRUE(saveLists.IsValid()) << saveLists.ErrorText().toStdString();
    quint32 ticket = saveLists.Generation();
    std::thread saveThread([&] {
        if (saveLists.Wait(20000, &ticket) != tv::NamedEvent::Signalled) return;
        writeFile(store.device() + u"/inbox.dat"_s,
                  header() + messageRecord(u"e9"_s, u"5"_s, u""_s, u"fresh from memory"_s, kMay1, 0, 99, 1));
        saveLists.Pulse();
    });
    const Result r = run({u"messages"_s, u"1"_s, u"--data-dir"_s, scope, u"--json"_s});
    saveThread.join();
    tv::NamedEvent::Remove(tv::kSaveListsEventName, scope);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    ASSERT_EQ(jsonOf(r).size(), 1);
    EXPECT_EQ(jsonOf(r)[0].toObject()[u"text"_s].toString(), u"fresh from memory"_s);
}

// The program itself, as a script would run it; it must leave every file as it was.
TEST(Ctl, ProgramListsTheInboxAndWritesNothing)
{
    FixtureStore store;
    const auto before = snapshot(store.dir.path());
    QProcess ctl;
    ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
              {u"messages"_s, u"1"_s, u"--data-dir"_s, store.dir.path()});
    ASSERT_TRUE(ctl.waitForFinished(30000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"Zweite Nachricht"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"Hello [31m red"_s)) << out.toStdString();
    EXPECT_EQ(snapshot(store.dir.path()), before);
}

TEST(Ctl, ExportWritesTheStoreAsXmlOrCsvAndTouchesNothingElse)
{
    FixtureStore store;
    writeFile(store.dir.file(u"Tellvane.ini"_s), "[device]\nCurDeviceID=phone1\nCurDeviceName=My <Phone>\n");
    const auto before = snapshot(store.dir.path());
    TempFolder out;
    const Result xml = run({u"--data-dir"_s, store.dir.path(), u"export"_s, out.file(u"a.xml"_s)});
    ASSERT_EQ(xml.code, 0) << xml.err.toStdString();
    EXPECT_EQ(xml.out, u"4 messages written to "_s + out.file(u"a.xml"_s) + u"\n"_s);
    const QByteArray bytes = readFile(out.file(u"a.xml"_s));
    EXPECT_TRUE(bytes.startsWith("<ExportResult><Device><DeviceName>My &lt;Phone&gt;</DeviceName>"
                                 "<DeviceID>phone1</DeviceID>"))
        << bytes.constData();
    EXPECT_TRUE(
        bytes.contains("<Item><FolderID>100001</FolderID><EntryID>u2</EntryID><Message>in B</Message>"));

    const Result csv = run({u"--data-dir"_s, store.dir.path(), u"export"_s, out.file(u"a.CSV"_s)});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_TRUE(readFile(out.file(u"a.CSV"_s))
                    .startsWith("\xEF\xBB\xBF" // UTF-8, with its byte-order mark
                                "1\te1\tAnn<+4915123456789>\t20240501123000\t1\tHello\x1b[31m red\r\n"))
        << readFile(out.file(u"a.CSV"_s)).left(200).constData();
    EXPECT_EQ(snapshot(store.dir.path()), before);

    const Result bad = run({u"--data-dir"_s, store.dir.path(), u"export"_s, out.file(u"none/a.xml"_s)});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.startsWith(u"tellvanectl: cannot write"_s)) << bad.err.toStdString();
}
