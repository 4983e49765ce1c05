// The journal of local changes: the recording rules, the file, and changes recorded during a playback.
#include "sync/Journal.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Sync.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Encodes text the way the journal file stores it: each UTF-16 unit as two bytes, low byte first,
// then a two-byte zero terminator, so "E7" becomes six bytes.
QByteArray text16(const QString& s)
{
    QByteArray b;
    for (const QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b.append('\0').append('\0');
}

// Writes four bytes, least significant first, going through uint32 so that negative values keep
// their two's-complement bits; 100000 (0x186A0) becomes A0 86 01 00.
QByteArray int32(std::int32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((std::uint32_t(v) >> (8 * i)) & 0xFF));
    return b;
}

// One entry as the file holds it: text, FromFolder, ToFolder, Kind, Read.
QByteArray entryBytes(const QString& text, int from, int to, int kind, int read)
{
    // The argument order (from, to, kind, read) follows the file and not the field order of
    // JournalEntry.
    return text16(text) + int32(from) + int32(to) + int32(kind) + int32(read);
}

// Uses the id as both EntryId and Name, which matches what loading gives, since the file holds a
// single text per entry. The arguments come as from, to, kind, read, while the struct takes read
// before kind.
JournalEntry entry(const QString& id, int from, int to, int kind, bool read = false)
{
    return JournalEntry{id, id, from, to, read, kind};
}

// One scripted call on the journal. For Move, a is the source folder, b the target and kind the
// entry kind. For Read, a is the folder and a nonzero b marks the message read.
struct Call {
    enum { Move, Read } what;
    QString id;
    int a;
    int b; // target folder, or the read state
    int kind = MoveMessage;
};

// name becomes the test's suffix through the lambda at instantiation, so each name must be a
// unique identifier.
struct RecordingCase {
    const char* name;
    std::vector<Call> calls;
    std::vector<JournalEntry> expected;
};

class JournalRules : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(JournalRules, LeavesTheExpectedEntries)
{
    // A fresh journal for each case. The calls run in order, and the comparison covers the whole
    // entry list, order included.
    Journal j;
    for (const Call& c : GetParam().calls) {
        if (c.what == Call::Move)
            j.RecordMove(c.id, c.a, c.b, c.kind);
        else
            j.RecordReadState(c.id, c.a, c.b != 0);
    }
    EXPECT_EQ(j.Entries(), GetParam().expected);
}

// In SecondMoveUpdatesTheTarget, 1→100000 followed by 100000→2 folds into a single entry 1→2. Kind
// 7 is not folded, so both of its entries remain. A read mark is stored with ToFolder 0 and kind
// 2.
const RecordingCase kRecordingCases[] = {
    {"MoveThereAndBackLeavesNothing",
     {{Call::Move, u"E1"_s, 1, 100000}, {Call::Move, u"E1"_s, 100000, 1}},
     {}},
    {"ReadThenUnreadLeavesNothing", {{Call::Read, u"E1"_s, 1, 1}, {Call::Read, u"E1"_s, 1, 0}}, {}},
    {"ReadTwiceKeepsOneEntry",
     {{Call::Read, u"E1"_s, 1, 1}, {Call::Read, u"E1"_s, 1, 1}},
     {entry(u"E1"_s, 1, 0, 2, true)}},
    {"BracedOrEmptyIdsNeverRecorded",
     {{Call::Move, u"{0A1B}"_s, 1, 2}, {Call::Read, u"{0A1B}"_s, 1, 1}, {Call::Move, QString(), 1, 2}},
     {}},
    {"FolderCreateRenameDeleteStayLocal",
     {{Call::Move, u"Work"_s, 0, 100000, 3},
      {Call::Move, u"Work"_s, 100000, 0, 4},
      {Call::Move, u"Work"_s, 100000, 0, 5}},
     {}},
    {"SecondMoveUpdatesTheTarget",
     {{Call::Move, u"E1"_s, 1, 100000}, {Call::Move, u"E1"_s, 100000, 2}},
     {entry(u"E1"_s, 1, 2, 1)}},
    {"ReadMarksGoToTheFront",
     {{Call::Move, u"E1"_s, 1, 2}, {Call::Read, u"E2"_s, 3, 1}},
     {entry(u"E2"_s, 3, 0, 2, true), entry(u"E1"_s, 1, 2, 1)}},
    {"DeletionAtThePhoneIsNotFoldedIntoAMove",
     {{Call::Move, u"E1"_s, 1, 100000}, {Call::Move, u"E1"_s, 100000, 1, 7}},
     {entry(u"E1"_s, 1, 100000, 1), entry(u"E1"_s, 100000, 1, 7)}},
};

