// The export job over the local store (folders, cancel, CSV mode, a target that cannot be written)
// and the import job against tellvane-phone, up to the round trip: export, import into an empty
// phone, first synchronisation, the same folders and messages.

#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "exchange/ExportJob.h"
#include "exchange/ImportJob.h"
#include "exchange/JobChannel.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Journal.h"
#include "sync/Sync.h"
#include "tests/sync/connSimPhone.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;

namespace {

class Recorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& n) override
    {
        notices.push_back(n);
        return 0;
    }
    std::vector<Notice> Of(int message) const
    {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.message == message) out.push_back(n);
        return out;
    }
    std::vector<Notice> notices;
};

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

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, 15, 30));
}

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
        linkState().jobState = 0;
        linkState().syncState = 1;
        channel.Attach(&recorder);
    }
    void TearDown() override
    {
        channel.Detach(&recorder);
        synchroniser().SetLink(nullptr);
        linkState().connected = false;
        linkState().runConnection = false;
        linkState().jobState = 0;
    }

    static void resetStore()
    {
        Store& local = store();
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox})
            list->Clear();
        local.folders.Clear();
        local.folders.CreateDefaults();
        journal().Clear();
    }

    // Inbox, Sent Items (two recipients), Deleted, and a user folder with a subfolder; texts with
    // markup characters, line breaks and emoji.
    static void fillStore()
    {
        Store& local = store();
        local.folders.Add({u"Family & <Friends>"_s, 0, 100000, 0});
        local.folders.Add({u"Kids"_s, 1, 100001, 100000});
        local.inbox.Append(message(u"E1"_s, 1, u"+4915112345678"_s, u"Ann \"A\" & B"_s,
                                   u"<b>Hi</b> & bye \U0001F600\r\nline two"_s, at(1, 10), 1));
        local.inbox.Append(message(u"E2"_s, 1, u"0170999"_s, u"0170999"_s, u"unread"_s, at(2, 11), 0));
        local.sent.Append(message(u"E3"_s, 3, u"0151000001,0151000002"_s, u"Carl,Dora"_s, u"To both"_s,
                                  at(3, 12), flags::Read | flags::Outgoing));
        local.wastebasket.Append(message(u"E4"_s, 2, u"0151000003"_s, u"Eve"_s, u"Old news"_s, at(4, 9), 1));
        local.user.Append(message(u"E5"_s, 100000, u"0151000004"_s, u"Fay"_s, u"family"_s, at(5, 8), 1));
        local.user.Append(message(u"E6"_s, 100001, u"0151000005"_s, u"Gus"_s, u"kids"_s, at(6, 7), 0));
    }

    int exportTo(const QString& path)
    {
        ExportJob job(store(), &channel);
        job.SetTarget(path);
        job.SetHeader({u"Phone A"_s, u"SIM-A"_s, u"today"_s});
        if (job.Prepare() != 0) {
            error = job.ErrorText();
            return -1;
        }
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
        phone = std::make_unique<SimPhone>(QStringList{u"--load"_s, file});
        ASSERT_TRUE(phone->Ready());
        phone->TrustIn(dir.path());
        Settings s = currentSettings();
        s.Port = phone->Port();
        publishSettings(s);
        link.SetUsbMode(true);
        link.SetReplyLimit(std::chrono::seconds(5));
        link.Close();
        ASSERT_EQ(link.Poll(), 0);
        QString id, name;
        ASSERT_GE(link.GetDeviceID(id, name), 0);
        linkState().connected = true;
        linkState().runConnection = true;
    }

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
    EXPECT_TRUE(xml.contains(u"&lt;b&gt;Hi&lt;/b&gt; &amp; bye \U0001F600&#13;\nline two"_s));

    // progress: each folder starts at 0 and ends with its count; the end is posted with the total
    QCoreApplication::processEvents();
    const std::vector<Notice> progress = recorder.Of(UM_JOB_PROGRESS);
    ASSERT_FALSE(progress.empty());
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
    const QString path = dir.file(u"out.Csv"_s);
    ASSERT_EQ(exportTo(path), 6) << error.toStdString();
    const QByteArray csv = tv::test::readFile(path);
    EXPECT_TRUE(csv.startsWith(
        "1\tE1\tAnn \"A\" & B<+4915112345678>\t20240301101530\t1\t<b>Hi</b> & bye ?\r\r\nline two\r\n"))
        << csv.constData();
    EXPECT_TRUE(csv.contains("\r\n3\tE3\tCarl,Dora<0151000001,0151000002>\t20240303121530\t5\tTo both\r\n"));
    EXPECT_EQ(csv.count("\r\n") - csv.count("\r\r\n"), 6);

    resetStore(); // no messages: an empty file
    ASSERT_EQ(exportTo(path), 0);
    EXPECT_TRUE(tv::test::readFile(path).isEmpty());
}

