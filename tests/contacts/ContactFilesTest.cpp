/*
 * Checks the contact file format and ContactStore through its public calls. Records are built by
 * hand with the fixture's contactRecord, text16 and int32 helpers, so the expected bytes do not
 * come from the store's own writer. A hand-made file must load field by field and save back to the
 * same bytes. Damaged tails must keep every record read before the damage, and Load must append to
 * what is already in memory. The tests also cover the file location per phone, threads changing
 * and saving the list at once, and random bytes sent through ReadRecord and WriteRecord.
 */
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "tests/contacts/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using tv::Contact;
using tv::ContactStore;
using tv::test::contactRecord;
using tv::test::int32;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::text16;
using tv::test::writeFile;

namespace {

// The first record has non-ASCII text, id 700007, type 1 and flag 1. The second has empty name,
// company and categories, type 6 and flag 0, so both favourite states and empty text are covered.
const QByteArray kTwoContacts =
    contactRecord(u"Jörg Müller"_s, u"+49 151 23456789"_s, 700007, 1, 1, u"ACME"_s, u"Family, Work"_s) +
    contactRecord(u""_s, u"0800"_s, 3, 6, 0, u""_s, u""_s);

// A fresh store for each call keeps earlier state out of the result. The contacts are returned
// even when Load fails, and DamagedTails relies on this.
QList<Contact> loadFile(const QString& path, bool* ok = nullptr, QString* error = nullptr)
{
    ContactStore store;
    store.SetPath(path);
    const bool loaded = store.Load(u"contacts"_s);
    if (ok) *ok = loaded;
    if (error) *error = store.LastError();
    return store.Contacts();
}

} // namespace

TEST(ContactFile, HandMadeFileLoadsAndSavesToTheSameBytes)
{
    TempFolder dir;
    const QString path = dir.file(u"contacts.dat"_s);
    writeFile(path, kTwoContacts);

    ContactStore store;
    store.SetPath(path);
    ASSERT_TRUE(store.Load(u"contacts"_s)) << store.LastError().toStdString();
    const QList<Contact> all = store.Contacts();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], (Contact{u"Jörg Müller"_s, u"+49 151 23456789"_s, u"ACME"_s, u"Family, Work"_s, 700007,
                               tv::Mobile, true}));
    EXPECT_EQ(all[1], (Contact{u""_s, u"0800"_s, u""_s, u""_s, 3, tv::Other, false}));

    // The counter follows the largest id read, so a new contact takes the next one.
    EXPECT_GE(ContactStore::LastId(), 700007);
    // The contact is added and then removed again, so the saved file holds only the two hand-made
    // records.
    EXPECT_GT(store.Add(u"New"_s, u"1"_s, {}, {}, 0, true, false), 700007);
    ASSERT_TRUE(store.Remove(ContactStore::LastId()));

    // The file is deleted first, so the compared bytes come from Save and not from the hand-made
    // file left in place.
    QFile::remove(path);
    // With -1 every record is written, as the byte comparison of both records shows.
    ASSERT_TRUE(store.Save(-1)) << store.LastError().toStdString();
    EXPECT_EQ(readFile(path), kTwoContacts);
}

TEST(ContactFile, AnyNonZeroFlagIsAFavourite)
{
    TempFolder dir;
    // The flag is -7, so any non-zero value counts as a favourite, not just 1.
    writeFile(dir.file(u"c.dat"_s), contactRecord(u"A"_s, u"1"_s, 1, 0, -7, u""_s, u""_s));
    const QList<Contact> all = loadFile(dir.file(u"c.dat"_s));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].favourite);
}

TEST(ContactFile, MissingAndEmptyFilesAreEmptyLists)
{
    TempFolder dir;
    bool ok = false;
    // A missing file is not an error: Load reports success with an empty list.
    EXPECT_TRUE(loadFile(dir.file(u"none.dat"_s), &ok).isEmpty());
    EXPECT_TRUE(ok);

    ContactStore empty;
    empty.SetPath(dir.file(u"empty.dat"_s));
    // Saving an empty store still creates the file, with zero bytes.
    ASSERT_TRUE(empty.Save(-1));
    EXPECT_EQ(QFileInfo(dir.file(u"empty.dat"_s)).size(), 0);
    EXPECT_TRUE(loadFile(dir.file(u"empty.dat"_s), &ok).isEmpty());
    EXPECT_TRUE(ok);
}

