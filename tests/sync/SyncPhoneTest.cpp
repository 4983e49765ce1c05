// Synchronisation against tellvane-phone on loopback, through a DeviceLink in USB mode: first and
// second run, playback of read marks and moves, problems, pruning, a link lost half way, an SMS
// arriving during a run, the full resync, and contacts with shared pictures.
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "sync/Journal.h"
#include "sync/Sending.h"
#include "sync/Sync.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::TempFolder;

namespace {

// A running tellvane-phone on free ports, with its control channel.
class PhoneProcess {
public:
    explicit PhoneProcess(const QStringList& args)
    {
        m_process.setProgram(tv::test::binFolder() + u"/tellvane-phone"_s);
        m_process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--control"_s, u"0"_s} + args);
        m_process.start();
        QString out;
        tv::test::waitFor([&] {
            m_process.waitForReadyRead(50);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
            return out.contains(u"ready"_s) || m_process.state() == QProcess::NotRunning;
        });
        commandPort = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        const int control = QRegularExpression(u"control on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        m_control.connectToHost(u"127.0.0.1"_s, quint16(control));
        m_control.waitForConnected(5000);
    }
    ~PhoneProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }
    QString Control(const QString& line)
    {
        m_control.write(line.toUtf8() + '\n');
        m_control.flush();
        while (!m_control.canReadLine())
            if (!m_control.waitForReadyRead(5000)) return {};
        return QString::fromUtf8(m_control.readLine()).trimmed();
    }
    QJsonObject Dump() { return QJsonDocument::fromJson(Control(u"dump"_s).mid(3).toUtf8()).object(); }
    // The phone's messages of one folder, by entry id.
    QHash<QString, QJsonObject> Messages(int folderId)
    {
        QHash<QString, QJsonObject> out;
        for (const QJsonValue& v : Dump().value(u"messages"_s).toArray())
            if (v[u"folder"_s].toInt() == folderId) out.insert(v[u"entryId"_s].toString(), v.toObject());
        return out;
    }

    int commandPort = 0;

private:
    QProcess m_process;
    QTcpSocket m_control;
};

class Recorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& n) override
    {
        std::lock_guard lock(m_lock);
        notices.append(n);
        return 0;
    }
    int Count(int message, std::intptr_t wParam) const
    {
        return int(std::count_if(notices.cbegin(), notices.cend(), [&](const Notice& n) {
            return n.message == message && n.wParam == wParam;
        }));
    }
    std::mutex m_lock;
    QList<Notice> notices;
};

QJsonObject message(const QString& id, int folder, const QStringList& numbers, const QString& body, bool read,
                    const QString& date = u"2024-03-01T10:00:00"_s)
{
    return QJsonObject{
        {u"entryId"_s, id}, {u"folder"_s, folder}, {u"numbers"_s, QJsonArray::fromStringList(numbers)},
        {u"body"_s, body},  {u"date"_s, date},     {u"read"_s, read}};
}

QJsonObject contact(const QString& id, const QString& name, const QString& number, const QString& kind,
                    const QByteArray& picture = {})
{
    QJsonObject c{{u"id"_s, id}, {u"name"_s, name}, {u"number"_s, number}, {u"kind"_s, kind}};
    if (!picture.isEmpty()) c.insert(u"picture"_s, QString::fromLatin1(picture.toBase64()));
    return c;
}

// The phone of most tests: two inbox messages, one sent to two numbers, one deleted, one in a
// folder the PC does not know, and an address book where two entries of one person share a picture.
QJsonObject standardPhone()
{
    QJsonArray messages{
        message(u"E1"_s, 1, {u"+4915112345678"_s}, u"Hello there"_s, false, u"2024-03-01T10:00:00"_s),
        message(u"E2"_s, 1, {u"0170999<Ben Box>"_s}, u"Lunch?"_s, true, u"2024-03-02T11:00:00"_s),
        message(u"E3"_s, 3, {u"0151000001"_s, u"0151000002"_s}, u"To both"_s, true, u"2024-03-03T12:00:00"_s),
        message(u"E4"_s, 2, {u"0151000003"_s}, u"Old news"_s, true, u"2024-02-01T09:00:00"_s),
        message(u"E5"_s, 1000, {u"0151000004"_s}, u"In a phone folder"_s, true),
    };
    QJsonArray contacts{
        contact(u"7"_s, u"Anna Berg"_s, u"+4915112345678"_s, u"M"_s,
                QByteArray("\xFF\xD8\xFFpicture-of-anna!", 20)),
        contact(u"7"_s, u"Anna Berg home"_s, u"0301234567"_s, u"H"_s,
                QByteArray("\xFF\xD8\xFFpicture-of-anna!", 20)),
        contact(u"8"_s, u"Carl"_s, u"0151000001"_s, QString()),
    };
    return QJsonObject{
        {u"device"_s, QJsonObject{{u"id"_s, u"SIM-0001"_s}, {u"name"_s, u"Sim"_s}}},
        {u"folders"_s, QJsonArray{QJsonObject{{u"id"_s, 1000}, {u"name"_s, u"Family"_s}, {u"parent"_s, 0}}}},
        {u"messages"_s, messages},
        {u"contacts"_s, contacts},
    };
}

