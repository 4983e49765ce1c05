// The rules dialog, the auto-reply dialog and the full-screen window, driven through their widgets.
#include "core/Language.h"
#include "core/LanguageFile.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/IdleMonitor.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/rules/AutoReplyDialog.h"
#include "ui/rules/FullScreen.h"
#include "ui/rules/RulePage.h"
#include "ui/rules/RuleTexts.h"
#include "ui/rules/RulesDialog.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

class RulesWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // evaluationRules() is shared by every test, so it is emptied and pointed at this test's
        // file each time.
        test::UseInstallation(dir);
        path = dir.file(u"rules.dat"_s);
        evaluationRules().Clear();
        evaluationRules().SetPath(path);
    }
    // Builds a rule with only a name, a from text and flags set; every other field keeps the
    // defaults checked in RuleStore's tests.
    Rule saved(const QString& name, std::int32_t flags, const QString& from = u"0151"_s)
    {
        Rule r;
        r.name = name;
        r.fromNumbers = from;
        r.flags = flags;
        return r;
    }
    // Writes through a separate RuleStore so the dialogs under test load the rules from disk. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void writeRules(const std::vector<Rule>& rules)
    {
        RuleStore s;
        s.SetPath(path);
        s.Assign(rules);
        ASSERT_TRUE(s.Save());
    }

    test::TempFolder dir;
    QString path;
};

TEST_F(RulesWindows, ListTextsAndIdentity)
{
    Rule any = saved({}, ruleflag::AnyNumber | ruleflag::Forward | ruleflag::Reply | ruleflag::MoveToFolder, {});
    any.forwardTo = u"+4917"_s;
    EXPECT_EQ(RuleIdentity(any), u"Any number"_s);
    // Actions are listed in the order forward (with its target), reply, move, joined by ';'.
    EXPECT_EQ(RuleActionsText(any), u"Forward to:+4917;Send Reply;Move to Folder"_s);
    // Without AnyNumber the identity shown is the fromNumbers text itself.
    EXPECT_EQ(RuleIdentity(saved({}, 0, u"0151"_s)), u"0151"_s);
    // An entry already present is not added again; new ones are appended after a comma.
    EXPECT_EQ(MergeRecipientEntries(u"0151<A>"_s, {u"0151<A>"_s, u"0170<B>"_s}), u"0151<A>,0170<B>"_s);
}

// In another language the rule page names its actions as the list does, from the language file;
// English keeps the page's own wording.
TEST_F(RulesWindows, ThePageTakesTheListsActionNamesInAnotherLanguage)
{
    QDir(dir.path()).mkpath(u"LANG"_s);
    // The German file gives id 148 to the Forward box and id 184 to the New button, as the two
    // checks below expect.
    test::writeFile(dir.file(u"LANG/DE.txt"_s),
                    EncodeLanguageLines(u"148\tWeiterleiten an\r\n184\tNeu\r\n"_s, LanguageFileEncoding::Utf16Le, true));
    for (const bool german : {false, true}) {
        language().SelectLanguage(german ? 0 : -1, german ? 1031 : 0);
        RuleStore editing;
        editing.SetPath(path);
        CRulesDlg dialog(editing);
        EXPECT_EQ(dialog.Page2()->ForwardBox()->text(), german ? u"Weiterleiten an"_s : u"Forward to:"_s);
        EXPECT_EQ(dialog.Page1()->NewButton()->text(), german ? u"Neu"_s : u"New"_s);
    }
    // The language is global, so English is restored for the tests that follow.
    language().SelectLanguage(-1, 0);
}

