/*
 * Tests the record-file layer: loading, saving, scanning and locating files of fixed-order fields,
 * plus the OleDate conversions and the IdCounter used for record identifiers. SampleList joins a
 * RecordFile to a vector, reading each record through readSample and writing the fields back in
 * the same order. Fixtures are built byte by byte with Bytes and sampleBytes, so each test can
 * compare what a load, a scan or a save produced with an exact expected file. The fixture points
 * the data folder at a temporary folder and shortens the sharing retry wait; both are process-wide
 * settings, so TearDown puts them back.
 */
#include "store/RecordFile.h"

#include "platform/DataPaths.h"
#include "tests/store/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::Bytes;
using tv::test::TempFolder;

namespace {

// A small record of each field type, in this order: text, integer, flag, date, text.
struct Sample {
    QString name;
    std::int32_t id = 0;
    bool flag = false;
    OleDate date;
    QString note;
    // The defaulted equality lets whole vectors from a load and a scan be compared with EXPECT_EQ.
    bool operator==(const Sample&) const = default;
};

// Reads the five fields in the order the Save lambda in SampleList writes them; reading them in
// any other order would shift every field that follows.
void readSample(RecordReader& r, std::vector<Sample>& into)
{
    Sample s;
    s.name = r.Text();
    s.id = r.Int();
    s.flag = r.Flag();
    s.date = r.Date();
    s.note = r.Text();
    // Only a record whose fields were all read is kept. When the file ends partway through a
    // record, that record is dropped: the truncation cases expect one record, not two.
    if (r.Ok()) into.push_back(s);
}

// Load appends to records and does not replace them, as LoadAppendsToRecordsInMemory checks, so a
// test that reloads must clear records first.
struct SampleList {
    RecordFile file;
    std::vector<Sample> records;

    explicit SampleList(RecordFileKind kind) : file(kind) {}

    // The name places the file under the data folder when the kind's place decides the path, as
    // the location test shows with "outbox" and "latest".
    bool Load(const QString& name = u"sample"_s)
    {
        return file.Load(name, [this](RecordReader& r) { readSample(r, records); });
    }
    bool Save()
    {
        // Writes each record's fields in readSample's order. A default Sample is written as an
        // empty text, 0, 0, a zero date and an empty text.
        return file.Save([this](RecordWriter& w) {
            for (const Sample& s : records) {
                w.Text(s.name);
                w.Int(s.id);
                w.Flag(s.flag);
                w.Date(s.date);
                w.Text(s.note);
            }
        });
    }
};

// One pass of a scan, read as SampleList::Load reads the file.
std::vector<Sample> scanned(RecordScan& scan, bool* whole)
{
    // Passes the same reader readSample uses, so a scan's records can be compared one for one with
    // a load's.
    std::vector<Sample> records;
    *whole = scan.Pass([&](RecordReader& r) { readSample(r, records); });
    return records;
}

// Only the name is set, so the record's other fields are written as zeros and empty texts, as the
// expected bytes in the zero-unit test show.
Sample named(const QString& name)
{
    Sample s;
    s.name = name;
    return s;
}

// Takes Bytes by value and appends one record: text, 32-bit id, the flag as a 32-bit integer, a
// 64-bit date, then text. Nesting calls builds files of several records.
Bytes sampleBytes(Bytes b, const QString& name, int id, int flag, double date, const QString& note)
{
    return b.text(name).i32(id).i32(flag).f64(date).text(note);
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataPaths p;
        p.dataFolder = dir.path();
        setPaths(p);
        // Sharing violations are retried after this wait, so a 1 ms wait keeps the ten-attempt
        // cases fast.
        setSharingRetryWait(std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        // Puts back a 500 ms wait and an empty observer so that tests running later do not see
        // this fixture's settings.
        setSharingRetryWait(std::chrono::milliseconds(500));
        setSharingViolationObserver({});
    }

    QString path(const QString& name = u"sample.dat"_s) const { return dir.file(name); }

    TempFolder dir;
};

} // namespace

