// The connection thread's pass against tellvane-phone on loopback (USB mode: 127.0.0.1:Port):
// connecting, incoming messages with their notifications, sending, a refused message, link faults,
// a switch to another phone, and the quit at the end.

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/ConnectionHooks.h"
#include "sync/ConnectionThread.h"
#include "sync/Outbox.h"
#include "sync/Sending.h"
#include "sync/Sync.h"
#include "tests/sync/connSimPhone.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;

namespace {

// Keeps every notice in arrival order; Of returns those with one message code, in that same order.
class Recorder : public QObject, public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& n) override
    {
        notices.push_back(n);
        return 0;
    }
    std::vector<Notice> notices;
    std::vector<Notice> Of(int message) const
    {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.message == message) out.push_back(n);
        return out;
    }
};

// Each test gets a new temporary installation and a phone generating five messages, paired into
// it. Every message list is emptied and pointed into the temporary folder. The link starts
// unconnected in USB mode with a 5 s reply limit, and all notices go to the recorder.
class ConnThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The phone is started as a member before SetUp runs, so SetUp can only check that it came
        // up.
        ASSERT_TRUE(phone->Ready());
        tv::test::UseInstallation(dir);
        phone->TrustIn(dir.path());
        SettingsRecord& s = settingsRecord();
        // Only the Settings part of the record is reset to defaults. The rest of the
        // SettingsRecord keeps its state.
        static_cast<Settings&>(s) = Settings();
        s.Port = phone->Port();
        s.EnableUSB = true;
        publishSettings(s);
        Log().SetBaseFolder(dir.path());
        Log().SetEnabled(true);

        Store& local = store();
        // Each list must get a new path. Otherwise a test would load or write the files of an
        // earlier one.
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox, &local.outboxApi}) {
            list->Clear();
            list->SetPath(dir.path() + u"/Folders/"_s + list->ListName() + u".dat"_s);
        }
        recentNumbers().Clear();
        connectionHooks() = ConnectionHooks();

        LinkState& link = linkState();
        link.connected = false;
        // 99 is the same status TheLoopEndsWithTheQuitCommand expects once the loop has ended.
        link.linkStatus = 99;
        link.syncState = 1;
        link.runConnection = true;
        link.linkDropped = false;
        DeviceLink& device = deviceLink();
        device.Close();
        device.SetUsbMode(true);
        device.SetReplyLimit(std::chrono::seconds(5));
        notices().SetHandler(&recorder, &recorder);
    }
    void TearDown() override
    {
        // The retry delays are global and several tests shorten or lengthen them. They go back to
        // their constants so the next test starts with the normal timing.
        SetRefusedRetryDelay(kRefusedRetryDelay);
        SetFailedRetryDelay(kFailedRetryDelay);
        notices().ClearHandler();
        connectionHooks() = ConnectionHooks();
        deviceLink().Close();
        linkState().runConnection = false;
        linkState().connected = false;
        Log().SetEnabled(false);
    }

    // Passes until the phone answers, then what the main window's timer does: connected.
    bool Connect()
    {
        // Up to five passes, stopping at the first one that reports status 0, the phone having
        // answered.
        for (int i = 0; i < 5 && linkState().linkStatus != 0; ++i)
            connectionThread().RunPass();
        if (linkState().linkStatus != 0) return false;
        // RunPass never sets connected; the test does it, as the main window's timer would.
        linkState().connected = true;
        return true;
    }
    QString logText() const
    {
        return QString::fromUtf8(tv::test::readFile(dir.file(u"logs/Tellvane.txt"_s)));
    }

    TempFolder dir;
    // Tests may replace this phone with another; the fixture uses whichever is current.
    std::unique_ptr<SimPhone> phone = std::make_unique<SimPhone>(QStringList{u"--generate"_s, u"5"_s});
    Recorder recorder;
};

