// The outgoing queue: queuing, the merge of the automation queue file, the watcher, and the
// automation methods working on the same files from outside.

#include "core/MessageLimits.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "store/MessageList.h"
#include "store/Store.h"
#include "sync/IdentifierRange.h"
#include "sync/Outbox.h"
#include "sync/OutboxAutomation.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::TempFolder;

namespace {

// Fixture for the queue tests. Each test gets its own installation folder, default settings
// published, and an empty Folders directory that holds every message list. The automation calls
// get the installation root, not Folders.
class ConnOutbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        publishSettings(Settings());
        QDir().mkpath(storeFolder());
    }
    // Store lists live one level below the installation root. The automation side finds them from
    // the root that files() passes.
    QString storeFolder() const { return dir.path() + u"/Folders"_s; }
    QString storeFile(const QString& name) const { return storeFolder() + u'/' + name; }
    // Reads a list straight from its file through a separate throwaway MessageList, so it shows
    // what was really saved rather than what an in-memory list holds. A file that fails to load
    // fails the test.
    std::vector<MessageRecord> onDisk(const QString& name) const
    {
        MessageList list(u"x"_s, 0);
        list.SetPath(storeFile(name));
        EXPECT_TRUE(list.Load());
        return list.Records();
    }
    // The number and recipient text are the same for every record built here. Only the id and text
    // vary, which keeps the merge tests' comparisons to ids and texts.
    static MessageRecord message(int localId, const QString& text)
    {
        MessageRecord r;
        r.LocalId = localId;
        r.Number = u"0151"_s;
        r.RecipientText = u"0151<A>"_s;
        r.Text = text;
        return r;
    }
    // Writes records as another program would leave them on disk. The assertion stops the test if
    // the save fails.
    void writeList(const QString& name, const std::vector<MessageRecord>& records) const
    {
        MessageList list(u"x"_s, 0);
        list.SetPath(storeFile(name));
        for (const MessageRecord& r : records)
            list.Append(r);
        ASSERT_TRUE(list.Save());
    }
    AutomationFiles files() const { return AutomationFiles{dir.path(), {}}; }

    TempFolder dir;
};

// Three entries are queued in the order Anna, 0170, Berg. On disk they come back as Berg, Ben,
// Anna. The returned id belongs to saved[0], the last one queued.
TEST_F(ConnOutbox, QueuesOneSavedMessagePerRecipientNewestFirst)
{
    MessageList queue(u"outbox"_s, 0);
    queue.SetPath(storeFile(u"outbox.dat"_s));
    // Only "0170" is known to the lookup. It is the one entry written without a name, and its name
    // comes back from here.
    const auto lookup = [](const QString& n) { return n == u"0170"_s ? u"Ben"_s : QString(); };
    QString why;
    // The quoted third entry keeps its inner comma as part of the name, and the spaces around 0170
    // are trimmed. The true sets the delivery report flag, and 42 becomes every record's
    // ReplyToId.
    const int last = QueueToRecipients(queue, u"0151234567<Anna>, 0170 ,\"0171<Berg, Cy>\""_s, u"Hi"_s, true,
                                       42, lookup, &why, false);
    ASSERT_GE(last, 0) << why.toStdString();
    // Saved at once: a crash right after queuing loses nothing.
    const std::vector<MessageRecord> saved = onDisk(u"outbox.dat"_s);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].LocalId, last);
    const QString expected[][3] = {{u"0171"_s, u"Berg, Cy"_s, u"0171<Berg, Cy>"_s},
                                   {u"0170"_s, u"Ben"_s, u"0170<Ben>"_s},
                                   {u"0151234567"_s, u"Anna"_s, u"0151234567<Anna>"_s}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[i].Number, expected[i][0]);
        EXPECT_EQ(saved[i].Name, expected[i][1]);
        EXPECT_EQ(saved[i].RecipientText, expected[i][2]);
        EXPECT_EQ(saved[i].Text, u"Hi"_s);
        EXPECT_TRUE(saved[i].DeliveryReport);
        EXPECT_EQ(saved[i].ReplyToId, 42);
        // Every queued record carries the folder id 5 and an empty EntryId.
        EXPECT_EQ(saved[i].FolderId, 5);
        EXPECT_TRUE(saved[i].EntryId.isEmpty());
    }

    // A faulty text queues nothing at all, also not the entries before the fault.
    for (const QString& bad : {u"0180,0181,\"0182<x"_s, u",,"_s, u"0180,,0181"_s}) {
        why.clear();
        EXPECT_EQ(QueueToRecipients(queue, bad, u"x"_s, false, -1, lookup, &why, false), -1);
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_EQ(queue.Count(), 3);
}

