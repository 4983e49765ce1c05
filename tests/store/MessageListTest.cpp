#include "store/MessageList.h"

#include "platform/DataPaths.h"
#include "tests/store/Fixture.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::Bytes;
using tv::test::TempFolder;

namespace {

// One message record laid out as the field table orders it.
Bytes& message(Bytes& b, const QString& entryId, const QString& number, const QString& name,
               const QString& text, double date, const QString& replied, const QString& recipients, int flags,
               int localId, int replyTo, int folderId, int report)
{
    return b.text(entryId)
        .text(number)
        .text(name)
        .text(text)
        .f64(date)
        .text(replied)
        .text(recipients)
        .i32(flags)
        .i32(localId)
        .i32(replyTo)
        .i32(folderId)
        .i32(report);
}

MessageRecord make(const QString& entryId, const QString& number, double date = 45000.0, int flags = 0)
{
    MessageRecord r;
    r.EntryId = entryId;
    r.Number = number;
    r.Text = u"text of "_s + entryId;
    r.DateTime = OleDate::FromValue(date);
    r.Flags = flags;
    return r;
}

class Lists : public ::testing::Test {
protected:
    Lists()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        setPaths(p);
        MessageList::Connect(inbox, sent, conv);
        messageIds().Reset();
    }

    std::vector<QString> convNumbers() const
    {
        std::vector<QString> out;
        for (const MessageRecord& r : conv.Records())
            out.push_back(r.Number + u"@"_s + r.EntryId);
        return out;
    }
    int convFlags(const QString& entryId)
    {
        MessageRecord r;
        EXPECT_TRUE(conv.FindByEntryId(entryId, &r));
        return r.Flags;
    }

    TempFolder dir;
    MessageList inbox{u"inbox"_s, 1};
    MessageList sent{u"sent"_s, 3};
    MessageList conv{u"conv"_s, 0};
};

} // namespace

TEST_F(Lists, HandWrittenFileLoadsAndSavesToTheSameBytes)
{
    Bytes b;
    b.header();
    message(b, u"E1"_s, u"+4915112345678"_s, u"Anna"_s, u"Hello\nthere"_s, 45000.5, u""_s, u""_s, 0x101, 7,
            -1, 1, 0);
    message(b, u""_s, u"123,456"_s, u"A,B"_s, u""_s, 44000.25, u"1/1/20 10:00"_s, u"\"x<1>\""_s, 3, 3, 7,
            100001, 1);
    const QByteArray fixture = b;
    test::writeFile(dir.file(u"inbox.dat"_s), fixture);

    inbox.SetPath(dir.file(u"inbox.dat"_s));
    ASSERT_TRUE(inbox.Load()) << inbox.LastError().toStdString();
    const auto records = inbox.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].EntryId, u"E1"_s);
    EXPECT_EQ(records[0].Number, u"+4915112345678"_s);
    EXPECT_EQ(records[0].Name, u"Anna"_s);
    EXPECT_EQ(records[0].Text, u"Hello\nthere"_s);
    EXPECT_EQ(records[0].DateTime.value, 45000.5);
    EXPECT_TRUE(records[0].DateTime.IsValid());
    EXPECT_EQ(records[0].Flags, 0x101);
    EXPECT_EQ(records[0].LocalId, 7);
    EXPECT_EQ(records[0].ReplyToId, -1);
    EXPECT_EQ(records[0].FolderId, 1);
    EXPECT_FALSE(records[0].DeliveryReport);
    EXPECT_EQ(records[1].RepliedText, u"1/1/20 10:00"_s);
    EXPECT_EQ(records[1].RecipientText, u"\"x<1>\""_s);
    EXPECT_EQ(records[1].ReplyToId, 7);
    EXPECT_EQ(records[1].FolderId, 100001);
    EXPECT_TRUE(records[1].DeliveryReport);
    EXPECT_FALSE(records[0].DateText().isEmpty());

    // Loading does not file anything in the conversation list: it has a file of its own.
    EXPECT_EQ(conv.Count(), 0);
    EXPECT_EQ(inbox.Encode(), fixture);
    ASSERT_TRUE(inbox.Save());
    EXPECT_EQ(test::readFile(dir.file(u"inbox.dat"_s)), fixture);

    // New identifiers follow the largest one read (7 and 3 were read).
    EXPECT_EQ(inbox.Add(make(u"E9"_s, u"1"_s)), 8);
}

