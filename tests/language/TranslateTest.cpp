/*
 * Tests how dialogs, property-page tabs, menus and the toolkit's own texts are translated through
 * the process-wide language layer. The fixture points the data paths at a temporary program
 * folder, writes a Swedish language file of numbered lines there and selects it. Afterwards it
 * restores English and the default paths, so each fixture test starts and ends in the same global
 * state. Each test builds plain Qt widgets with English texts, runs a translate call over them and
 * compares the texts that result, both replaced and kept.
 */
#include "ui/Translate.h"

#include "core/Language.h"
#include "core/LanguageFile.h"
#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The process-wide language layer set to Swedish with a small language file.
class Translate : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_root.path()).mkpath(u"prog/LANG"_s);
        QDir(m_root.path()).mkpath(u"data"_s);
        tv::DataPaths p;
        p.programFolder = m_root.file(u"prog/"_s);
        p.dataFolder = m_root.file(u"data"_s);
        tv::setPaths(p);
        // Each line holds a text number, a tab and the text, ended by CR LF. Numbers 10709, 23001,
        // 23101 and 23201 are absent so that the tests can check what happens when a text is
        // missing.
        const QString file = u"10701\tGrundläggande\r\n"
                             u"10702\tVisa meddelande\r\n"
                             u"221\tKonversationer\r\n"
                             u"23000\tArkiv\r\n"
                             u"23100\tÖppna Tellvane\r\n"
                             u"23102\tAvsluta\r\n"
                             u"23200\tNy mapp\r\n"_s;
        tv::test::writeFile(m_root.file(u"prog/LANG/SE.txt"_s),
                            tv::EncodeLanguageLines(file, tv::LanguageFileEncoding::Utf16Le, true));
        tv::language().SelectLanguage(0, 1053);
    }
    void TearDown() override
    {
        tv::language().SelectLanguage(-1, 0);
        tv::setPaths(tv::DataPaths());
    }

    tv::test::TempFolder m_root;
};

// A page with one control for each case of TranslateDialog: an id with a text in the file, an id
// the dialog does not list, an id whose text number has no text, and a control with no id at all.
struct BasicPage {
    QWidget page;
    QCheckBox* first = new QCheckBox(u"Show message on systemtray"_s, &page);
    QLabel* label = new QLabel(u"Conversations"_s, &page);
    QPushButton* unlisted = new QPushButton(u"Select font..."_s, &page);
    QPushButton* noText = new QPushButton(u"Pick File..."_s, &page);
    QLabel* withoutId = new QLabel(u"plain"_s, &page);
    BasicPage()
    {
        page.setWindowTitle(u"Basic"_s);
        tv::SetControlId(first, 1050);
        tv::SetControlId(label, 1042);
        tv::SetControlId(unlisted, 4242);
        tv::SetControlId(noText, 1056); // 10709: in no file and no table
    }
};

} // namespace

TEST_F(Translate, DialogTakesItsBlock)
{
    BasicPage basic;
    // The expectations show the mapping for dialog 186: the title takes text 10701, control 1050
    // takes 10702 and control 1042 takes 221, while control 4242 is not listed for the dialog and
    // keeps its text.
    tv::TranslateDialog(&basic.page, 186);
    EXPECT_EQ(basic.page.windowTitle(), u"Grundläggande"_s);
    EXPECT_EQ(basic.first->text(), u"Visa meddelande"_s);
    EXPECT_EQ(basic.label->text(), u"Konversationer"_s);
    EXPECT_EQ(basic.unlisted->text(), u"Select font..."_s);
    EXPECT_EQ(basic.noText->text(), u"Pick File..."_s); // an empty lookup keeps the English text
    EXPECT_EQ(basic.withoutId->text(), u"plain"_s);
}

TEST_F(Translate, PropertyPageRenamesItsTab)
{
    QTabWidget sheet;
    auto* basic = new BasicPage;
    sheet.addTab(&basic->page, u"Basic"_s);
    tv::TranslateDialog(&basic->page, 186);
    EXPECT_EQ(sheet.tabText(0), u"Grundläggande"_s);
    // The tab widget has reparented the page, which is a member of BasicPage, so it is detached
    // before the struct is deleted.
    basic->page.setParent(nullptr);
    delete basic;
}