TEST_F(ExchangeJobs, CancelKeepsWhatWasWrittenAndAFailedPrepareWritesNothing)
{
    fillStore();
    const QString path = dir.file(u"cancelled.xml"_s);
    ExportJob job(store(), &channel);
    job.SetTarget(path);
    ASSERT_EQ(job.Prepare(), 0);
    linkState().jobState = 0; // Cancel before the connection thread took it
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.TotalCount(), 0);
    const QByteArray xml = tv::test::readFile(path);
    EXPECT_TRUE(xml.endsWith("<Items/></ExportResult>")) << xml.constData();

    ExportJob bad(store(), &channel);
    bad.SetTarget(dir.file(u"no/such/folder/x.xml"_s));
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
    ImportJob job(store().folders, link, &channel);
    for (const auto& c : cases) {
        const QString path = dir.file(u"bad.xml"_s);
        tv::test::writeFile(path, c.bytes);
        job.SetSource(path);
        EXPECT_EQ(job.Parse(), c.result) << c.bytes.constData();
        EXPECT_TRUE(job.ErrorText().startsWith(QString::fromUtf16(c.error))) << job.ErrorText().toStdString();
    }
}

using Row = std::tuple<QString, QString, QString, QString, QDateTime, int>;

std::vector<Row> storeRows()
{
    std::vector<Row> rows;
    Store& local = store();
    for (MessageList* list : {&local.inbox, &local.sent, &local.wastebasket, &local.drafts, &local.user})
        for (const MessageRecord& m : list->Records()) {
            // folders by name: the phone gives user folders identifiers of its own
            FolderRecord f;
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
    s.CurDeviceID = u"SIM-B"_s;
    publishSettings(s);
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-B"_s}, {u"name"_s, u"B"_s}}}});
    ImportJob job(store().folders, link, &channel);
    ASSERT_TRUE(importFile(job, path)) << job.ErrorText().toStdString();
    EXPECT_EQ(job.ImportedCount(), 6);
    EXPECT_EQ(linkState().syncState, 0); // a full synchronisation is due

    // Another phone's file: the phone gave every message an identifier of its own.
    const QJsonArray onPhone = phone->Dump().value(u"messages"_s).toArray();
    ASSERT_EQ(onPhone.size(), 6);
    for (const QJsonValue& m : onPhone)
        EXPECT_FALSE(QStringList({u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s})
                         .contains(m[u"entryId"_s].toString()));

    // The folders were created on the phone and in the tree: Family & <Friends>, below it Kids.
    FolderRecord family, kids;
    ASSERT_TRUE(store().folders.FindChild(0, u"Family & <Friends>"_s, &family));
    ASSERT_TRUE(store().folders.FindChild(family.FolderId, u"Kids"_s, &kids));
    EXPECT_EQ(kids.Level, 1);

    synchroniser().SetLink(&link);
    linkState().syncState = -1;
    synchroniser().SyncAll();
    EXPECT_EQ(storeRows(), before);
}

// A draft (no entry identifier) is created like a message from another phone; the welcome notice
// at the top of every inbox (a notice, no entry identifier) is passed over and counted.
TEST_F(ExchangeJobs, SamePhoneGetsItsIdentifiersBackADraftANewOneAndANoticeIsPassedOver)
{
    fillStore();
    store().drafts.Append(message({}, 4, u"0151"_s, {}, u"draft"_s, at(7, 7), 0));
    store().inbox.Append(message({}, 1, {}, u"Administrator"_s, u"Welcome"_s, at(8, 8), flags::Admin));
    const QString path = dir.file(u"same.xml"_s);
    ASSERT_EQ(exportTo(path), 8);
    resetStore();
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}, {u"name"_s, u"A"_s}}}});
    ImportJob job(store().folders, link, &channel);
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
    EXPECT_EQ(ids, (QStringList{u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s}));
    EXPECT_EQ(job.ImportedCount(), 7);
    EXPECT_EQ(job.Skipped(), 1);
    EXPECT_EQ(linkState().syncState, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Of(UM_JOB_PROGRESS).back().wParam, kJobFinished);
    EXPECT_EQ(recorder.Of(UM_JOB_PROGRESS).back().lParam, 7);
}

TEST_F(ExchangeJobs, ItemsWithoutADateOrFolderAreCountedOrEndTheImport)
{
    startPhone(QJsonObject{{u"device"_s, QJsonObject{{u"id"_s, u"SIM-A"_s}}}});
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
    tv::test::writeFile(path, head + item("1", "20241301000000") + item("77", "20240101000000") +
                                  item("1", "20240101000000") + item("0", "20240101000000") +
                                  item("1", "20240102000000") + "</Items></r>");
    ImportJob job(store().folders, link, &channel);
    EXPECT_FALSE(importFile(job, path));
    EXPECT_EQ(job.ErrorText(), u"Errors in XML file (folderid=0)"_s);
    EXPECT_EQ(job.Skipped(), 1);       // month 13
    EXPECT_EQ(job.ImportedCount(), 1); // folder 77 was not offered, so not selected
    EXPECT_EQ(phone->Dump().value(u"messages"_s).toArray().size(), 1);
}

} // namespace