TEST_F(ConnThread, FirstConnectionTakesThePhoneAndAnIncomingSmsArrivesInOrder)
{
    ASSERT_TRUE(Connect());
    const QString phoneId = phone->Dump().value(u"device"_s).toObject().value(u"id"_s).toString();
    EXPECT_EQ(currentSettings().CurDeviceID, phoneId);

    // The control line carries the line break escaped as "\\n"; the stored text must hold a real
    // line break.
    const QString reply = phone->Control(u"sms\t+4915112345\tAnna\tHello\\nthere"_s);
    ASSERT_TRUE(reply.startsWith(u"OK\t"_s));
    const QString entryId = reply.mid(3);
    // Cleared so that only the notices of the next pass are counted.
    recorder.notices.clear();
    connectionThread().RunPass();
    EXPECT_EQ(linkState().linkStatus, 0);

    MessageRecord stored;
    ASSERT_TRUE(store().inbox.FindByEntryId(entryId, &stored));
    EXPECT_EQ(stored.Number, u"+4915112345"_s);
    EXPECT_EQ(stored.Text, u"Hello\nthere"_s);
    EXPECT_EQ(stored.Flags, 0);
    EXPECT_EQ(linkState().lastIncomingId, stored.LocalId);

    // Call-state and status notices are left out of the count. Of the rest, exactly four must
    // come, in this order: the list change with 1, two UM_INCOMING_SMS with the stored LocalId,
    // and UM_APPLY_RULES with the whole record as payload.
    std::vector<Notice> events;
    for (const Notice& n : recorder.notices)
        if (n.message != UM_CALL_STATE && n.message != UM_STATUS) events.push_back(n);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].message, UM_LIST_CHANGED);
    EXPECT_EQ(events[0].wParam, 1);
    EXPECT_EQ(events[1].message, UM_INCOMING_SMS);
    EXPECT_EQ(events[1].text, u"+4915112345\tAnna"_s);
    EXPECT_EQ(events[1].text2, u"Hello\nthere"_s);
    EXPECT_EQ(events[1].lParam, stored.LocalId) << "the pop-up knows the message it shows";
    EXPECT_EQ(events[2].message, UM_INCOMING_SMS);
    EXPECT_EQ(events[2].lParam, stored.LocalId);
    EXPECT_EQ(events[3].message, UM_APPLY_RULES);
    EXPECT_EQ(events[3].wParam, stored.LocalId);
    EXPECT_EQ(std::any_cast<MessageRecord>(events[3].payload).EntryId, entryId);

    // An MMS notice has no entry identifier of the phone.
    ASSERT_EQ(phone->Control(u"mms\t+4917\tBen"_s), u"OK"_s);
    connectionThread().RunPass();
    MessageRecord mms;
    // First must return the MMS, the record added last, ahead of the SMS stored before it.
    ASSERT_TRUE(store().inbox.First(&mms));
    EXPECT_EQ(mms.Flags, 0x400);
    EXPECT_EQ(mms.Text, GetText(533));
    EXPECT_TRUE(mms.EntryId.startsWith(u'{'));
}

TEST_F(ConnThread, AnSmsTheSynchronisationAlreadyStoredIsNotStoredTwice)
{
    ASSERT_TRUE(Connect());
    const QString reply = phone->Control(u"sms\t+4915112345\tAnna\tHello"_s);
    ASSERT_TRUE(reply.startsWith(u"OK\t"_s));
    MessageRecord readByTheSync;
    readByTheSync.Number = u"+4915112345"_s;
    readByTheSync.Text = u"Hello"_s;
    readByTheSync.EntryId = reply.mid(3);
    readByTheSync.FolderId = 1;
    // The record carries the entry identifier the phone gave the SMS. The pass must recognise it
    // by that and add nothing, not even a rules notice.
    store().inbox.Add(readByTheSync, 0);
    const int before = store().inbox.Count();
    recorder.notices.clear();

    connectionThread().RunPass();
    EXPECT_EQ(linkState().linkStatus, 0);
    EXPECT_EQ(store().inbox.Count(), before);
    EXPECT_TRUE(recorder.Of(UM_APPLY_RULES).empty());
}

