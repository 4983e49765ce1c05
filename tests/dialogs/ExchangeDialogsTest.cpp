// The export and import dialogs: the folder lists, the hand-over through jobState, the progress the
// job reports (from another thread, as the connection thread does), the end boxes, Cancel.

#include "ui/dialogs/ExchangeDialogs.h"

#include "core/Language.h"
#include "core/LanguageFile.h"
#include "core/LinkState.h"
#include "exchange/ExportJob.h"
#include "exchange/ImportJob.h"
#include "exchange/JobChannel.h"
#include "store/Store.h"
#include "tests/dialogs/DialogFixture.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Empties every message list and the folder tree of the process-wide store, then recreates the
// default folders, so no message from an earlier test is counted.
class ExchangeDialogs : public tv::test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Store& local = store();
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user})
            list->Clear();
        local.folders.Clear();
        local.folders.CreateDefaults();
        // The tests use jobState as the hand-over between the dialogs and the connection thread: 0
        // idle, 1 an export requested, 2 an import requested, -1 a job taken and running.
        linkState().jobState = 0;
    }
    void TearDown() override
    {
        // Zeroed again here, so a test that fails midway cannot leave a job claimed for the next
        // one.
        linkState().jobState = 0;
        DialogTest::TearDown();
    }
};

TEST_F(ExchangeDialogs, ExportShowsTheCountsTheJobReportsAndClosesWithTheTotal)
{
    // Three inbox messages in folder 1 give the total in the end box and the Inbox row count
    // checked below.
    for (int i = 0; i < 3; ++i) {
        MessageRecord m;
        m.EntryId = u"E%1"_s.arg(i);
        m.Number = u"0151"_s;
        m.FolderId = 1;
        store().inbox.Append(m);
    }
    const QString path = dir.file(u"out.xml"_s);
    CExportDlg dialog(exportJob(), path);
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
        EXPECT_NE(dialog.List()->topLevelItem(i)->text(0), u"Conversations"_s);
    // Start opens the target and sets jobState to 1; the export itself runs only on the thread
    // below.
    ASSERT_TRUE(dialog.Start());
    EXPECT_EQ(linkState().jobState, 1);

    dialog.show();
    // Stands in for the connection thread. It claims the job only if jobState is still 1, swapping
    // in -1 atomically so that only one side can move it away from 1. It then runs the export off
    // the GUI thread and sets jobState back to 0.
    std::thread connection([] {
        int due = 1;
        if (linkState().jobState.compare_exchange_strong(due, -1)) exportJob().Run();
        linkState().jobState = 0;
    });
    const bool closed = tv::test::waitFor([&] { return !dialog.isVisible(); });
    // The join comes before any ASSERT, because a joinable std::thread destroyed by an early
    // return would call std::terminate.
    connection.join();
    ASSERT_TRUE(closed);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Information);
    EXPECT_EQ(messages[0].second, u"3 Items saved!"_s);
    // Column 1 of the Inbox row holds the count the job reported.
    EXPECT_EQ(dialog.List()->findItems(u"Inbox"_s, Qt::MatchExactly).value(0)->text(1), u"3"_s);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(ExchangeDialogs, ExportToAFileThatCannotBeWrittenSaysSoAndStartsNothing)
{
    // A path under folders that do not exist cannot be opened, so Start shows an error box and
    // leaves jobState at 0.
    CExportDlg dialog(exportJob(), dir.file(u"missing/folder/out.xml"_s));
    EXPECT_FALSE(dialog.Start());
    EXPECT_EQ(linkState().jobState, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Error);
}

// Files of this process open in `folder` (Linux: the links of /proc/self/fd).
QStringList openFilesIn(const QString& folder)
{
    // Keeps the link targets of /proc/self/fd that lie inside folder. The appended slash stops a
    // sibling folder, whose name only begins the same way, from matching.
    QStringList open;
    const QDir fds(u"/proc/self/fd"_s);
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(folder + u'/')) open << fd.symLinkTarget();
    return open;
}

