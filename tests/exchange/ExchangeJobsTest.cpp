// The export job over the local store (folders, cancel, CSV mode, a target that cannot be written)
// and the import job against tellvane-phone, up to the round trip: export, import into an empty
// phone, first synchronisation, the same folders and messages.

#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "exchange/CsvExportWriter.h"
#include "exchange/ExchangeForms.h"
#include "exchange/ExportJob.h"
#include "exchange/ImportJob.h"
#include "exchange/ImportReading.h"
#include "exchange/JobChannel.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "core/MessageLimits.h"
#include "sync/ConnectionHooks.h"
#include "sync/FullSyncDue.h"
#include "sync/Journal.h"
#include "sync/Sync.h"
#include "tests/sync/connSimPhone.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;

namespace {

// Keeps every notice the job channel hands it, in arrival order, so a test can look at a job's
// progress after QCoreApplication::processEvents has delivered the posted notices.
class Recorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& n) override
    {
        notices.push_back(n);
        return 0;
    }
    // Filters the kept notices by message code and keeps their order, so back() is the last notice
    // of that kind, for example the finishing progress notice.
    std::vector<Notice> Of(int message) const
    {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.message == message) out.push_back(n);
        return out;
    }
    std::vector<Notice> notices;
};

// Builds a record the way the store holds it: the time goes through OleDate::FromDateTime, so
// storeRows compares the value that comes back from ToDateTime, not the QDateTime given here.
MessageRecord message(const QString& entryId, int folderId, const QString& number, const QString& name,
                      const QString& text, const QDateTime& when, int flags)
{
    MessageRecord m;
    m.EntryId = entryId;
    m.FolderId = folderId;
    m.Number = number;
    m.Name = name;
    m.Text = text;
    m.DateTime = OleDate::FromDateTime(when);
    m.Flags = flags;
    return m;
}

// All test dates fall in March 2024 at minute 15, second 30, so at(1, 10) is 2024-03-01 10:15:30,
// which the CSV export writes as 20240301101530.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, 15, 30));
}