TEST_F(RecordFileTest, LoadsHandWrittenFilesWithTheRightResult)
{
    // The second record has a negative id, a zero date and a note outside ASCII, so one fixture
    // covers signed integers, date zero and multi-byte text.
    const QByteArray two = sampleBytes(sampleBytes(Bytes().header(), u"Anna"_s, 7, 1, 45000.5, u""_s), u""_s,
                                       -1, 0, 0.0, u"é€"_s);
    // One whole record after the header; the truncation cases below append part of a second record
    // to it.
    const QByteArray oneAfterHeader = sampleBytes(Bytes().header(), u"Anna"_s, 7, 1, 45000.5, u""_s);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        int records;
    };
    // A file shorter than the header, or one whose first 44 bytes are not the header text, loads
    // as an empty list without error. A file that ends at a field boundary also loads cleanly. A
    // file that ends inside an integer, a text unit, a text without terminator or a date fails,
    // and keeps the whole records before it.
    const std::vector<Case> cases = {
        {"empty file", {}, true, 0},
        {"30 bytes, shorter than the header", QByteArray(30, 'x'), true, 0},
        {"44 bytes that are not the header text", QByteArray(44, 'z'), true, 0},
        {"header alone", Bytes().header(), true, 0},
        {"two whole records", two, true, 2},
        {"cut between two fields of the last record", Bytes().raw(oneAfterHeader).text(u"Bo"_s).i32(3), true,
         1},
        {"cut right before the last record's date", Bytes().raw(oneAfterHeader).text(u"Bo"_s).i32(3).i32(0),
         true, 1},
        {"cut inside an integer", Bytes().raw(oneAfterHeader).text(u"Bo"_s).i32(3).cut(1), false, 1},
        {"cut inside a text unit", Bytes().raw(oneAfterHeader).raw("B"), false, 1},
        {"text without terminator", Bytes().raw(oneAfterHeader).raw(QByteArray("B\0o\0", 4)), false, 1},
        {"cut inside the date", Bytes().raw(oneAfterHeader).text(u"Bo"_s).i32(3).i32(0).raw("1234567"), false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(path(), c.bytes);
        SampleList list({.header = true});
        list.file.SetPath(path());
        EXPECT_EQ(list.Load(), c.ok);
        EXPECT_EQ(int(list.records.size()), c.records);
        if (c.ok) {
            EXPECT_TRUE(list.file.LastError().isEmpty());
        } else {
            // The error text is a newline, the path, a newline, then the reason.
            EXPECT_EQ(list.file.LastError(), u"\n"_s + path() + u"\nReached the end of the file."_s);
        }

        // A scan reads what the load read, on every pass, and ends the same way.
        RecordFile scanFile({.header = true});
        scanFile.SetPath(path());
        RecordScan scan(scanFile, u"sample"_s);
        EXPECT_TRUE(scan.Opened());
        // Two passes check that each pass starts again from the beginning of the file and gives
        // the same records, result and error.
        for (int pass = 0; pass < 2; ++pass) {
            bool whole = false;
            EXPECT_EQ(scanned(scan, &whole), list.records) << "pass " << pass;
            EXPECT_EQ(whole, c.ok);
            EXPECT_EQ(scanFile.LastError(), list.file.LastError());
        }
    }
}

TEST_F(RecordFileTest, TextsLongerThanTheReadChunks)
{
    // Megabytes of text units: once without a terminator (a damaged or hostile file), once as a
    // real field between two records, so that records straddle the chunks the reader fetches.
    const QString huge(3 * 1024 * 1024 + 7, u'a');
    // Bytes of 'a' with no terminator fill megabytes after the header; the load must fail, not
    // hang or grow without end, and must keep no record.
    test::writeFile(path(), Bytes().header().raw(QByteArray(3 * 1024 * 1024, 'a')));
    SampleList cut({.header = true});
    cut.file.SetPath(path());
    EXPECT_FALSE(cut.Load());
    EXPECT_TRUE(cut.records.empty());

    Bytes b;
    b.header();
    // Twenty thousand small records come before the huge text, so the text starts at an arbitrary
    // point inside a read chunk and the record after it straddles chunks.
    for (int i = 0; i < 20000; ++i)
        b.text(u"r"_s + QString::number(i)).i32(i).i32(0).f64(1.0).text({});
    b.text(huge).i32(1).i32(1).f64(2.0).text(u"after"_s);
    b.text(u"last"_s).i32(2).i32(0).f64(3.0).text({});
    test::writeFile(path(), b);
    SampleList list({.header = true});
    list.file.SetPath(path());
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 20002u);
    EXPECT_EQ(list.records[19999].name, u"r19999"_s);
    // Huge is 3 MiB plus 7 units, more than 6 MiB on disk, so it spans several chunks.
    EXPECT_EQ(list.records[20000].name, huge);
    EXPECT_EQ(list.records[20000].note, u"after"_s);
    EXPECT_EQ(list.records[20001].name, u"last"_s);

    RecordScan scan(list.file, u"sample"_s);
    for (int pass = 0; pass < 2; ++pass) {
        bool whole = false;
        EXPECT_TRUE(scanned(scan, &whole) == list.records) << "pass " << pass;
        EXPECT_TRUE(whole);
    }
}