TEST_F(RulesWindows, EditingSavesOnOkAndCancelChangesNothing)
{
    writeRules({saved(u"first"_s, ruleflag::Active), saved(u"second"_s, 0)});
    // The file's bytes are kept so the check after Cancel can show that nothing was written.
    const QByteArray before = test::readFile(path);
    {
        RuleStore editing;
        editing.SetPath(path);
        CRulesDlg dialog(editing);
        QTreeWidget* list = dialog.Page1()->List();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_TRUE(dialog.Page1()->EditButton()->isEnabled());
        dialog.Page1()->RemoveButton()->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        dialog.reject();
    }
    EXPECT_EQ(test::readFile(path), before);
    // Cancel leaves the evaluation rules as SetUp left them: empty.
    EXPECT_EQ(evaluationRules().Count(), 0);

    RuleStore editing;
    editing.SetPath(path);
    CRulesDlg dialog(editing);
    dialog.Page1()->NewButton()->click();
    CRulesPage2* page = dialog.Page2();
    EXPECT_EQ(dialog.Tabs()->currentWidget(), page);
    // Save stays disabled until the rule has a from number or AnyNumber.
    EXPECT_FALSE(page->SaveButton()->isEnabled()) << "neither a number nor Any number";
    page->NameField()->setText(u"Infinite"_s);
    QTest::keyClicks(page->FromField(), u"0151 234"_s);
    // Forward checked with no target does not set the Forward flag, as the flags check below
    // shows.
    page->ForwardBox()->setChecked(true); // with an empty field: no Forward
    page->FullScreenBox()->setChecked(true);
    // Infinite disables the seconds field and is stored as kFullScreenUntilClosed.
    page->InfiniteBox()->setChecked(true);
    EXPECT_FALSE(page->SecondsField()->isEnabled());
    ASSERT_TRUE(page->SaveButton()->isEnabled());
    page->SaveButton()->click();
    EXPECT_EQ(dialog.Page1()->List()->topLevelItemCount(), 3);
    dialog.accept();

    // OK saves the rules and hands them to evaluationRules() at the same moment.
    ASSERT_EQ(evaluationRules().Count(), 3) << "OK takes effect at once";
    // The new rule is appended after the two from the file, at index 2.
    const Rule r = evaluationRules().Rules()[2];
    EXPECT_EQ(r.name, u"Infinite"_s);
    EXPECT_EQ(r.fullScreenSeconds, kFullScreenUntilClosed);
    EXPECT_EQ(r.flags, ruleflag::Active | ruleflag::FullScreen);
    // Showing the saved rule again checks the reverse mapping: infinite checked, seconds 0 and
    // disabled.
    page->ShowRule(r);
    EXPECT_TRUE(page->InfiniteBox()->isChecked());
    EXPECT_EQ(page->SecondsField()->value(), 0);
    EXPECT_FALSE(page->SecondsField()->isEnabled());
}

TEST_F(RulesWindows, AnEmptyListOpensOnANewRuleAndAnyNumberDisablesFrom)
{
    RuleStore editing;
    editing.SetPath(path);
    CRulesDlg dialog(editing);
    // With no rules the dialog opens straight on the rule page.
    EXPECT_EQ(dialog.Tabs()->currentWidget(), dialog.Page2());
    dialog.Page2()->AnyNumberBox()->setChecked(true);
    EXPECT_FALSE(dialog.Page2()->FromField()->isEnabled());
    EXPECT_TRUE(dialog.Page2()->SaveButton()->isEnabled());
}

