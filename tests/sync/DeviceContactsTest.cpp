// Reading the phone's contacts against a scripted phone: kinds, updates, shared pictures, yields.
#include "contacts/DeviceContacts.h"

#include "core/LinkState.h"
#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// The phone's address book as the commands hand it out, and what the reading asked of it.
struct ScriptedPhone {
    // The contacts in the order the cursor walks them; value() returns empty fields when the
    // cursor is past the end.
    QList<ContactFields> book;
    int cursor = 0;
    QStringList downloads;
    QStringList events; // "outbox" and "alive", in order
    bool outboxFull = false;
    // Makes firstContact return -3 instead of starting, to test a refused start.
    bool failFirst = false;

    PhoneContactSource Source(const QString& appVersion = u"31"_s)
    {
        PhoneContactSource s;
        // Resets the cursor, so every reading starts from the first entry; returns 0 when there is
        // a contact and 1 for an empty book.
        s.firstContact = [this] {
            if (failFirst) return -3;
            cursor = 0;
            return cursor < book.size() ? 0 : 1;
        };
        // Returns 0 while another entry is left and 1 after the last; with three contacts the
        // calls give 0, 0, 1.
        s.nextContact = [this] { return ++cursor < book.size() ? 0 : 1; };
        s.currentContact = [this] { return book.value(cursor); };
        // Logs each download and writes the reference itself as the file's content, so two
        // downloads of one reference give equal files and different references give different
        // files.
        s.getFile = [this](const QString& reference, const QString& target) {
            downloads << reference;
            tv::test::writeFile(target, reference.toUtf8());
            return true;
        };
        s.appVersion = appVersion;
        s.outboxWaiting = [this] { return outboxFull; };
        s.sendQueued = [this] { events << u"outbox"_s; };
        // Logs each keep-alive in events next to the outbox yields, so the test sees their order;
        // always returns 0.
        s.keepAlive = [this] {
            events << u"alive"_s;
            return 0;
        };
        return s;
    }
};

ContactFields phoneContact(const QString& name, const QString& number, QChar kind = {},
                           const QString& picture = {})
{
    ContactFields c;
    c.name = name;
    c.number = number;
    c.kind = kind;
    c.picture = picture;
    return c;
}

class DeviceContactsTest : public ::testing::Test {
protected:
    DeviceContactsTest()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.dataFolderGiven = true;
        setPaths(p);
    }
    tv::test::TempFolder dir;
    ContactStore contacts;
    ScriptedPhone phone;
};

TEST(ContactKinds, LettersAndTheVersionRule)
{
    // A known letter decides the kind. With no letter the app version decides: "17" and "9" give
    // Mobile, "100" and "" give Unspecified. An unknown letter such as 'x' gives Mobile.
    const struct {
        QChar letter;
        const char* version;
        int kind;
    } cases[] = {
        {u'M', "31", Mobile},       {u'H', "31", Home},     {u'W', "31", Work},
        {u'C', "31", Company},      {u'A', "31", Car},      {u'O', "31", Other},
        {QChar(), "17", Mobile},    {QChar(), "9", Mobile}, {QChar(), "100", Unspecified},
        {QChar(), "", Unspecified}, {u'x', "31", Mobile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOfLetter(c.letter, QString::fromLatin1(c.version)), c.kind)
            << QString(c.letter).toStdString() << " " << c.version;
}

TEST_F(DeviceContactsTest, AddsAtTheBackUpdatesKnownNumbersAndKeepsTheStar)
{
    const int anna = contacts.Add(u"Anna old"_s, u"+49 151 2345678"_s, {}, {}, Mobile, true, true);
    // Anna's number is written differently here than in the store yet matches the stored contact;
    // Nobody's number is blank and is skipped, and Ben's number has spaces around it.
    phone.book = {phoneContact(u"Anna"_s, u"01512345678"_s, u'H'), phoneContact(u"Nobody"_s, u"   "_s),
                  phoneContact(u"Ben"_s, u"  0170999 "_s, u'W')};
    // Sets the reset mark so the test can show that the reading clears it.
    linkState().syncKind = 1;
    const ReadContactsResult r = ReadDeviceContacts(contacts, phone.Source());
    EXPECT_EQ(linkState().syncKind.load(), 0); // the reset mark is served
    // Only two contacts count as read, since the blank number is skipped. Anna keeps her ID, her
    // place, her star and takes the phone's name, number and kind, while Ben is added at the back
    // with his number trimmed.
    EXPECT_EQ(r.read, 2);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 1);

    const QList<Contact> list = contacts.Contacts();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, anna);
    EXPECT_EQ(list[0].name, u"Anna"_s);
    EXPECT_EQ(list[0].number, u"01512345678"_s);
    EXPECT_EQ(list[0].kind, Home);
    EXPECT_TRUE(list[0].favourite);
    EXPECT_EQ(list[1].name, u"Ben"_s);
    EXPECT_EQ(list[1].number, u"0170999"_s);
    EXPECT_EQ(list[1].kind, Work);
    EXPECT_FALSE(list[1].favourite);
}