TEST_F(ExchangeDialogs, CancelBeforeTheJobWasTakenClosesItsFileAndLeavesNoTemporaryOne)
{
    // canonicalFilePath resolves symbolic links in the temporary path, so it compares equal to the
    // /proc link targets, which are resolved paths.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    tv::test::writeFile(dir.file(u"old.xml"_s), "<kept/>");
    // One existing target and two new ones in two forms; after each Cancel, no file in the folder
    // may stay open.
    for (const QString& name : {u"old.xml"_s, u"new.xml"_s, u"new.csv"_s}) {
        CExportDlg dialog(exportJob(), dir.file(name));
        ASSERT_TRUE(dialog.Start());
        // Start already holds a file open in the folder before any thread takes the job.
        EXPECT_FALSE(openFilesIn(folder).isEmpty());
        dialog.show();
        // Rejected while jobState is still 1, so the dialog itself takes the job back to 0.
        dialog.reject();
        EXPECT_EQ(linkState().jobState, 0);
        EXPECT_EQ(openFilesIn(folder).join(u' ').toStdString(), "") << name.toStdString();
    }
    // Each target as it was (or not there): neither form is written in place.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"old.xml"_s}));
    EXPECT_EQ(tv::test::readFile(dir.file(u"old.xml"_s)), QByteArray("<kept/>"));
}