MessageRecord localMessage(const QString& entryId, int folderId, const QString& number, int flags = 0)
{
    MessageRecord m;
    m.EntryId = entryId;
    m.Number = number;
    m.Name = number;
    m.Text = u"local "_s + entryId;
    m.FolderId = folderId;
    m.Flags = flags;
    return m;
}

class SyncAgainstPhone : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.dataFolderGiven = true;
        setPaths(p);
        settingsRecord().CurDeviceID.clear();
        settingsRecord().LangChange = 0;
        publishSettings(settingsRecord());

        Store& local = store();
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox})
            list->Clear();
        local.folders.Clear();
        local.folders.CreateDefaults();
        journal().Clear();
        contactList().Clear();

        LinkState& ls = linkState();
        ls.connected = true;
        ls.runConnection = true;
        ls.syncState = -1;
        ls.syncKind = 0;
        syncHooks() = SyncHooks{};
        synchroniser().SetLink(&link);
        recorder.notices.clear();
        notices().SetHandler(&recorder, &owner);
    }
    void TearDown() override
    {
        notices().ClearHandler();
        synchroniser().SetLink(nullptr);
        syncHooks() = SyncHooks{};
        linkState().connected = false;
        linkState().runConnection = false;
        phone.reset();
    }

    void Start(const QJsonObject& json = standardPhone(), const QStringList& extra = {})
    {
        const QString file = dir.file(u"phone.json"_s);
        tv::test::writeFile(file, QJsonDocument(json).toJson());
        phone = std::make_unique<PhoneProcess>(QStringList{u"--load"_s, file} + extra);
        ASSERT_GT(phone->commandPort, 0);
        Settings s = currentSettings();
        s.Port = phone->commandPort;
        publishSettings(s);
        link.SetUsbMode(true);
        link.Close();              // a link left open to the phone of an earlier case
        ASSERT_EQ(link.Poll(), 0); // as the connection thread opens the link
        QString id, name;
        ASSERT_GE(link.GetDeviceID(id, name), 0);
        ASSERT_EQ(id, u"SIM-0001"_s);
    }

    static std::vector<MessageRecord> inbox() { return store().inbox.Records(); }
    static bool has(MessageList& list, const QString& entryId) { return list.FindByEntryId(entryId); }
    static MessageRecord find(MessageList& list, const QString& entryId)
    {
        MessageRecord m;
        list.FindByEntryId(entryId, &m);
        return m;
    }
    static int adminMessages(QString* text = nullptr)
    {
        int n = 0;
        for (const MessageRecord& m : inbox())
            if (m.Flags & flags::Admin) {
                ++n;
                if (text) *text = m.Text;
            }
        return n;
    }

    TempFolder dir;
    QObject owner;
    Recorder recorder;
    DeviceLink link;
    std::unique_ptr<PhoneProcess> phone;
};

