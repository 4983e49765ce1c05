/*
 * Tests the store's loading, saving and phone switching against a temporary data folder. The
 * fixture points the data paths at a fresh folder and clears the device ID in the published
 * settings around each test, so every test starts with no phone bound. List files are built byte
 * by byte with Bytes and the message helper. installHooks swaps the four external lists for stubs
 * that log each load, reload, save and bind into a string list, so a test can check which lists
 * were touched and in what order. Several tests open a second Store on the same folder to read
 * back what the first one wrote.
 */
#include "store/Store.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "store/Backup.h"
#include "platform/DataPaths.h"
#include "tests/store/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::Bytes;
using tv::test::TempFolder;

namespace {

// Appends one message record's fields to b in file order and returns b, so calls nest:
// message(message(x.header(), ...), ...) writes two records after the header. localId is the ninth
// field; the outbox test finds records by it with FindById.
Bytes& message(Bytes& b, const QString& entryId, const QString& number, int localId)
{
    return b.text(entryId)
        .text(number)
        .text(u"N"_s)
        .text(u"T"_s)
        .f64(45000.0)
        .text({})
        .text({})
        .i32(0)
        .i32(localId)
        .i32(-1)
        .i32(1)
        .i32(0);
}

// dir is a member, so it is created before the constructor body runs and dir.path() is already
// valid when the data paths are set.
class StoreTest : public ::testing::Test {
protected:
    StoreTest()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.dataFolderGiven = true;
        setPaths(p);
        setDevice(QString());
    }
    // Clears the device again so that a phone set by this test is not still published when the
    // next test starts.
    ~StoreTest() override { setDevice(QString()); }

    void setDevice(const QString& id)
    {
        // Writes the ID into the settings record and publishes it; LoadAll and SwitchPhone read
        // the published settings, and currentSettings() reflects the change.
        settingsRecord().CurDeviceID = id;
        publishSettings(settingsRecord());
    }
    // Lists live under <data>/Folders/; a name such as "ph1/" gives a phone's subfolder with its
    // trailing slash, so file names can be appended directly.
    QString storeFile(const QString& name) const { return dir.path() + u"/Folders/"_s + name; }

    // Hooks that note when each external list is loaded and saved.
    void installHooks(Store& s, QStringList& calls, bool contactsFail = false)
    {
        // Each stub captures calls by reference, so the Store must not call a hook after the
        // test's list is gone. fail makes load and save return false. lastError starts with a
        // newline so the store's report reads "Failed to load folder.  \ncontacts.dat\nbroken".
        auto hook = [&calls](const QString& name, bool fail) {
            ExternalList l;
            l.load = [&calls, name, fail] {
                calls << u"load "_s + name;
                return !fail;
            };
            // reload succeeds even when fail is set; only load and save can be made to fail.
            l.reload = [&calls, name] {
                calls << u"reload "_s + name;
                return true;
            };
            l.save = [&calls, name, fail] {
                calls << u"save "_s + name;
                return !fail;
            };
            l.lastError = [name] { return u"\n"_s + name + u".dat\nbroken"_s; };
            return l;
        };
        s.SetExternal(ExternalSlot::Rules, hook(u"rules"_s, false));
        s.SetExternal(ExternalSlot::Journal, hook(u"sync"_s, false));
        s.SetExternal(ExternalSlot::RecentNumbers, hook(u"latest"_s, false));
        ExternalList contacts = hook(u"contacts"_s, contactsFail);
        // bind logs the phone ID it is given; the load test expects it before any load.
        contacts.bind = [&calls](const QString& id) { calls << u"bind contacts "_s + id; };
        s.SetExternal(ExternalSlot::Contacts, contacts);
    }

    TempFolder dir;
};

} // namespace