// Each test starts from the temporary folder, settings for device SIM-A, a store holding only the
// default folders, an empty journal and the recorder attached to the job channel.
class ExchangeJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        Settings s;
        s.CurDeviceID = u"SIM-A"_s;
        s.CurDeviceName = u"Phone A"_s;
        publishSettings(s);
        resetStore();
        // jobState 0 is the value the cancel test uses to stop a job; the helpers set -1 around
        // Run and put 0 back afterwards.
        linkState().jobState = 0;
        // syncState starts at 1 so that the import tests, which expect 0 ("a full synchronisation
        // is due"), see a value that the import itself wrote.
        linkState().syncState = 1;
        channel.Attach(&recorder);
    }
    void TearDown() override
    {
        channel.Detach(&recorder);
        // What a job posted is delivered (and dropped) while this test's channel still exists.
        QCoreApplication::sendPostedEvents();
        // The synchroniser is shared between tests but points at this fixture's link, which is
        // destroyed with the fixture, so the pointer is cleared here.
        synchroniser().SetLink(nullptr);
        linkState().connected = false;
        linkState().runConnection = false;
        linkState().jobState = 0;
    }

    // Empties all seven message lists and rebuilds the default folder tree. Tests also call it
    // between export and import so the PC looks new and the import has to fill it.
    static void resetStore()
    {
        Store& local = store();
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox})
            list->Clear();
        local.folders.Clear();
        // Without this the folder list would be empty; the export test without a folder list shows
        // that only the system folders are written in that case.
        local.folders.CreateDefaults();
        journal().Clear();
    }

    // Inbox, Sent Items (two recipients), Deleted, and a user folder with a subfolder; texts with
    // markup characters, line breaks and emoji.
    static void fillStore()
    {
        // Six messages in four lists. The folder entries are given as name, level, identifier,
        // parent: Kids sits at level 1 below 100000. Sent, Deleted and Drafts use folder
        // identifiers 3, 2 and 4.
        Store& local = store();
        local.folders.Add({u"Family & <Friends>"_s, 0, 100000, 0});
        local.folders.Add({u"Kids"_s, 1, 100001, 100000});
        local.inbox.Append(message(u"E1"_s, 1, u"+4915112345678"_s, u"Ann \"A\" & B"_s,
                                   u"<b>Hi</b> & bye \U0001F600\r\nline two"_s, at(1, 10), 1));
        local.inbox.Append(message(u"E2"_s, 1, u"0170999"_s, u"0170999"_s, u"unread"_s, at(2, 11), 0));
        // Two recipients in one record, with numbers and names joined by commas. Read | Outgoing
        // is what the CSV test expects as flags 5.
        local.sent.Append(message(u"E3"_s, 3, u"0151000001,0151000002"_s, u"Carl,Dora"_s, u"To both"_s,
                                  at(3, 12), flags::Read | flags::Outgoing));
        local.wastebasket.Append(message(u"E4"_s, 2, u"0151000003"_s, u"Eve"_s, u"Old news"_s, at(4, 9), 1));
        local.user.Append(message(u"E5"_s, 100000, u"0151000004"_s, u"Fay"_s, u"family"_s, at(5, 8), 1));
        local.user.Append(message(u"E6"_s, 100001, u"0151000005"_s, u"Gus"_s, u"kids"_s, at(6, 7), 0));
    }

    // Returns the number of messages written. It returns -1 when Prepare fails and -2 when Run
    // fails, and in both cases error holds the job's text.
    int exportTo(const QString& path)
    {
        ExportJob job(store(), &channel);
        job.SetTarget(path);
        job.SetHeader({u"Phone A"_s, u"SIM-A"_s, u"today"_s});
        if (job.Prepare() != 0) {
            error = job.ErrorText();
            return -1;
        }
        // Run goes on only while jobState says the job is taken. With 0 the job stops, as the
        // cancel test shows, so the state goes back to 0 afterwards for the next job.
        linkState().jobState = -1;
        const bool ok = job.Run();
        linkState().jobState = 0;
        error = job.ErrorText();
        return ok ? job.TotalCount() : -2;
    }

    // Starts a phone from JSON and connects `link` to it as the connection thread does.
    void startPhone(const QJsonObject& json)
    {
        const QString file = dir.file(u"phone.json"_s);
        tv::test::writeFile(file, QJsonDocument(json).toJson());
        // The simulated phone starts from the JSON written just before, so each test picks the
        // device identifier its file is compared with.
        phone = std::make_unique<SimPhone>(QStringList{u"--load"_s, file});
        // A failed ASSERT in this void helper only returns from the helper. The test then goes on
        // without a phone.
        ASSERT_TRUE(phone->Ready());
        phone->TrustIn(dir.path());
        Settings s = currentSettings();
        s.Port = phone->Port();
        publishSettings(s);
        link.SetUsbMode(true);
        link.SetReplyLimit(std::chrono::seconds(5));
        // The link is closed first so that Poll starts from a closed link using the port that was
        // just published in the settings.
        link.Close();
        ASSERT_EQ(link.Poll(), 0);
        QString id, name;
        ASSERT_GE(link.GetDeviceID(id, name), 0);
        // These flags are set by hand because no connection thread runs in the test, and the
        // import and sync code reads them as if one did.
        linkState().connected = true;
        linkState().runConnection = true;
    }

    // Selects every folder the file offers, or none when all is false. A folder the file uses but
    // does not offer is never selected. Returns false on a parse error or when Run fails.
    bool importFile(ImportJob& job, const QString& path, bool all = true)
    {
        job.SetSource(path);
        if (job.Parse() != 0) return false;
        std::vector<int> selection;
        if (all)
            for (const auto& [id, name] : job.OfferedFolders())
                selection.push_back(id.toInt());
        job.SetSelection(selection, false);
        linkState().jobState = -1;
        const bool ok = job.Run();
        linkState().jobState = 0;
        return ok;
    }

    TempFolder dir;
    JobChannel channel;
    Recorder recorder;
    DeviceLink link;
    std::unique_ptr<SimPhone> phone;
    QString error;
};

// The conversations folder (6) is written as a folder without items. The two user folders keep
// their own identifiers in the file.
TEST_F(ExchangeJobs, ExportWritesEveryFolderButConversationsWithItsOwnMessages)
{
    fillStore();
    const QString path = dir.file(u"out.xml"_s);
    ASSERT_EQ(exportTo(path), 6) << error.toStdString();
    const QString xml = QString::fromUtf8(tv::test::readFile(path));
    EXPECT_TRUE(xml.startsWith(u"<ExportResult><Device><DeviceName>Phone A</DeviceName>"_s));
    EXPECT_TRUE(xml.contains(u"<Folder><FolderID>6</FolderID>"_s)); // the folder, but no items
    EXPECT_FALSE(xml.contains(u"<Item><FolderID>6</FolderID>"_s));
    EXPECT_TRUE(xml.contains(u"<Item><FolderID>100000</FolderID><EntryID>E5</EntryID>"_s));
    EXPECT_TRUE(xml.contains(u"<Item><FolderID>100001</FolderID><EntryID>E6</EntryID>"_s));
    // Markup characters are escaped, and the carriage return becomes &#13; while the line feed
    // stays raw, so an XML reader gets the CRLF back unchanged.
    EXPECT_TRUE(xml.contains(u"&lt;b&gt;Hi&lt;/b&gt; &amp; bye \U0001F600&#13;\nline two"_s));

    // progress: each folder starts at 0 and ends with its count; the end is posted with the total
    QCoreApplication::processEvents();
    const std::vector<Notice> progress = recorder.Of(UM_JOB_PROGRESS);
    ASSERT_FALSE(progress.empty());
    // The last notice carries kJobFinished and the total of 6. The per-folder notices carry the
    // folder identifier in wParam and the running count in lParam, so the inbox (1) ends at 2.
    EXPECT_EQ(progress.back().wParam, kJobFinished);
    EXPECT_EQ(progress.back().lParam, 6);
    int inboxLast = -1;
    for (const Notice& n : progress)
        if (n.wParam == 1) inboxLast = int(n.lParam);
    EXPECT_EQ(inboxLast, 2);
}

