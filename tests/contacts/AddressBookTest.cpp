// The vCard reader (2.1, 3.0, 4.0; folding, quoted-printable, charsets, pictures) and the copy of an
// address book folder into the contact list with its update and add rules.

#include "contacts/AddressBookReader.h"
#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "contacts/VCardReader.h"
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include "core/RecordText.h"

#include <QDir>
#include <QUrl>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

const QByteArray kJpeg("\xFF\xD8\xFF\xE0picture", 11);

TEST(VCardReader, TheThreeVersions)
{
    const QByteArray v21 =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
        "TEL;CELL;VOICE:+49 151 1\r\nTEL;HOME:030 2\r\nTEL;WORK;CELL:0151 9\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:first=\r\n second\r\nEND:VCARD\r\n";
    const QByteArray v30 = "BEGIN:VCARD\nVERSION:3.0\nFN:Anna \\, Berg\nORG:ACME\\; Inc;Sales\n"
                           "CATEGORIES:Family,Friends\nitem1.TEL;TYPE=CAR:0170 5\nTEL;TYPE=work,voice:0301\n"
                           "TEL;TYPE=x-company:0800\nTEL:0999\nTEL;type=CELL:01\n 52 3\n"
                           "PHOTO;ENCODING=b;TYPE=JPEG:" +
                           kJpeg.toBase64() + "\nEND:VCARD\n";
    const QByteArray v40 =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carl \U0001F600\r\nTEL;VALUE=uri;TYPE=\"cell,voice\":tel:+4917\r\n"
        "TEL;TYPE=main:tel:+4930\r\nPHOTO:data:image/jpeg;base64," +
        kJpeg.toBase64() + "\r\nEND:VCARD\r\n";
    const VCardResult r = VCardReader::Read(v21 + v30 + v40);
    EXPECT_EQ(r.skipped, 0);
    ASSERT_EQ(r.cards.size(), 3u);

    EXPECT_EQ(r.cards[0].name, u"J\u00FCrgen M\u00FCller"_s);
    EXPECT_EQ(r.cards[0].numbers[0], u"+49 151 1"_s); // the first cell number wins
    EXPECT_EQ(r.cards[0].numbers[1], u"030 2"_s);

    const VCardContact& anna = r.cards[1];
    EXPECT_EQ(anna.name, u"Anna , Berg"_s);
    EXPECT_EQ(anna.company, u"ACME; Inc"_s);
    EXPECT_EQ(anna.category, u"Family,Friends"_s);
    // Mobile, Home, Car, Work, Other, Company
    EXPECT_EQ(anna.numbers,
              (std::array<QString, 6>{u"0152 3"_s, {}, u"0170 5"_s, u"0301"_s, u"0999"_s, u"0800"_s}));
    EXPECT_EQ(anna.picture, kJpeg);

    EXPECT_EQ(r.cards[2].name, u"Carl \U0001F600"_s);
    EXPECT_EQ(r.cards[2].numbers[0], u"+4917"_s);
    EXPECT_EQ(r.cards[2].numbers[5], u"+4930"_s);
    EXPECT_EQ(r.cards[2].picture, kJpeg);
}

TEST(VCardReader, BadCardsAreCountedAndTheRestIsRead)
{
    QByteArray many = "BEGIN:VCARD\nFN:Many\n";
    for (int i = 0; i < 10000; ++i)
        many += "TEL;CELL:" + QByteArray::number(i) + "\n";
    many += "END:VCARD\n";
    const QByteArray bytes = "garbage before\nBEGIN:VCARD\nFN:No end\n"                       // never ended
                             "BEGIN:VCARD\nFN:Photo\nPHOTO;ENCODING=b:bm90IGEgcGljdHVyZQ==\n" // not an image
                             "PHOTO;VALUE=uri:https://example.invalid/p.jpg\nno colon here\nEND:VCARD\n" +
                             many + "BEGIN:VCARD\nFN:Cut";
    const VCardResult r = VCardReader::Read(bytes);
    ASSERT_EQ(r.cards.size(), 2u);
    EXPECT_EQ(r.cards[0].name, u"Photo"_s);
    EXPECT_TRUE(r.cards[0].picture.isEmpty());
    EXPECT_TRUE(r.cards[0].picturePath.isEmpty()); // never a network address
    EXPECT_EQ(r.cards[1].numbers[0], u"0"_s);
    EXPECT_EQ(r.skipped, 5);
}