TEST_F(ConnThread, CallStatesReachTheWindow)
{
    ASSERT_TRUE(Connect());
    recorder.notices.clear();
    // One pass before the ring, so the first call-state notice reflects the ring and not the
    // connect.
    connectionThread().RunPass();
    ASSERT_EQ(phone->Control(u"ring\t+4915112345"_s), u"OK"_s);
    connectionThread().RunPass();
    connectionThread().RunPass();
    ASSERT_EQ(phone->Control(u"end"_s), u"OK"_s);
    connectionThread().RunPass();
    QList<std::intptr_t> codes;
    for (const Notice& n : recorder.Of(UM_CALL_STATE))
        codes << n.wParam;
    // Three state changes are expected in this order. The log goes into the failure output so a
    // wrong sequence can be traced.
    EXPECT_EQ(codes, (QList<std::intptr_t>{4, 1, 3})) << logText().toStdString();
    // Caller still reports the number after the call has ended.
    EXPECT_EQ(connectionThread().Caller(), u"+4915112345"_s);
}

TEST_F(ConnThread, ThreeRecipientsAreSentNewestFirstAndMoveToSentItems)
{
    ASSERT_TRUE(Connect());
    QString why;
    // One text to three recipients becomes three queued records, one per entry. The quoted entry
    // keeps the comma in its name.
    ASSERT_GE(
        SendToRecipients(u"0151234567<Anna>, 0170999<Ben>, \"0171<Berg, Cy>\""_s, u"Hi"_s, false, -1, &why),
        0)
        << why.toStdString();
    EXPECT_EQ(store().outbox.Count(), 3);
    for (int i = 0; i < 3; ++i)
        connectionThread().RunPass();
    EXPECT_EQ(store().outbox.Count(), 0);

    const QJsonArray sentOnPhone = phone->Dump().value(u"sent"_s).toArray();
    ASSERT_EQ(sentOnPhone.size(), 3);
    // The newest queued record goes first, so the phone sends the last entry, "0171<Berg, Cy>",
    // first. Sent Items lists them the other way round: sent[i] matches sentOnPhone[2 - i].
    EXPECT_EQ(sentOnPhone[0].toObject().value(u"recipients"_s).toString(), u"0171<Berg, Cy>"_s);
    EXPECT_EQ(sentOnPhone[2].toObject().value(u"recipients"_s).toString(), u"0151234567<Anna>"_s);

    const std::vector<MessageRecord> sent = store().sent.Records();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[size_t(i)].EntryId, sentOnPhone[2 - i].toObject().value(u"entryId"_s).toString());
        EXPECT_EQ(sent[size_t(i)].Flags, 1);
        EXPECT_EQ(sent[size_t(i)].FolderId, 3);
    }
    // The last one sent is the first recent number.
    ASSERT_GE(recentNumbers().Count(), 3);
    EXPECT_EQ(recentNumbers().Contacts().first().number, u"0151234567"_s);
    // Each of the three sends must raise its own UM_RECENT_CHANGED.
    EXPECT_EQ(recorder.Of(UM_RECENT_CHANGED).size(), 3u) << "the window rebuilds its recent list after each send";
}

TEST_F(ConnThread, ARefusedMessageStaysQueuedIsReportedOnceAndGoesLater)
{
    ASSERT_TRUE(Connect());
    // With no refusal delay, each SendNextOutcome call may retry the message at once.
    SetRefusedRetryDelay(std::chrono::milliseconds(0));
    MessageRecord answered;
    answered.Number = u"0151"_s;
    const int answeredId = store().inbox.Add(answered, 1);
    ASSERT_GE(SendToRecipients(u"0151<Anna>"_s, u"Hi"_s, false, answeredId), 0);
    // The outbox holds only this one record, so front() is it.
    const int queuedId = store().outbox.Records().front().LocalId;

    // Two refusals in a row leave the message queued and Sent Items empty each time. Only one
    // administrator notice comes of the two.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(phone->Control(u"fault\trefuse"_s), u"OK"_s);
        EXPECT_EQ(SendNextOutcome(), SendOutcome::Refused);
        EXPECT_TRUE(store().outbox.FindById(queuedId));
        EXPECT_EQ(store().sent.Count(), 0);
    }
    std::vector<MessageRecord> notices;
    for (const MessageRecord& r : store().inbox.Records())
        if (r.Flags & 0x100) notices.push_back(r);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Name, u"Administrator"_s);
    EXPECT_TRUE(notices[0].Text.contains(u"Refused by the phone"_s)) << notices[0].Text.toStdString();
    MessageRecord check;
    ASSERT_TRUE(store().inbox.FindById(answeredId, &check));
    // Bit 2 of the answered message stays clear until the answer has really been sent. Once it is
    // sent, the bit is expected set.
    EXPECT_EQ(check.Flags & 2, 0); // not replied while the answer is not sent

    EXPECT_EQ(SendNextOutcome(), SendOutcome::Sent);
    EXPECT_FALSE(store().outbox.FindById(queuedId));
    EXPECT_TRUE(store().sent.FindById(queuedId));
    ASSERT_TRUE(store().inbox.FindById(answeredId, &check));
    EXPECT_EQ(check.Flags & 2, 2);
    // Once the message is sent, the queue has nothing left to offer.
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Empty);
}