TEST_F(ExchangeJobs, ExportInCsvModeByTheExtensionInAnyCase)
{
    fillStore();
    // The mixed-case ".Csv" still selects CSV mode: the extension is compared without regard to
    // case.
    const QString path = dir.file(u"out.Csv"_s);
    ASSERT_EQ(exportTo(path), 6) << error.toStdString();
    const QByteArray csv = tv::test::readFile(path);
    // The file starts with the byte-order mark. Columns are folder, entry, "name<number>", date,
    // flags and text, separated by tabs. A cell holding quotes or line breaks is quoted with its
    // quotes doubled, and each row ends in CRLF.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "1\tE1\t\"Ann \"\"A\"\" & B<+4915112345678>\"\t20240301101530\t1\t"
                               "\"<b>Hi</b> & bye \xF0\x9F\x98\x80\r\nline two\"\r\n"))
        << csv.constData();
    // The commas in names and numbers need no quoting, because the delimiter is a tab.
    EXPECT_TRUE(csv.contains("\r\n3\tE3\tCarl,Dora<0151000001,0151000002>\t20240303121530\t5\tTo both\r\n"));

    resetStore(); // no messages: the byte-order mark alone
    // An empty store still gives a file, with no header row, and a count of 0, not a failure.
    ASSERT_EQ(exportTo(path), 0);
    EXPECT_EQ(tv::test::readFile(path), QByteArray("\xEF\xBB\xBF"));
}

// What a spreadsheet's reader makes of the file: Python's csv module, told only the delimiter and
// the encoding, gets back every row and every character; a cell that would be a formula carries
// the one apostrophe in front.
TEST_F(ExchangeJobs, CsvExportReadsBackExactlyWithPythonsCsvModule)
{
    // The test is skipped rather than failed on machines without python3.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    fillStore();
    // Eleven extra texts: characters outside the basic plane and a joined emoji, every kind of
    // line break, tabs and quotes, each leading character that makes a spreadsheet formula, an
    // empty cell, and spaces at both ends.
    const QStringList texts = {
        u"Y\u0131lmaz \u2013 \u4F60\u597D \U0001F600\U0001F469\u200D\U0001F467"_s,
        u"two\nlines\r\nand\rmore"_s,
        u"\ttab first, \"quoted\", 'single'\t"_s,
        u"=HYPERLINK(\"http://evil.example/\";\"click\")"_s,
        u"+49 is a number"_s,
        u"-minus"_s,
        u"@at"_s,
        u""_s,
        u"\"\""_s,
        u" leading and trailing "_s,
        u"\u00E9\u00FF\u0100\uFFFD"_s,
    };
    for (int i = 0; i < int(texts.size()); ++i)
        store().inbox.Append(message(u"T%1"_s.arg(i), 1, u"+4916%1"_s.arg(i), u"N\u00E4me \"%1\""_s.arg(i),
                                     texts[i], at(9, 9), 1));
    const QString path = dir.file(u"round.csv"_s);
    // The six fillStore messages plus the eleven here, so 17 rows are expected.
    ASSERT_EQ(exportTo(path), 6 + int(texts.size())) << error.toStdString();

    QProcess reader;
    // utf-8-sig drops the byte-order mark, and newline='' leaves the CR and LF inside quoted cells
    // for the csv module to keep.
    reader.start(python, {u"-c"_s, u"import csv, json, sys\n"
                                   "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                   "    rows = list(csv.reader(f, delimiter='\\t'))\n"
                                   "sys.stdout.write(json.dumps(rows))\n"_s,
                          path});
    // The wait is 60 seconds; a timeout fails the test instead of hanging it.
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 6 + texts.size());

    // Mirrors the writer's guard: a cell starting with = + - @ tab or CR is expected with one
    // apostrophe in front. For example "+49 is a number" reads back as "'+49 is a number". Every
    // other cell must come back unchanged.
    auto asRead = [](const QString& cell) {
        const bool formula = !cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front());
        return formula ? u'\'' + cell : cell;
    };
    // Only inbox and sent rows are checked column by column (13 + 1 = 14). The rows of the other
    // folders only have to have six cells.
    std::vector<QStringList> expected;
    for (const MessageRecord& m : store().inbox.Records())
        expected.push_back({u"1"_s, m.EntryId, CsvCorrespondent(m, {}), ExchangeDateText(m.DateTime),
                            QString::number(m.Flags), m.Text});
    for (const MessageRecord& m : store().sent.Records())
        expected.push_back({u"3"_s, m.EntryId, CsvCorrespondent(m, {}), ExchangeDateText(m.DateTime),
                            QString::number(m.Flags), m.Text});
    int matched = 0;
    for (const QJsonValue& row : rows) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        ASSERT_EQ(cells.size(), 6) << cells.join(u'|').toStdString();
        for (const QStringList& e : expected) {
            // Rows are matched by entry identifier. None of the identifiers starts with a formula
            // character, so the raw identifier is compared here.
            if (e[1] != cells[1]) continue;
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(cells[c], asRead(e[c])) << "column " << c << " of " << e[1].toStdString();
            ++matched;
        }
    }
    // Each expected row has a distinct identifier, so 14 matches means each one was found exactly
    // once.
    EXPECT_EQ(matched, int(expected.size()));
}