TEST_F(ConnOutbox, ManyRecipientsAreSavedAndAnnouncedOnce)
{
    // The counter is both a QObject and a NoticeHandler because SetHandler takes both. It counts
    // only list-changed notices whose wParam is 5.
    struct Counter : QObject, NoticeHandler {
        std::intptr_t HandleNotice(Notice& n) override
        {
            if (n.message == UM_LIST_CHANGED && n.wParam == 5) ++changes;
            return 0;
        }
        int changes = 0;
    } counter;
    // The handler is a local object. It must be cleared before the test returns, or the notice
    // sink would keep a pointer to a destroyed counter.
    notices().SetHandler(&counter, &counter);
    MessageList queue(u"outbox"_s, 0);
    queue.SetPath(storeFile(u"outbox.dat"_s));
    QStringList recipients;
    for (int i = 0; i < 40; ++i)
        recipients << u"0151%1"_s.arg(1000 + i);
    const auto lookup = [](const QString&) { return QString(); };
    bool saved = false;
    const QString text = recipients.join(u',');
    // The true before &saved asks QueueToRecipients to save. Forty recipients must give one save,
    // one list-changed notice and 40 records on disk, not one notice per recipient.
    ASSERT_GE(QueueToRecipients(queue, text, u"Hi"_s, false, -1, lookup, nullptr, true, &saved), 0);
    notices().ClearHandler();
    EXPECT_TRUE(saved);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(onDisk(u"outbox.dat"_s).size(), 40u) << "saved before returning";
}

TEST_F(ConnOutbox, MergeAppendsKeepsIdsAndRemovesTheFiles)
{
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    outbox.Append(message(7, u"own"_s));
    writeList(u"outboxapi.dat"_s, {message(500, u"a"_s), message(501, u"b"_s)});

    // The merged records keep their own ids, 500 and 501, after the existing 7. Afterwards neither
    // the queue file nor the temporary outbox.$$$ may remain.
    ASSERT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    std::vector<int> ids;
    for (const MessageRecord& r : outbox.Records())
        ids.push_back(r.LocalId);
    EXPECT_EQ(ids, (std::vector<int>{7, 500, 501}));
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outboxapi.dat"_s)));
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outbox.$$$"_s)));
    EXPECT_EQ(onDisk(u"outbox.dat"_s).size(), 3u); // saved before the merge file went
    // Nothing to merge is no failure.
    EXPECT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    EXPECT_EQ(outbox.Count(), 3);
}

TEST_F(ConnOutbox, MergeTakesOverAFileLeftByAnEarlierRunWithoutDoubling)
{
    // An earlier run saved the outbox with 600 but stopped before it deleted the merge file.
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    // 600 is already in the outbox and also in the leftover outbox.$$$. The merge must take only
    // 602 from that file, then 601 from the new queue file, giving the order left, also left, new.
    outbox.Append(message(600, u"left"_s));
    writeList(u"outbox.$$$"_s, {message(600, u"left"_s), message(602, u"also left"_s)});
    writeList(u"outboxapi.dat"_s, {message(601, u"new"_s)});

    ASSERT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    QStringList texts;
    for (const MessageRecord& r : outbox.Records())
        texts << r.Text;
    EXPECT_EQ(texts, (QStringList{u"left"_s, u"also left"_s, u"new"_s}));
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outbox.$$$"_s)));
}