TEST_F(Lists, AddNormalisesAndPutsAtTheFront)
{
    MessageRecord r = make(u"E1"_s, u" +49 151 123 "_s, 45000.0, 0x101);
    const OleDate when = OleDate::FromValue(46000.0);
    const int id = inbox.Add(r, 1, when);
    inbox.Add(make(u"E2"_s, u"2"_s));

    MessageRecord stored;
    ASSERT_TRUE(inbox.FindById(id, &stored));
    EXPECT_EQ(stored.Number, u"+49151123"_s);
    EXPECT_EQ(stored.Flags, 1);
    EXPECT_EQ(stored.DateTime.value, 46000.0);
    EXPECT_EQ(inbox.Records().front().EntryId, u"E2"_s);
    // -1 keeps the record's flags; an invalid date keeps its date; a given LocalId is kept.
    r.LocalId = 500;
    EXPECT_EQ(inbox.Add(r, -1, OleDate{}), 500);
    ASSERT_TRUE(inbox.FindById(500, &stored));
    EXPECT_EQ(stored.Flags, 0x101);
    EXPECT_EQ(stored.DateTime.value, 45000.0);
}

TEST_F(Lists, SentToSeveralNumbersFilesOneEntryPerNumber)
{
    MessageRecord r = make(u"S1"_s, u"0151 111111, 0160 222222"_s, 45000.0, 1);
    sent.Add(r);
    MessageRecord stored;
    ASSERT_TRUE(sent.FindByEntryId(u"S1"_s, &stored));
    EXPECT_EQ(stored.Number, u"0151111111,0160222222"_s);
    const auto entries = conv.Records();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Number, u"0151111111"_s);
    EXPECT_EQ(entries[1].Number, u"0160222222"_s);
    for (const MessageRecord& e : entries) {
        EXPECT_EQ(e.Flags, 0x204);
        EXPECT_EQ(e.EntryId, u"S1"_s);
        EXPECT_NE(e.LocalId, stored.LocalId);
    }
    EXPECT_NE(entries[0].LocalId, entries[1].LocalId);
}

TEST_F(Lists, ConversationEntriesJoinTheirThreadInDateOrder)
{
    inbox.Add(make(u"A1"_s, u"+491511234567"_s, 100.0));
    inbox.Add(make(u"B1"_s, u"5555555"_s, 150.0));
    // Same number written differently (national form): joins the thread, takes its writing,
    // and sits before the older entry.
    inbox.Add(make(u"A2"_s, u"01511234567"_s, 200.0));
    // Older than every entry of the thread: walks past the later ones.
    sent.Add(make(u"A0"_s, u"+49 151 1234567"_s, 50.0));
    // A short number matches only itself.
    inbox.Add(make(u"C1"_s, u"123"_s, 10.0));
    inbox.Add(make(u"C2"_s, u"0123"_s, 10.0));
    // An administrator notice is filed under "Admin", whatever its number.
    inbox.Add(make(u"N1"_s, u"999"_s, 10.0, flags::Admin));

    EXPECT_EQ(convNumbers(),
              (std::vector<QString>{u"+491511234567@A2"_s, u"+491511234567@A1"_s, u"5555555@B1"_s,
                                    u"+491511234567@A0"_s, u"123@C1"_s, u"0123@C2"_s, u"Admin@N1"_s}));
}

TEST_F(Lists, InvalidDatesStopTheWalk)
{
    inbox.Add(make(u"A1"_s, u"7777777"_s, 100.0));
    MessageRecord undated = make(u"A2"_s, u"7777777"_s);
    undated.DateTime = OleDate{std::nan(""), OleDate::Status::Valid};
    inbox.Add(undated);
    inbox.Add(make(u"A3"_s, u"7777777"_s, 50.0));
    // A3 is older than A1, but the walk from the thread's first entry stops at the undated A2.
    EXPECT_EQ(convNumbers(), (std::vector<QString>{u"7777777@A3"_s, u"7777777@A2"_s, u"7777777@A1"_s}));
}

TEST_F(Lists, LongNamesAreShortenedInTheConversationList)
{
    MessageRecord r = make(u"E1"_s, u"1234567"_s);
    r.Name = QString(150, u'n');
    inbox.Add(r);
    r.EntryId = u"E2"_s;
    r.Name = QString(100, u'm');
    inbox.Add(r);
    MessageRecord e;
    ASSERT_TRUE(conv.FindByEntryId(u"E1"_s, &e));
    EXPECT_EQ(e.Name, QString(90, u'n') + u"..."_s);
    ASSERT_TRUE(conv.FindByEntryId(u"E2"_s, &e));
    EXPECT_EQ(e.Name, QString(100, u'm'));
    ASSERT_TRUE(inbox.FindByEntryId(u"E1"_s, &e));
    EXPECT_EQ(e.Name.size(), 150);
}