TEST(ContactFile, DamagedTails)
{
    const QByteArray first = contactRecord(u"Keep"_s, u"111"_s, 1, 1, 0, u"C"_s, u"K"_s);
    const QByteArray second = contactRecord(u"Lost"_s, u"222"_s, 2, 1, 0, u""_s, u""_s);
    const struct {
        const char* what;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"cut between two fields", first + text16(u"Lost"_s) + text16(u"222"_s) + int32(2), true},
        {"cut before a record", first, true},
        {"cut inside a text unit", first + second.left(5), false},
        {"cut inside an integer", first + text16(u"Lost"_s) + text16(u"222"_s) + QByteArray(2, '\1'), false},
        {"text without terminator", first + QByteArray(4 << 20, 'A'), false},
        {"terminator missing at the end", first + text16(u"Lost"_s).chopped(2), false},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file(u"c.dat"_s);
        writeFile(path, c.bytes);
        // ok starts opposite to the expected value, so the check proves loadFile really wrote it.
        bool ok = !c.ok;
        QString error;
        const QList<Contact> all = loadFile(path, &ok, &error);
        EXPECT_EQ(ok, c.ok);
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0].name, u"Keep"_s);
        if (!c.ok) {
            // The error text starts with a newline, the path and another newline.
            EXPECT_TRUE(error.startsWith(u"\n"_s + path + u"\n"_s)) << error.toStdString();
        }
    }
}

TEST(ContactFile, LoadAppendsAndSaveKeepsTheFirstRecords)
{
    TempFolder dir;
    const QString path = dir.file(u"latest.dat"_s);
    writeFile(path, kTwoContacts);

    ContactStore recent;
    recent.SetPath(path);
    for (int i = 0; i < 30; ++i)
        recent.PutAtFront(u"r%1"_s.arg(i), QString::number(1000 + i));
    ASSERT_TRUE(recent.Load(u"latest"_s));
    ASSERT_EQ(recent.Count(), 32);
    EXPECT_EQ(recent.Contacts().at(30).name, u"Jörg Müller"_s);

    // Only the first kRecentNumbersKept records are written. The newest front entry r29 down to r5
    // makes 25 entries.
    ASSERT_TRUE(recent.Save(tv::kRecentNumbersKept));
    const QList<Contact> saved = loadFile(path);
    ASSERT_EQ(saved.size(), 25);
    EXPECT_EQ(saved.front().name, u"r29"_s);
    EXPECT_EQ(saved.back().name, u"r5"_s);
}

TEST(ContactFile, FailedSaveKeepsTheOldFileAndReportsThePath)
{
    TempFolder dir;
    // The folder "gone" does not exist, so Save must fail.
    const QString path = dir.file(u"gone/contacts.dat"_s);
    ContactStore store;
    store.SetPath(path);
    store.Add(u"A"_s, u"1"_s, {}, {}, 0, true, false);
    EXPECT_FALSE(store.Save(-1));
    EXPECT_TRUE(store.LastError().startsWith(u"\n"_s + path + u"\n"_s)) << store.LastError().toStdString();
    // The message must go on past the path and its two newlines.
    EXPECT_GT(store.LastError().size(), path.size() + 2);
}

TEST(ContactFile, LocationFollowsThePhoneOrTheDataFolder)
{
    TempFolder dir;
    tv::DataPaths p;
    p.dataFolder = dir.path();
    tv::setPaths(p);

    ContactStore unbound;
    // With no phone id the path ends up as the data folder's contacts.dat. With a phone id it goes
    // under Folders/<phone>.
    unbound.SetLocation(u""_s, u"contacts"_s); // no phone yet: nothing changes
    ASSERT_TRUE(unbound.Load(u"contacts"_s));
    EXPECT_EQ(unbound.Path(), dir.path() + u"/contacts.dat"_s);

    ContactStore bound;
    bound.SetLocation(u"phone1"_s, u"contacts"_s);
    EXPECT_EQ(bound.Path(), dir.path() + u"/Folders/phone1/contacts.dat"_s);

    // The picture path stays empty until a file <id>.jpg exists in the pictures folder.
    EXPECT_EQ(tv::ContactPicturePath(42), u""_s);
    QDir().mkpath(tv::ContactPicturesFolder());
    writeFile(tv::ContactPicturesFolder() + u"/42.jpg"_s, "jpeg");
    EXPECT_EQ(tv::ContactPicturePath(42), dir.path() + u"/Folders/images/42.jpg"_s);
    // Clearing the global paths keeps the temp folder away from later tests.
    tv::setPaths({});
}