// Every pass of a scan reads the file it opened, even when a save replaces the file meanwhile; a
// missing file is an empty list, a file held by another opener one that could not be opened.
TEST_F(RecordFileTest, ScanPassesReadTheFileTheScanOpened)
{
    auto names = [](const std::vector<Sample>& records) {
        QStringList n;
        for (const Sample& s : records)
            n.append(s.name);
        return n;
    };
    SampleList list({.header = true});
    list.file.SetPath(path());
    list.records = {named(u"one"_s), named(u"two"_s)};
    // Two records are written before the scan opens; the save at 648 replaces them while the scan
    // is still open.
    ASSERT_TRUE(list.Save());
    RecordFile file({.header = true});
    file.SetPath(path());
    {
        RecordScan scan(file, u"sample"_s);
        bool whole = false;
        EXPECT_EQ(names(scanned(scan, &whole)), QStringList({u"one"_s, u"two"_s}));
        list.records = {named(u"replaced"_s)};
        ASSERT_TRUE(list.Save()) << "a scan must not hold up a save";
        // The second pass still reads "one" and "two", so the scan holds the file it opened and
        // not the path.
        EXPECT_EQ(names(scanned(scan, &whole)), QStringList({u"one"_s, u"two"_s}));
        EXPECT_TRUE(whole);
    }
    // A scan opened after the save sees the replacement.
    RecordScan after(file, u"sample"_s);
    bool whole = false;
    EXPECT_EQ(names(scanned(after, &whole)), QStringList({u"replaced"_s}));

    RecordFile missing({.header = true});
    missing.SetPath(path(u"none.dat"_s));
    RecordScan none(missing, u"none"_s);
    // A missing file counts as opened, gives no records, passes whole, and is not created by the
    // scan.
    EXPECT_TRUE(none.Opened());
    EXPECT_TRUE(scanned(none, &whole).empty());
    EXPECT_TRUE(whole);
    EXPECT_FALSE(QFile::exists(path(u"none.dat"_s)));

    // An exclusive flock from another descriptor makes the file held. With attempts set to 1 there
    // is no retry, so the scan fails to open at once, its error names the path, and its passes
    // read nothing.
    const int holder = ::open(QFile::encodeName(path()).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    RecordFile held({.header = true, .attempts = 1});
    held.SetPath(path());
    RecordScan blocked(held, u"sample"_s);
    EXPECT_FALSE(blocked.Opened());
    EXPECT_TRUE(held.LastError().startsWith(u"\n"_s + path() + u"\n"_s));
    EXPECT_TRUE(scanned(blocked, &whole).empty());
    ::close(holder);

    // A folder in the file's place fails as the load fails on it.
    ASSERT_TRUE(QDir().mkpath(path(u"folder.dat"_s)));
    // A folder at the file's path must fail the load and the scan alike, with the same error text.
    SampleList loaded({.header = true});
    loaded.file.SetPath(path(u"folder.dat"_s));
    EXPECT_FALSE(loaded.Load());
    RecordFile folder({.header = true});
    folder.SetPath(path(u"folder.dat"_s));
    RecordScan folderScan(folder, u"folder"_s);
    EXPECT_FALSE(folderScan.Opened());
    EXPECT_EQ(folder.LastError(), loaded.file.LastError());
}

TEST_F(RecordFileTest, FieldValuesAndByteExactRoundTrip)
{
    const QByteArray fixture = sampleBytes(sampleBytes(Bytes().header(), u"Anna"_s, 7, 5, 45000.5, u""_s),
                                           u""_s, -1, 0, -1.25, u"é€\U0001F600"_s);
    test::writeFile(path(), fixture);
    SampleList list({.header = true});
    list.file.SetPath(path());
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].name, u"Anna"_s);
    EXPECT_EQ(list.records[0].id, 7);
    // The fixture stores 5 for this flag; any non-zero value reads as true.
    EXPECT_TRUE(list.records[0].flag); // any non-zero value counts as set
    EXPECT_EQ(list.records[0].date.value, 45000.5);
    EXPECT_TRUE(list.records[0].note.isEmpty());
    EXPECT_EQ(list.records[1].id, -1);
    EXPECT_FALSE(list.records[1].flag);
    EXPECT_EQ(list.records[1].note, u"é€\U0001F600"_s);

    // A flag is written back as 1: that is the only byte that changes.
    QByteArray expected = fixture;
    // The header is 44 bytes, "Anna" with its terminator is 5 units or 10 bytes, and the id is 4
    // bytes, so the flag starts at offset 58. Writing the flag back as 1 changes only that first
    // byte, from 5 to 1.
    expected[44 + 10 + 4] = 1;
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(test::readFile(path()), expected);
}