TEST_F(SyncAgainstPhone, FirstRunCopiesThePhoneAndASecondRunChangesNothing)
{
    Start();
    int ruled = 0;
    QList<int> afterRules;
    syncHooks().applyRules = [&ruled](const MessageRecord&) { ++ruled; };
    syncHooks().afterRules = [&afterRules](int count) { afterRules << count; };
    synchroniser().SyncAll();
    Store& local = store();
    EXPECT_EQ(ruled, 2) << "the rules see each new inbox message";
    EXPECT_EQ(afterRules, QList<int>{2}) << "and the run's one sound follows once for all";

    ASSERT_EQ(local.inbox.Count(), 2);
    const MessageRecord e1 = find(local.inbox, u"E1"_s);
    EXPECT_EQ(e1.Number, u"+4915112345678"_s);
    EXPECT_EQ(e1.Text, u"Hello there"_s);
    EXPECT_EQ(e1.Flags & flags::Read, 0);
    EXPECT_EQ(e1.DateTime.ToDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    const MessageRecord e2 = find(local.inbox, u"E2"_s);
    EXPECT_EQ(e2.Number, u"0170999"_s);
    EXPECT_EQ(e2.Name, u"Ben Box"_s);
    EXPECT_EQ(e2.Flags & flags::Read, flags::Read);
    EXPECT_EQ(find(local.sent, u"E3"_s).Number, u"0151000001,0151000002"_s);
    EXPECT_TRUE(has(local.wastebasket, u"E4"_s));
    EXPECT_FALSE(has(local.user, u"E5"_s)); // a phone folder the PC does not show
    EXPECT_EQ(local.conv.Count(), 4);       // two inbox, two for the message to two numbers
    EXPECT_EQ(adminMessages(), 0);
    EXPECT_EQ(recorder.Count(UM_LIST_CHANGED, 1), 2);

    // Contacts: three entries, the shared picture reached both of Anna's.
    ASSERT_EQ(contactList().Count(), 3);
    Contact mobile, home;
    ASSERT_TRUE(contactList().FindByNumber(u"+4915112345678"_s, &mobile));
    ASSERT_TRUE(contactList().FindByNumber(u"0301234567"_s, &home));
    EXPECT_EQ(mobile.kind, Mobile);
    EXPECT_EQ(home.kind, Home);
    ASSERT_FALSE(ContactPicturePath(home.id).isEmpty());
    EXPECT_EQ(tv::test::readFile(ContactPicturePath(mobile.id)),
              QByteArray("\xFF\xD8\xFFpicture-of-anna!", 20));
    EXPECT_EQ(tv::test::readFile(ContactPicturePath(home.id)),
              tv::test::readFile(ContactPicturePath(mobile.id)));

    const auto before =
        std::make_tuple(local.inbox.Records(), local.sent.Records(), local.wastebasket.Records());
    recorder.notices.clear();
    afterRules.clear();
    synchroniser().SyncAll();
    EXPECT_TRUE(afterRules.isEmpty()) << "nothing new, no sound";
    EXPECT_EQ(std::make_tuple(local.inbox.Records(), local.sent.Records(), local.wastebasket.Records()),
              before);
    EXPECT_EQ(recorder.Count(UM_LIST_CHANGED, 1), 0);
    EXPECT_EQ(recorder.Count(UM_RECORD_CHANGED, 1), 0);
    EXPECT_EQ(contactList().Count(), 3);
}

// A body with a NUL among older messages: each message, the one with the NUL too, is stored whole,
// on disk as well as in memory, and every other control or unpaired unit the record cannot hold
// arrives as U+FFFD in whichever field it came.
TEST_F(SyncAgainstPhone, ANulOrAnotherUnitARecordCannotHoldLeavesEveryMessageWhole)
{
    QJsonObject json = standardPhone();
    QJsonArray messages;
    for (int i = 1; i <= 8; ++i)
        messages.append(message(u"OLD%1"_s.arg(i), 1, {u"01510000%1"_s.arg(i)}, u"older %1"_s.arg(i), i % 2 == 0,
                                u"2024-01-0%1T08:00:00"_s.arg(i)));
    messages.append(message(u"NUL"_s, 1, {u"0151"_s + QChar(char16_t(1)) + u"999"_s}, u"nul"_s + QChar(u'\0') + u"x"_s, true,
                            u"2024-02-01T10:00:00"_s));
    messages.append(message(u"PAIR"_s, 1, {u"0170"_s}, u"a"_s + QChar(char16_t(0xD800)) + u"\uFFFF"_s, false,
                            u"2024-02-02T10:00:00"_s));
    json[u"messages"_s] = messages;
    json[u"contacts"_s] = QJsonArray{};
    Start(json);
    synchroniser().SyncAll();
    Store& local = store();
    ASSERT_TRUE(QDir().mkpath(paths().deviceFolder(u"SIM-0001"_s)));
    local.Bind(u"SIM-0001"_s);
    ASSERT_TRUE(local.inbox.Save());

    MessageList onDisk(u"inbox"_s, 0);
    onDisk.SetPath(local.inbox.Path());
    ASSERT_TRUE(onDisk.Load()) << onDisk.LastError().toStdString();
    ASSERT_EQ(onDisk.Count(), 10);
    for (MessageList* list : {&local.inbox, &onDisk}) {
        for (int i = 1; i <= 8; ++i) {
            MessageRecord m;
            ASSERT_TRUE(list->FindByEntryId(u"OLD%1"_s.arg(i), &m)) << i;
            EXPECT_EQ(m.Text, u"older %1"_s.arg(i));
            EXPECT_EQ(m.Number, u"01510000%1"_s.arg(i));
            EXPECT_EQ(m.DateTime.ToDateTime(), QDateTime(QDate(2024, 1, i), QTime(8, 0)));
            EXPECT_EQ(m.Flags & flags::Read, i % 2 == 0 ? flags::Read : 0);
        }
        MessageRecord nul;
        ASSERT_TRUE(list->FindByEntryId(u"NUL"_s, &nul));
        EXPECT_EQ(nul.Text, u"nul\uFFFDx"_s);
        EXPECT_EQ(nul.Number, u"0151\uFFFD999"_s);
        EXPECT_EQ(nul.DateTime.ToDateTime(), QDateTime(QDate(2024, 2, 1), QTime(10, 0)));
        EXPECT_EQ(nul.Flags, flags::Read);
        MessageRecord pair;
        ASSERT_TRUE(list->FindByEntryId(u"PAIR"_s, &pair));
        EXPECT_EQ(pair.Text, u"a\uFFFD\uFFFD"_s);
    }
}

TEST_F(SyncAgainstPhone, AMoveToAFolderOnlyHereIsOnDiskBeforeThePhonesCopyGoes)
{
    Start();
    synchroniser().SyncAll();
    Store& local = store();
    ASSERT_TRUE(QDir().mkpath(paths().deviceFolder(u"SIM-0001"_s)));
    local.Bind(u"SIM-0001"_s);

    const std::int32_t work = local.folders.Add(FolderRecord{u"Work"_s, 0, -1, 0});
    MessageRecord e2 = find(local.inbox, u"E2"_s);
    local.inbox.DeleteById(e2.LocalId);
    e2.LocalId = -1;
    e2.FolderId = work;
    local.user.Add(e2);
    RecordMove(u"E2"_s, folder::Inbox, work);

    synchroniser().PlayJournal(true);
    EXPECT_FALSE(phone->Messages(1).contains(u"E2"_s));

    // What a crash right now would leave: the files alone.
    MessageList userOnDisk(u"user"_s, 0);
    userOnDisk.SetPath(local.user.Path());
    ASSERT_TRUE(userOnDisk.Load()) << userOnDisk.LastError().toStdString();
    MessageRecord kept;
    ASSERT_TRUE(userOnDisk.FindByEntryId(u"E2"_s, &kept));
    EXPECT_EQ(kept.FolderId, work);
    FolderList foldersOnDisk;
    foldersOnDisk.SetPath(local.folders.Path());
    ASSERT_TRUE(foldersOnDisk.Load());
    EXPECT_TRUE(foldersOnDisk.FindById(work));
}

TEST_F(SyncAgainstPhone, ReadMarksMovesAndFoldersArePlayedBack)
{
    Start();
    synchroniser().SyncAll();
    Store& local = store();

    // Read mark on E1; E2 moved to Deleted (deleted at the phone); E4 brought back from Deleted into
    // the inbox (created again at the phone); a folder made on the PC and created at the phone.
    const MessageRecord e1 = find(local.inbox, u"E1"_s);
    local.inbox.SetFlags(e1.LocalId, flags::Read);
    RecordReadState(u"E1"_s, folder::Inbox, true);
    MessageRecord e2 = find(local.inbox, u"E2"_s);
    local.inbox.DeleteById(e2.LocalId);
    e2.LocalId = -1;
    e2.FolderId = folder::Deleted;
    local.wastebasket.Add(e2);
    RecordMove(u"E2"_s, folder::Inbox, folder::Deleted);
    MessageRecord e4 = find(local.wastebasket, u"E4"_s);
    local.wastebasket.DeleteById(e4.LocalId);
    e4.LocalId = -1;
    e4.FolderId = folder::Inbox;
    const std::int32_t e4Local = local.inbox.Add(e4);
    RecordMove(u"E4"_s, folder::Deleted, folder::Inbox);
    const std::int32_t trips = local.folders.Add(FolderRecord{u"Trips"_s, 0, -1, 0});
    local.user.Add(localMessage(QString(), trips, u"0151"_s));
    journal().Append(JournalEntry{QString(), u"Trips"_s, 0, trips, false, CreateFolderKind});
    QList<std::pair<int, int>> renumbered;
    syncHooks().folderRenumbered = [&renumbered](int oldId, int newId) { renumbered.append({oldId, newId}); };

    synchroniser().PlayJournal(true);
    EXPECT_EQ(journal().Count(), 0);
    QString report;
    EXPECT_EQ(adminMessages(&report), 0) << report.toStdString();

    const auto phoneInbox = phone->Messages(1);
    EXPECT_TRUE(phoneInbox.value(u"E1"_s)[u"read"_s].toBool());
    EXPECT_FALSE(phoneInbox.contains(u"E2"_s));
    MessageRecord again;
    ASSERT_TRUE(local.inbox.FindById(e4Local, &again));
    EXPECT_NE(again.EntryId, u"E4"_s);
    ASSERT_TRUE(phoneInbox.contains(again.EntryId));
    EXPECT_EQ(phoneInbox.value(again.EntryId)[u"body"_s].toString(), u"Old news"_s);

    // The folder now carries the phone's identifier, here and on its message.
    QJsonObject phoneFolder;
    for (const QJsonValue& f : phone->Dump().value(u"folders"_s).toArray())
        if (f[u"name"_s].toString() == u"Trips"_s) phoneFolder = f.toObject();
    const int phoneId = phoneFolder[u"id"_s].toInt();
    ASSERT_GE(phoneId, 1000);
    EXPECT_TRUE(local.folders.FindById(phoneId));
    EXPECT_FALSE(local.folders.FindById(trips));
    EXPECT_EQ(local.user.Records(phoneId).size(), 1u);
    EXPECT_EQ(renumbered, (QList<std::pair<int, int>>{{trips, phoneId}})) << "what names the folder follows";
    QCoreApplication::processEvents(); // the identifier change is posted
    EXPECT_EQ(recorder.Count(UM_FOLDER_ID_CHANGED, trips), 1);

    // The next run keeps what the user did: E1 stays read, E2 stays in Deleted.
    synchroniser().SyncAll();
    EXPECT_EQ(find(local.inbox, u"E1"_s).Flags & flags::Read, flags::Read);
    EXPECT_FALSE(has(local.inbox, u"E2"_s));
    EXPECT_TRUE(has(local.wastebasket, u"E2"_s));
    EXPECT_TRUE(local.inbox.FindById(e4Local));
}

TEST_F(SyncAgainstPhone, AFolderIdentifierThePhoneCannotHaveGivenIsRefused)
{
    // The phone's answer to "create folder" names the folder's new identifier: one that is a system
    // folder, not positive, or already another folder's would file the PC folder's messages into
    // the wrong place.
    Store& local = store();
    const std::int32_t other = local.folders.Add(FolderRecord{u"Other"_s, 0, -1, 0});
    for (const int answer : {folder::Inbox, folder::Conversations, 0, -1, other}) {
        SCOPED_TRACE(answer);
        const std::int32_t trips = local.folders.Add(FolderRecord{u"Trips"_s, 0, -1, 0});
        local.user.Add(localMessage(QString(), trips, u"0151"_s));
        const qsizetype reported = synchroniser().Problems().size();
        EXPECT_FALSE(synchroniser().RenumberFolder(answer, trips));
        EXPECT_TRUE(local.folders.FindById(trips));
        EXPECT_EQ(local.user.Records(trips).size(), 1u);
        const QStringList problems = synchroniser().Problems();
        ASSERT_EQ(problems.size(), reported + 1);
        EXPECT_TRUE(problems.last().contains(u"Trips"_s)) << problems.last().toStdString();
    }
    EXPECT_EQ(local.user.Records(other).size(), 0u);
    EXPECT_EQ(local.inbox.Count(), 0);
    const std::int32_t trips = local.folders.Add(FolderRecord{u"Trips"_s, 0, -1, 0});
    EXPECT_TRUE(synchroniser().RenumberFolder(1000, trips));
    EXPECT_TRUE(local.folders.FindById(1000));
}

TEST_F(SyncAgainstPhone, ReadStatesFollowThePhoneUnlessTheUserChangedThem)
{
    Start();
    synchroniser().SyncAll();
    Store& local = store();
    // E2 is read on the phone: marked unread by the user during this program run, it stays unread.
    // E1 is unread on the phone: read here without the user's mark, it follows the phone.
    const MessageRecord e1 = find(local.inbox, u"E1"_s);
    const MessageRecord e2 = find(local.inbox, u"E2"_s);
    local.inbox.SetFlags(e2.LocalId, 0);
    synchroniser().NoteReadMark(u"E2"_s);
    local.inbox.SetFlags(e1.LocalId, flags::Read);
    recorder.notices.clear();
    synchroniser().SyncAll();
    EXPECT_EQ(find(local.inbox, u"E2"_s).Flags & flags::Read, 0);
    EXPECT_EQ(find(local.inbox, u"E1"_s).Flags & flags::Read, 0);
    EXPECT_EQ(recorder.Count(UM_LIST_CHANGED, 1), 1);
}

TEST_F(SyncAgainstPhone, AMessageThePhoneMovedMovesHereToo)
{
    Start();
    synchroniser().SyncAll();
    Store& local = store();
    const std::int32_t before = find(local.inbox, u"E1"_s).LocalId;

    // The same phone later: E1 went to its Deleted folder, read.
    QJsonObject json = standardPhone();
    QJsonArray messages = json[u"messages"_s].toArray();
    QJsonObject e1 = messages[0].toObject();
    e1[u"folder"_s] = 2;
    e1[u"read"_s] = true;
    messages[0] = e1;
    json[u"messages"_s] = messages;
    Start(json);
    recorder.notices.clear();
    synchroniser().SyncAll();

    EXPECT_FALSE(has(local.inbox, u"E1"_s));
    const MessageRecord moved = find(local.wastebasket, u"E1"_s);
    EXPECT_EQ(moved.Text, u"Hello there"_s);
    EXPECT_EQ(moved.Flags & flags::Read, flags::Read);
    EXPECT_EQ(local.conv.Count(), 3); // its conversation entry went with it
    EXPECT_EQ(recorder.Count(UM_RECORD_CHANGED, folder::Inbox), 1);
    EXPECT_TRUE(std::any_of(recorder.notices.cbegin(), recorder.notices.cend(), [&](const Notice& n) {
        return n.message == UM_RECORD_CHANGED && n.lParam == before;
    }));
}

TEST_F(SyncAgainstPhone, RefusalsAndConflictsEndInOneProblemReport)
{
    Start();
    // A read mark for a message the phone does not have, and a pending move of E1 out of Sent
    // while the phone holds it in the inbox.
    RecordReadState(u"E404"_s, folder::Inbox, true);
    store().user.Add(localMessage(u"E1"_s, 100000, u"+4915112345678"_s));
    RecordMove(u"E1"_s, folder::Sent, 100000);
    synchroniser().SyncAll();

    QString report;
    ASSERT_EQ(adminMessages(&report), 1);
    // Plain text with line breaks: the message view escapes what it shows.
    EXPECT_TRUE(report.startsWith(u"Sync problems\r\n\r\n"_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"\r\nConflict:+4915112345678 "_s)) << report.toStdString();
    EXPECT_TRUE(report.contains(u"\r\nError:Error performing operation at device"_s)) << report.toStdString();
    EXPECT_FALSE(report.contains(u'<')) << report.toStdString();
    EXPECT_EQ(journal().Count(), 0);
    EXPECT_TRUE(has(store().inbox, u"E1"_s)); // the phone's word wins
    const MessageRecord notice = find(store().inbox, QString());
    EXPECT_EQ(notice.Name, u"Administrator"_s);
    EXPECT_EQ(notice.FolderId, folder::Inbox);
}

TEST_F(SyncAgainstPhone, PruningRemovesOnlyInboxAndSentMessagesThePhoneLost)
{
    Start();
    Store& local = store();
    local.inbox.Add(localMessage(u"GONE1"_s, 1, u"0151"_s));
    local.sent.Add(localMessage(u"GONE3"_s, 3, u"0152"_s));
    local.inbox.Add(localMessage(u"{5A0C-MMS}"_s, 1, u"0153"_s, flags::MmsNotice));
    local.inbox.Add(localMessage(QString(), 1, QString(), flags::Admin));
    local.wastebasket.Add(localMessage(u"W1"_s, 2, u"0154"_s));
    local.user.Add(localMessage(u"U1"_s, 100000, u"0155"_s));
    local.drafts.Add(localMessage(QString(), 4, u"0156"_s));
    synchroniser().SyncAll();

    EXPECT_FALSE(has(local.inbox, u"GONE1"_s));
    EXPECT_FALSE(has(local.sent, u"GONE3"_s));
    EXPECT_TRUE(has(local.inbox, u"{5A0C-MMS}"_s));
    EXPECT_EQ(adminMessages(), 1);
    EXPECT_TRUE(has(local.wastebasket, u"W1"_s));
    EXPECT_TRUE(has(local.user, u"U1"_s));
    EXPECT_EQ(local.drafts.Count(), 1);
}

TEST_F(SyncAgainstPhone, APhoneThatLostMostOfAFolderNeedsTheUsersConsent)
{
    // A phone app without its SMS permission reports empty folders: the local copy is not emptied
    // on its word alone.
    Start();
    Store& local = store();
    for (int i = 0; i < 60; ++i)
        local.inbox.Add(localMessage(u"GONE"_s + QString::number(i), 1, u"0151"_s));
    local.sent.Add(localMessage(u"SENTGONE"_s, 3, u"0152"_s));
    synchroniser().SyncAll();
    EXPECT_EQ(local.inbox.Count(), 60 + 2 + 1);   // kept, the phone's two, the notice
    EXPECT_FALSE(has(local.sent, u"SENTGONE"_s)); // a small share goes as before
    QString notice;
    ASSERT_EQ(adminMessages(&notice), 1);
    EXPECT_TRUE(notice.contains(u"60"_s)) << notice.toStdString();

    // Another run on the phone's word alone keeps them again.
    synchroniser().SyncAll();
    EXPECT_TRUE(has(local.inbox, u"GONE0"_s));
    EXPECT_EQ(adminMessages(), 1); // told once
    // The user's "Start" after the notice is the consent.
    linkState().syncState = 0;
    StartSync();
    linkState().syncState = -1;
    synchroniser().SyncAll();
    EXPECT_FALSE(has(local.inbox, u"GONE0"_s));
    EXPECT_EQ(local.inbox.Count() - adminMessages(), 2);
    // The consent was for that run only.
    for (int i = 0; i < 60; ++i)
        local.inbox.Add(localMessage(u"AGAIN"_s + QString::number(i), 1, u"0151"_s));
    synchroniser().SyncAll();
    EXPECT_TRUE(has(local.inbox, u"AGAIN0"_s));
}

TEST_F(SyncAgainstPhone, WhatTheRunItselfCreatesAtThePhoneIsNotPruned)
{
    Start();
    synchroniser().SyncAll();
    Store& local = store();
    // E4 brought back from Deleted: the playback creates it again in the phone's inbox, under a new
    // entry identifier.
    MessageRecord e4 = find(local.wastebasket, u"E4"_s);
    local.wastebasket.DeleteById(e4.LocalId);
    e4.LocalId = -1;
    e4.FolderId = folder::Inbox;
    const std::int32_t e4Local = local.inbox.Add(e4);
    RecordMove(u"E4"_s, folder::Deleted, folder::Inbox);
    // A queued message goes to the phone after Sent Items was read (after the next folder).
    MessageRecord queued;
    queued.RecipientText = u"0151777"_s;
    queued.Number = u"0151777"_s;
    queued.Text = u"sent during the run"_s;
    const std::int32_t queuedId = local.outbox.Add(queued);
    int sends = 0;
    syncHooks().outboxWaiting = [] { return true; };
    syncHooks().sendOneQueued = [&sends] {
        if (++sends == 2) SendNext();
    };
    deviceLink().SetUsbMode(true);
    ASSERT_EQ(deviceLink().Poll(), 0);

    synchroniser().SyncAll();
    deviceLink().Close();
    MessageRecord again;
    EXPECT_TRUE(local.inbox.FindById(e4Local, &again)) << "the re-created message was pruned";
    EXPECT_NE(again.EntryId, u"E4"_s);
    EXPECT_TRUE(local.sent.FindById(queuedId)) << "the message sent during the run was pruned";
    EXPECT_EQ(local.outbox.Count(), 0);
}

TEST_F(SyncAgainstPhone, ALinkLostOrARefusedFolderDeletesNothing)
{
    struct Case {
        const char* name;
        const char* fault;       // control line before the run
        bool dropAtFirstAlive;   // the phone goes away at the first keep-alive (after Sent Items)
        bool cancelAtFirstAlive; // the user presses "Cancel" there
        bool journalKept;
    } cases[] = {
        {"dropped", nullptr, true, false, true},
        {"cancelled", nullptr, false, true, true},
        {"inbox refused", "fault\trefuse", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        store().inbox.Add(localMessage(u"GONE1"_s, 1, u"0151"_s));
        RecordReadState(u"E2"_s, folder::Inbox, false);
        if (c.fault) ASSERT_EQ(phone->Control(QString::fromLatin1(c.fault)), u"OK"_s);
        if (c.dropAtFirstAlive)
            syncHooks().keepAlive = [this] {
                phone->Control(u"fault\trefuse-connections"_s);
                phone->Control(u"fault\tdrop"_s);
                return link.Poll();
            };
        if (c.cancelAtFirstAlive)
            syncHooks().keepAlive = [this] {
                CancelSync();
                return link.Poll();
            };
        synchroniser().SyncAll();
        EXPECT_TRUE(has(store().inbox, u"GONE1"_s));
        EXPECT_EQ(journal().Count(), c.journalKept ? 1 : 0);
        if (c.cancelAtFirstAlive) {
            EXPECT_EQ(contactList().Count(), 0); // the run ended before the contacts
        } else if (c.dropAtFirstAlive) {
            EXPECT_GE(
                std::count_if(recorder.notices.cbegin(), recorder.notices.cend(),
                              [](const Notice& n) { return n.message == UM_LINK_STATUS && n.wParam < 0; }),
                1);
        } else {
            QString report;
            EXPECT_EQ(adminMessages(&report), 1);
            EXPECT_TRUE(report.contains(u"Error getting message. Refused by the phone"_s))
                << report.toStdString();
        }
    }
}

TEST_F(SyncAgainstPhone, AnSmsArrivingDuringTheRunIsKept)
{
    Start();
    // The keep-alive is a ping whose reply carries the SMS, as on the connection thread.
    QString arrived;
    syncHooks().keepAlive = [this, &arrived] {
        if (arrived.isEmpty()) arrived = phone->Control(u"sms\t0151777\tEve\tJust now"_s).mid(3);
        const int r = link.Ping();
        const QString reply = link.Reply();
        if (FieldOf(reply, 1) == u"1"_s) {
            MessageRecord m;
            m.Number = FieldOf(reply, 2);
            m.Name = FieldOf(reply, 3);
            m.Text = FieldOf(reply, 4);
            m.EntryId = FieldOf(reply, 5);
            if (!store().inbox.FindByEntryId(m.EntryId)) store().inbox.Add(m);
            synchroniser().NoteArrivedDuringSync(m.EntryId);
        }
        return r;
    };
    synchroniser().SyncAll();
    ASSERT_FALSE(arrived.isEmpty());
    EXPECT_TRUE(has(store().inbox, arrived));
    EXPECT_EQ(store().inbox.Count(), 3);
}

TEST_F(SyncAgainstPhone, CtrlOrALanguageChangeReloadsThePhonesCopyButKeepsWhatOnlyThePcHolds)
{
    for (const bool byLanguage : {false, true}) {
        SCOPED_TRACE(byLanguage ? "language" : "ctrl");
        TearDown();
        SetUp();
        Start();
        Store& local = store();
        local.inbox.Add(localMessage(u"LOCAL1"_s, 1, u"0151"_s));
        local.wastebasket.Add(localMessage(u"W1"_s, 2, u"0154"_s));
        local.user.Add(localMessage(u"U1"_s, 100000, u"0155"_s));
        local.outbox.Add(localMessage(QString(), 5, u"0156"_s));
        local.drafts.Add(localMessage(QString(), 4, u"0157"_s));
        RecordMove(u"E1"_s, folder::Inbox, 100000);
        if (byLanguage) {
            const auto profile = openProfile();
            profile->setValue(u"settings/LangChange"_s, 1);
            profile->sync();
        } else {
            syncHooks().ctrlHeld = [] { return true; };
        }
        synchroniser().SyncAll();
        EXPECT_FALSE(has(local.inbox, u"LOCAL1"_s));
        // The drafts typed here and the wastebasket have no copy on the phone to read back.
        EXPECT_TRUE(has(local.wastebasket, u"W1"_s));
        EXPECT_TRUE(has(local.wastebasket, u"E4"_s));
        EXPECT_EQ(local.wastebasket.Count(), 2) << "the phone's deleted message is not doubled";
        EXPECT_EQ(local.drafts.Count(), 1);
        EXPECT_TRUE(has(local.inbox, u"E1"_s)); // the journal went with the local copy
        EXPECT_EQ(local.inbox.Count(), 2);
        EXPECT_TRUE(has(local.user, u"U1"_s));
        EXPECT_EQ(local.outbox.Count(), 1);
        EXPECT_EQ(recorder.Count(UM_REBUILD_VIEWS, 1), 1);
        EXPECT_EQ(openProfile()->value(u"settings/LangChange"_s).toInt(), 0);
    }
}

TEST_F(SyncAgainstPhone, AfterAResetOnlyTheContactsAreRead)
{
    Start();
    contactList().Add(u"Stale"_s, u"0999999999"_s, {}, {}, Mobile, true, false);
    ResetContacts();
    EXPECT_EQ(linkState().syncKind.load(), 1);
    const ReadContactsResult r = synchroniser().ReadContacts();
    EXPECT_EQ(linkState().syncKind.load(), 0);
    EXPECT_EQ(r.downloads, 1);
    EXPECT_EQ(r.copies, 1);
    EXPECT_EQ(contactList().Count(), 3);
    EXPECT_EQ(store().inbox.Count(), 0); // no folder was read
    EXPECT_EQ(recorder.Count(UM_REBUILD_VIEWS, 0), 1) << "the views show the new names";
}

} // namespace