TEST_F(ExchangeDialogs, ImportOffersTheFileFoldersAndStartsWithTheCheckedOnes)
{
    const QString path = dir.file(u"in.xml"_s);
    // Three folders in the file: Conversations is left out of the choice, so two are listed, Inbox
    // first, and item 1 starts checked.
    tv::test::writeFile(
        path,
        "<r><Device><DeviceName>Ann's phone</DeviceName><ExportDate>yesterday</ExportDate>"
        "</Device><Folders>"
        "<F><FolderID>6</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Conversations</"
        "Name></F>"
        "<F><FolderID>1</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Inbox</Name></F>"
        "<F><FolderID>100000</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level><Name>Work</Name></"
        "F>"
        "</Folders><Items/></r>");
    CImportDlg dialog(importJob(), path);
    ASSERT_TRUE(dialog.Open());
    // The file is read off this thread: the dialog waits with its busy bar and Start disabled.
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    ASSERT_TRUE(tv::test::waitFor([&] { return !dialog.Reading(); }));
    // Once Reading is false, processEvents lets the dialog handle the finished read before the
    // button is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    ASSERT_EQ(dialog.Choice()->count(), 2);
    EXPECT_EQ(dialog.Choice()->item(0)->text(), u"Inbox"_s);
    EXPECT_EQ(dialog.Choice()->item(1)->checkState(), Qt::Checked);
    // Only Inbox stays checked and delete-first is set. Start then hands over jobState 2, hides
    // the choice and lists one progress row, for the one checked folder.
    dialog.Choice()->item(1)->setCheckState(Qt::Unchecked);
    dialog.DeleteFirst()->setChecked(true);
    dialog.show();
    dialog.StartButton()->click();
    EXPECT_EQ(linkState().jobState, 2);
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    EXPECT_TRUE(dialog.Choice()->isHidden());
    ASSERT_EQ(dialog.Progress()->topLevelItemCount(), 1);

    // What the job reports: two messages into the inbox, then a failure.
    jobChannel().Send(UM_JOB_PROGRESS, 1, 0);
    // Each check follows a Send without processing events, so a Send made on the dialog's thread
    // has to reach the dialog at once.
    jobChannel().Send(UM_JOB_PROGRESS, 1, 0);
    EXPECT_EQ(dialog.Progress()->topLevelItem(0)->text(1), u"2"_s);
    jobChannel().Send(UM_IMPORT_BUSY, 1, 0);
    EXPECT_TRUE(dialog.BusyBar()->isVisible());
    // kJobFailed ends the import: first an error box, then the summary with the two items saved,
    // and the dialog closes.
    jobChannel().Send(UM_JOB_PROGRESS, kJobFailed, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, DialogServices::Icon::Error);
    EXPECT_TRUE(messages[1].second.startsWith(u"2 Items saved!\n"_s)) << messages[1].second.toStdString();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ExchangeDialogs, ImportOfABrokenFileSaysWhyAndCancelTakesTheJobBack)
{
    const QString path = dir.file(u"cut.xml"_s);
    // A file cut off after its second tag: the read fails, and the dialog reports the parser's
    // position and rejects itself.
    tv::test::writeFile(path, "<r><Device>");
    {
        CImportDlg dialog(importJob(), path);
        dialog.show();
        EXPECT_TRUE(dialog.Open());
        ASSERT_TRUE(tv::test::waitFor([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].second.startsWith(u"At line 1\n"_s)) << messages[0].second.toStdString();
    }
    {
        // Cancelled while it reads, the dialog has no job of its own: another one's goes on.
        linkState().jobState = -1;
        CImportDlg dialog(importJob(), path);
        dialog.show();
        dialog.Open();
        dialog.reject();
        EXPECT_EQ(linkState().jobState, -1);
    }
    // A pending import is taken back to 0 even by an export dialog that never started.
    linkState().jobState = 2;
    CExportDlg dialog(exportJob(), dir.file(u"x.xml"_s));
    dialog.show();
    dialog.reject();
    EXPECT_EQ(linkState().jobState, 0);
}

// The file dialogs of Export and Import open where the user last chose a file of that kind.
TEST_F(ExchangeDialogs, ExportAndImportOpenTheirFileDialogInTheFolderLastUsed)
{
    // Each command runs its flow modally. The timer fires every 20 ms on the same event loop,
    // finds the file dialog once it is the active modal widget, records its folder and rejects it
    // so that the command returns.
    struct Case {
        const char* kind;
        void (*run)(QWidget*);
    };
    const Case cases[] = {{"export", RunExportCommand}, {"import", RunImportCommand}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString kept = dir.path() + u"/kept-"_s + QString::fromLatin1(c.kind);
        QDir().mkpath(kept);
        // The folder of this path is kept per kind, so the next file dialog of that kind must
        // start in kept.
        RememberFileFolder(QString::fromLatin1(c.kind), kept + u"/earlier.xml"_s);
        QString opened;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        poll.start(20);
        c.run(nullptr);
        EXPECT_EQ(opened, kept);
        EXPECT_EQ(linkState().jobState, 0) << "a cancelled file choice starts nothing";
    }
}

TEST_F(ExchangeDialogs, BothDialogsTakeTheirTextsFromTheLanguageFile)
{
    // One tab-separated id and text per line with CRLF endings, written as UTF-16LE; the ids are
    // the ones the two dialogs look up.
    const QString lines = u"11700\tExportieren\r\n11701\tAbbrechen\r\n11800\tImportieren...\r\n"
                          u"11801\tAlle SMS vor dem Importieren l\u00F6schen\r\n11802\tStarten\r\n"
                          u"11803\tAbbrechen\r\n315\tOrdner\r\n"_s;
    QDir(paths().programFolder).mkpath(u"LANG"_s);
    tv::test::writeFile(paths().programFolder + u"LANG/DE.txt"_s,
                        EncodeLanguageLines(lines, LanguageFileEncoding::Utf16Le, true));
    // The language is selected before the dialogs are built and switched back right after, so the
    // checks show each dialog kept the texts it took at construction.
    language().SelectLanguage(0, 1031);
    const QString path = dir.file(u"in.xml"_s);
    tv::test::writeFile(path, "<r><Device/><Folders/><Items/></r>");
    {
        CExportDlg exportDialog(exportJob(), dir.file(u"out.xml"_s));
        CImportDlg importDialog(importJob(), path);
        language().SelectLanguage(-1, 0);
        EXPECT_EQ(exportDialog.windowTitle(), u"Exportieren"_s);
        EXPECT_EQ(exportDialog.List()->headerItem()->text(0), u"Ordner"_s);
        EXPECT_EQ(importDialog.windowTitle(), u"Importieren..."_s);
        EXPECT_EQ(importDialog.DeleteFirst()->text(), u"Alle SMS vor dem Importieren l\u00F6schen"_s);
        EXPECT_EQ(importDialog.StartButton()->text(), u"Starten"_s);
        for (const QDialog* dialog :
             {static_cast<QDialog*>(&exportDialog), static_cast<QDialog*>(&importDialog)}) {
            // Both Cancel buttons must show the text from the language file.
            const auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"Abbrechen"_s);
        }
    }
}

} // namespace