TEST_F(RecordFileTest, EmptyListsAndEmptyTexts)
{
    SampleList withHeader({.header = true});
    withHeader.file.SetPath(path(u"a.dat"_s));
    ASSERT_TRUE(withHeader.Save());
    // With a header, an empty list is saved as the header alone.
    EXPECT_EQ(test::readFile(path(u"a.dat"_s)), Bytes().header().bytes());

    SampleList plain({.header = false});
    plain.file.SetPath(path(u"b.dat"_s));
    ASSERT_TRUE(plain.Save());
    EXPECT_TRUE(QFile::exists(path(u"b.dat"_s)));
    // Without a header, an empty list still creates the file, with zero length.
    EXPECT_EQ(test::readFile(path(u"b.dat"_s)).size(), 0);

    plain.records.push_back({});
    ASSERT_TRUE(plain.Save());
    // An empty text is only its terminator, so a default record is a terminator, two zero
    // integers, a zero date and another terminator.
    EXPECT_EQ(test::readFile(path(u"b.dat"_s)), Bytes().text({}).i32(0).i32(0).f64(0).text({}).bytes());
    plain.records.clear();
    ASSERT_TRUE(plain.Load());
    EXPECT_EQ(plain.records.size(), 1u);
}

// A zero unit inside a text would end it on disk and shift every field after it: the writer puts
// U+FFFD in its place, so that the record and the ones after it come back whole.
TEST_F(RecordFileTest, ZeroUnitInsideATextNeverReachesTheFile)
{
    SampleList list({.header = false});
    list.file.SetPath(path());
    // The _s literal keeps the embedded zero unit, so the name really holds a zero between "nul"
    // and "x".
    Sample cut = named(u"nul\0x"_s);
    cut.id = 5;
    cut.flag = true;
    cut.date = OleDate::FromValue(45000.25);
    // A text made only of a zero unit must come out as a single U+FFFD, not as an empty text.
    cut.note = QString(1, QChar(u'\0'));
    list.records = {cut, named(u"after"_s)};
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(test::readFile(path()), sampleBytes(sampleBytes(Bytes(), u"nul\uFFFDx"_s, 5, 1, 45000.25,
                                                              u"\uFFFD"_s),
                                                  u"after"_s, 0, 0, 0, u""_s)
                                          .bytes());
    list.records.clear();
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].name, u"nul\uFFFDx"_s);
    EXPECT_EQ(list.records[0].id, 5);
    EXPECT_EQ(list.records[0].date.value, 45000.25);
    EXPECT_EQ(list.records[1].name, u"after"_s);
}