TEST_F(StoreTest, FreshInstallationLoadsEmptyAndSavesEveryList)
{
    Store s;
    QStringList calls;
    installHooks(s, calls);
    EXPECT_TRUE(s.LoadAll().isEmpty());
    // The external lists load in this order: rules, sync, latest, contacts.
    EXPECT_EQ(calls, (QStringList{u"load rules"_s, u"load sync"_s, u"load latest"_s, u"load contacts"_s}));
    EXPECT_EQ(s.folders.Count(), 5); // the default folders
    EXPECT_TRUE(s.folders.CreatedStoreFolder());
    EXPECT_TRUE(QFile::exists(storeFile(u"templates.dat"_s)));

    calls.clear();
    EXPECT_TRUE(s.SaveAll().isEmpty());
    // Saving touches sync, latest and contacts but not the rules list.
    EXPECT_EQ(calls, (QStringList{u"save sync"_s, u"save latest"_s, u"save contacts"_s}));
    for (const QString& name : {u"folders"_s, u"inbox"_s, u"sent"_s, u"drafts"_s, u"wastebasket"_s, u"user"_s,
                                u"conv"_s, u"outbox"_s}) {
        SCOPED_TRACE(name.toStdString());
        // An empty list still gets a complete header: its first 44 bytes match a header built by
        // Bytes.
        EXPECT_EQ(test::readFile(storeFile(name + u".dat"_s)).left(44), Bytes().header().bytes());
    }
    EXPECT_FALSE(QFile::exists(storeFile(u"outboxapi.dat"_s))); // saved by the outbox code only
    EXPECT_FALSE(QDir(dir.path() + u"/Backup"_s).exists());     // no phone yet: no backup
}

TEST_F(StoreTest, LoadsThePhonesListsAndReportsFailuresWithoutStopping)
{
    setDevice(u"ph1"_s);
    const QString device = storeFile(u"ph1/"_s);
    QDir().mkpath(device);
    Bytes inbox;
    message(message(inbox.header(), u"E1"_s, u"111"_s, 4), u"E2"_s, u"222"_s, 9);
    test::writeFile(device + u"inbox.dat"_s, inbox);
    // A text field followed by one stray byte, so reading the next field runs out of file and
    // gives "Reached the end of the file".
    test::writeFile(device + u"sent.dat"_s, Bytes().header().text(u"cut"_s).raw("x")); // cut inside a field
    test::writeFile(device + u"folders.dat"_s, Bytes().header().text(u"Inbox"_s).i32(1).i32(0).i32(0));

    Store s;
    QStringList calls;
    installHooks(s, calls, true);
    const QStringList shown = s.LoadAll();
    EXPECT_EQ(calls.front(), u"bind contacts ph1"_s);
    ASSERT_EQ(shown.size(), 2);
    // A load failure is reported as a fixed heading, then the full file path, then the reason,
    // each on its own line.
    EXPECT_EQ(shown[0],
              u"Failed to load folder.  \n"_s + device + u"sent.dat\nReached the end of the file."_s);
    EXPECT_EQ(shown[1], u"Failed to load folder.  \ncontacts.dat\nbroken"_s);
    EXPECT_EQ(s.inbox.Count(), 2);
    EXPECT_EQ(s.folders.Count(), 1); // the file exists: no defaults added
    EXPECT_EQ(backupBaseline().load(), 2);
    EXPECT_EQ(s.inbox.Path(), device + u"inbox.dat"_s);
    EXPECT_EQ(s.outbox.Path(), storeFile(u"outbox.dat"_s)); // the queues belong to no phone

    // A list that cannot be written is reported; the lists after it are still saved.
    s.drafts.SetPath(dir.path() + u"/missing/drafts.dat"_s);
    calls.clear();
    // SaveAll keeps going after a failure: drafts cannot be written because its folder is missing,
    // yet wastebasket and templates, which come after it, are still saved.
    const QStringList failed = s.SaveAll();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_TRUE(
        failed[0].startsWith(u"Failed to save folder.  \n"_s + dir.path() + u"/missing/drafts.dat\n"_s));
    EXPECT_EQ(failed[1], u"Failed to save folder.  \ncontacts.dat\nbroken"_s);
    EXPECT_TRUE(QFile::exists(device + u"wastebasket.dat"_s));
    EXPECT_TRUE(QFile::exists(storeFile(u"templates.dat"_s)));
    // The backup step ran first: Folder1 holds the files as they were before this save.
    const QByteArray cut = Bytes().header().text(u"cut"_s).raw("x");
    EXPECT_EQ(test::readFile(dir.path() + u"/Backup/Folder1/sent.dat"_s), cut);
    // Because sent.dat could not be read, its bytes are set aside under the .kept name before the
    // list is rewritten, so they are not lost.
    EXPECT_EQ(test::readFile(device + u"sent.dat.kept"_s), cut); // the unread file survives the rewrite
}