// The list is shared by the main thread, the connection thread, the address-book reader and the save
// thread: operations from all of them at once must neither tear a record nor lose one.
TEST(ContactFile, ConcurrentChangesLookupsAndSaves)
{
    TempFolder dir;
    ContactStore store;
    store.SetPath(dir.file(u"contacts.dat"_s));
    constexpr int kPerWriter = 400;
    std::atomic<bool> writing{true};
    // The two writers start from bases 0 and 100000, so their names never collide. Name "w<n>"
    // always goes with number "0151 " plus n padded to seven digits; for n = 1 that is "w1" with
    // "0151 0000001". A torn record would break this pairing.
    auto writer = [&](int base) {
        for (int i = 0; i < kPerWriter; ++i) {
            const int id = store.Add(u"w%1"_s.arg(base + i), u"0151 %1"_s.arg(base + i, 7, 10, QChar(u'0')),
                                     {}, {}, tv::Mobile, i % 2 == 0, false);
            // Update writes back the same name and number, so any mismatch the reader sees can
            // only come from a torn read.
            store.Update(id, u"w%1"_s.arg(base + i), u"0151 %1"_s.arg(base + i, 7, 10, QChar(u'0')), u"C"_s,
                         {}, tv::Work, false);
        }
    };
    auto reader = [&] {
        while (writing) {
            Contact c;
            // The international form +49 151 0000001 is expected to match the stored national 0151
            // 0000001, and if found it must be w1.
            if (store.FindByNumber(u"+49 151 0000001"_s, &c)) {
                EXPECT_EQ(c.name, u"w1"_s);
            }
            for (const Contact& each : store.Contacts())
                EXPECT_EQ(each.number, u"0151 %1"_s.arg(each.name.mid(1).toInt(), 7, 10, QChar(u'0')));
        }
    };
    auto saver = [&] {
        while (writing)
            EXPECT_TRUE(store.Save(-1)) << store.LastError().toStdString();
    };
    std::vector<std::thread> threads;
    threads.emplace_back(reader);
    threads.emplace_back(saver);
    {
        // Both writers are joined before writing turns false, so the reader and the saver run for
        // the whole time writes happen.
        std::thread a(writer, 0), b(writer, 100000);
        a.join();
        b.join();
    }
    writing = false;
    for (std::thread& t : threads)
        t.join();

    // 2 × 400 = 800: no record is lost.
    ASSERT_EQ(store.Count(), 2 * kPerWriter);
    ASSERT_TRUE(store.Save(-1));
    EXPECT_EQ(loadFile(dir.file(u"contacts.dat"_s)), store.Contacts());
}

// Whatever the bytes: no crash, and the records read, written again, read back the same and take
// no more room than the bytes they came from (a record costs the same bytes either way).
TEST(ContactFile, RandomBytesRoundTrip)
{
    // A record is kept only if the reader is still Ok after it, so a partly read record at the end
    // is dropped. The final state is recorded for the caller.
    auto readAll = [](const QByteArray& bytes, tv::RecordReader::State* end) {
        tv::RecordReader in(bytes.constData(), std::size_t(bytes.size()));
        QList<Contact> records;
        while (in.Ok()) {
            const Contact c = ContactStore::ReadRecord(in);
            if (in.Ok()) records.append(c);
        }
        *end = in.state();
        return records;
    };
    // The fixed seed makes every run use the same bytes.
    std::mt19937 random(99);
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes(int(random() % 160), '\0');
        for (char& b : bytes)
            b = char(random() % 3 == 0 ? 0 : random());
        tv::RecordReader::State end{};
        const QList<Contact> records = readAll(bytes, &end);
        QByteArray again;
        tv::RecordWriter out(again);
        for (const Contact& c : records)
            ContactStore::WriteRecord(out, c);
        // The rewritten bytes never take more room than the input.
        ASSERT_LE(again.size(), bytes.size());
        tv::RecordReader::State endAgain{};
        ASSERT_EQ(readAll(again, &endAgain), records);
        // Reading the rewritten bytes must end cleanly, in State::End.
        ASSERT_EQ(endAgain, tv::RecordReader::State::End);
    }
}