// "Pick file..." asks through the program's sound picker (its translated file type): at the rule's
// sound, or at the program's own sounds for a rule without one; Cancel keeps the sound.
TEST_F(RulesWindows, PickFileTakesTheSoundFromTheProgramsSoundPicker)
{
    QStringList starts;
    QString picked = dir.file(u"ding.wav"_s);
    // The stub records each folder it is asked to start in and returns picked; an empty result
    // stands for Cancel.
    dialogServices().pickSoundFile = [&](QWidget*, const QString& start) {
        starts << start;
        return picked;
    };
    CRulesPage2 page;
    // This rule has no sound, so the first pick starts in the program's Media folder.
    page.ShowRule(saved(u"bell"_s, ruleflag::Active));
    page.SoundPickButton()->click();
    EXPECT_EQ(page.SoundLabel()->text(), dir.file(u"ding.wav"_s));
    EXPECT_TRUE(page.SoundBox()->isChecked());
    picked.clear(); // cancelled
    page.SoundPickButton()->click();
    // Restored right after the last click so later tests use the normal picker.
    ResetDialogServices();
    EXPECT_EQ(starts, QStringList({paths().programFolder + u"Media"_s, dir.file(u"ding.wav"_s)}));
    EXPECT_EQ(page.SoundLabel()->text(), dir.file(u"ding.wav"_s));
    // TakeRule sets the Sound flag and the path from what the page shows.
    EXPECT_TRUE(page.TakeRule().Has(ruleflag::Sound));
    EXPECT_EQ(page.TakeRule().soundFile, dir.file(u"ding.wav"_s));
}

TEST_F(RulesWindows, AutoReplyDialogStoresFlagsAndMinutes)
{
    SettingsRecord& s = settingsRecord();
    // The settings record is global; clearing AutoReplyFlags makes the stored minutes 0.
    s.AutoReplyFlags = 0;
    CAutoReplyDlg dialog;
    EXPECT_EQ(dialog.Minutes()->value(), 1) << "shown as at least 1";
    EXPECT_FALSE(dialog.SmsText()->isEnabled());
    dialog.SmsBox()->setChecked(true);
    EXPECT_TRUE(dialog.SmsText()->isEnabled());
    dialog.SmsText()->setPlainText(u"Away"_s);
    dialog.IdleBox()->setChecked(true);
    dialog.Minutes()->setValue(5000);
    // Values above 1000 are clamped to 1000.
    EXPECT_EQ(dialog.Minutes()->value(), 1000);
    dialog.Minutes()->setValue(5);
    dialog.accept();
    EXPECT_EQ(s.AutoReplySMS, u"Away"_s);
    // The checked SMS and idle boxes give the bits 0x1 and 0x4, and the minutes start at bit 16:
    // 5<<16 is 0x50000, so the whole value is 0x50005.
    EXPECT_EQ(s.AutoReplyFlags, 0x1 | 0x4 | (5 << 16));
}

// A rule whose folder was deleted moves nothing; the list and the page say so.
TEST_F(RulesWindows, ARuleWhoseFolderWasDeletedSaysSo)
{
    Store& s = store();
    s.folders.Clear();
    s.folders.SetPath(dir.file(u"folders.dat"_s));
    s.folders.CreateDefaults();
    // Folder 1001 exists, while the second rule's folder 4711 does not.
    s.folders.Add(FolderRecord{u"Archive"_s, 0, 1001, 0});
    Rule kept = saved(u"kept"_s, ruleflag::Active | ruleflag::MoveToFolder);
    kept.folderId = 1001;
    Rule gone = saved(u"gone"_s, ruleflag::Active | ruleflag::MoveToFolder);
    gone.folderId = 4711;
    writeRules({kept, gone});
    RuleStore editing;
    editing.SetPath(path);
    CRulesDlg dialog(editing);
    QTreeWidget* list = dialog.Page1()->List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), u"Move to Folder"_s);
    EXPECT_EQ(list->topLevelItem(1)->text(1), u"Move to Folder (the folder was deleted)"_s);

    CRulesPage2* page = dialog.Page2();
    page->ShowRule(kept);
    EXPECT_EQ(page->FolderLabel()->text(), u"Archive"_s);
    EXPECT_TRUE(page->MoveBox()->isChecked());
    page->ShowRule(gone);
    // For a missing folder the page shows language text 32801 and leaves Move unchecked.
    EXPECT_EQ(page->FolderLabel()->text(), GetText(32801));
    EXPECT_FALSE(page->MoveBox()->isChecked());
    // The folder list is global, so it is emptied for the tests that follow.
    s.folders.Clear();
}