TEST_F(StoreTest, FirstPhoneTakesOverTheStoreFoldersFiles)
{
    Store s;
    QStringList calls;
    installHooks(s, calls);
    ASSERT_TRUE(s.LoadAll().isEmpty());
    MessageRecord m;
    m.EntryId = u"E1"_s;
    m.Number = u"5551234"_s;
    s.inbox.Add(m);
    ASSERT_TRUE(s.SaveAll().isEmpty());
    // Contacts and groups made before the first phone lie in the data folder, as their lists put
    // them there; they go to the phone too.
    test::writeFile(dir.path() + u"/contacts.dat"_s, "c");
    test::writeFile(dir.path() + u"/groups.dat"_s, "g");
    ASSERT_TRUE(QFile::exists(storeFile(u"inbox.dat"_s)));

    // Sets a non-zero sync state so the test can show the switch resets it to 0.
    linkState().syncState = 1;
    settingsRecord().SyncConnect = true;
    const Store::SwitchResult r = s.SwitchPhone(u"phone-A"_s, u"My phone"_s);
    EXPECT_TRUE(r.switched);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(u'|').toStdString();
    const QString device = storeFile(u"phone-A/"_s);
    // Each file FirstPhoneFiles names must end up in the phone's folder and be gone from both
    // Folders/ and the data folder root.
    for (const QString& name : FirstPhoneFiles()) {
        EXPECT_TRUE(QFile::exists(device + name)) << name.toStdString();
        EXPECT_FALSE(QFile::exists(storeFile(name))) << name.toStdString();
        EXPECT_FALSE(QFile::exists(dir.path() + u'/' + name)) << name.toStdString();
    }
    EXPECT_EQ(test::readFile(device + u"contacts.dat"_s), "c");
    EXPECT_TRUE(QFile::exists(storeFile(u"outbox.dat"_s))); // not a phone's list
    EXPECT_EQ(currentSettings().CurDeviceID, u"phone-A"_s);
    EXPECT_EQ(currentSettings().CurDeviceName, u"My phone"_s);
    EXPECT_EQ(linkState().syncState.load(), 0);
    EXPECT_EQ(s.inbox.Path(), device + u"inbox.dat"_s);
    // A fresh installation does not reload: what is in memory stays.
    EXPECT_EQ(s.inbox.Count(), 1);
    EXPECT_FALSE(calls.contains(u"reload contacts"_s));

    // The second phone: the first one's lists are saved, the new (empty) folder is read.
    calls.clear();
    Store second;
    installHooks(second, calls);
    // The switch published phone-A, so this second Store reads phone-A's folder and sees the one
    // inbox message.
    ASSERT_TRUE(second.LoadAll().isEmpty());
    EXPECT_EQ(second.inbox.Count(), 1);
    const Store::SwitchResult r2 = second.SwitchPhone(u"phone-B"_s, u"Other"_s);
    EXPECT_TRUE(r2.switched);
    EXPECT_TRUE(calls.contains(u"reload contacts"_s));
    EXPECT_EQ(second.inbox.Count(), 0);
    // Phone-B's folder is empty, so it starts with the five default folders and no messages.
    EXPECT_EQ(second.folders.Count(), 5);
    EXPECT_TRUE(QFile::exists(device + u"inbox.dat"_s));
    EXPECT_TRUE(QDir(dir.path() + u"/Backup/Folder1"_s).exists());
}

