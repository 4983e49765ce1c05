/*
 * Tests the folder and template lists. Byte fixtures written by hand must load into the expected
 * records and save back unchanged. The folder tests cover new and default identifiers, deleting
 * into and out of Deleted, and lookups through broken parent chains. The template tests cover add,
 * update and delete, case-sensitive names and truncated files. Each test points the data paths at
 * its own temporary folder before any list is built.
 */
#include "platform/DataPaths.h"
#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/TemplateList.h"
#include "tests/store/Fixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::Bytes;
using tv::test::TempFolder;

namespace {

class Small : public ::testing::Test {
protected:
    // The paths are set before the test body builds any list, so a list that falls back to the
    // store path (as TemplateList::Load does) uses this folder.
    Small()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        setPaths(p);
    }
    TempFolder dir;
};

FolderRecord folderOf(const QString& name, int id, int parent, int level)
{
    FolderRecord f;
    f.Name = name;
    f.FolderId = id;
    f.ParentId = parent;
    f.Level = level;
    return f;
}

// Returns FolderIds in record order, so the comparisons check order as well as content.
std::vector<int> ids(const FolderList& list)
{
    std::vector<int> out;
    for (const FolderRecord& f : list.Records())
        out.push_back(f.FolderId);
    return out;
}

} // namespace

TEST_F(Small, FolderFileByHand)
{
    // Layout: the header, then for each folder its name text and FolderId, ParentId and Level as
    // 32-bit values. Here that is Inbox (1, 0, 0) and "Work é" (100000, parent 1, level 1).
    const QByteArray fixture =
        Bytes().header().text(u"Inbox"_s).i32(1).i32(0).i32(0).text(u"Work é"_s).i32(100000).i32(1).i32(1);
    test::writeFile(dir.file(u"folders.dat"_s), fixture);
    FolderList folders;
    folders.SetPath(dir.file(u"folders.dat"_s));
    ASSERT_TRUE(folders.Load());
    FolderRecord f;
    ASSERT_TRUE(folders.FindById(100000, &f));
    EXPECT_EQ(f.Name, u"Work é"_s);
    EXPECT_EQ(f.ParentId, 1);
    EXPECT_EQ(f.Level, 1);
    ASSERT_TRUE(folders.Save());
    // Saving without changes must reproduce the fixture byte for byte, including the header, order
    // and encoding.
    EXPECT_EQ(test::readFile(dir.file(u"folders.dat"_s)), fixture);
}

TEST_F(Small, DefaultFoldersAndNewIdentifiers)
{
    FolderList folders;
    folders.CreateDefaults();
    // The defaults come in the order 6, 1, 3, 2, 4, all at top level.
    EXPECT_EQ(ids(folders), (std::vector<int>{6, 1, 3, 2, 4}));
    for (const FolderRecord& f : folders.Records()) {
        EXPECT_EQ(f.Level, 0);
        EXPECT_EQ(f.ParentId, 0);
        EXPECT_FALSE(f.Name.isEmpty());
    }
    FolderRecord inbox;
    folders.FindById(1, &inbox);
    EXPECT_EQ(inbox.Name, u"Inbox"_s);
    folders.CreateDefaults(); // nothing missing: nothing added
    EXPECT_EQ(folders.Count(), 5);

    // Id -1 asks for a new identifier, and new ones start at 100000. A given id such as 7 is kept.
    EXPECT_EQ(folders.Add(folderOf(u"a"_s, -1, 0, 0)), 100000);
    EXPECT_EQ(folders.Add(folderOf(u"b"_s, -1, 0, 0)), 100001);
    EXPECT_EQ(folders.Add(folderOf(u"phone's"_s, 7, 0, 0)), 7);
    ASSERT_TRUE(folders.Delete(100000, nullptr)); // moved into Deleted
    // After the first Delete the folder lies in Deleted, so the second removes it. Its id 100000
    // then becomes free and is handed out again below.
    ASSERT_TRUE(folders.Delete(100000, nullptr)); // and now removed for good
    EXPECT_EQ(folders.Add(folderOf(u"c"_s, -1, 0, 0)), 100000);

    FolderList withoutConversations;
    withoutConversations.Add(folderOf(u"Inbox"_s, 1, 0, 0));
    withoutConversations.CreateDefaults();
    // With Inbox already present, only folder 6 is added after it; 3, 2 and 4 are not created.
    EXPECT_EQ(ids(withoutConversations), (std::vector<int>{1, 6}));
}

