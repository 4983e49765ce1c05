#include "contacts/ContactLists.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "contacts/AddressBookReader.h"
#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "tests/contacts/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tv::test::contactRecord;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::writeFile;

namespace {

class ContactListsInStore : public ::testing::Test {
protected:
    ContactListsInStore()
    {
        tv::DataPaths p;
        p.dataFolder = dir.path();
        p.dataFolderGiven = true;
        tv::setPaths(p);
        setDevice(u"p1"_s);
        reset();
    }
    ~ContactListsInStore() override
    {
        reset();
        setDevice(QString());
        tv::setPaths({});
    }
    static void reset()
    {
        for (tv::ContactStore* s : {&tv::contactList(), &tv::recentNumbers()}) {
            s->Clear();
            s->SetPath(QString());
        }
        tv::BuildCategoryGroups();
    }
    static void setDevice(const QString& id)
    {
        tv::settingsRecord().CurDeviceID = id;
        tv::publishSettings(tv::settingsRecord());
    }
    QString phoneFile(const QString& phone, const QString& name) const
    {
        return dir.path() + u"/Folders/"_s + phone + u'/' + name;
    }

    TempFolder dir;
};

} // namespace

TEST_F(ContactListsInStore, LoadAllSaveAllAndSwitchPhone)
{
    const QByteArray p1Contacts = contactRecord(u"Ann"_s, u"0151 1111111"_s, 10, 1, 0, u""_s, u"Family"_s) +
                                  contactRecord(u"Bob"_s, u"0152 2222222"_s, 11, 1, 1, u""_s, u""_s);
    QDir().mkpath(phoneFile(u"p1"_s, {}));
    QDir().mkpath(phoneFile(u"p2"_s, {}));
    writeFile(phoneFile(u"p1"_s, u"contacts.dat"_s), p1Contacts);
    writeFile(phoneFile(u"p2"_s, u"contacts.dat"_s),
              contactRecord(u"Cid"_s, u"0153 3333333"_s, 12, 1, 0, u""_s, u"Golf"_s));
    writeFile(dir.file(u"latest.dat"_s), contactRecord(u"Old"_s, u"999"_s, 13, 0, 0, u""_s, u""_s));

    tv::Store store;
    tv::AttachContactLists(store);
    EXPECT_TRUE(store.LoadAll().isEmpty());
    EXPECT_EQ(tv::contactList().Path(), phoneFile(u"p1"_s, u"contacts.dat"_s));
    EXPECT_EQ(tv::contactList().Count(), 2);
    EXPECT_EQ(tv::recentNumbers().Count(), 1);
    EXPECT_TRUE(tv::FindCategoryGroup(u"Family"_s));

    for (int i = 0; i < 30; ++i)
        tv::recentNumbers().PutAtFront(u"r%1"_s.arg(i), QString::number(i));
    EXPECT_TRUE(store.SaveAll().isEmpty());
    EXPECT_EQ(readFile(phoneFile(u"p1"_s, u"contacts.dat"_s)), p1Contacts);
    tv::ContactStore latest;
    latest.SetPath(dir.file(u"latest.dat"_s));
    ASSERT_TRUE(latest.Load(u"latest"_s));
    EXPECT_EQ(latest.Count(), tv::kRecentNumbersKept);

    // Another phone: its own contacts replace the old phone's, and the groups follow.
    tv::contactList().Add(u"Dan"_s, u"0154 4444444"_s, {}, {}, 1, true, false);
    const auto switched = store.SwitchPhone(u"p2"_s, u"Phone 2"_s);
    EXPECT_TRUE(switched.messages.isEmpty()) << switched.messages.join(u'|').toStdString();
    EXPECT_EQ(tv::contactList().Path(), phoneFile(u"p2"_s, u"contacts.dat"_s));
    const QList<tv::Contact> now = tv::contactList().Contacts();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].name, u"Cid"_s);
    EXPECT_FALSE(tv::FindCategoryGroup(u"Family"_s));
    EXPECT_TRUE(tv::FindCategoryGroup(u"Golf"_s));
    // The old phone's list was written before the switch, with the contact added meanwhile.
    tv::ContactStore p1;
    p1.SetPath(phoneFile(u"p1"_s, u"contacts.dat"_s));
    ASSERT_TRUE(p1.Load(u"contacts"_s));
    EXPECT_EQ(p1.Count(), 3);
}

