/*
 * Checks category groups built from the comma-separated category text of contacts, and
 * ContactGroupStore with its own file format. Category groups follow the order in which each
 * category first appears and respect case. They are capped at 49 parts, and lookup trims the name
 * it is given. CategoryChoices drops repeats while ignoring case. The group file tests cover a
 * hand-made round trip, many kinds of damage, the member limit kMaxMembers, the ".kept" copy of a
 * damaged file and random bytes. The store tests cover the current group and saving into a missing
 * phone folder.
 */
#include "contacts/ContactGroups.h"

#include "platform/DataPaths.h"
#include "tests/contacts/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using tv::CategoryGroup;
using tv::ContactGroup;
using tv::ContactGroupStore;
using tv::ContactStore;
using tv::test::int32;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::text16;
using tv::test::writeFile;

namespace {

// The layout is name text, comment text, id, member count, then each member as an int32. For
// example {3, 1, -1} writes the count 3 followed by three ints.
QByteArray groupRecord(const QString& name, const QString& comment, int id, const QList<int>& members)
{
    QByteArray b = text16(name) + text16(comment) + int32(id) + int32(int(members.size()));
    for (const int m : members)
        b += int32(m);
    return b;
}

// ok must not be null, since it is written without a check.
QList<ContactGroup> loadGroups(const QString& path, bool* ok, QString* error = nullptr)
{
    ContactGroupStore store;
    store.SetPath(path);
    *ok = store.Load(u"groups"_s);
    if (error) *error = store.LastError();
    return store.Groups();
}

} // namespace

TEST(CategoryGroups, CutAtCommasInOrderOfFirstAppearance)
{
    ContactStore contacts;
    const int ann = contacts.Add(u"Ann"_s, u"111"_s, {}, u"Family, Work"_s, 1, true, false);
    contacts.Add(u"NoNumber"_s, u""_s, {}, u"Family"_s, 1, true, false);
    contacts.Add(u"NoCategory"_s, u"222"_s, {}, u""_s, 1, true, false);
    const int bob = contacts.Add(u"Bob"_s, u"333"_s, {}, u" Work ,,Golf"_s, 1, true, false);
    // NoNumber does not join Family, so a contact without a number is left out of the groups.
    // Bob's " Work " is trimmed and joins Ann's Work. "family" forms its own group, because groups
    // respect case.
    const int cid = contacts.Add(u"Cid"_s, u"444"_s, {}, u"family"_s, 1, true, false);

    const QList<CategoryGroup> groups = tv::CategoryGroupsOf(contacts);
    const QList<CategoryGroup> expected = {
        {u"Family"_s, {u"Ann"_s}, {ann}},
        {u"Work"_s, {u"Ann"_s, u"Bob"_s}, {ann, bob}}, // "Golf" comes after an empty part: never reached
        {u"family"_s, {u"Cid"_s}, {cid}},
    };
    EXPECT_EQ(groups, expected);
}

TEST(CategoryGroups, AtMostFortyNinePartsAndTrimmedLookup)
{
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many.append(u"g%1"_s.arg(i));
    // The global list is cleared before the test and cleared and rebuilt at its end, so other
    // tests see no groups left over.
    tv::contactList().Clear();
    tv::contactList().Add(u"Ann"_s, u"111"_s, {}, many.join(u','), 1, true, false);
    tv::BuildCategoryGroups();
    // Of 60 parts only g0 to g48 become groups: 49 in all.
    EXPECT_EQ(tv::CategoryGroups().size(), 49);

    CategoryGroup found;
    // Spaces and a tab are trimmed, g49 lies past the cap, "G1" fails because case counts, and a
    // name of only spaces finds nothing.
    EXPECT_TRUE(tv::FindCategoryGroup(u"  g48\t"_s, &found));
    EXPECT_EQ(found.memberNames, QStringList{u"Ann"_s});
    EXPECT_FALSE(tv::FindCategoryGroup(u"g49"_s));
    EXPECT_FALSE(tv::FindCategoryGroup(u"G1"_s));
    EXPECT_FALSE(tv::FindCategoryGroup(u"  "_s));
    tv::contactList().Clear();
    tv::BuildCategoryGroups();
}