TEST_F(ExchangeJobs, CancelKeepsWhatWasWrittenAndAFailedPrepareWritesNothing)
{
    fillStore();
    const QString path = dir.file(u"cancelled.xml"_s);
    ExportJob job(store(), &channel);
    job.SetTarget(path);
    ASSERT_EQ(job.Prepare(), 0);
    // jobState 0 before Run acts as a cancel. Run still returns true and leaves a complete XML
    // skeleton with an empty Items element.
    linkState().jobState = 0; // Cancel before the connection thread took it
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.TotalCount(), 0);
    const QByteArray xml = tv::test::readFile(path);
    EXPECT_TRUE(xml.endsWith("<Items/></ExportResult>")) << xml.constData();

    ExportJob bad(store(), &channel);
    bad.SetTarget(dir.file(u"no/such/folder/x.xml"_s));
    // A target in a folder that does not exist fails in Prepare. The XML and CSV writers report
    // this in different forms: the XML text starts with "-1 (", while the CSV text is just a
    // positive number.
    EXPECT_EQ(bad.Prepare(), -1);
    EXPECT_TRUE(bad.ErrorText().startsWith(u"-1 ("_s)) << bad.ErrorText().toStdString();
    bad.SetTarget(dir.file(u"no/such/folder/x.csv"_s));
    EXPECT_EQ(bad.Prepare(), -1);
    bool number = false;
    EXPECT_GT(bad.ErrorText().toInt(&number), 0);
    EXPECT_TRUE(number) << bad.ErrorText().toStdString();
}

TEST_F(ExchangeJobs, ParseRefusesFilesWithoutTheirPartsOrWithNamelessFolders)
{
    // Each case gives the file bytes, the Parse result and the start of the error text: -2 when a
    // required part is missing, -3 for a folder without a name, -1 for XML that cannot be read,
    // with its line.
    const struct {
        QByteArray bytes;
        int result;
        const char16_t* error;
    } cases[] = {
        {"<a><Device/><Folders/></a>", -2, u"Errors in XML file (missing tags)"},
        {"<a><Device/><Folders><F><FolderID>1</FolderID><Level>0</Level></F></Folders><Items/></a>", -3,
         u"Errors in XML file (folders)"},
        {"<a><Device/>", -1, u"At line 1\n"},
    };
    // One job parses all three files one after another, so Parse can be repeated on the same job
    // with a new source.
    ImportJob job(store(), link, &channel);
    for (const auto& c : cases) {
        const QString path = dir.file(u"bad.xml"_s);
        tv::test::writeFile(path, c.bytes);
        job.SetSource(path);
        EXPECT_EQ(job.Parse(), c.result) << c.bytes.constData();
        EXPECT_TRUE(job.ErrorText().startsWith(QString::fromUtf16(c.error))) << job.ErrorText().toStdString();
    }
}

using Row = std::tuple<QString, QString, QString, QString, QDateTime, int>;

