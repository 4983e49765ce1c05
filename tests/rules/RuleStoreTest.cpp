// "rules.dat": bytes written by hand from the field table, damaged files, the store operations.
#include "rules/RuleStore.h"

#include "tests/store/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::test::Bytes;

namespace tv {
namespace {

// One record: texts in file order, reserved1/2, then the six integers.
Bytes& ruleBytes(Bytes& b, const QString& name, std::int32_t flags, std::int32_t seconds, std::int32_t folder,
                 const QString& reserved1 = {})
{
    // The nine texts go in the order the first test reads them back: name, fromNumbers, contains,
    // forwardTo, mailTo, replyText, soundFile, program, arguments.
    b.text(name).text(u"0151 234<Anna>"_s).text(u"meeting"_s).text(u"+49 170 1"_s).text(u"a@b.example"_s);
    b.text(u"Busy"_s).text(u"/tmp/ring.wav"_s).text(u"/usr/bin/true"_s).text(u"$PHONE$"_s);
    // Only reserved1 can be set by a caller, and reserved2 is always written empty; the
    // reserved-texts test puts "junk" in reserved1 to show Encode ignores it.
    b.text(reserved1).text({});
    // The six integers are, in file order, windowState, reserved3, flags, fullScreenSeconds,
    // folderId and reserved4. windowState 1, reserved3 7 and reserved4 9 are the same in every
    // record. Returning b lets records be chained into one buffer.
    return b.i32(1).i32(7).i32(flags).i32(seconds).i32(folder).i32(9);
}

TEST(RuleStore, ReadsAndWritesTheFieldTableByteForByte)
{
    Bytes file;
    // A negative seconds value and a six-digit folder check that signed 32-bit integers are read
    // and written unchanged.
    ruleBytes(file, u"Work"_s, 0x1D3, -1, 100001);
    // With flags 0x10 the rule reports ForSentMessages, which the test checks further down.
    ruleBytes(file, u"Sent ***"_s, 0x10, 5, 0);

    RuleStore store;
    ASSERT_TRUE(store.LoadFromBytes(file.bytes()));
    const std::vector<Rule> rules = store.Rules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].name, u"Work"_s);
    EXPECT_EQ(rules[0].fromNumbers, u"0151 234<Anna>"_s);
    EXPECT_EQ(rules[0].contains, u"meeting"_s);
    EXPECT_EQ(rules[0].forwardTo, u"+49 170 1"_s);
    EXPECT_EQ(rules[0].mailTo, u"a@b.example"_s);
    EXPECT_EQ(rules[0].replyText, u"Busy"_s);
    EXPECT_EQ(rules[0].soundFile, u"/tmp/ring.wav"_s);
    EXPECT_EQ(rules[0].program, u"/usr/bin/true"_s);
    EXPECT_EQ(rules[0].arguments, u"$PHONE$"_s);
    EXPECT_EQ(rules[0].windowState, 1);
    EXPECT_EQ(rules[0].reserved3, 7);
    EXPECT_EQ(rules[0].flags, 0x1D3);
    EXPECT_EQ(rules[0].fullScreenSeconds, -1);
    EXPECT_EQ(rules[0].folderId, 100001);
    EXPECT_EQ(rules[0].reserved4, 9);
    EXPECT_TRUE(rules[1].ForSentMessages());
    // The byte layout holds no identifier, since Encode must reproduce the input exactly. Ids
    // therefore come from the store, and the two loaded rules must still get different ones.
    EXPECT_NE(rules[0].id, rules[1].id);
    EXPECT_EQ(store.Encode(), file.bytes());
}

TEST(RuleStore, ReservedTextsAreWrittenEmptyWhateverTheFileHeld)
{
    Bytes old;
    // The old file differs from the expected one only in reserved1, so equal output proves that
    // text is dropped on write.
    ruleBytes(old, u"R"_s, 0x10, 0, 0, u"junk"_s);
    Bytes expected;
    ruleBytes(expected, u"R"_s, 0x10, 0, 0);
    RuleStore store;
    ASSERT_TRUE(store.LoadFromBytes(old.bytes()));
    EXPECT_EQ(store.Encode(), expected.bytes());
}

TEST(RuleStore, DefaultsOfANewRule)
{
    const Rule a, b;
    EXPECT_EQ(a.windowState, 1);
    EXPECT_EQ(a.flags, ruleflag::Active);
    EXPECT_EQ(a.fullScreenSeconds, 0);
    // Each default-constructed Rule takes the next id, so two built one after the other differ by
    // exactly one.
    EXPECT_EQ(b.id, a.id + 1);
}