TEST_F(Translate, DialogsOutsideTheTableAndEnglishKeepTheirTexts)
{
    for (int number : {99, 335, 400, 188}) {
        BasicPage basic;
        tv::TranslateDialog(&basic.page, number);
        EXPECT_EQ(basic.page.windowTitle(), u"Basic"_s) << number;
        EXPECT_EQ(basic.first->text(), u"Show message on systemtray"_s) << number;
    }
    // Index -1 selects English even with a language identifier given, and English leaves dialog
    // 186 untranslated.
    tv::language().SelectLanguage(-1, 1053);
    BasicPage basic;
    tv::TranslateDialog(&basic.page, 186);
    EXPECT_EQ(basic.page.windowTitle(), u"Basic"_s);
    EXPECT_EQ(basic.label->text(), u"Conversations"_s);
}

TEST_F(Translate, NotificationIconMenu)
{
    QMenu menu;
    QAction* open = menu.addAction(u"Open Tellvane"_s);
    QAction* site = menu.addAction(u"Go to Website"_s);
    QAction* separator = menu.addSeparator();
    QAction* exit = menu.addAction(u"Exit"_s);
    open->setData(32772);
    // Entries are numbered from 23100 in order, separators skipped. Open takes 23100. Go to
    // Website takes 23101, which the file lacks, so the English text from kTrayMenuTexts stays.
    // Exit takes 23102.
    tv::TranslateMenu(&menu, tv::kTrayMenuTexts);
    EXPECT_EQ(open->text(), u"Öppna Tellvane"_s);
    EXPECT_EQ(site->text(), u"Go to Website"_s); // missing in the file: the English table's text
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(exit->text(), u"Avsluta"_s); // the separator is not counted
    EXPECT_EQ(open->data().toInt(), 32772);
    EXPECT_EQ(menu.actions().size(), 4);
}

TEST_F(Translate, MenuWithPopups)
{
    QMenu bar;
    QMenu* first = bar.addMenu(u"File"_s);
    QAction* firstEntry = first->addAction(u"Open"_s);
    QMenu* second = bar.addMenu(u"Folder"_s);
    second->addSeparator();
    QAction* secondEntry = second->addAction(u"New Folder"_s);
    QAction* secondNext = second->addAction(u"Rename"_s);
    // In a menu bar, popup i takes 23000 + i and its entries start at 23100 + 100 * i. File is
    // 23000 and Open 23100. Folder is 23001. Past its separator, New Folder takes 23200 and Rename
    // 23201.
    tv::TranslateMenu(&bar, tv::kTrayMenuTexts);
    EXPECT_EQ(first->menuAction()->text(), u"Arkiv"_s);
    EXPECT_EQ(firstEntry->text(), u"Öppna Tellvane"_s);
    EXPECT_EQ(second->menuAction()->text(), u"Folder"_s); // 23001 is known nowhere
    EXPECT_EQ(secondEntry->text(), u"Ny mapp"_s);
    EXPECT_EQ(secondNext->text(), u"Rename"_s);

    tv::language().SelectLanguage(-1, 0);
    QMenu english;
    QAction* entry = english.addAction(u"Open Tellvane"_s);
    tv::TranslateMenu(&english, tv::kTrayMenuTexts);
    EXPECT_EQ(entry->text(), u"Open Tellvane"_s);
}

TEST(ToolkitTexts, FollowTheProgramsLanguage)
{
    EXPECT_EQ(tv::InstallToolkitTexts(tv::LanguageChoice()), nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);

    // A language the toolkit has no translation of keeps the English texts, quietly.
    EXPECT_EQ(tv::InstallToolkitTexts(tv::LanguageForIdentifier(1078)), nullptr); // Afrikaans

    // German needs Qt's translation files on the system, and the assertion message names the
    // package that holds them.
    QTranslator* german = tv::InstallToolkitTexts(tv::LanguageForIdentifier(1031));
    ASSERT_NE(german, nullptr) << "qt6-translations-l10n installed?";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Abbrechen"_s);
    // A QTranslator removes itself from the application when destroyed, so the English text
    // returns.
    delete german; // removes it from the application
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