INSTANTIATE_TEST_SUITE_P(Recording, JournalRules, ::testing::ValuesIn(kRecordingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JournalFile, ReadsAndWritesTheEntryLayout)
{
    // A folder operation's name stands in for the empty entry id.
    const QByteArray bytes = entryBytes(u"E7"_s, 1, 100001, 1, 0) + entryBytes(u"Family"_s, 0, 100002, 3, 0) +
                             entryBytes(u"E9"_s, 3, 0, 2, 1);
    // Loading the three entries and encoding them again must give back the same bytes.
    Journal j;
    ASSERT_TRUE(j.LoadFromBytes(bytes));
    const std::vector<JournalEntry> loaded = j.Entries();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], entry(u"E7"_s, 1, 100001, 1));
    EXPECT_EQ(loaded[1].Name, u"Family"_s);
    EXPECT_EQ(loaded[1].EntryId, u"Family"_s);
    EXPECT_EQ(loaded[2], entry(u"E9"_s, 3, 0, 2, true));
    EXPECT_EQ(j.Encode(), bytes);

    // An entry with an empty EntryId writes its Name as the entry's text.
    Journal named;
    named.Append(JournalEntry{QString(), u"Trips"_s, 0, 100003, false, 3});
    EXPECT_EQ(named.Encode(), entryBytes(u"Trips"_s, 0, 100003, 3, 0));
}

TEST(JournalFile, SurvivesARestartAndCutTailsFail)
{
    tv::test::TempFolder dir;
    const QString path = dir.file(u"sync.dat"_s);
    {
        Journal j;
        j.SetPath(path);
        j.RecordMove(u"E1"_s, 1, 2, MoveMessage);
        j.RecordReadState(u"E2"_s, 3, true);
        ASSERT_TRUE(j.Save());
    }
    Journal again;
    again.SetPath(path);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Count(), 2);

    Journal cut;
    // The second entry is cut to 9 bytes, its six-byte text plus part of the first integer.
    // Loading fails, but the complete first entry is still kept, so the count is 1.
    EXPECT_FALSE(
        cut.LoadFromBytes(entryBytes(u"E1"_s, 1, 2, 1, 0) + entryBytes(u"E2"_s, 1, 2, 1, 0).left(9)));
    EXPECT_EQ(cut.Count(), 1);
}

TEST(JournalFile, EachPhoneHasItsOwnJournal)
{
    // Entry ids are small numbers of one phone: a change recorded for phone A played on phone B
    // would touch B's own message of that number.
    tv::test::TempFolder dir;
    // Points every data path at the temporary folder and clears the current device, so no phone is
    // bound when the first move is recorded.
    DataPaths p;
    p.dataFolder = dir.path();
    p.dataFolderGiven = true;
    setPaths(p);
    settingsRecord().CurDeviceID.clear();
    publishSettings(settingsRecord());
    journal().Clear();
    QDir().mkpath(paths().storeFolder()); // an installation in use: a new phone's lists are read
    Store local;
    AttachJournal(local);
    ASSERT_TRUE(local.LoadAll().isEmpty());
    RecordMove(u"1287"_s, folder::Inbox, folder::Deleted);
    // The move recorded before any phone moves into A's journal. The second move is then recorded
    // for A.
    ASSERT_TRUE(local.SwitchPhone(u"phone-A"_s, u"A"_s).switched); // the first phone takes it over
    EXPECT_EQ(journal().Count(), 1);
    RecordMove(u"1288"_s, folder::Inbox, folder::Deleted);

    // B starts with an empty journal, and the read mark recorded next belongs to B alone.
    ASSERT_TRUE(local.SwitchPhone(u"phone-B"_s, u"B"_s).switched);
    EXPECT_EQ(journal().Count(), 0);
    RecordReadState(u"1288"_s, folder::Inbox, true);
    ASSERT_TRUE(local.SwitchPhone(u"phone-A"_s, u"A"_s).switched);
    // Back on A there are exactly A's two moves: B's read mark did not reach it.
    ASSERT_EQ(journal().Count(), 2);
    EXPECT_EQ(journal().Entries()[1].EntryId, u"1288"_s);
    EXPECT_EQ(journal().Entries()[1].Kind, MoveMessage);
    EXPECT_TRUE(QFile::exists(paths().deviceFolder(u"phone-B"_s) + u"/sync.dat"_s));
    EXPECT_FALSE(QFile::exists(paths().storeFolder() + u"/sync.dat"_s));

    // Resets the global journal and device settings that later tests share.
    journal().Clear();
    settingsRecord().CurDeviceID.clear();
    publishSettings(settingsRecord());
}