TEST(RuleStore, DamagedFilesLoadWhatTheyCan)
{
    Bytes two;
    ruleBytes(two, u"one"_s, 0x10, 0, 0);
    ruleBytes(two, u"two"_s, 0x10, 0, 0);
    const QByteArray whole = two.bytes();
    // "one" and "two" have the same length, so both records are the same size and half the buffer
    // is exactly one record.
    const int recordSize = int(whole.size() / 2);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        std::size_t rules;
    };
    // Cutting 4 bytes drops the last whole integer and still counts as success, with the
    // incomplete second record discarded. Cutting 2 bytes lands inside an integer and fails.
    // recordSize+3 ends inside the second record's name. 5000 'x' bytes after the first record
    // form a text that never ends. Every failing case still keeps the first record.
    const Case cases[] = {
        {"empty", {}, true, 0},
        {"cut between two fields", whole.left(whole.size() - 4), true, 1},
        {"cut inside an integer", whole.left(whole.size() - 2), false, 1},
        {"cut inside a text unit", whole.left(recordSize + 3), false, 1},
        {"a text without end", whole.left(recordSize) + QByteArray(5000, 'x'), false, 1},
    };
    for (const Case& c : cases) {
        RuleStore store;
        // Streaming c.what names the case that failed.
        EXPECT_EQ(store.LoadFromBytes(c.bytes), c.ok) << c.what;
        EXPECT_EQ(store.Rules().size(), c.rules) << c.what;
    }
}

TEST(RuleStore, ACutFileIsKeptBeforeTheNextSaveAndAMissingOneIsCreated)
{
    test::TempFolder dir;
    const QString path = dir.file(u"rules.dat"_s);
    RuleStore fresh;
    fresh.SetPath(path);
    // Loading a path that does not exist succeeds, creates the file and leaves the store empty.
    EXPECT_TRUE(fresh.Load());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(fresh.Count(), 0);

    Bytes b;
    ruleBytes(b, u"one"_s, 0x10, 0, 0);
    ruleBytes(b, u"two"_s, 0x10, 0, 0);
    // Dropping the last 2 bytes cuts inside the second record's final integer, so Load fails but
    // keeps "one".
    const QByteArray damaged = b.bytes().left(b.bytes().size() - 2);
    test::writeFile(path, damaged);
    RuleStore store;
    store.SetPath(path);
    EXPECT_FALSE(store.Load());
    // The error text must begin with a newline, the path and another newline.
    EXPECT_TRUE(store.LastError().startsWith(u"\n"_s + path + u"\n"_s)) << store.LastError().toStdString();
    EXPECT_EQ(store.Count(), 1);
    ASSERT_TRUE(store.Save());
    // Before overwriting, Save keeps the damaged bytes unchanged in a ".kept" file beside
    // rules.dat.
    EXPECT_EQ(test::readFile(path + u".kept"_s), damaged);
    // The rewritten file now holds only the surviving rule and reloads without error.
    EXPECT_TRUE(store.Reload());
    EXPECT_EQ(store.Count(), 1);
}

TEST(RuleStore, AddUpdateRemoveByIdentifier)
{
    RuleStore store;
    Rule a;
    a.name = u"a"_s;
    Rule b;
    b.name = u"b"_s;
    EXPECT_TRUE(store.Add(a));
    EXPECT_TRUE(store.Add(b));
    // A rule is matched by its id, not its name, so adding a second copy of a is refused.
    EXPECT_FALSE(store.Add(a));
    a.name = u"changed"_s;
    EXPECT_TRUE(store.Update(a));
    EXPECT_EQ(store.Rules()[0].name, u"changed"_s);
    EXPECT_TRUE(store.Remove(a.id));
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Rules()[0].name, u"b"_s);
    // Removing an id that is already gone reports failure.
    EXPECT_FALSE(store.Remove(a.id));
}

// The engine walks a snapshot: every change shows in the next one and never in one already taken.
TEST(RuleStore, EveryChangeShowsInTheNextSnapshotAndNoneInAnEarlierOne)
{
    RuleStore store;
    Rule a;
    a.name = u"a"_s;
    Bytes file;
    ruleBytes(file, u"from file"_s, 0x10, 0, 0);
    // The changes run in this order on the same store and the same rule a, so each one starts from
    // what the one before it left.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"Add", [&] { store.Add(a); }},
        {"Update",
         [&] {
             a.name = u"a2"_s;
             store.Update(a);
         }},
        {"LoadFromBytes", [&] { store.LoadFromBytes(file.bytes()); }},
        {"Remove", [&] { store.Remove(a.id); }},
        {"Assign",
         [&] {
             // Assign is given two copies of one rule; only snapshot behaviour is checked here,
             // not how duplicates are kept.
             store.Assign({a, a});
         }},
        {"Clear", [&] { store.Clear(); }},
    };
    for (const auto& [name, change] : changes) {
        const auto before = store.Snapshot();
        // A deep copy made before the change is the reference that the earlier snapshot is
        // compared against afterwards.
        const std::vector<Rule> copyBefore = *before;
        change();
        const std::vector<Rule> now = store.Rules();
        const auto after = store.Snapshot();
        ASSERT_EQ(after->size(), now.size()) << name;
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE((*after)[i].SameContent(now[i])) << name;
        ASSERT_EQ(before->size(), copyBefore.size()) << name << ": a taken snapshot changed";
        for (size_t i = 0; i < copyBefore.size(); ++i)
            EXPECT_TRUE((*before)[i].SameContent(copyBefore[i])) << name;
    }
}

} // namespace
} // namespace tv