TEST_F(ConnOutbox, MergeOfADamagedFileTakesOverWhatLoadsKeepsTheFileAndGoesOn)
{
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    writeList(u"outboxapi.dat"_s, {message(700, u"whole"_s), message(701, u"cut"_s)});
    QByteArray damaged = tv::test::readFile(storeFile(u"outboxapi.dat"_s));
    // Dropping the last three bytes breaks the second record. Only 700 loads and is merged. The
    // merge still reports success, and the damaged bytes are kept unchanged under the .kept name.
    damaged.chop(3); // cut inside the last field
    tv::test::writeFile(storeFile(u"outboxapi.dat"_s), damaged);
    const int noticesBefore = store().inbox.Count();

    EXPECT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    ASSERT_EQ(outbox.Count(), 1);
    EXPECT_EQ(outbox.Records()[0].LocalId, 700);
    EXPECT_EQ(onDisk(u"outbox.dat"_s).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outbox.$$$"_s)));
    EXPECT_EQ(tv::test::readFile(storeFile(u"outboxapi.dat.kept"_s)), damaged);
    // The user is told once, in an administrator message that names the kept file.
    ASSERT_EQ(store().inbox.Count(), noticesBefore + 1);
    // The test reads the notice at index 0 of the inbox. It must carry the Admin flag and name the
    // kept file by its full path.
    const MessageRecord notice = store().inbox.Records()[0];
    EXPECT_TRUE(notice.Flags & flags::Admin);
    EXPECT_TRUE(notice.Text.contains(storeFile(u"outboxapi.dat.kept"_s))) << notice.Text.toStdString();

    // Later queue files are merged again; a second damaged one does not replace the first copy.
    writeList(u"outboxapi.dat"_s, {message(702, u"next"_s)});
    EXPECT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    EXPECT_EQ(outbox.Count(), 2);
    // A second damaged file gets the name .kept.1, so the first copy survives. Each damaged file
    // adds one notice, so two in all.
    tv::test::writeFile(storeFile(u"outboxapi.dat"_s), damaged.left(60));
    EXPECT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    EXPECT_EQ(tv::test::readFile(storeFile(u"outboxapi.dat.kept"_s)), damaged);
    EXPECT_EQ(tv::test::readFile(storeFile(u"outboxapi.dat.kept.1"_s)), damaged.left(60));
    EXPECT_EQ(store().inbox.Count(), noticesBefore + 2);
}

// The automation queue file is written by another program: a message no phone can send is not
// queued but kept in Drafts with a notice, and what a record cannot hold is replaced.
TEST_F(ConnOutbox, MergeKeepsUnsendableMessagesOutOfTheQueueAndTextsRecordSafe)
{
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    // The global drafts list is emptied and pointed at this test's folder, so refused messages
    // land in a file the test can read back.
    store().drafts.Clear();
    store().drafts.SetPath(storeFile(u"drafts.dat"_s));
    MessageRecord longNumber = message(802, u"x"_s);
    longNumber.Number = QString(kMaxRecipientNumberLength + 1, u'1');
    // The text holds a lone low surrogate and the noncharacter U+FFFE, and the name holds control
    // character 2. Each of these becomes U+FFFD, while the record itself is still queued.
    MessageRecord controls = message(803, u"a"_s + QChar(char16_t(0xDC00)) + u"\uFFFE"_s);
    controls.Name = u"N"_s + QChar(char16_t(2));
    writeList(u"outboxapi.dat"_s, {message(800, u"fits"_s), message(801, QString(kMaxSmsTextLength + 1, u'a')),
                                   longNumber, controls});
    const int inboxBefore = store().inbox.Count();

    ASSERT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));
    std::vector<int> ids;
    for (const MessageRecord& r : outbox.Records())
        ids.push_back(r.LocalId);
    // 801, whose text is one character too long, and 802, whose number is one character too long,
    // are left out of the queue. They go to Drafts whole, with one inbox notice each mentioning
    // Drafts.
    EXPECT_EQ(ids, (std::vector<int>{800, 803}));
    MessageRecord safe;
    ASSERT_TRUE(outbox.FindById(803, &safe));
    EXPECT_EQ(safe.Text, u"a\uFFFD\uFFFD"_s);
    EXPECT_EQ(safe.Name, u"N\uFFFD"_s);
    MessageRecord draft;
    ASSERT_TRUE(store().drafts.FindById(801, &draft));
    EXPECT_EQ(draft.Text.size(), kMaxSmsTextLength + 1) << "nothing is lost";
    EXPECT_TRUE(store().drafts.FindById(802));
    EXPECT_EQ(onDisk(u"drafts.dat"_s).size(), 2u);
    ASSERT_EQ(store().inbox.Count(), inboxBefore + 2);
    EXPECT_TRUE(store().inbox.Records()[0].Text.contains(u"Drafts"_s));
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outboxapi.dat"_s)));
}