TEST_F(ConnThread, AMessageThePhoneRefusesThreeTimesGoesToDraftsWithANotice)
{
    ASSERT_TRUE(Connect());
    // A one-hour delay shows that a refused message is held back until its delay passes.
    SetRefusedRetryDelay(std::chrono::hours(1));
    ASSERT_GE(SendToRecipients(u"0151<Anna>"_s, u"Hi"_s, false, -1), 0);
    const int id = store().outbox.Records().front().LocalId;
    ASSERT_EQ(phone->Control(u"fault\trefuse"_s), u"OK"_s);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Refused);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Empty) << "not tried again before its delay";
    EXPECT_TRUE(store().outbox.FindById(id));

    SetRefusedRetryDelay(std::chrono::milliseconds(0));
    for (int attempt = 2; attempt <= 3; ++attempt) {
        ASSERT_EQ(phone->Control(u"fault\trefuse"_s), u"OK"_s);
        EXPECT_EQ(SendNextOutcome(), SendOutcome::Refused) << attempt;
    }
    // After the third refusal the message is no longer offered. It is found in Drafts under the
    // same LocalId, with its text unchanged.
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Empty) << "three attempts at most";
    EXPECT_FALSE(store().outbox.FindById(id));
    EXPECT_EQ(store().sent.Count(), 0);
    MessageRecord draft;
    ASSERT_TRUE(store().drafts.FindById(id, &draft));
    EXPECT_EQ(draft.FolderId, folder::Drafts);
    EXPECT_EQ(draft.Text, u"Hi"_s);
    EXPECT_TRUE(QFileInfo::exists(store().drafts.Path())) << "the automation client reads it as a draft";
    std::vector<MessageRecord> adminNotices;
    for (const MessageRecord& r : store().inbox.Records())
        if (r.Flags & flags::Admin) adminNotices.push_back(r);
    // Two notices are expected: the one from the first refusal and the one for the move to Drafts.
    // The newest comes first in the inbox, so front() is the Drafts notice.
    ASSERT_EQ(adminNotices.size(), 2u);
    EXPECT_TRUE(adminNotices.front().Text.contains(u"Drafts"_s)) << adminNotices.front().Text.toStdString();
    EXPECT_TRUE(adminNotices.front().Text.contains(u"Refused by the phone"_s));
    EXPECT_FALSE(adminNotices.front().Text.contains(u"<br>"_s)) << "a message body is plain text";
    EXPECT_TRUE(phone->Dump().value(u"sent"_s).toArray().isEmpty());
}