// Builds a comparable snapshot of the store, sorted so that list order does not matter. The outbox
// and conversations are left out, and only the read bit of the flags is kept.
std::vector<Row> storeRows()
{
    std::vector<Row> rows;
    Store& local = store();
    for (MessageList* list : {&local.inbox, &local.sent, &local.wastebasket, &local.drafts, &local.user})
        for (const MessageRecord& m : list->Records()) {
            // folders by name: the phone gives user folders identifiers of its own
            FolderRecord f;
            // The result is not checked: for an unknown folder, f keeps its default values and the
            // row carries that default name.
            local.folders.FindById(m.FolderId, &f);
            rows.emplace_back(f.Name, m.Text, m.Number, m.Name, m.DateTime.ToDateTime(),
                              m.Flags & flags::Read);
        }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(ExchangeJobs, RoundTripThroughAnEmptyPhoneGivesTheSameFoldersAndMessages)
{
    fillStore();
    const std::vector<Row> before = storeRows();
    const QString path = dir.file(u"roundtrip.xml"_s);
    ASSERT_EQ(exportTo(path), 6) << error.toStdString();

    resetStore();
    Settings s = currentSettings();
    // The file names SIM-A while the phone and the settings say SIM-B, so the import treats it as
    // another phone's file.
    s.CurDeviceID = u"SIM-B"_s;
    publishSettings(s);
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-B"_s}, {u"name"_s, u"B"_s}}}});
    ImportJob job(store(), link, &channel);
    ASSERT_TRUE(importFile(job, path)) << job.ErrorText().toStdString();
    EXPECT_EQ(job.ImportedCount(), 6);
    // The import itself leaves a full synchronisation due. The SyncAll below is what brings the
    // phone's messages and folders back into the store.
    EXPECT_EQ(linkState().syncState, 0); // a full synchronisation is due

    // Another phone's file: the phone gave every message an identifier of its own.
    const QJsonArray onPhone = phone->Dump().value(u"messages"_s).toArray();
    ASSERT_EQ(onPhone.size(), 6);
    for (const QJsonValue& m : onPhone)
        EXPECT_FALSE(QStringList({u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s})
                         .contains(m[u"entryId"_s].toString()));

    // The folders were created on the phone and in the tree: Family & <Friends>, below it Kids.
    FolderRecord family, kids;
    // The user folders are matched by name and parent, not by the identifiers in the file, because
    // the phone gives them identifiers of its own.
    ASSERT_TRUE(store().folders.FindChild(0, u"Family & <Friends>"_s, &family));
    ASSERT_TRUE(store().folders.FindChild(family.FolderId, u"Kids"_s, &kids));
    EXPECT_EQ(kids.Level, 1);

    synchroniser().SetLink(&link);
    // -1 lets SyncAll run. Afterwards the store must hold the same rows as before the export,
    // including the rows of the Deleted folder.
    linkState().syncState = -1;
    synchroniser().SyncAll();
    EXPECT_EQ(storeRows(), before);
}

// A draft (no entry identifier) is created like a message from another phone; the welcome notice
// at the top of every inbox (a notice, no entry identifier) is passed over and counted.
TEST_F(ExchangeJobs, SamePhoneGetsItsIdentifiersBackADraftANewOneAndANoticeIsPassedOver)
{
    fillStore();
    // The draft has no entry identifier. The notice has the Admin flag and no number, like the
    // welcome notice.
    store().drafts.Append(message({}, 4, u"0151"_s, {}, u"draft"_s, at(7, 7), 0));
    store().inbox.Append(message({}, 1, {}, u"Administrator"_s, u"Welcome"_s, at(8, 8), flags::Admin));
    const QString path = dir.file(u"same.xml"_s);
    // The export writes all eight messages; the notice is only passed over by the import.
    ASSERT_EQ(exportTo(path), 8);
    resetStore();
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}, {u"name"_s, u"A"_s}}}});
    ImportJob job(store(), link, &channel);
    ASSERT_TRUE(importFile(job, path)) << job.ErrorText().toStdString();
    QStringList ids;
    QString draftId;
    for (const QJsonValue& m : phone->Dump().value(u"messages"_s).toArray()) {
        ids << m[u"entryId"_s].toString();
        if (m[u"body"_s].toString() == u"draft"_s) draftId = m[u"entryId"_s].toString();
        EXPECT_NE(m[u"body"_s].toString(), u"Welcome"_s);
    }
    EXPECT_FALSE(draftId.isEmpty());
    ids.removeOne(draftId);
    ids.sort();
    // With the same device identifier, the six old identifiers come back on the phone, and only
    // the draft got a new one.
    EXPECT_EQ(ids, (QStringList{u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s}));
    EXPECT_EQ(job.ImportedCount(), 7);
    EXPECT_EQ(job.Skipped(), 1);
    EXPECT_EQ(linkState().syncState, 0);
    QCoreApplication::processEvents();
    // The finishing progress notice carries the imported count, 7, not the 8 items read.
    EXPECT_EQ(recorder.Of(UM_JOB_PROGRESS).back().wParam, kJobFinished);
    EXPECT_EQ(recorder.Of(UM_JOB_PROGRESS).back().lParam, 7);
}

TEST_F(ExchangeJobs, ItemsWithoutADateOrFolderAreCountedOrEndTheImport)
{
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}}}});
    // A file with only the Inbox folder. All items share the entry identifier X1 and the device
    // identifier X. The sender text is an escaped quoted name followed by the number in angle
    // brackets.
    const QByteArray head =
        "<r><Device><DeviceID>X</DeviceID></Device><Folders><F><FolderID>1</FolderID><ParentFolderID>0"
        "</ParentFolderID><Level>0</Level><Name>Inbox</Name></F></Folders><Items>";
    auto item = [](const char* folder, const char* date) {
        return QByteArray("<I><FolderID>") + folder +
               "</FolderID><EntryID>X1</EntryID><Sender>\"a\"&lt;1&gt;"
               "</Sender><DateTime>" +
               date + "</DateTime><Flags>1</Flags><Message>m</Message></I>";
    };
    const QString path = dir.file(u"items.xml"_s);
    // In order: month 13 (skipped), folder 77 (not offered, so not selected and not counted), a
    // good item, folder 0 (ends the import), and a good item that is never reached.
    tv::test::writeFile(path, head + item("1", "20241301000000") + item("77", "20240101000000") +
                                  item("1", "20240101000000") + item("0", "20240101000000") +
                                  item("1", "20240102000000") + "</Items></r>");
    ImportJob job(store(), link, &channel);
    EXPECT_FALSE(importFile(job, path));
    EXPECT_EQ(job.ErrorText(), u"Errors in XML file (folderid=0)"_s);
    EXPECT_EQ(job.Skipped(), 1);       // month 13
    EXPECT_EQ(job.ImportedCount(), 1); // folder 77 was not offered, so not selected
    // Only the one good item before folder 0 reached the phone.
    EXPECT_EQ(phone->Dump().value(u"messages"_s).toArray().size(), 1);
}

} // namespace