// The doors of the automation methods: a text longer than one SMS or a number longer than any
// phone number is refused with its own reason, and nothing is queued.
TEST_F(ConnOutbox, SendSmsRefusesATextOrNumberPastTheLimit)
{
    QString why;
    EXPECT_EQ(AutomationSendSMS(files(), u"0151"_s, QString(kMaxSmsTextLength + 1, u'a'), false, &why),
              kTextTooLong);
    EXPECT_TRUE(why.contains(u"1600"_s)) << why.toStdString();
    why.clear();
    EXPECT_EQ(AutomationSendSMS(files(), u"0151, "_s + QString(kMaxRecipientNumberLength + 1, u'1'), u"x"_s,
                                false, &why),
              -1);
    EXPECT_TRUE(why.contains(u"longer than 32"_s)) << why.toStdString();
    // Either no queue file was created or it holds no records. Both count as nothing queued.
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outboxapi.dat"_s)) && !onDisk(u"outboxapi.dat"_s).empty());

    // Exactly at the limits is queued, with the text made record-safe.
    const int id = AutomationSendSMS(files(), QString(kMaxRecipientNumberLength, u'1'),
                                     QString(kMaxSmsTextLength - 1, u'a') + QChar(u'\0'), false);
    ASSERT_GE(id, 0);
    const std::vector<MessageRecord> queued = onDisk(u"outboxapi.dat"_s);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Text, QString(kMaxSmsTextLength - 1, u'a') + u"\uFFFD"_s);

    // tellvanectl says why.
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The command line returns exit code 1 and prints the same refusal code, -3, that the direct
    // call returns. The reason goes to the error stream, and the queue still holds only the
    // earlier record.
    EXPECT_EQ(RunAutomationCommand(files(), {u"send-sms"_s, u"0151"_s, QString(kMaxSmsTextLength + 1, u'a')},
                                   out, err),
              1);
    EXPECT_EQ(outText.trimmed(), u"-3"_s);
    EXPECT_TRUE(errText.contains(u"1600"_s)) << errText.toStdString();
    EXPECT_EQ(onDisk(u"outboxapi.dat"_s).size(), 1u);
}

TEST_F(ConnOutbox, SendSmsAndQueryStatusFollowAMessage)
{
    // Identifiers in use anywhere must not be handed out again.
    writeList(u"inbox.dat"_s, {message(1000, u"in"_s)});
    const int id = AutomationSendSMS(files(), u"0151<A>"_s, u"Hi$$there"_s, true);
    ASSERT_GT(id, 1000);
    const std::vector<MessageRecord> queued = onDisk(u"outboxapi.dat"_s);
    ASSERT_EQ(queued.size(), 1u);
    // "$$" in the text becomes a CRLF line break. With no reply given, ReplyToId is -1.
    EXPECT_EQ(queued[0].Text, u"Hi\r\nthere"_s);
    EXPECT_TRUE(queued[0].DeliveryReport);
    EXPECT_EQ(queued[0].ReplyToId, -1);

    QString why;
    // A recipient with an unclosed quote is refused with a reason, and the queue file keeps its
    // single record.
    EXPECT_EQ(AutomationSendSMS(files(), u"\"0151<A>"_s, u"x"_s, false, &why), -1);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(onDisk(u"outboxapi.dat"_s).size(), 1u);

    struct Step {
        QString list; // where the message lies now
        int status;
    } steps[] = {{u"outboxapi.dat"_s, 3},   {u"outbox.$$$"_s, 3}, {u"outbox.dat"_s, 1}, {u"sent.dat"_s, 2},
                 {u"wastebasket.dat"_s, 4}, {u"drafts.dat"_s, 5}, {QString(), -1}};
    const MessageRecord record = queued[0];
    for (const Step& s : steps) {
        // All six files are removed before each step, so the record sits in exactly one list when
        // its status is queried.
        for (const QString& name : {u"outboxapi.dat"_s, u"outbox.$$$"_s, u"outbox.dat"_s, u"sent.dat"_s,
                                    u"wastebasket.dat"_s, u"drafts.dat"_s})
            QFile::remove(storeFile(name));
        if (!s.list.isEmpty()) writeList(s.list, {record});
        EXPECT_EQ(AutomationQueryStatus(files(), id), s.status) << s.list.toStdString();
    }
    // An id of -1 asks about the connection instead of a message. It reports 0 until enable.lck is
    // held and 1 while this process holds it.
    EXPECT_EQ(AutomationQueryStatus(files(), -1), 0);
    LockFile connected(dir.file(u"enable.lck"_s));
    ASSERT_TRUE(connected.Acquire());
    EXPECT_EQ(AutomationQueryStatus(files(), -1), 1);
}