TEST_F(Lists, SetFlagsRule)
{
    struct Case {
        int start;
        int value;
        bool noPropagate;
        int expected;
    };
    const std::vector<Case> cases = {
        {0x102, 1, false, 0x103}, // read a replied message: keeps replied
        {0x103, 0, false, 0x102}, // unread keeps replied
        {0x101, 2, false, 0x103}, // replied keeps read
        {0x101, 2, true, 0x102},  // without propagation replied is set exactly
        {0x000, 3, false, 0x001}, // anything but 2 sets the read bit only
        {0x40C, 1, false, 0x401}, // bits 2 and 3 drop; the high bits stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start * 100 + c.value);
        MessageList list(u"drafts"_s, 0);
        const int id = list.Add(make(u"X"_s, u"1"_s, 1.0, c.start));
        EXPECT_TRUE(list.SetFlags(id, c.value, c.noPropagate));
        MessageRecord r;
        list.FindById(id, &r);
        EXPECT_EQ(r.Flags, c.expected);
    }
    MessageList list(u"drafts"_s, 0);
    EXPECT_FALSE(list.SetFlags(12345, 1));
}

TEST_F(Lists, FlagsPropagateBetweenMessagesAndTheirEntries)
{
    const int in = inbox.Add(make(u"I1"_s, u"1111111"_s));
    const int out = sent.Add(make(u"S1"_s, u"1111111"_s));

    inbox.SetFlags(in, 1);
    EXPECT_EQ(convFlags(u"I1"_s), 1);
    inbox.MarkReplied(in);
    EXPECT_EQ(convFlags(u"I1"_s), 3); // replying never makes the copy unread
    MessageRecord e;
    conv.FindByEntryId(u"I1"_s, &e);
    EXPECT_FALSE(e.RepliedText.isEmpty());

    // The entry of a sent message ignores read and unread.
    sent.SetFlags(out, 1);
    EXPECT_EQ(convFlags(u"S1"_s), 4);
    conv.SetFlags(e.LocalId, 0);
    MessageRecord m;
    inbox.FindById(in, &m);
    EXPECT_EQ(m.Flags, 2); // from the entry back to the inbox message
    conv.FindByEntryId(u"S1"_s, &e);
    EXPECT_TRUE(conv.SetFlags(e.LocalId, 0));
    EXPECT_EQ(convFlags(u"S1"_s), 4);
    sent.FindById(out, &m);
    EXPECT_EQ(m.Flags, 0); // entry of a sent message carries its change to the sent list

    // No propagation leaves the other list alone.
    inbox.SetFlags(in, 1, true);
    EXPECT_EQ(convFlags(u"I1"_s), 2);
}

TEST_F(Lists, DeleteAndEntryIdChangesPropagate)
{
    const int in = inbox.Add(make(u"I1"_s, u"1111111"_s));
    const int out = sent.Add(make(u"S1"_s, u"2222222,3333333"_s));
    inbox.Add(make(u"I2"_s, u"1111111"_s));
    ASSERT_EQ(conv.Count(), 4);

    EXPECT_TRUE(inbox.SetEntryId(in, u"I1new"_s));
    EXPECT_TRUE(conv.FindByEntryId(u"I1new"_s));
    EXPECT_FALSE(conv.FindByEntryId(u"I1"_s));
    EXPECT_TRUE(inbox.FindByEntryId(u"I1new"_s));

    // Deleting a message to two numbers removes both of its entries.
    EXPECT_TRUE(sent.DeleteById(out));
    EXPECT_EQ(conv.Count(), 2);
    // Deleting an entry deletes its message.
    MessageRecord e;
    ASSERT_TRUE(conv.FindByEntryId(u"I2"_s, &e));
    EXPECT_TRUE(conv.DeleteById(e.LocalId));
    EXPECT_FALSE(inbox.FindByEntryId(u"I2"_s));
    EXPECT_EQ(inbox.Count(), 1);
    // No propagation, and a missing identifier.
    EXPECT_TRUE(inbox.DeleteById(in, true));
    EXPECT_EQ(conv.Count(), 1);
    EXPECT_FALSE(inbox.DeleteById(in));
}

TEST_F(Lists, MessagesThePhoneDoesNotKnowNeverPropagate)
{
    // Two local messages without EntryId: changing one must not touch the other's entry.
    const int a = inbox.Add(make(u""_s, u"1111111"_s));
    inbox.Add(make(u""_s, u"2222222"_s));
    inbox.SetFlags(a, 1);
    for (const MessageRecord& e : conv.Records())
        EXPECT_EQ(e.Flags, 0);
    EXPECT_TRUE(inbox.DeleteById(a));
    EXPECT_EQ(conv.Count(), 2);
    EXPECT_TRUE(conv.FindByEntryId(u""_s)); // the empty id is still found by a walk
}