// The message is added after the switch to phone-A, so only the switch to phone-B can have written
// it to disk; the final load of phone-A shows the switch saved the old phone's lists first.
TEST_F(StoreTest, ASecondPhoneAfterAFreshStartGetsItsOwnLists)
{
    Store s;
    ASSERT_TRUE(s.LoadAll().isEmpty());
    ASSERT_TRUE(s.folders.CreatedStoreFolder());
    ASSERT_TRUE(s.SwitchPhone(u"phone-A"_s, u"A"_s).switched);
    MessageRecord m;
    m.EntryId = u"EA"_s;
    m.Number = u"111"_s;
    s.inbox.Add(m);

    ASSERT_TRUE(s.SwitchPhone(u"phone-B"_s, u"B"_s).switched);
    EXPECT_EQ(s.inbox.Count(), 0) << "phone B starts with its own, empty lists";
    ASSERT_TRUE(s.SaveAll().isEmpty());
    Store check;
    // check was built before this call, so LoadAll must read the device ID at the time it runs,
    // not when the Store was made.
    setDevice(u"phone-B"_s);
    ASSERT_TRUE(check.LoadAll().isEmpty());
    EXPECT_FALSE(check.inbox.FindByEntryId(u"EA"_s)) << "phone A's message written into phone B's folder";
    setDevice(u"phone-A"_s);
    Store first;
    ASSERT_TRUE(first.LoadAll().isEmpty());
    EXPECT_TRUE(first.inbox.FindByEntryId(u"EA"_s));
}

TEST_F(StoreTest, ASaveDuringAPhoneSwitchWritesNoListIntoTheWrongFolder)
{
    setDevice(u"phone-A"_s);
    Store s;
    ASSERT_TRUE(s.LoadAll().isEmpty());
    MessageRecord m;
    m.EntryId = u"EA"_s;
    m.Number = u"111"_s;
    s.inbox.Add(m);

    // The save thread asks for a save while the switch is half way (the lists bound to phone B,
    // still holding phone A's records).
    std::future<QStringList> save;
    ExternalList contacts;
    // Runs during the switch with the new phone's ID. For phone-B it starts SaveAll on another
    // thread and waits at most one second, so a save that blocks until the switch ends cannot hold
    // up the switch.
    contacts.bind = [&](const QString& id) {
        if (id != u"phone-B"_s) return;
        save = std::async(std::launch::async, [&s] { return s.SaveAll(); });
        save.wait_for(std::chrono::seconds(1));
    };
    s.SetExternal(ExternalSlot::Contacts, contacts);
    ASSERT_TRUE(s.SwitchPhone(u"phone-B"_s, u"B"_s).switched);
    // valid() shows the bind for phone-B really happened and the concurrent save was started.
    ASSERT_TRUE(save.valid());
    EXPECT_TRUE(save.get().isEmpty());
    EXPECT_EQ(s.inbox.Count(), 0);
    Store check;
    // The switch published phone-B, so check reads phone-B's folder.
    ASSERT_TRUE(check.LoadAll().isEmpty());
    EXPECT_FALSE(check.inbox.FindByEntryId(u"EA"_s)) << "phone A's message written into phone B's folder";
}

TEST_F(StoreTest, AMessageInSentItemsAndStillQueuedIsNotSentTwice)
{
    // A crash between writing Sent Items and the outbox leaves the sent message in both.
    QDir().mkpath(dir.path() + u"/Folders"_s);
    Bytes both;
    message(both.header(), u"E7"_s, u"111"_s, 7);
    test::writeFile(storeFile(u"sent.dat"_s), both);
    Bytes queued;
    // Two queued messages with empty entry IDs; the first has the same local ID 7 as the record
    // already in Sent Items.
    message(message(queued.header(), QString(), u"111"_s, 7), QString(), u"222"_s, 8);
    test::writeFile(storeFile(u"outbox.dat"_s), queued);
    Store s;
    ASSERT_TRUE(s.LoadAll().isEmpty());
    // On load, a queued message whose ID is already in Sent Items is dropped from the outbox,
    // while the other queued message stays.
    EXPECT_TRUE(s.sent.FindById(7));
    EXPECT_FALSE(s.outbox.FindById(7));
    EXPECT_TRUE(s.outbox.FindById(8));
}

