// The phone's message table against a plain list searched by walking it: every lookup must give
// the walk's answer whatever happened before (duplicates, removals, changes in place, copies).
#include "phone/MessageTable.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv::phone;

namespace {

// Lookups cover every id and folder listed here, including any that no message holds at that
// moment. "x" and the empty id are also given to messages.
const QStringList kIds = {u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s, u"x"_s, u""_s};
const QList<int> kFolders = {1, 2, 3, 4, 1000};

// The reference answer is the first position whose id matches, or -1. With duplicates the earliest
// copy wins, which is what IndexOf must match.
qsizetype walkIndexOf(const QList<PhoneMessage>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].entryId == id) return i;
    return -1;
}

// Positions come out in ascending order, the same order InFolder must return.
QList<qsizetype> walkInFolder(const QList<PhoneMessage>& list, int folder)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].folder == folder) out << i;
    return out;
}

// ASSERT_EQ on the sizes leaves the function before indexing past the shorter side. After that,
// bodies and entry ids are compared position by position, and each listed id and folder is looked
// up on both sides.
void expectSame(const MessageTable& table, const QList<PhoneMessage>& list, int step)
{
    ASSERT_EQ(table.size(), list.size()) << "step " << step;
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(table[i].entryId, list[i].entryId) << "step " << step;
        EXPECT_EQ(table[i].body, list[i].body) << "step " << step;
    }
    for (const QString& id : kIds)
        EXPECT_EQ(table.IndexOf(id), walkIndexOf(list, id)) << "step " << step << " id " << id.toStdString();
    for (int folder : kFolders)
        EXPECT_EQ(table.InFolder(folder), walkInFolder(list, folder))
            << "step " << step << " folder " << folder;
}

} // namespace

// Folder 3 holds B at 1 and the second A at 2. Removing position 0 shifts both down, so A is then
// found at 1 with body "second", and folder 1 is left empty.
TEST(MessageTable, DuplicateIdsServeTheFirstUntilItGoes)
{
    MessageTable t;
    t.append({u"A"_s, 1, {}, {}, u"first"_s, {}, false});
    t.append({u"B"_s, 3, {}, {}, u"other"_s, {}, false});
    t.append({u"A"_s, 3, {}, {}, u"second"_s, {}, false});
    EXPECT_EQ(t.IndexOf(u"A"_s), 0);
    EXPECT_EQ(t.InFolder(3), (QList<qsizetype>{1, 2}));
    t.removeAt(0);
    EXPECT_EQ(t.IndexOf(u"A"_s), 1);
    EXPECT_EQ(t[t.IndexOf(u"A"_s)].body, u"second"_s);
    EXPECT_EQ(t.IndexOf(u"missing"_s), -1);
    EXPECT_TRUE(t.InFolder(1).isEmpty());
    // A change through a reference is seen by the next lookup.
    t.last().entryId = u"C"_s;
    // After both changes, B at 0 is in folder 4 and the renamed message at 1 is still in folder 3.
    // The folder lists must follow a change made through first() as well.
    t.first().folder = 4;
    EXPECT_EQ(t.IndexOf(u"A"_s), -1);
    EXPECT_EQ(t.IndexOf(u"C"_s), 1);
    EXPECT_EQ(t.InFolder(4), (QList<qsizetype>{0}));
    EXPECT_EQ(t.InFolder(3), (QList<qsizetype>{1}));
}

TEST(MessageTable, RandomChangesAgreeWithAWalk)
{
    // A fixed seed makes every run take the same 3000 steps, so a reported step number always
    // points to the same history.
    QRandomGenerator random(11);
    MessageTable table;
    QList<PhoneMessage> list;
    auto pickId = [&] { return kIds.at(random.bounded(int(kIds.size()))); };
    auto pickFolder = [&] { return kFolders.at(random.bounded(int(kFolders.size()))); };
    for (int step = 0; step < 3000; ++step) {
        // Op values 0–44 append, and an empty list always appends because removals and changes
        // need a position. 45–64 remove, 65–79 change in place, 80–83 removeIf, 84–87 change while
        // iterating, 88–94 copy, 95 clear, and 96–99 look up between two changes.
        const int op = random.bounded(100);
        if (op < 45 || list.isEmpty()) {
            const PhoneMessage m{pickId(), pickFolder(), {}, {}, QString::number(step), {}, false};
            table.append(m);
            list.append(m);
        } else if (op < 65) {
            const int at = random.bounded(int(list.size()));
            table.removeAt(at);
            list.removeAt(at);
        } else if (op < 80) { // change in place, sometimes several before a lookup
            // bounded(3) gives 0 to 2, so one to three changes are made before the next lookup.
            for (int k = random.bounded(3); k >= 0 && !list.isEmpty(); --k) {
                const int at = random.bounded(int(list.size()));
                const QString id = pickId();
                const int folder = pickFolder();
                table[at].entryId = id;
                table[at].folder = folder;
                list[at].entryId = id;
                list[at].folder = folder;
            }
        } else if (op < 84) {
            const int folder = pickFolder();
            auto inFolder = [folder](const PhoneMessage& m) { return m.folder == folder; };
            // Both sides must report the same number of removed messages.
            EXPECT_EQ(table.removeIf(inFolder), list.removeIf(inFolder));
        } else if (op < 88) { // a change through iteration
            const QString id = pickId();
            // Each body is its step number as text, so this renames messages made on steps ending
            // in 7, about one in ten.
            for (PhoneMessage& m : table)
                if (m.body.endsWith(u'7')) m.entryId = id;
            for (PhoneMessage& m : list)
                if (m.body.endsWith(u'7')) m.entryId = id;
        } else if (op < 95) { // a copy keeps its own index
            // The copy is changed and then dropped. The expectSame that follows shows the
            // original's lookups were not affected by the copy's changes.
            MessageTable copy = table;
            if (!copy.isEmpty()) copy.removeAt(0);
            copy.append({u"E1"_s, 1, {}, {}, u"copy"_s, {}, false});
        } else if (op < 96) {
            table.clear();
            list.clear();
        } else { // a lookup between two changes of the same message
            // Skipping expectSame here is harmless because nothing changed in this step.
            if (list.isEmpty()) continue;
            const int at = random.bounded(int(list.size()));
            table[at].entryId = u"E6"_s;
            list[at].entryId = u"E6"_s;
            // The lookup must find E6 at its new position. After the second change, the closing
            // expectSame must no longer find it there.
            EXPECT_EQ(table.IndexOf(u"E6"_s), walkIndexOf(list, u"E6"_s));
            table[at].entryId = u"E5"_s;
            list[at].entryId = u"E5"_s;
        }
        expectSame(table, list, step);
        // The test stops at the first failing step so that one fault is not reported again for
        // thousands of steps.
        if (HasFailure()) return;
    }
}