TEST(JournalPlayback, ChangesRecordedMeanwhileWaitAndApplyAfterwards)
{
    Journal j;
    j.RecordMove(u"E1"_s, 1, 100000, MoveMessage);
    // From here on, new records are held aside. Count stays 1 until EndPlayback, and the other
    // thread's calls return without waiting for the playback.
    j.BeginPlayback();
    // The main thread records while the connection thread talks to the phone; it must not wait.
    std::thread view([&j] {
        j.RecordMove(u"E1"_s, 100000, 1, MoveMessage);
        j.RecordReadState(u"E2"_s, 1, true);
    });
    view.join();
    EXPECT_EQ(j.Count(), 1);
    // The played entry is removed before the held records are merged in. The move back therefore
    // has no earlier move to cancel and stays as an entry, and the read mark goes to the front.
    j.PopFront(); // the first move reached the phone
    j.EndPlayback();
    // The move back meets a journal without the played move: it is a new entry of its own.
    EXPECT_EQ(j.Entries(),
              (std::vector<JournalEntry>{entry(u"E2"_s, 1, 0, 2, true), entry(u"E1"_s, 100000, 1, 1)}));
}

TEST(JournalFolders, RenumberingFollowsIntoPendingEntries)
{
    Journal j;
    j.Append(entry(u"E1"_s, 100000, 1, MoveMessage));
    j.Append(entry(u"Sub"_s, 100000, 100001, CreateFolderKind));
    j.Append(entry(u"100002"_s, 100002, 100000, MoveFolderKind));
    j.Append(entry(u"100000"_s, 100000, 0, MakeCallKind));
    // Renumbers 100000 to 1005 in FromFolder and ToFolder of the message and folder entries. The
    // call entry at index 3 is left as it is.
    j.ReplaceFolder(100000, 1005);
    const auto e = j.Entries();
    EXPECT_EQ(e[0].FromFolder, 1005);
    EXPECT_EQ(e[1].FromFolder, 1005);
    EXPECT_EQ(e[2].ToFolder, 1005);
    EXPECT_EQ(e[3].FromFolder, 100000); // a call's fields are no folders
}

TEST(SyncCommands, StartIsDueOrStopsARunningOneCancelStops)
{
    // Each row gives syncState before the command, the command, and the expected state after it.
    // StartSync turns 1 into 0 and leaves 0 at 0, and from -1 it sets -99. CancelSync sets -99
    // from both 1 and -1.
    const struct {
        int before;
        void (*command)();
        int after;
    } cases[] = {
        {1, StartSync, 0},    {0, StartSync, 0},     {-1, StartSync, -99},
        {1, CancelSync, -99}, {-1, CancelSync, -99},
    };
    for (const auto& c : cases) {
        linkState().syncState = c.before;
        c.command();
        EXPECT_EQ(linkState().syncState.load(), c.after) << c.before;
    }
    // Puts syncState back at 1 for the tests that follow.
    linkState().syncState = 1;
}

} // namespace