TEST_F(Lists, WalkingFindingAndRemovingByFolder)
{
    MessageList user(u"user"_s, 0);
    for (int folderId : {100000, 100001, 100000}) {
        MessageRecord r = make(QString::number(folderId), u"1"_s);
        r.FolderId = folderId;
        user.Add(r);
    }
    user.SetFolderFilter(100000);
    int walked = 0;
    MessageRecord r;
    for (bool more = user.First(&r); more; more = user.Next(&r)) {
        EXPECT_EQ(r.FolderId, 100000);
        EXPECT_EQ(user.Current(), r);
        ++walked;
        user.DeleteById(r.LocalId); // deleting the current record does not break the walk
    }
    EXPECT_EQ(walked, 2);
    user.SetFolderFilter(0);
    EXPECT_EQ(user.Count(), 1);

    EXPECT_TRUE(user.SetFolderOfEntry(u"100001"_s, 100005));
    user.RemoveFolder(100001);
    EXPECT_EQ(user.Count(), 1);
    user.RemoveFolder(100005);
    EXPECT_EQ(user.Count(), 0);
    user.Add(make(u"x"_s, u"1"_s));
    user.RemoveFolder(-1);
    EXPECT_EQ(user.Count(), 0);
}

TEST_F(Lists, ReloadShowsTheFileAgain)
{
    inbox.SetPath(dir.file(u"inbox.dat"_s));
    inbox.Add(make(u"E1"_s, u"1"_s));
    ASSERT_TRUE(inbox.Save());
    inbox.Add(make(u"E2"_s, u"1"_s));
    ASSERT_TRUE(inbox.Load()); // appends: E2, E1, E1
    EXPECT_EQ(inbox.Count(), 3);
    ASSERT_TRUE(inbox.Reload());
    EXPECT_EQ(inbox.Count(), 1);
}

TEST_F(Lists, OppositePropagationsOnTwoThreadsDoNotBlockEachOther)
{
    std::vector<int> inboxIds, convIds;
    for (int i = 0; i < 50; ++i)
        inboxIds.push_back(inbox.Add(make(QString::number(i), u"1111111"_s)));
    for (const MessageRecord& e : conv.Records())
        convIds.push_back(e.LocalId);

    std::atomic<bool> go{false};
    std::thread fromInbox([&] {
        while (!go) {
        }
        for (int round = 0; round < 200; ++round)
            for (int id : inboxIds)
                inbox.SetFlags(id, round & 1);
    });
    std::thread fromConv([&] {
        while (!go) {
        }
        for (int round = 0; round < 200; ++round)
            for (int id : convIds)
                conv.SetFlags(id, round & 1);
    });
    go = true;
    fromInbox.join();
    fromConv.join();
    EXPECT_EQ(conv.Count(), 50);
}

TEST_F(Lists, ManyInsertionsInOnePlaceKeepTheOrder)
{
    // Each new message is older than the previous one, so each lands between the same two entries
    // and the order keys must be renumbered now and then.
    inbox.Add(make(u"top"_s, u"1234567"_s, 1e6));
    inbox.Add(make(u"other"_s, u"7654321"_s, 0.5));
    for (int i = 0; i < 100; ++i)
        inbox.Add(make(QString::number(i), u"1234567"_s, 1000.0 - i));
    const auto entries = conv.Records();
    ASSERT_EQ(entries.size(), 102u);
    EXPECT_EQ(entries.front().EntryId, u"top"_s);
    for (std::size_t i = 1; i + 1 < entries.size(); ++i)
        EXPECT_EQ(entries[i].EntryId, QString::number(int(i) - 1));
}

TEST_F(Lists, RunMarksLeaveOnlyTheRecordsARunDidNotReport)
{
    std::vector<std::int32_t> ids;
    for (const QString& entryId : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        ids.push_back(inbox.Add(make(entryId, u"0301234567"_s)));
    inbox.SetRunMark(ids[0], 7);
    inbox.SetRunMark(ids[2], 7);
    inbox.SetRunMark(-5, 7); // no such record: nothing happens

    qsizetype size = 0;
    std::vector<MessageRecord> left = inbox.RecordsWithoutRunMark(7, &size);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].EntryId, u"d"_s); // list order: the newest first
    EXPECT_EQ(left[1].EntryId, u"b"_s);

    EXPECT_EQ(inbox.RecordsWithoutRunMark(8).size(), 4u); // another run has marked nothing
    // A record added again (a move, a reload) is a new one and carries no mark.
    MessageRecord again;
    ASSERT_TRUE(inbox.FindById(ids[0], &again));
    inbox.DeleteById(ids[0]);
    again.LocalId = -1;
    inbox.Add(again);
    EXPECT_EQ(inbox.RecordsWithoutRunMark(7).size(), 3u);
    // The conversation list keeps its own marks.
    EXPECT_EQ(conv.RecordsWithoutRunMark(7).size(), size_t(conv.Count()));
}