TEST_F(RecordFileTest, SavingAfterAFailedLoadKeepsTheUnreadFile)
{
    // One whole record followed by stray bytes, so the load fails after reading one record.
    const QByteArray damaged = sampleBytes(Bytes(), u"whole"_s, 1, 0, 0, {}).raw("partial");
    test::writeFile(path(), damaged);
    SampleList list({.header = false});
    list.file.SetPath(path());
    ASSERT_FALSE(list.Load());
    ASSERT_EQ(list.records.size(), 1u);
    ASSERT_TRUE(list.Save());
    // The first save after a failed load keeps the unread file, byte for byte, at KeptPath and
    // writes only the records it read to the file's own path.
    EXPECT_EQ(test::readFile(list.file.KeptPath()), damaged);
    EXPECT_EQ(test::readFile(path()), sampleBytes(Bytes(), u"whole"_s, 1, 0, 0, {}).bytes());

    // Once a load or a save succeeded there is nothing more to keep.
    QFile::remove(list.file.KeptPath());
    // The earlier save succeeded, so this save keeps nothing, even though the kept copy was
    // removed.
    ASSERT_TRUE(list.Save());
    EXPECT_FALSE(QFile::exists(list.file.KeptPath()));
}

TEST_F(RecordFileTest, LoadAppendsToRecordsInMemory)
{
    test::writeFile(path(), sampleBytes(Bytes(), u"file"_s, 1, 0, 0, {}));
    SampleList list({.header = false});
    list.file.SetPath(path());
    list.records.push_back(named(u"memory"_s));
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].name, u"memory"_s);
    EXPECT_EQ(list.records[1].name, u"file"_s);
}

TEST_F(RecordFileTest, MissingFileIsAnEmptyListUnlessCreated)
{
    SampleList list({.header = false});
    list.file.SetPath(path(u"none.dat"_s));
    // A missing file loads as an empty list and is not created.
    EXPECT_TRUE(list.Load());
    EXPECT_TRUE(list.records.empty());
    EXPECT_FALSE(QFile::exists(path(u"none.dat"_s)));

    // With createWhenMissing the load creates the missing file.
    SampleList created({.header = false, .attempts = 1, .createWhenMissing = true});
    created.file.SetPath(path(u"made.dat"_s));
    EXPECT_TRUE(created.Load());
    EXPECT_TRUE(QFile::exists(path(u"made.dat"_s)));
}

TEST_F(RecordFileTest, LocationsAndTheStoreFolderFlag)
{
    SampleList bound({.header = true});
    // With an empty first argument no path is set.
    bound.file.SetLocation(u""_s, u"inbox"_s);
    EXPECT_TRUE(bound.file.Path().isEmpty());
    bound.file.SetLocation(u"ph1"_s, u"inbox"_s);
    EXPECT_EQ(bound.file.Path(), dir.path() + u"/Folders/ph1/inbox.dat"_s);

    SampleList messageLike({.header = true, .place = ListPlace::StoreFolder});
    // A StoreFolder list lives in Folders under the data folder; this first load creates that
    // folder, so CreatedStoreFolder is true.
    ASSERT_TRUE(messageLike.Load(u"outbox"_s));
    EXPECT_EQ(messageLike.file.Path(), dir.path() + u"/Folders/outbox.dat"_s);
    EXPECT_TRUE(messageLike.file.CreatedStoreFolder());
    SampleList second({.header = true, .place = ListPlace::StoreFolder});
    // Folders already exists by now, so this load reports that it created nothing.
    ASSERT_TRUE(second.Load(u"outboxapi"_s));
    EXPECT_FALSE(second.file.CreatedStoreFolder());

    SampleList contactLike({.header = false, .place = ListPlace::DataFolder});
    ASSERT_TRUE(contactLike.Load(u"latest"_s));
    EXPECT_EQ(contactLike.file.Path(), dir.path() + u"/latest.dat"_s);

    // A store folder that cannot be created fails the load with the folder in the error text.
    test::writeFile(dir.file(u"blocker"_s), "x");
    DataPaths p;
    p.dataFolder = dir.file(u"blocker"_s);
    setPaths(p);
    SampleList blocked({.header = true});
    EXPECT_FALSE(blocked.Load(u"inbox"_s));
    EXPECT_TRUE(blocked.file.LastError().startsWith(u"\n"_s + dir.file(u"blocker/Folders"_s) + u"\n"_s));
}