namespace {

// Counts the messages that the simulated phone holds at the moment.
int phoneMessages(SimPhone& phone)
{
    return int(phone.Dump().value(u"messages"_s).toArray().size());
}

TEST_F(ExchangeJobs, ImportingAnExportOfTheSamePhoneAgainAddsNothing)
{
    // A PC with its folders and messages, an empty phone: the first import is a restore.
    fillStore();
    const QString first = dir.file(u"first.xml"_s);
    ASSERT_EQ(exportTo(first), 6) << error.toStdString();
    resetStore();
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}}}});
    synchroniser().SetLink(&link);
    ImportJob job(store(), link, &channel);
    // First import: the phone is empty, so all six go in. The SyncAll that follows gives the store
    // the phone's view.
    ASSERT_TRUE(importFile(job, first)) << job.ErrorText().toStdString();
    EXPECT_EQ(job.ImportedCount(), 6);
    linkState().syncState = -1;
    synchroniser().SyncAll();
    const std::vector<Row> synced = storeRows();
    ASSERT_EQ(synced.size(), 6u);

    // The same file again, and an export of what the PC now shows: nothing new on either side.
    const QString second = dir.file(u"second.xml"_s);
    // This second file is exported from the synced store, so its identifiers may differ from the
    // first file, yet both must match what is on the phone.
    ASSERT_EQ(exportTo(second), 6) << error.toStdString();
    // The same job is reused for each import. Its counts are those of the last Run, and each pass
    // is followed by a sync that must not change the store.
    for (const QString& path : {first, second}) {
        ASSERT_TRUE(importFile(job, path)) << job.ErrorText().toStdString();
        EXPECT_EQ(job.ImportedCount(), 0) << path.toStdString();
        EXPECT_EQ(job.AlreadyThere(), 6);
        EXPECT_EQ(job.Skipped(), 0);
        EXPECT_EQ(phoneMessages(*phone), 6);
        linkState().syncState = -1;
        synchroniser().SyncAll();
        EXPECT_EQ(storeRows(), synced);
    }
    EXPECT_TRUE(job.Report().Text().startsWith(u"0 new, 6 already there, 0 skipped"_s))
        << job.Report().Text().toStdString();

    // One message gone from the phone (and from the PC's copy): only that one comes back.
    const QJsonObject dump = phone->Dump();
    QString gone;
    for (const QJsonValue& m : dump.value(u"messages"_s).toArray())
        if (m[u"body"_s].toString() == u"unread"_s) gone = m[u"entryId"_s].toString();
    ASSERT_FALSE(gone.isEmpty());
    // The "unread" message is deleted on the phone, and the sync takes it from the PC as well.
    // Importing the first file again must bring back only that message.
    ASSERT_EQ(link.DeleteItem(gone, folder::Inbox), 0);
    linkState().syncState = -1;
    synchroniser().SyncAll();
    ASSERT_EQ(storeRows().size(), 5u);
    ASSERT_TRUE(importFile(job, first)) << job.ErrorText().toStdString();
    EXPECT_EQ(job.ImportedCount(), 1);
    EXPECT_EQ(job.AlreadyThere(), 5);
    EXPECT_EQ(phoneMessages(*phone), 6);
}