// A message queued before the limits existed (or written into a queue file by hand) is never
// offered: it goes to Drafts at once with a notice that says why, the message behind it is sent,
// and the log holds no more than an excerpt of it.
TEST_F(ConnThread, AMessageNoPhoneCanSendGoesToDraftsAndTheOthersAreSent)
{
    ASSERT_TRUE(Connect());
    const QString huge(200'000, u'x');
    struct Case {
        QString number, text;
    } cases[] = {
        {u"0151"_s, huge},
        {QString(5000, u'1'), u"Hi"_s},
    };
    for (const Case& c : cases) {
        // Each round first queues an ordinary message. The unsendable one is then added straight
        // to the outbox, without SendToRecipients, so it is the newest and is offered first.
        ASSERT_GE(SendToRecipients(u"0170<Ben>"_s, u"behind it"_s, false, -1), 0);
        MessageRecord unsendable;
        unsendable.Number = c.number;
        unsendable.RecipientText = c.number + u"<A>"_s;
        unsendable.Text = c.text;
        unsendable.FolderId = folder::Outbox;
        const std::int32_t id = store().outbox.Add(unsendable); // newest: offered first

        EXPECT_EQ(SendNextOutcome(), SendOutcome::Unsendable);
        EXPECT_FALSE(store().outbox.FindById(id));
        MessageRecord draft;
        ASSERT_TRUE(store().drafts.FindById(id, &draft));
        EXPECT_EQ(draft.Text, c.text) << "nothing is lost";
        const MessageRecord notice = store().inbox.Records().front();
        EXPECT_TRUE(notice.Flags & flags::Admin);
        EXPECT_TRUE(notice.Text.contains(u"Drafts"_s)) << notice.Text.toStdString();
        // The notice stays under 300 characters even for a 200,000-character text, so it cannot
        // carry the whole message.
        EXPECT_LT(notice.Text.size(), 300);
        EXPECT_EQ(SendNextOutcome(), SendOutcome::Sent);
        EXPECT_EQ(store().outbox.Count(), 0);
    }
    // The longest text that is sent leaves only an excerpt in the log too.
    ASSERT_GE(SendToRecipients(u"0170<Ben>"_s, QString(kMaxSmsTextLength, u'y'), false, -1), 0);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Sent);
    EXPECT_EQ(phone->Dump().value(u"sent"_s).toArray().size(), 3);
    // No run of 1000 equal characters may appear in the log, neither from the sent text nor from
    // the two unsendable ones.
    EXPECT_FALSE(logText().contains(QString(1000, u'y')));
    EXPECT_FALSE(logText().contains(QString(1000, u'x')));
    EXPECT_FALSE(logText().contains(QString(1000, u'1')));
}

// The link fails on one message every time (the phone drops it half way): the messages queued
// behind it go meanwhile, and after the last attempt it goes to Drafts with a notice.
TEST_F(ConnThread, AMessageTheLinkFailsOnAgainAndAgainStopsAfterItsAttempts)
{
    ASSERT_TRUE(Connect());
    // With a one-hour delay, a failed message waits while the message behind it is sent.
    SetFailedRetryDelay(std::chrono::hours(1));
    ASSERT_GE(SendToRecipients(u"0170<Ben>"_s, u"behind it"_s, false, -1), 0);
    // Queued second, so it is the newest and front(); it is offered before "behind it".
    ASSERT_GE(SendToRecipients(u"0151<Anna>"_s, u"dropped"_s, false, -1), 0);
    const int id = store().outbox.Records().front().LocalId;

    ASSERT_EQ(phone->Control(u"fault\tclose-mid-frame"_s), u"OK"_s);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Failed);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Sent) << "the next message is not held up";
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Empty) << "not tried again before its delay";

    SetFailedRetryDelay(std::chrono::milliseconds(0));
    // The first attempt has already failed, so this loop covers attempts 2 up to kFailedAttempts -
    // 1, each leaving the message queued. The next failure, attempt kFailedAttempts, gives
    // Unsendable and moves it to Drafts.
    for (int attempt = 2; attempt < kFailedAttempts; ++attempt) {
        ASSERT_EQ(phone->Control(u"fault\tclose-mid-frame"_s), u"OK"_s);
        EXPECT_EQ(SendNextOutcome(), SendOutcome::Failed) << attempt;
        EXPECT_TRUE(store().outbox.FindById(id));
    }
    ASSERT_EQ(phone->Control(u"fault\tclose-mid-frame"_s), u"OK"_s);
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Unsendable);
    EXPECT_FALSE(store().outbox.FindById(id));
    EXPECT_TRUE(store().drafts.FindById(id));
    const MessageRecord notice = store().inbox.Records().front();
    EXPECT_TRUE(notice.Flags & flags::Admin);
    // The expected text assumes that kFailedAttempts is 5.
    EXPECT_TRUE(notice.Text.contains(u"failed 5 times"_s)) << notice.Text.toStdString();
    EXPECT_FALSE(notice.Text.contains(u"<br>"_s)) << "a message body is plain text";
    EXPECT_EQ(SendNextOutcome(), SendOutcome::Empty);
}