TEST_F(RulesWindows, AutoReplyDialogSaysItAnswersASenderOncePerTenMinutes)
{
    CAutoReplyDlg dialog;
    // isVisibleTo checks visibility relative to the dialog without showing it on screen.
    EXPECT_TRUE(dialog.OnceNote()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.OnceNote()->text().contains(u"one automatic reply every ten minutes"_s));
}

TEST_F(RulesWindows, AutoReplyDialogSaysWhenTheDesktopTellsNoIdleTime)
{
    struct FixedIdle final : IdleMonitor {
        explicit FixedIdle(std::optional<std::chrono::milliseconds> idle) : idle(idle) {}
        std::optional<std::chrono::milliseconds> IdleTime() override { return idle; }
        std::optional<std::chrono::milliseconds> idle;
    };
    // An empty optional stands for a desktop that reports no idle time, and only then is the note
    // shown.
    for (const auto& [idle, noteShown] : {std::pair{std::optional<std::chrono::milliseconds>{}, true},
                                          std::pair{std::optional{std::chrono::milliseconds(3000)}, false}}) {
        SetIdleMonitor(std::make_unique<FixedIdle>(idle));
        CAutoReplyDlg dialog;
        EXPECT_EQ(dialog.NoIdleNote()->isVisibleTo(&dialog), noteShown);
    }
    // Removes the stub so later tests do not see it.
    SetIdleMonitor(nullptr);
}

TEST_F(RulesWindows, FullScreenTakesItsTitleFromTheLanguageFile)
{
    QDir(dir.path()).mkpath(u"LANG"_s);
    test::writeFile(dir.file(u"LANG/DE.txt"_s), EncodeLanguageLines(u"29200\tSMS im Vollbild\r\n"_s,
                                                                    LanguageFileEncoding::Utf16Le, true));
    for (const bool german : {false, true}) {
        language().SelectLanguage(german ? 0 : -1, german ? 1031 : 0);
        ShowFullScreen(u"0151"_s, u"hello"_s, -1);
        ASSERT_TRUE(fullScreenWindow());
        EXPECT_EQ(fullScreenWindow()->windowTitle(), german ? u"SMS im Vollbild"_s : u"FullScreen SMS"_s);
        fullScreenWindow()->close();
        // Closing defers deletion, so deferred deletes are flushed before the next pass opens a
        // window of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    language().SelectLanguage(-1, 0);
}

TEST_F(RulesWindows, FullScreenPagesThroughItsMessagesAndForgetsThemOnClose)
{
    // Every call adds to the one open window, which shows the newest message: 3 of 3.
    for (int i = 1; i <= 3; ++i)
        ShowFullScreen(u"0151 <Anna>"_s, u"Message %1"_s.arg(i), -1);
    CFullScreen* w = fullScreenWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FooterRight(), u"<3 of 3>"_s);
    QTest::keyClick(w, Qt::Key_Left);
    EXPECT_EQ(w->FooterRight(), u"<2 of 3>"_s);
    QTest::keyClick(w, Qt::Key_Right);
    QTest::keyClick(w, Qt::Key_Right);
    // Stepping right past the last message stays on it.
    EXPECT_EQ(w->Position(), 3) << "not after the last";
    // A limit of -1 leaves a countdown of more than a million seconds.
    EXPECT_GT(w->SecondsLeft(), 1000000);
    QTest::keyClick(w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fullScreenWindow(), nullptr);
    // Once the window is gone, a new call starts a fresh window holding only its own message.
    ShowFullScreen(u"0151"_s, u"again"_s, 5);
    ASSERT_TRUE(fullScreenWindow());
    EXPECT_EQ(fullScreenWindow()->Count(), 1);
    fullScreenWindow()->close();
}

} // namespace
} // namespace tv

int main(int argc, char** argv)
{
    // The QApplication must exist before any test builds a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