TEST_F(RecordFileTest, FileHeldByAnotherOpenerIsASharingViolation)
{
    test::writeFile(path(), sampleBytes(Bytes(), u"x"_s, 1, 0, 0, {}));
    const int holder = ::open(QFile::encodeName(path()).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // An exclusive flock held through another descriptor is what these tests treat as a sharing
    // violation.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    SampleList list({.header = false});
    list.file.SetPath(path());
    EXPECT_FALSE(list.Load());
    EXPECT_TRUE(list.file.LastError().startsWith(u"\n"_s + path() + u"\n"_s));
    // The save fails too and leaves the held file untouched.
    EXPECT_FALSE(list.Save());
    EXPECT_EQ(test::readFile(path()), sampleBytes(Bytes(), u"x"_s, 1, 0, 0, {}).bytes()); // left whole

    ::close(holder);
    // Once the holder closes, the same list loads and saves.
    EXPECT_TRUE(list.Load());
    EXPECT_EQ(list.records.size(), 1u);
    EXPECT_TRUE(list.Save());
}

TEST_F(RecordFileTest, SharingViolationsAreRetriedTenTimesOrOnce)
{
    test::writeFile(path(), sampleBytes(Bytes(), u"x"_s, 1, 0, 0, {}));
    int holder = ::open(QFile::encodeName(path()).constData(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int violations = 0;
    setSharingViolationObserver([&violations](int) { ++violations; });

    struct Case {
        const char* what;
        RecordFileKind kind;
        bool save;
        // The observer is called for each violation that is followed by another attempt: ten
        // attempts give 9 calls, a single attempt gives 0.
        int expected; // violations followed by another attempt
    };
    const std::vector<Case> cases = {
        {"load", {.header = false}, false, 9},
        {"save", {.header = false}, true, 9},
        {"template load", {.header = false, .attempts = 1, .createWhenMissing = true}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        violations = 0;
        SampleList list(c.kind);
        list.file.SetPath(path());
        EXPECT_FALSE(c.save ? list.Save() : list.Load());
        EXPECT_EQ(violations, c.expected);
    }

    // The holder lets go while the load waits between two attempts: the load succeeds.
    setSharingViolationObserver([&](int attempt) {
        ++violations;
        // Closing the holder during the third call lets the fourth attempt succeed, so exactly 3
        // violations are seen. std::exchange leaves -1 in holder so that 893 does not close it
        // twice.
        if (attempt == 3) ::close(std::exchange(holder, -1));
    });
    violations = 0;
    SampleList list({.header = false});
    list.file.SetPath(path());
    EXPECT_TRUE(list.Load());
    EXPECT_EQ(list.records.size(), 1u);
    EXPECT_EQ(violations, 3);
    setSharingViolationObserver({});
    if (holder >= 0) ::close(holder);
}

TEST_F(RecordFileTest, SaveReplacesWithoutLeavingTemporaryFiles)
{
    SampleList list({.header = true});
    list.file.SetPath(path());
    list.records.push_back(named(u"one"_s));
    ASSERT_TRUE(list.Save());
    list.records.push_back(named(u"two"_s));
    ASSERT_TRUE(list.Save());
    // After two saves only sample.dat is left, so a save leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"sample.dat"_s});

    // Saving into a folder that does not exist fails with the path in the error text.
    SampleList nowhere({.header = true});
    // Neither folder exists; the save must fail and its error must name the path.
    nowhere.file.SetPath(dir.file(u"no/such/x.dat"_s));
    EXPECT_FALSE(nowhere.Save());
    EXPECT_TRUE(nowhere.file.LastError().startsWith(u"\n"_s + dir.file(u"no/such/x.dat"_s) + u"\n"_s));
}

TEST(OleDate, ConvertsToAndFromLocalTime)
{
    struct Case {
        double value;
        QDateTime local;
    };
    // Values count days from midnight of 1899-12-30 in local time, and the fraction is the time of
    // day. 2.5 is 1900-01-01 at 12:00. For -1.25 the fraction is read from the absolute value: one
    // day back, then 0.25 of a day forward, giving 06:00 on 1899-12-29 and not 18:00 on the day
    // before. The last case is 2000-01-01 plus 1/86400 of a day, one second.
    const std::vector<Case> cases = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime)},
        {2.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::LocalTime)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime)},
        {45000.75, QDateTime(QDate(2023, 3, 15), QTime(18, 0), Qt::LocalTime)},
        {36526.0 + 1.0 / 86400.0, QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1), Qt::LocalTime)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OleDate::FromValue(c.value).ToDateTime(), c.local);
        EXPECT_NEAR(OleDate::FromDateTime(c.local).value, c.value, 1e-9);
    }
    // Values no date can hold are kept but not shown as a date.
    for (const double bad : {std::nan(""), 1e300, -1e7}) {
        EXPECT_FALSE(OleDate::FromValue(bad).IsValid());
        EXPECT_FALSE(OleDate::FromValue(bad).ToDateTime().isValid());
    }
    // An invalid QDateTime gives status Invalid.
    EXPECT_EQ(OleDate::FromDateTime(QDateTime()).status, OleDate::Status::Invalid);
}