TEST(CategoryGroups, ChoicesOnceIgnoringCase)
{
    ContactStore contacts;
    contacts.Add(u"A"_s, u""_s, {}, u"Work, family"_s, 1, true, false);
    contacts.Add(u"B"_s, u"1"_s, {}, u"FAMILY,,Golf"_s, 1, true, false);
    // Unlike the groups, A counts even without a number, and the empty part does not stop Golf.
    // "FAMILY" is dropped as a repeat of the first spelling, "family".
    EXPECT_EQ(tv::CategoryChoices(contacts), (QStringList{u"Work"_s, u"family"_s, u"Golf"_s}));
}

TEST(ContactGroupFile, HandMadeFileLoadsAndSavesToTheSameBytes)
{
    TempFolder dir;
    const QString path = dir.file(u"groups.dat"_s);
    const QByteArray bytes =
        groupRecord(u"Team"_s, u"Bürо"_s, 5000, {3, 1, -1}) + groupRecord(u"Empty"_s, u""_s, 2, {});
    writeFile(path, bytes);

    ContactGroupStore store;
    store.SetPath(path);
    ASSERT_TRUE(store.Load(u"groups"_s)) << store.LastError().toStdString();
    const QList<ContactGroup> expected = {{u"Team"_s, u"Bürо"_s, 5000, {3, 1, -1}},
                                          {u"Empty"_s, u""_s, 2, {}}};
    EXPECT_EQ(store.Groups(), expected);
    // A new id lands above the largest loaded one, 5000. Removing the group again leaves only the
    // hand-made records for the byte check.
    EXPECT_GT(store.AddGroup(u"New"_s, u""_s), 5000);
    ASSERT_TRUE(store.RemoveGroup(store.Groups().last().id));

    QFile::remove(path);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(readFile(path), bytes);
}

TEST(ContactGroupFile, DamagedFiles)
{
    const QByteArray good = groupRecord(u"Good"_s, u"c"_s, 1, {7});
    const struct {
        const char* what;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"ends before a record", good, true},
        {"ends after the name", good + text16(u"Next"_s), true},
        {"ends before the id", good + text16(u"Next"_s) + text16(u"x"_s), true},
        {"ends after the id", good + text16(u"Next"_s) + text16(u"x"_s) + int32(2), false},
        {"ends inside the members", good + groupRecord(u"Next"_s, u""_s, 2, {1, 2, 3}).chopped(4), false},
        {"ends inside a member", good + groupRecord(u"Next"_s, u""_s, 2, {1}).chopped(1), false},
        {"member count 100,001", good + text16(u"Big"_s) + text16(u""_s) + int32(3) + int32(100001), false},
        {"member count negative", good + text16(u"Neg"_s) + text16(u""_s) + int32(3) + int32(-1), false},
        {"member count 100,000 with no members",
         good + text16(u"Max"_s) + text16(u""_s) + int32(3) + int32(100000), false},
        {"name without terminator", good + QByteArray(3 << 20, 'Z'), false},
        {"odd byte", good + QByteArray(1, 'a'), false},
    };
    TempFolder dir;
    const QString path = dir.file(u"groups.dat"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        // ok starts opposite to the expected value, so the check proves Load wrote it.
        bool ok = !c.ok;
        QString error;
        const QList<ContactGroup> groups = loadGroups(path, &ok, &error);
        EXPECT_EQ(ok, c.ok);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].members, QList<int>{7});
        if (!c.ok) {
            EXPECT_TRUE(error.startsWith(u"\n"_s + path + u"\n"_s)) << error.toStdString();
        }
    }
}

TEST(ContactGroupFile, FullGroupOfOneHundredThousandLoads)
{
    TempFolder dir;
    const QString path = dir.file(u"groups.dat"_s);
    // Exactly kMaxMembers members loads, so the limit is inclusive, while 100,001 fails above.
    QList<int> members(ContactGroupStore::kMaxMembers);
    for (int i = 0; i < members.size(); ++i)
        members[i] = i;
    writeFile(path, groupRecord(u"All"_s, u""_s, 1, members));
    bool ok = false;
    const QList<ContactGroup> groups = loadGroups(path, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].members, members);
}