TEST_F(ConnOutbox, MakeCallWritesTheNumberAndWakesTheRunningProgramOnlyWhenConnected)
{
    // Without the enable lock, the call returns 1 and still writes the number to call.dat.
    EXPECT_EQ(AutomationMakeCall(files(), u"+49 151"_s), 1);
    // The expected content is each character followed by a zero byte, then two zero bytes closing
    // the text. The explicit length of 16 is needed because the literal holds NULs, at which
    // QByteArray would otherwise stop.
    const QByteArray expected("+\0"
                              "4\0"
                              "9\0"
                              " \0"
                              "1\0"
                              "5\0"
                              "1\0"
                              "\0\0",
                              16);
    EXPECT_EQ(tv::test::readFile(dir.file(u"call.dat"_s)), expected);
    EXPECT_EQ(ReadCallFile(dir.path()), u"+49 151"_s);

    NamedEvent call(kCallEventName, dir.path());
    // The generation is read after the first call, so the comparison sees only the wake caused by
    // the connected call.
    const quint32 before = call.Generation();
    LockFile connected(dir.file(u"enable.lck"_s));
    ASSERT_TRUE(connected.Acquire());
    EXPECT_EQ(AutomationMakeCall(files(), u"0170"_s), 0);
    EXPECT_NE(call.Generation(), before);
    EXPECT_EQ(ReadCallFile(dir.path()), u"0170"_s);

    // A file cut inside its text holds no number.
    tv::test::writeFile(dir.file(u"call.dat"_s), QByteArray("0\0"
                                                            "1",
                                                            3));
    EXPECT_EQ(ReadCallFile(dir.path()), QString());
}

TEST_F(ConnOutbox, MakeCallRefusesANumberTheRunningProgramWouldDrop)
{
    // The running program reads at most 2,047 characters and one line: anything else would be
    // reported as placed and then dropped.
    LockFile connected(dir.file(u"enable.lck"_s));
    ASSERT_TRUE(connected.Acquire());
    const QString longest(2047, u'1');
    EXPECT_EQ(AutomationMakeCall(files(), longest), 0);
    EXPECT_EQ(ReadCallFile(dir.path()), longest);
    // A number one character too long, one with a line break and one with an escape character are
    // each refused with -3. call.dat keeps the longest number from before.
    for (const QString& bad : {QString(2048, u'1'), u"0170\r\n0171"_s, u"0170\u001B"_s}) {
        SCOPED_TRACE(bad.left(20).toStdString());
        EXPECT_EQ(AutomationMakeCall(files(), bad), -3);
        EXPECT_EQ(ReadCallFile(dir.path()), longest); // nothing written
    }
}