TEST_F(ConnThread, ASentMessageIsOnDiskInSentItemsTheMomentItLeavesTheQueue)
{
    ASSERT_TRUE(Connect());
    ASSERT_GE(SendToRecipients(u"0151<Anna>"_s, u"Hi"_s, false, -1), 0);
    const int id = store().outbox.Records().front().LocalId;
    ASSERT_EQ(SendNextOutcome(), SendOutcome::Sent);
    // What a restart after kill -9 reads: the identifier an automation client was given is still
    // in use, in Sent Items, and no longer queued.
    MessageList sent(u"sent"_s, 3), outbox(u"outbox"_s, 0);
    sent.SetPath(store().sent.Path());
    outbox.SetPath(store().outbox.Path());
    ASSERT_TRUE(sent.Load());
    ASSERT_TRUE(outbox.Load());
    EXPECT_TRUE(sent.FindById(id));
    EXPECT_FALSE(outbox.FindById(id));
}

TEST_F(ConnThread, LinkFaultsDisconnectAndTheNextPassesReconnect)
{
    ASSERT_TRUE(Connect());
    // The same fault kinds as in the fixture's phone control. Each must bring the status below 0
    // within one pass, and Connect must then succeed again.
    const char* faults[] = {"fault\tdrop", "fault\trefuse", "fault\tbad-header", "fault\tclose-mid-frame"};
    for (const char* fault : faults) {
        ASSERT_EQ(phone->Control(QString::fromLatin1(fault)), u"OK"_s);
        connectionThread().RunPass();
        EXPECT_LT(linkState().linkStatus, 0) << fault;
        // Clearing connected plays the window's timer, which marks the link down after a failed
        // pass.
        linkState().connected = false; // the timer's tick
        EXPECT_TRUE(Connect()) << fault;
    }
    // Nothing was stored from the faulty replies.
    EXPECT_EQ(store().inbox.Count(), 0);
}

TEST_F(ConnThread, AnotherPhoneSwitchesTheLists)
{
    ASSERT_TRUE(Connect());
    const QString first = currentSettings().CurDeviceID;
    ASSERT_FALSE(first.isEmpty());
    phone->Control(u"sms\t0151\tA\tfor the first phone"_s);
    connectionThread().RunPass();
    ASSERT_EQ(store().inbox.Count(), 1);

    const QString file = dir.file(u"second.json"_s);
    tv::test::writeFile(file, R"({"device": {"id": "SECOND-7", "name": "Second phone"}})");
    // The new phone starts before the old SimPhone is destroyed, and so terminated. Both take free
    // ports, so they cannot clash.
    phone = std::make_unique<SimPhone>(QStringList{u"--load"_s, file});
    ASSERT_TRUE(phone->Ready());
    phone->TrustIn(dir.path());
    // Only the port changes. The pass against the old port fails first; then Connect reaches the
    // new phone and takes its identifier.
    SettingsRecord& s = settingsRecord();
    s.Port = phone->Port();
    publishSettings(s);
    connectionThread().RunPass(); // the ping to the old phone fails
    linkState().connected = false;
    ASSERT_TRUE(Connect());
    EXPECT_EQ(currentSettings().CurDeviceID, u"SECOND-7"_s);
    EXPECT_EQ(store().inbox.Count(), 0); // the second phone's own lists
    // The first phone's lists stay on disk in its own device folder.
    EXPECT_TRUE(QFileInfo::exists(paths().deviceFolder(first) + u"/inbox.dat"_s));
}