TEST_F(Small, DeletingUserFolders)
{
    // Deleted(2) > Old(100000) > Sub(100001) > SubSub(100002);  Inbox(1) > Work(100003) > Job(100004)
    FolderList folders;
    folders.Add(folderOf(u"Inbox"_s, 1, 0, 0));
    folders.Add(folderOf(u"Deleted"_s, 2, 0, 0));
    folders.Add(folderOf(u"Old"_s, 100000, 2, 1));
    folders.Add(folderOf(u"Sub"_s, 100001, 100000, 2));
    folders.Add(folderOf(u"SubSub"_s, 100002, 100001, 3));
    folders.Add(folderOf(u"Work"_s, 100003, 1, 1));
    folders.Add(folderOf(u"Job"_s, 100004, 100003, 2));
    MessageList user(u"user"_s, 0);
    for (int id : {100000, 100001, 100002, 100003, 100004}) {
        MessageRecord m;
        m.FolderId = id;
        user.Add(m);
    }
    // Follows parents to the top: 100002 goes to 100001, then 100000, then 2.
    EXPECT_EQ(folders.RootOf(100002), 2);
    // Counts the steps up from the first folder to the second. It is 0 when the second is not an
    // ancestor.
    EXPECT_EQ(folders.Distance(100002, 100000), 2);
    EXPECT_EQ(folders.Distance(100000, 100002), 0);
    EXPECT_EQ(folders.Distance(100004, 2), 0);

    // Lying in Deleted: gone with everything below it and all their messages.
    ASSERT_TRUE(folders.Delete(100000, &user));
    // 100000 lay in Deleted, so it went with 100001 and 100002, and their three messages went too.
    EXPECT_EQ(ids(folders), (std::vector<int>{1, 2, 100003, 100004}));
    EXPECT_EQ(user.Count(), 2);

    // Elsewhere: moved into Deleted at level 1, its subfolders one level below.
    ASSERT_TRUE(folders.Delete(100003, &user));
    FolderRecord work, job;
    folders.FindById(100003, &work);
    folders.FindById(100004, &job);
    // Work is re-parented to Deleted at level 1. Job keeps its parent, and its level follows at 2.
    // No messages are removed.
    EXPECT_EQ(work.ParentId, 2);
    EXPECT_EQ(work.Level, 1);
    EXPECT_EQ(job.ParentId, 100003);
    EXPECT_EQ(job.Level, 2);
    EXPECT_EQ(user.Count(), 2);

    // System folders and unknown identifiers are refused.
    EXPECT_FALSE(folders.Delete(2, &user));
    // Inbox and an unknown id are refused like Deleted, and the count stays at four.
    EXPECT_FALSE(folders.Delete(1, &user));
    EXPECT_FALSE(folders.Delete(4242, &user));
    EXPECT_EQ(folders.Count(), 4);
}

TEST_F(Small, FolderLookupsAndDamagedParents)
{
    FolderList folders;
    folders.Add(folderOf(u"A"_s, 100000, 100001, 1));
    folders.Add(folderOf(u"B"_s, 100001, 100000, 1)); // a loop, as only a damaged file can hold
    folders.Add(folderOf(u"C"_s, 100002, 4242, 1));   // an unknown parent
    // The parent loop must not make RootOf run forever; its result is not checked.
    folders.RootOf(100000);                           // must return
    EXPECT_EQ(folders.Distance(100000, 4242), 0);
    // With an unknown parent, a folder is its own root. An unknown id gives 0.
    EXPECT_EQ(folders.RootOf(100002), 100002);
    EXPECT_EQ(folders.RootOf(999), 0);

    FolderRecord f;
    // An empty name finds the child 100000, named "A", while "a" does not, so names compare
    // case-sensitively.
    EXPECT_TRUE(folders.FindChild(100001, u""_s, &f));
    EXPECT_EQ(f.FolderId, 100000);
    EXPECT_FALSE(folders.FindChild(100001, u"a"_s));
    EXPECT_TRUE(folders.SetTreeItem(100002, 77));
    EXPECT_TRUE(folders.FindByTreeItem(77, &f));
    EXPECT_EQ(f.FolderId, 100002);
    // Update replaces the name and the parent, so 100002 is now a child of 0.
    EXPECT_TRUE(folders.Update(folderOf(u"Renamed"_s, 100002, 0, 0)));
    EXPECT_TRUE(folders.FindChild(0, u"Renamed"_s));
}