// Each item that cannot go in is passed over with its reason, and the others still go in: none of
// them ends the import. Before, a folder that lives only on this PC ended it with the phone's
// "No such folder".
TEST_F(ExchangeJobs, FaultyItemsArePassedOverWithTheirReasonAndTheRestGoesIn)
{
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}}}});
    // Folder 100005 exists only on this PC. 4711 stands for a folder the phone no longer has. The
    // file's folders 8 and 9 match them by name.
    store().folders.Add({u"Only here"_s, 0, 100005, 0});   // made on this PC, not yet at the phone
    store().folders.Add({u"Gone at phone"_s, 0, 4711, 0}); // the phone's once, no longer there
    const QByteArray head =
        "<r><Device><DeviceID>X</DeviceID></Device><Folders>"
        "<F><FolderID>1</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Inbox</Name></F>"
        "<F><FolderID>8</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Only here</Name></F>"
        "<F><FolderID>9</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Gone at phone</Name></F>"
        "</Folders><Items>";
    auto item = [](const char* folder, const QByteArray& sender, const QByteArray& text, const char* date,
                   const char* flags) {
        return "<I><FolderID>" + QByteArray(folder) + "</FolderID><EntryID>X1</EntryID><Sender>" + sender +
               "</Sender><DateTime>" + date + "</DateTime><Flags>" + flags + "</Flags><Message>" + text +
               "</Message></I>";
    };
    const QByteArray ok = "\"a\"&lt;0151&gt;";
    const QString path = dir.file(u"faulty.xml"_s);
    // Ten items: three good ones, including a text of exactly the maximum length, and seven faulty
    // ones, one for each reason checked in the report below.
    tv::test::writeFile(
        path, head + item("1", ok, "first", "20240101000000", "1") +
                  item("1", ok, QByteArray(kMaxSmsTextLength + 1, 'x'), "20240101000001", "1") +
                  item("1", ok, QByteArray(kMaxSmsTextLength, 'y'), "20240101000002", "1") +
                  item("1", "\"a\"&lt;" + QByteArray(kMaxRecipientNumberLength + 1, '1') + "&gt;", "long number",
                       "20240101000003", "1") +
                  item("1", ok, "bad date", "20241301000000", "1") + item("1", ok, "notice", "20240101000004", "257") +
                  item("8", ok, "pc folder", "20240101000005", "1") +
                  item("9", ok, "gone folder", "20240101000006", "1") +
                  item("1", "\"" + QByteArray(20000, 'n') + "\"&lt;0151&gt;", "huge name", "20240101000008", "1") +
                  item("1", ok, "last", "20240101000007", "1") + "</Items></r>");
    ImportJob job(store(), link, &channel);
    ASSERT_TRUE(importFile(job, path)) << job.ErrorText().toStdString();
    // The limit allows equality: kMaxSmsTextLength characters go in, and one more is skipped.
    EXPECT_EQ(job.ImportedCount(), 3); // first, the longest text allowed, last
    EXPECT_EQ(job.Skipped(), 7);
    QStringList bodies;
    for (const QJsonValue& m : phone->Dump().value(u"messages"_s).toArray())
        bodies << m[u"body"_s].toString().left(5);
    EXPECT_EQ(bodies, (QStringList{u"first"_s, u"yyyyy"_s, u"last"_s}));
    const QString report = job.Report().Text();
    // The report lists the total and one line per reason with its count. It names the limits as
    // 1600 and 32 characters, and gives the phone's own refusal text.
    for (const QString& reason :
         {u"7 skipped"_s, u"1 \u00D7 a text longer than 1600 characters"_s, u"1 \u00D7 an item far larger"_s,
          u"1 \u00D7 a number longer than 32 characters"_s, u"1 \u00D7 a date that is no date"_s,
          u"1 \u00D7 a notice of this program"_s, u"1 \u00D7 a folder that exists only on this PC"_s,
          u"1 \u00D7 refused by the phone: No such folder"_s})
        EXPECT_TRUE(report.contains(reason)) << reason.toStdString() << " in " << report.toStdString();
}

TEST_F(ExchangeJobs, OnlyARegularFileIsReadAndAFifoNeverBlocks)
{
    const QString fifo = dir.file(u"pipe.xml"_s);
    // A named pipe opened for reading would wait for a writer. The reader has to refuse it before
    // opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ParsedImport parsed = ReadImportFile(fifo);
    EXPECT_EQ(parsed.result, -1);
    EXPECT_TRUE(parsed.error.startsWith(u"At line 0\n"_s)) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.error.contains(u"is not a regular file"_s)) << parsed.error.toStdString();
    const ParsedImport folder = ReadImportFile(dir.path());
    EXPECT_EQ(folder.result, -1);
    const ParsedImport missing = ReadImportFile(dir.file(u"none.xml"_s));
    EXPECT_EQ(missing.result, -1);
    EXPECT_FALSE(missing.error.mid(10).isEmpty()) << missing.error.toStdString();
}

// The reading runs on a thread of its own: Start returns at once, the result arrives through the
// event loop of the caller's thread.
TEST_F(ExchangeJobs, ImportReadingHandsItsResultToTheCallersThread)
{
    fillStore();
    const QString path = dir.file(u"read.xml"_s);
    ASSERT_EQ(exportTo(path), 6);
    ImportReading reading;
    std::optional<ParsedImport> got;
    Qt::HANDLE where = nullptr;
    // The callback writes into locals of this test, which must therefore outlive the reading.
    // waitFor below keeps the test alive until it has run.
    ASSERT_TRUE(reading.Start(path, [&](const ParsedImport& p) {
        got = p;
        where = QThread::currentThreadId();
    }));
    // A second Start while the first is still reading is refused.
    EXPECT_FALSE(reading.Start(path, [](const ParsedImport&) {})); // one at a time
    ASSERT_TRUE(tv::test::waitFor([&] { return got.has_value(); }));
    // The result arrives on this thread, through the event loop that waitFor runs.
    EXPECT_EQ(where, QThread::currentThreadId());
    EXPECT_EQ(got->result, 0);
    EXPECT_EQ(got->head.itemCount, 6);
    ImportJob job(store(), link, &channel);
    // Adopt takes a result read elsewhere, in place of Parse, and the job offers the file's
    // folders from it.
    EXPECT_EQ(job.Adopt(*got), 0);
    EXPECT_EQ(job.OfferedFolders().size(), 6u); // Inbox, Sent, Deleted, Drafts, and the two user folders
}