TEST_F(ContactListsInStore, ResetEmptiesTheListAndAsksForAContactPass)
{
    tv::contactList().Add(u"Ann"_s, u"1"_s, {}, {}, 1, true, false);
    tv::linkState().syncState = 1;
    tv::linkState().syncKind = 0;
    tv::ResetContacts();
    EXPECT_EQ(tv::contactList().Count(), 0);
    EXPECT_EQ(tv::linkState().syncKind.load(), 1);
    EXPECT_EQ(tv::linkState().syncState.load(), 0);
    tv::linkState().syncState = 1;
    tv::linkState().syncKind = 0;
}

// Contacts made while no phone is known lie in the data folder; the first phone takes them over
// when it has no contacts of its own, also when its lists are read anew (not a fresh installation).
TEST_F(ContactListsInStore, ContactsMadeBeforeTheFirstPhoneStayWithIt)
{
    setDevice(QString());
    QDir().mkpath(dir.file(u"Folders"_s));
    tv::Store store;
    tv::AttachContactLists(store);
    EXPECT_TRUE(store.LoadAll().isEmpty());
    tv::contactList().Add(u"Eve"_s, u"0155 5555555"_s, {}, {}, 1, true, false);

    const auto switched = store.SwitchPhone(u"p1"_s, u"Phone 1"_s);
    EXPECT_TRUE(switched.messages.isEmpty()) << switched.messages.join(u'|').toStdString();
    ASSERT_EQ(tv::contactList().Count(), 1);
    EXPECT_EQ(tv::contactList().Contacts().front().name, u"Eve"_s);
    EXPECT_EQ(tv::contactList().Path(), phoneFile(u"p1"_s, u"contacts.dat"_s));
    EXPECT_TRUE(QFile::exists(phoneFile(u"p1"_s, u"contacts.dat"_s)));
    EXPECT_FALSE(QFile::exists(dir.file(u"contacts.dat"_s))) << "no stale copy left behind";
}

// The very first start: the address book is copied while no phone is known, into the list kept in
// the data folder, which a first phone with contacts of its own does not take over. The phone's
// list gets the copy too, once, however often the list is loaded again.
TEST_F(ContactListsInStore, AddressBookCopiedBeforeTheFirstPhoneGoesToThatPhone)
{
    setDevice(QString());
    // Not a fresh installation: the store folder is there, so the first phone's lists are read.
    QDir().mkpath(dir.file(u"Folders"_s));
    QDir().mkpath(phoneFile(u"p1"_s, {}));
    writeFile(phoneFile(u"p1"_s, u"contacts.dat"_s), contactRecord(u"Ann"_s, u"0151 1111111"_s, 10, 1, 0, {}, {}));
    const QString book = dir.file(u"book.vcf"_s);
    writeFile(book, "BEGIN:VCARD\nVERSION:3.0\nFN:Zoe\nTEL;TYPE=CELL:0176 5555555\nEND:VCARD\n");
    const tv::Settings saved = tv::currentSettings();
    tv::Settings s = saved;
    s.SyncOutlookContacts = true;
    s.AddressBookPath = book;
    tv::publishSettings(s);
    struct Restore {
        tv::Settings settings;
        ~Restore()
        {
            tv::addressBookReader().Join();
            tv::publishSettings(settings);
        }
    } restore{saved};
    tv::linkState().runConnection = true;

    tv::Store store;
    tv::AttachContactLists(store);
    EXPECT_TRUE(store.LoadAll().isEmpty());
    tv::addressBookReader().Start();
    tv::addressBookReader().Join();
    ASSERT_EQ(tv::contactList().Count(), 1);
    EXPECT_EQ(tv::contactList().Path(), dir.file(u"contacts.dat"_s));

    const auto switched = store.SwitchPhone(u"p1"_s, u"Phone 1"_s);
    EXPECT_TRUE(switched.messages.isEmpty()) << switched.messages.join(u'|').toStdString();
    tv::addressBookReader().Join();
    auto names = [] {
        QStringList n;
        for (const tv::Contact& c : tv::contactList().Contacts())
            n << c.name;
        return n;
    };
    EXPECT_EQ(names(), (QStringList{u"Ann"_s, u"Zoe"_s}));
    EXPECT_TRUE(store.SaveAll().isEmpty());
    tv::ContactStore p1;
    p1.SetPath(phoneFile(u"p1"_s, u"contacts.dat"_s));
    ASSERT_TRUE(p1.Load(u"contacts"_s));
    EXPECT_EQ(p1.Count(), 2);

    // Loaded again (a later switch back and forth): updated in place, never added twice.
    tv::addressBookReader().ListReloaded();
    tv::addressBookReader().Join();
    EXPECT_EQ(names(), (QStringList{u"Ann"_s, u"Zoe"_s}));
}