TEST_F(StoreTest, FirstPhoneOnAnInstallationInUseKeepsWhatWasWrittenSinceStartUp)
{
    QDir().mkpath(dir.path() + u"/Folders"_s); // not a fresh installation: the lists are read back
    Store s;
    ASSERT_TRUE(s.LoadAll().isEmpty());
    ASSERT_FALSE(s.folders.CreatedStoreFolder());
    MessageRecord draft;
    draft.Text = u"written before the first phone"_s;
    s.drafts.Add(draft);
    // Folders/ already existed, so the switch keeps the in-memory drafts and only moves their file
    // into the phone's folder.
    const Store::SwitchResult r = s.SwitchPhone(u"first"_s, u"x"_s);
    ASSERT_TRUE(r.switched);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(u'|').toStdString();
    ASSERT_EQ(s.drafts.Count(), 1);
    EXPECT_EQ(s.drafts.Records().front().Text, draft.Text);
    EXPECT_EQ(s.drafts.Path(), storeFile(u"first/drafts.dat"_s));
    EXPECT_EQ(s.folders.Count(), 5);
}

TEST_F(StoreTest, PhoneIdentifiersThatAreNoFolderNameAreRefused)
{
    Store s;
    // A lone surrogate cannot be written as a name or a setting: it would come back empty.
    const QString loneSurrogate = u"ph"_s + QChar(0xD800);
    // Path steps, either separator, and a string that cannot be encoded; each is refused with
    // exactly one message and nothing changes on disk or in settings.
    for (const QString& id : {u"../evil"_s, u".."_s, u"a/b"_s, u"a\\b"_s, loneSurrogate}) {
        const Store::SwitchResult r = s.SwitchPhone(id, u"x"_s);
        EXPECT_FALSE(r.switched) << id.toStdString();
        EXPECT_EQ(r.messages.size(), 1);
    }
    EXPECT_TRUE(currentSettings().CurDeviceID.isEmpty());
    EXPECT_FALSE(QDir(dir.path() + u"/evil"_s).exists());

    // One already stored (by an older version, or by hand) binds nothing and backs nothing up.
    setDevice(u"../../evil"_s);
    Store loaded;
    EXPECT_EQ(loaded.LoadAll().size(), 1);
    // An unusable stored ID leaves the lists in Folders/ itself, reported as one load failure.
    EXPECT_EQ(loaded.inbox.Path(), storeFile(u"inbox.dat"_s));
    EXPECT_TRUE(loaded.SaveAll().isEmpty());
    EXPECT_FALSE(QDir(dir.path() + u"/Backup"_s).exists());
    EXPECT_FALSE(QDir(dir.path() + u"/../evil"_s).exists());
}

TEST_F(StoreTest, MovesStopAtAFileTheNewPhoneAlreadyHas)
{
    Store s;
    ASSERT_TRUE(s.LoadAll().isEmpty());
    ASSERT_TRUE(s.SaveAll().isEmpty());
    const QString device = storeFile(u"ph/"_s);
    QDir().mkpath(device);
    test::writeFile(device + u"folders.dat"_s, "theirs");
    test::writeFile(device + u"inbox.dat"_s, "theirs");
    // SaveAll just wrote every list into Folders/, so each one has a file that the switch must
    // move.
    const Store::SwitchResult r = s.SwitchPhone(u"ph"_s, u"x"_s);
    // folders.dat: the device folder's copy wins and the old one goes; drafts moves; inbox stops.
    EXPECT_EQ(test::readFile(device + u"folders.dat"_s), QByteArray("theirs"));
    EXPECT_FALSE(QFile::exists(storeFile(u"folders.dat"_s)));
    EXPECT_TRUE(QFile::exists(device + u"drafts.dat"_s));
    EXPECT_EQ(test::readFile(device + u"inbox.dat"_s), QByteArray("theirs"));
    EXPECT_TRUE(QFile::exists(storeFile(u"inbox.dat"_s)));
    EXPECT_TRUE(QFile::exists(storeFile(u"sent.dat"_s))); // not reached
    ASSERT_FALSE(r.messages.isEmpty());
    // A move failure names the source and the target file, each on its own line after the heading.
    EXPECT_TRUE(r.messages[0].startsWith(u"Error moving file\n"_s + storeFile(u"inbox.dat"_s) + u"\n"_s +
                                         device + u"inbox.dat\n"_s));
}