TEST_F(ConnThread, APhoneWhoseIdentifierIsNoFolderNameStaysDisconnected)
{
    const QString file = dir.file(u"odd.json"_s);
    tv::test::writeFile(file, R"({"device": {"id": "../outside", "name": "Odd phone"}})");
    phone = std::make_unique<SimPhone>(QStringList{u"--load"_s, file});
    ASSERT_TRUE(phone->Ready());
    phone->TrustIn(dir.path());
    SettingsRecord& s = settingsRecord();
    s.Port = phone->Port();
    publishSettings(s);
    QStringList shown;
    // The sink collects what would be shown to the user. It must be told once across the three
    // failing passes.
    connectionThread().SetProblemSink([&shown](const QString& text) { shown << text; });
    for (int i = 0; i < 3; ++i) {
        connectionThread().RunPass();
        EXPECT_LT(linkState().linkStatus, 0);
    }
    // Reset so that nothing calls the lambda, which holds a reference to a local list, after this
    // test.
    connectionThread().SetProblemSink({});
    ASSERT_EQ(shown.size(), 1) << "the user learns once why the phone stays disconnected";
    EXPECT_TRUE(shown.front().contains(u"../outside"_s)) << shown.front().toStdString();
    EXPECT_TRUE(currentSettings().CurDeviceID.isEmpty());
    // Neither the identifier nor any folder built from it may be taken. No folder appears outside
    // the installation.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/outside"_s));
}

TEST_F(ConnThread, TheLoopEndsWithTheQuitCommand)
{
    // A short pause lets the loop's passes follow each other quickly. It is set back to 500 ms
    // once the thread has ended.
    connectionThread().SetPause(std::chrono::milliseconds(20));
    connectionThread().Start();
    // The main window's timer: connected once a pass reports the phone.
    ASSERT_TRUE(tv::test::waitFor([] {
        if (linkState().linkStatus == 0) linkState().connected = true;
        return linkState().connected.load();
    }));
    // Clearing runConnection is what ends the loop. The log must then show the quit command being
    // sent.
    linkState().runConnection = false;
    ASSERT_TRUE(tv::test::waitFor([] { return !connectionThread().Running(); }));
    connectionThread().Join();
    connectionThread().SetPause(std::chrono::milliseconds(500));
    EXPECT_EQ(linkState().linkStatus, 99);
    EXPECT_TRUE(logText().contains(u"CMD_QUIT"_s));
}

TEST_F(ConnThread, ASynchronisationCutByTheLinkIsResumedAtTheNextConnection)
{
    ASSERT_TRUE(Connect());
    store().folders.Clear();
    store().folders.CreateDefaults();
    WireSync();
    const auto fullRun = connectionHooks().runSync;
    // The wrapped hook first sets a mid-frame fault on the phone, then runs the real
    // synchronisation. It captures fullRun and the phone by reference and is replaced before the
    // test ends.
    connectionHooks().runSync = [&](int kind) {
        // The phone drops the connection half way through the first folder's reply.
        phone->Control(u"fault\tclose-mid-frame"_s);
        return fullRun(kind);
    };
    linkState().syncState = 0;
    connectionThread().RunPass();
    // syncState 0 means a synchronisation is due; a run cut short must leave it that way.
    EXPECT_EQ(linkState().syncState, 0) << "a run cut short is due again";
    // exchange(false) reads the flag and clears it at once, as the supervision would.
    EXPECT_TRUE(linkState().linkDropped.exchange(false)) << "the loss is recorded for the supervision";

    connectionHooks().runSync = fullRun;
    connectionThread().RunPass(); // the ping reconnects, the run is done again
    EXPECT_EQ(linkState().syncState, 1);
    const int phoneMessages = int(phone->Dump().value(u"messages"_s).toArray().size());
    EXPECT_GT(phoneMessages, 0);
    Store& local = store();
    // After the resumed run, the four lists together hold exactly as many records as the phone
    // reports messages.
    EXPECT_EQ(local.inbox.Count() + local.sent.Count() + local.wastebasket.Count() + local.drafts.Count(),
              phoneMessages);
}

} // namespace