// A line without ":" that goes on over many folded lines is one line: nothing of it is read, and
// what follows it is. What a record cannot hold becomes U+FFFD in each text the card gives.
TEST(VCardReader, FoldedLinesWithoutAColonAndUnitsARecordCannotHold)
{
    QByteArray folded = "BEGIN:VCARD\nFN:Before\nTEL;CELL:01\nno colon";
    for (int i = 0; i < 2000; ++i)
        folded += "\n folded";
    folded += "\nEND:VCARD\nBEGIN:VCARD\nFN:After\nTEL;CELL:02\nEND:VCARD\n";
    VCardResult r = VCardReader::Read(folded);
    ASSERT_EQ(r.cards.size(), 2u);
    EXPECT_EQ(r.cards[0].name, u"Before"_s);
    EXPECT_EQ(r.cards[1].name, u"After"_s);
    EXPECT_EQ(r.skipped, 1);

    // A quoted-printable soft break is still found once the name and parameters are in.
    r = VCardReader::Read("BEGIN:VCARD\nFN;ENC\n ODING=QUOTED-PRINTABLE:An=\nna\nTEL;CELL:1\nEND:VCARD\n");
    ASSERT_EQ(r.cards.size(), 1u);
    EXPECT_EQ(r.cards[0].name, u"Anna"_s);

    const QString safe = u"a\uFFFDb"_s;
    for (const QByteArray& unit : {QByteArray("=00"), QByteArray("=01"), QByteArray("=1B"), QByteArray("=EF=BF=BF"),
                                   QByteArray("=ED=A0=80")}) {
        const QByteArray card = "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:a" + unit +
                                "b\nORG;ENCODING=QUOTED-PRINTABLE:a" + unit +
                                "b\nCATEGORIES;ENCODING=QUOTED-PRINTABLE:a" + unit +
                                "b\nTEL;CELL;ENCODING=QUOTED-PRINTABLE:a" + unit + "b\nEND:VCARD\n";
        r = VCardReader::Read(card);
        ASSERT_EQ(r.cards.size(), 1u) << unit.constData();
        // A lone surrogate in UTF-8 is already one replacement per byte to the decoder.
        const bool utf8Surrogate = unit == "=ED=A0=80";
        for (const QString& text : {r.cards[0].name, r.cards[0].company, r.cards[0].category, r.cards[0].numbers[0]}) {
            EXPECT_TRUE(IsRecordSafeText(text)) << unit.constData();
            if (!utf8Surrogate) EXPECT_EQ(text, safe) << unit.constData();
        }
    }
}