TEST(ContactGroupFile, ADamagedFileIsKeptBeforeTheNextSave)
{
    // A bad member count is damage whatever follows it, also a tail that ends on a field boundary.
    TempFolder dir;
    const QString path = dir.file(u"groups.dat"_s);
    for (const int tail : {0, 3, 8, 16}) {
        SCOPED_TRACE(tail);
        // The old copy is removed each round, so every round proves its own ".kept" file.
        QFile::remove(path + u".kept"_s);
        const QByteArray bytes = groupRecord(u"Family"_s, {}, 1, {7}) + text16(u"Bad"_s) + text16({}) +
                                 int32(2) + int32(-5) + QByteArray(tail, 'x');
        writeFile(path, bytes);
        ContactGroupStore store;
        store.SetPath(path);
        EXPECT_FALSE(store.Load(u"groups"_s));
        ASSERT_TRUE(store.Save());
        // Save first copies the damaged original bytes to the ".kept" path, then writes only the
        // good group.
        EXPECT_EQ(readFile(path + u".kept"_s), bytes);
        EXPECT_EQ(store.Groups().size(), 1);
    }
}

TEST(ContactGroupFile, RandomBytesNeverCrash)
{
    TempFolder dir;
    const QString path = dir.file(u"groups.dat"_s);
    // The seed is fixed, and about one byte in four is zero.
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(int(random() % 200), '\0');
        for (char& b : bytes)
            b = char(random() % 4 == 0 ? 0 : random());
        writeFile(path, bytes);
        bool ok = false;
        QString error;
        const QList<ContactGroup> groups = loadGroups(path, &ok, &error);
        // Success and an empty error must always go together.
        EXPECT_EQ(ok, error.isEmpty());
        for (const ContactGroup& g : groups)
            EXPECT_LE(g.members.size(), ContactGroupStore::kMaxMembers);
    }
}

TEST(ContactGroupStore, OperationsAndTheCurrentGroup)
{
    ContactGroupStore store;
    const int a = store.AddGroup(u"Alpha"_s, u"first"_s);
    const int b = store.AddGroup(u"Beta"_s, u""_s);
    // Ids are handed out one after another.
    EXPECT_EQ(b, a + 1);
    EXPECT_FALSE(store.CurrentGroup());
    // Before any group is current, SetCurrentMembers fails.
    EXPECT_FALSE(store.SetCurrentMembers({1}));

    // Finding "BETA" matches "Beta" while ignoring case, and makes that group current.
    ASSERT_TRUE(store.FindGroupByName(u"BETA"_s));
    ASSERT_TRUE(store.SetCurrentMembers({4, 2}));
    // Renaming keeps the members set just before.
    ASSERT_TRUE(store.UpdateGroup(b, u"Gamma"_s, u"renamed"_s));
    ContactGroup current;
    ASSERT_TRUE(store.CurrentGroup(&current));
    EXPECT_EQ(current, (ContactGroup{u"Gamma"_s, u"renamed"_s, b, {4, 2}}));

    // Removing a group before the current one keeps the same group current.
    ASSERT_TRUE(store.RemoveGroup(a));
    ASSERT_TRUE(store.CurrentGroup(&current));
    EXPECT_EQ(current.id, b);
    ASSERT_TRUE(store.RemoveGroup(b));
    EXPECT_FALSE(store.CurrentGroup());
    // After removal the id is unknown to remove, update and find by its last name.
    EXPECT_FALSE(store.RemoveGroup(b));
    EXPECT_FALSE(store.UpdateGroup(b, u""_s, u""_s));
    EXPECT_FALSE(store.FindGroupByName(u"Gamma"_s));
}

TEST(ContactGroupStore, SaveCreatesThePhoneFolder)
{
    TempFolder dir;
    tv::DataPaths p;
    p.dataFolder = dir.path();
    tv::setPaths(p);
    ContactGroupStore store;
    store.SetLocation(u"phone7"_s, u"groups"_s);
    // Load of a file that does not exist yet succeeds, and Save creates Folders/phone7 itself.
    ASSERT_TRUE(store.Load(u"groups"_s));
    store.AddGroup(u"G"_s, u""_s);
    ASSERT_TRUE(store.Save()) << store.LastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + u"/Folders/phone7/groups.dat"_s));
    tv::setPaths({});
}