TEST_F(ConnOutbox, WatcherMergesWhatAnotherProducerQueues)
{
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    // The watcher merges the queue file in the background. waitFor polls until both recipients
    // have arrived, and after Stop the queue file must be gone.
    OutboxWatcher watcher(outbox, storeFolder());
    ASSERT_TRUE(watcher.Start());
    ASSERT_GE(AutomationSendSMS(files(), u"0151<A>,0152<B>"_s, u"Hi"_s, false), 0);
    EXPECT_TRUE(tv::test::waitFor([&] { return outbox.Count() == 2; }));
    watcher.Stop();
    EXPECT_FALSE(QFileInfo::exists(storeFile(u"outboxapi.dat"_s)));
}

// Two other processes queue in a loop while this one merges: every message arrives exactly once.
TEST_F(ConnOutbox, TwoProducersAndTheMergerLoseAndDoubleNothing)
{
    MessageList outbox(u"outbox"_s, 0);
    outbox.SetPath(storeFile(u"outbox.dat"_s));
    OutboxWatcher watcher(outbox, storeFolder());
    ASSERT_TRUE(watcher.Start());
    constexpr int kEach = 15;
    const QString ctl = tv::test::binFolder() + u"/tellvanectl"_s;
    QProcess producers[2];
    for (int p = 0; p < 2; ++p) {
        // arg(kEach) fills %1 and the following arg(p) fills %2, giving, for example, texts p0-1
        // to p0-15. Inside the script $0 is the tellvanectl path and $1 the data folder. "|| exit
        // 1" ends the loop on the first failed send so exitCode shows it.
        const QString script =
            u"for i in $(seq 1 %1); do \"$0\" send-sms --data-dir \"$1\" 0151 \"p%2-$i\" >/dev/null "
            u"|| exit 1; done"_s.arg(kEach)
                .arg(p);
        producers[p].start(u"/bin/sh"_s, {u"-c"_s, script, ctl, dir.path()});
    }
    for (QProcess& p : producers) {
        ASSERT_TRUE(
            tv::test::waitFor([&] { return p.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    watcher.Stop();
    // A last merge after Stop picks up anything queued after the watcher's final pass.
    ASSERT_TRUE(MergeFile(outbox, storeFile(u"outboxapi.dat"_s)));

    QStringList texts;
    QSet<int> ids;
    for (const MessageRecord& r : outbox.Records()) {
        texts << r.Text;
        ids.insert(r.LocalId);
    }
    // 2 × 15 = 30 records, with 30 distinct texts and 30 distinct ids: nothing was lost or merged
    // twice.
    EXPECT_EQ(texts.size(), 2 * kEach);
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), 2 * kEach);
    EXPECT_EQ(ids.size(), 2 * kEach);
}

TEST_F(ConnOutbox, TheMainProgramAndAnAutomationClientNeverHandOutTheSameIdentifier)
{
    // The main program queues a message that is not yet on disk when the client reads the lists.
    UseIdentifierRange(storeFolder());
    messageIds().Reset();
    const std::int32_t mine = messageIds().Next();
    QProcess ctl;
    ctl.start(tv::test::binFolder() + u"/tellvanectl"_s,
              {u"send-sms"_s, u"--data-dir"_s, dir.path(), u"0151"_s, u"from outside"_s});
    ASSERT_TRUE(ctl.waitForFinished(30000));
    ASSERT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    const int theirs = QString::fromUtf8(ctl.readAllStandardOutput()).trimmed().toInt();
    EXPECT_GT(theirs, 0);
    EXPECT_NE(theirs, mine);
    // And the main program's next identifiers stay clear of the client's.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(messageIds().Next(), theirs);
    messageIds().Reset();
    UseIdentifierRange(QString());
}

// A restart hands out no identifier given out before it, even one no list holds any more.
TEST_F(ConnOutbox, IdentifiersAreNotReusedAfterARestart)
{
    UseIdentifierRange(storeFolder());
    messageIds().Reset();
    const std::int32_t before = messageIds().Next();
    // Reset followed by a fresh UseIdentifierRange acts as a restart. The next id must still be
    // greater than the one handed out before, although no list on disk holds it.
    messageIds().Reset(); // a restart: nothing on disk holds `before`
    UseIdentifierRange(storeFolder());
    EXPECT_GT(messageIds().Next(), before);
    messageIds().Reset();
    UseIdentifierRange(QString());
}

} // namespace