// Reading stops within a bounded number of lines once the program ends.
TEST(VCardReader, StopsWhenAskedToBetweenLines)
{
    QByteArray many;
    for (int i = 0; i < 100'000; ++i)
        many += "BEGIN:VCARD\nFN:C" + QByteArray::number(i) + "\nTEL;CELL:" + QByteArray::number(i) + "\nEND:VCARD\n";
    int asked = 0;
    const VCardResult r = VCardReader::Read(many, [&] { return ++asked < 2; });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(asked, 2);
    EXPECT_LE(r.cards.size(), size_t(2 * VCardReader::kLinesBetweenStopChecks / 4));
}

// A card may name any file as its picture, and a folder may hold anything: a FIFO must not block
// the reader (and with it the end of the program), and a picture or file past its bound is left.
TEST(AddressBook, FifosAndHugeFilesAreLeftAndTheCardsStillRead)
{
    tv::test::TempFolder dir;
    const QString book = dir.file(u"book"_s);
    QDir().mkpath(book);
    const QString fifo = dir.file(u"photo.fifo"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(book + u"/x.vcf"_s).constData(), 0600), 0);
    QByteArray huge = kJpeg;
    huge.append(20 * 1024 * 1024, 'x');
    tv::test::writeFile(dir.file(u"huge.jpg"_s), huge);
    auto uri = [&](const QString& file) { return QUrl::fromLocalFile(dir.file(file)).toEncoded(); };
    tv::test::writeFile(book + u"/a.vcf"_s,
                        "BEGIN:VCARD\nFN:Fifo\nTEL;CELL:0151 1\nPHOTO;VALUE=uri:" + uri(u"photo.fifo"_s) +
                            "\nEND:VCARD\nBEGIN:VCARD\nFN:Huge\nTEL;CELL:0151 2\nPHOTO;VALUE=uri:" +
                            uri(u"huge.jpg"_s) + "\nEND:VCARD\nBEGIN:VCARD\nFN:Inline\nTEL;CELL:0151 3\n"
                            "PHOTO;ENCODING=b;TYPE=JPEG:" + huge.toBase64() + "\nEND:VCARD\n");

    ContactStore contacts;
    auto copy = std::async(std::launch::async, [&] {
        return CopyAddressBook(book, contacts, dir.file(u"images"_s), [] { return true; });
    });
    if (copy.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Let a blocked reader go, so that the failure does not hang the run.
        for (const QString& f : {fifo, book + u"/x.vcf"_s}) {
            const int fd = ::open(QFile::encodeName(f).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        copy.wait();
        FAIL() << "the reader blocked on a FIFO";
    }
    const AddressBookCounts counts = copy.get();
    EXPECT_EQ(counts.cards, 3);
    ASSERT_EQ(contacts.Count(), 3);
    EXPECT_TRUE(QDir(dir.file(u"images"_s)).isEmpty()) << "no picture was taken";

    // The address book named as one file that is a FIFO is skipped too.
    ContactStore none;
    auto direct = std::async(std::launch::async, [&] {
        return CopyAddressBook(book + u"/x.vcf"_s, none, {}, [] { return true; });
    });
    if (direct.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(book + u"/x.vcf"_s).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        direct.wait();
        FAIL() << "the reader blocked on a FIFO";
    }
    EXPECT_EQ(direct.get().files, 0);
}

TEST(AddressBook, AFolderOfCardsUpdatesOrAddsOneContactPerNumberWithThePicture)
{
    tv::test::TempFolder dir;
    const QString book = dir.file(u"book"_s);
    QDir().mkpath(book);
    tv::test::writeFile(dir.file(u"face.jpg"_s), kJpeg);
    tv::test::writeFile(book + u"/a.vcf"_s,
                        "BEGIN:VCARD\nVERSION:3.0\nFN:Anna\nORG:ACME\nTEL;TYPE=CELL:+49 151 11111111\n"
                        "TEL;TYPE=WORK:030 1234567\nPHOTO;VALUE=uri:" +
                            QUrl::fromLocalFile(dir.file(u"face.jpg"_s)).toEncoded() + "\nEND:VCARD\n");
    tv::test::writeFile(book + u"/b.vcf"_s,
                        "BEGIN:VCARD\nVERSION:3.0\nFN:Ben\nTEL;TYPE=HOME:0302\nEND:VCARD\n"
                        "BEGIN:VCARD\nVERSION:3.0\nFN:Carl\nTEL;TYPE=CELL:0170 3333333\nEND:VCARD\n");
    tv::test::writeFile(book + u"/notes.txt"_s, "BEGIN:VCARD\nFN:Not a vcf\nTEL;CELL:1\nEND:VCARD\n");

    ContactStore contacts;
    const int old = contacts.Add(u"Old name"_s, u"015111111111"_s, {}, {}, 0, true, true); // a favourite
    const AddressBookCounts counts =
        CopyAddressBook(book, contacts, dir.file(u"images"_s), [] { return true; });
    EXPECT_EQ(counts.files, 2);
    EXPECT_EQ(counts.cards, 2);
    EXPECT_EQ(counts.skipped, 1); // Ben has no mobile number

    const QList<Contact> list = contacts.Contacts();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, old); // updated in place, still a favourite
    EXPECT_EQ(list[0].name, u"Anna"_s);
    EXPECT_EQ(list[0].number, u"+49 151 11111111"_s);
    EXPECT_EQ(list[0].kind, int(Mobile));
    EXPECT_EQ(list[0].company, u"ACME"_s);
    EXPECT_TRUE(list[0].favourite);
    EXPECT_EQ(list[1].number, u"030 1234567"_s);
    EXPECT_EQ(list[1].kind, int(Work));
    EXPECT_FALSE(list[1].favourite);
    EXPECT_EQ(list[2].name, u"Carl"_s);
    // The picture goes to the contact of the card's last number.
    EXPECT_EQ(tv::test::readFile(dir.file(u"images/%1.jpg"_s.arg(list[1].id))), kJpeg);

    // Stopping (the program ends) leaves the rest alone.
    ContactStore none;
    EXPECT_EQ(CopyAddressBook(book, none, {}, [] { return false; }).cards, 0);
    EXPECT_EQ(none.Count(), 0);
}

// The copy at start, on its own thread: the main window hears of it (as of the phone's contacts)
// when it added or updated contacts, and only then.
TEST(AddressBook, TheCopyAtStartTellsTheMainWindowWhenItChangedTheContacts)
{
    struct Recorder : QObject, NoticeHandler {
        std::intptr_t HandleNotice(Notice& n) override
        {
            messages.push_back(int(n.message));
            return 0;
        }
        std::vector<int> messages;
    } window;
    tv::test::TempFolder dir;
    DataPaths p;
    p.dataFolder = dir.path();
    p.dataFolderGiven = true;
    setPaths(p);
    const QString book = dir.file(u"book"_s);
    QDir().mkpath(book);
    tv::test::writeFile(book + u"/a.vcf"_s,
                        "BEGIN:VCARD\nVERSION:3.0\nFN:Anna\nCATEGORIES:Choir\nTEL;TYPE=CELL:0151 11111111\n"
                        "END:VCARD\n");
    const Settings saved = currentSettings();
    Settings s = saved;
    s.SyncOutlookContacts = true;
    s.AddressBookPath = book;
    publishSettings(s);
    contactList().Clear();
    BuildCategoryGroups();
    linkState().runConnection = true;
    notices().SetHandler(&window, &window);

    {
        AddressBookReader reader;
        reader.Start();
        reader.Join();
        EXPECT_EQ(reader.Counts().cards, 1);
    }
    EXPECT_TRUE(tv::test::waitFor([&] { return !window.messages.empty(); }));
    EXPECT_EQ(window.messages, std::vector<int>{UM_REBUILD_VIEWS});
    EXPECT_EQ(contactList().Count(), 1);
    CategoryGroup choir;
    EXPECT_TRUE(FindCategoryGroup(u"Choir"_s, &choir)); // built again before the window was told

    // Nothing applied (no card with a mobile number): nothing to tell.
    window.messages.clear();
    tv::test::writeFile(book + u"/a.vcf"_s, "BEGIN:VCARD\nFN:Ben\nTEL;TYPE=HOME:030 2\nEND:VCARD\n");
    {
        AddressBookReader reader;
        reader.Start();
        reader.Join();
        EXPECT_EQ(reader.Counts().cards, 0);
    }
    tv::test::waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(window.messages.empty());

    notices().ClearHandler();
    linkState().runConnection = false;
    contactList().Clear();
    BuildCategoryGroups();
    publishSettings(saved);
    setPaths({});
}

} // namespace