// The full synchronisation an import makes due is noted on disk before the phone changes, and only
// a full run that reaches its end takes the note away: a crash in between finds it at the next start.
TEST_F(ExchangeJobs, TheDueSynchronisationOfAnImportIsKeptOnDiskUntilAFullRunEnds)
{
    fillStore();
    const QString path = dir.file(u"due.xml"_s);
    ASSERT_EQ(exportTo(path), 6);
    resetStore();
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}}}});
    // The mark is checked first, so a mark left by an earlier test would show up here.
    EXPECT_FALSE(FullSyncMarked());
    // With a path set, the folder tree is written to disk, which the saved-tree check below reads
    // back.
    store().folders.SetPath(dir.file(u"folders.dat"_s));
    // Cancelled before the first item: the phone already got its folders, so the mark stays.
    ImportJob job(store(), link, &channel);
    job.SetSource(path);
    ASSERT_EQ(job.Parse(), 0);
    std::vector<int> all;
    for (const auto& [id, name] : job.OfferedFolders())
        all.push_back(id.toInt());
    job.SetSelection(all, false);
    // jobState 0 stops the job before its first item, but after it has made the folders on the
    // phone, so the full-sync mark must already be on disk.
    linkState().jobState = 0;
    job.Run();
    EXPECT_TRUE(FullSyncMarked());
    EXPECT_EQ(linkState().syncState, 0);
    // The folders it made are in the saved tree already.
    FolderList saved;
    saved.SetPath(store().folders.Path());
    ASSERT_TRUE(saved.Load());
    EXPECT_TRUE(saved.FindChild(0, u"Family & <Friends>"_s));
    // The path is cleared again before the synchronisation part below.
    store().folders.SetPath({});

    WireSync();
    synchroniser().SetLink(&link);
    // With syncState -99 the run counts as stopped by the user, and the mark has to stay.
    linkState().syncState = -99; // a run the user stopped leaves the mark
    connectionHooks().runSync(0);
    EXPECT_TRUE(FullSyncMarked());
    linkState().syncState = -1;
    // Only a full run that reaches its end returns true here and removes the mark.
    ASSERT_TRUE(connectionHooks().runSync(0));
    EXPECT_FALSE(FullSyncMarked());
}

TEST_F(ExchangeJobs, ExportOfAStoreWithoutFolderListTakesTheSystemFolders)
{
    fillStore();
    // With no folder list at all, the export falls back to the system folders. E5 and E6 sit in
    // user folders, so they are not written, and the count is 4.
    store().folders.Clear();
    const QString path = dir.file(u"nofolders.xml"_s);
    ASSERT_EQ(exportTo(path), 4) << error.toStdString(); // inbox 2, sent 1, deleted 1
    const QString xml = QString::fromUtf8(tv::test::readFile(path));
    EXPECT_TRUE(xml.contains(u"<Folder><FolderID>1</FolderID>"_s));
    EXPECT_TRUE(xml.contains(u"<Item><FolderID>3</FolderID><EntryID>E3</EntryID>"_s));
}

// While an export writes, the target is still the old file; only the finished export replaces it,
// so a kill at any moment leaves a good file.
class TargetWatcher : public NoticeHandler {
public:
    // Reads the target file on each per-folder progress notice, while the export is still writing.
    // seen collects each distinct content it finds.
    explicit TargetWatcher(QString path) : m_path(std::move(path)) {}
    std::intptr_t HandleNotice(Notice& n) override
    {
        if (n.message == UM_JOB_PROGRESS && n.wParam > 0) seen.insert(tv::test::readFile(m_path));
        return 0;
    }
    std::set<QByteArray> seen;

private:
    QString m_path;
};

// Checked for both writers. The target keeps the old content during the whole export, is replaced
// at the end, and no file named after the target with an added suffix is left behind, hidden or
// not.
TEST_F(ExchangeJobs, AnExportNeverLeavesAPartialFileInPlaceOfAGoodOne)
{
    fillStore();
    for (const QString& name : {u"kept.xml"_s, u"kept.csv"_s}) {
        const QString path = dir.file(name);
        tv::test::writeFile(path, "the good old file");
        TargetWatcher watcher(path);
        channel.Attach(&watcher);
        ASSERT_EQ(exportTo(path), 6) << error.toStdString();
        // The recorder is attached again before this pass's watcher goes out of scope at the end
        // of the loop body.
        channel.Attach(&recorder);
        EXPECT_EQ(watcher.seen, (std::set<QByteArray>{"the good old file"})) << name.toStdString();
        EXPECT_NE(tv::test::readFile(path), QByteArray("the good old file"));
        EXPECT_EQ(QDir(dir.path()).entryList({name + u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
    }
}

} // namespace