TEST_F(DeviceContactsTest, ASharedPictureIsDownloadedOnceAndCopied)
{
    // An older contact of kind 0 gets no picture when updated; new ones do.
    contacts.Add(u"Old"_s, u"0301111111"_s, {}, {}, Unspecified, true, false);
    // 7.jpg is shared by two new contacts, Old is an existing contact of kind Unspecified, and Ben
    // has his own picture.
    phone.book = {phoneContact(u"Anna mobile"_s, u"0151000001"_s, u'M', u"/contacts/photos/7.jpg"_s),
                  phoneContact(u"Anna home"_s, u"0301234567"_s, u'H', u"/contacts/photos/7.jpg"_s),
                  phoneContact(u"Old"_s, u"0301111111"_s, u'M', u"/contacts/photos/9.jpg"_s),
                  phoneContact(u"Ben"_s, u"0170999999"_s, u'M', u"/contacts/photos/8.jpg"_s)};
    const ReadContactsResult r = ReadDeviceContacts(contacts, phone.Source());
    // 7.jpg is fetched once and copied to the second contact, and 9.jpg is never fetched because
    // Old, of kind 0, gets no picture on update.
    EXPECT_EQ(phone.downloads, (QStringList{u"/contacts/photos/7.jpg"_s, u"/contacts/photos/8.jpg"_s}));
    EXPECT_EQ(r.copies, 1);

    Contact mobile, home, old;
    ASSERT_TRUE(contacts.FindByNumber(u"0151000001"_s, &mobile));
    ASSERT_TRUE(contacts.FindByNumber(u"0301234567"_s, &home));
    ASSERT_TRUE(contacts.FindByNumber(u"0301111111"_s, &old));
    ASSERT_FALSE(ContactPicturePath(home.id).isEmpty());
    EXPECT_EQ(tv::test::readFile(ContactPicturePath(home.id)),
              tv::test::readFile(ContactPicturePath(mobile.id)));
    EXPECT_TRUE(ContactPicturePath(old.id).isEmpty());
}

TEST_F(DeviceContactsTest, ACopiedPictureThatDidNotChangeIsNotWrittenAgain)
{
    phone.book = {phoneContact(u"Anna mobile"_s, u"0151000001"_s, u'M', u"/contacts/photos/7.jpg"_s),
                  phoneContact(u"Anna home"_s, u"0301234567"_s, u'H', u"/contacts/photos/7.jpg"_s)};
    ReadDeviceContacts(contacts, phone.Source());
    Contact home;
    ASSERT_TRUE(contacts.FindByNumber(u"0301234567"_s, &home));
    const QString copy = ContactPicturePath(home.id);
    ASSERT_FALSE(copy.isEmpty());
    // Backdating the copy by two days makes any rewrite show up in st_mtime, even within the same
    // second.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &before), 0);

    const ReadContactsResult again = ReadDeviceContacts(contacts, phone.Source());
    EXPECT_EQ(again.copies, 1); // the copy holds the picture, as it must
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &after), 0);
    // The same inode shows the file was not replaced, and the same modification time shows it was
    // not rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtime, before.st_mtime);

    // A changed picture on the phone reaches the copy as well.
    PhoneContactSource changed = phone.Source();
    // Returns different bytes for every reference, so the copy must now change.
    changed.getFile = [](const QString&, const QString& target) {
        tv::test::writeFile(target, "new picture");
        return true;
    };
    ReadDeviceContacts(contacts, changed);
    EXPECT_EQ(tv::test::readFile(copy), "new picture");
}

TEST_F(DeviceContactsTest, YieldsToTheOutboxAndKeepsAliveEveryTenContacts)
{
    // Twenty-five contacts with the outbox always waiting: the expected events are two pairs, each
    // an outbox yield followed by a keep-alive.
    for (int i = 0; i < 25; ++i)
        phone.book << phoneContact(u"C%1"_s.arg(i), u"01510000%1"_s.arg(100 + i));
    phone.outboxFull = true;
    ReadDeviceContacts(contacts, phone.Source());
    EXPECT_EQ(phone.events, (QStringList{u"outbox"_s, u"alive"_s, u"outbox"_s, u"alive"_s}));
    EXPECT_EQ(contacts.Count(), 25);
}

TEST_F(DeviceContactsTest, ARefusedFirstContactOrACancelStopsTheReading)
{
    phone.book = {phoneContact(u"Anna"_s, u"0151000001"_s), phoneContact(u"Ben"_s, u"0151000002"_s)};
    phone.failFirst = true;
    // A refused first contact gives started false and adds nothing.
    EXPECT_FALSE(ReadDeviceContacts(contacts, phone.Source()).started);
    EXPECT_EQ(contacts.Count(), 0);

    phone.failFirst = false;
    PhoneContactSource source = phone.Source();
    int asked = 0;
    // Allows the reading to continue only on the first call, so exactly one of the two contacts is
    // stored.
    source.keepReading = [&asked] { return ++asked <= 1; };
    ReadDeviceContacts(contacts, source);
    EXPECT_EQ(contacts.Count(), 1);
}

} // namespace