// The shortcut for wall-clock fields must give what the conversion through QDateTime gives, on
// ordinary days and on the days the clocks change (a time that does not exist, one that exists twice).
// Each zone begins with the day the previous one ended with: a plain day in UTC is none in Berlin.
TEST(OleDate, LocalFieldsAsTheDateTimeConversionGivesThem)
{
    // TZ is changed for each zone and put back at the end, so this test does not change the zone
    // of the tests after it.
    const QByteArray zone = qgetenv("TZ");
    for (const char* tz : {"UTC", "Europe/Berlin", "America/Sao_Paulo"}) {
        qputenv("TZ", tz);
        // The cases include a time skipped and a time repeated when clocks change, dates before
        // 1899-12-30, a date that does not exist (February 30) and an hour that does not exist
        // (25:00). FromLocal must match FromDateTime in status and value on all of them.
        const std::vector<std::pair<QDate, QTime>> cases = {
            {QDate(2024, 3, 31), QTime(2, 30)},     {QDate(2024, 5, 1), QTime(12, 30, 15)},
            {QDate(2024, 3, 31), QTime(3, 0)},      {QDate(2024, 10, 27), QTime(2, 30)},
            {QDate(2018, 11, 4), QTime(0, 30)},     {QDate(1899, 12, 29), QTime(6, 0)},
            {QDate(1750, 1, 1), QTime(23, 59, 59)}, {QDate(2024, 2, 30), QTime(1, 0)},
            {QDate(2024, 2, 1), QTime(25, 0)},      {QDate(2024, 3, 31), QTime(12, 0)},
        };
        for (const auto& [day, time] : cases) {
            SCOPED_TRACE(std::string(tz) + " " + day.toString(Qt::ISODate).toStdString() + " " +
                         time.toString().toStdString());
            const OleDate fast = OleDate::FromLocal(day, time);
            const OleDate slow = OleDate::FromDateTime(QDateTime(day, time));
            EXPECT_EQ(fast.status, slow.status);
            EXPECT_EQ(fast.value, slow.value);
        }
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

TEST(IdCounter, NewIdentifierFollowsTheLargestRead)
{
    IdCounter ids;
    ids.Raise(7);
    ids.Raise(3);
    // Raise keeps the largest value seen, 7 here, so the next identifiers are 8 and 9.
    EXPECT_EQ(ids.Next(), 8);
    EXPECT_EQ(ids.Next(), 9);
    // An absurd identifier read from a file does not use up the counter.
    ids.Raise(std::numeric_limits<std::int32_t>::max());
    // Raising to the largest int32 leaves the counter where it was.
    EXPECT_EQ(ids.Next(), 10);
    ids.Reset(std::numeric_limits<std::int32_t>::max());
    // After Reset with the largest int32, the next identifier is 1.
    EXPECT_EQ(ids.Next(), 1);
}