TEST_F(Small, TemplateFileByHand)
{
    // No header, just name and text pairs: "Hi", then an empty pair, then "hi". All three load,
    // the empty one included.
    const QByteArray fixture =
        Bytes().text(u"Hi"_s).text(u"Hello €"_s).text(u""_s).text(u""_s).text(u"hi"_s).text(u"x"_s);
    test::writeFile(dir.file(u"templates.dat"_s), fixture);
    TemplateList templates;
    templates.SetPath(dir.file(u"templates.dat"_s));
    ASSERT_TRUE(templates.Load());
    ASSERT_EQ(templates.Count(), 3);
    TemplateRecord t;
    ASSERT_TRUE(templates.Find(u"Hi"_s, &t));
    EXPECT_EQ(t.Text, u"Hello €"_s);
    ASSERT_TRUE(templates.Find(u"hi"_s, &t)); // names differing in case are different templates
    EXPECT_EQ(t.Text, u"x"_s);
    ASSERT_TRUE(templates.Save());
    EXPECT_EQ(test::readFile(dir.file(u"templates.dat"_s)), fixture);
}

TEST_F(Small, TemplateOperations)
{
    TemplateList templates;
    // With no path set, Load uses Folders/templates.dat under the data folder, creates it empty
    // and reports that it created the store folder.
    ASSERT_TRUE(templates.Load()); // missing: created empty in the store folder
    EXPECT_EQ(templates.Path(), dir.path() + u"/Folders/templates.dat"_s);
    EXPECT_TRUE(QFile::exists(templates.Path()));
    EXPECT_TRUE(templates.CreatedStoreFolder());
    EXPECT_EQ(templates.Count(), 0);

    EXPECT_TRUE(templates.Add({u"A"_s, u"1"_s}));
    // A name already present is refused. "a" differs in case and is accepted, and Update changes
    // only an existing name's text.
    EXPECT_FALSE(templates.Add({u"A"_s, u"2"_s}));
    EXPECT_TRUE(templates.Add({u"a"_s, u"3"_s}));
    EXPECT_TRUE(templates.Update({u"A"_s, u"4"_s}));
    EXPECT_FALSE(templates.Update({u"B"_s, u"4"_s}));
    EXPECT_EQ(templates.Records(), (std::vector<TemplateRecord>{{u"A"_s, u"4"_s}, {u"a"_s, u"3"_s}}));

    // Several templates of one name (a file written by hand): Delete removes them all.
    test::writeFile(templates.Path(),
                    Bytes().text(u"D"_s).text(u"1"_s).text(u"E"_s).text(u""_s).text(u"D"_s).text(u"2"_s));
    // Clear comes first, so the records come only from the file just written.
    templates.Clear();
    ASSERT_TRUE(templates.Load());
    templates.Delete(u"D"_s);
    EXPECT_EQ(templates.Records(), (std::vector<TemplateRecord>{{u"E"_s, u""_s}}));

    // A file cut inside a record keeps what came before and reports the failure.
    test::writeFile(templates.Path(), Bytes().text(u"K"_s).text(u"1"_s).text(u"L"_s).raw("x"));
    templates.Clear();
    EXPECT_FALSE(templates.Load());
    EXPECT_EQ(templates.Records(), (std::vector<TemplateRecord>{{u"K"_s, u"1"_s}}));
    // The error text begins with a newline, the file path and another newline.
    EXPECT_TRUE(templates.LastError().startsWith(u"\n"_s + templates.Path() + u"\n"_s));
}
