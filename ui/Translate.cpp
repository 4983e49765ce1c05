/*
 * Installs the toolkit's own translations and replaces the English texts of dialogs and menus with
 * language-file texts looked up by number. A dialog's controls carry a number in a dynamic
 * property. TranslateDialog finds the dialog's block in a static table, sets the caption (also on
 * its tab when the dialog is a tab page), then sets every tagged child whose number has an entry.
 * Menus use a numbering scheme instead of a table: popup titles sit at the block plus the popup's
 * position, and entries at block + 100 + 100 * position + index.
 */
#include "ui/Translate.h"

#include "core/Language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Only dialog numbers from 100 to 334 inclusive are looked up.
constexpr int kFirstTranslatedDialog = 100;
constexpr int kLastTranslatedDialog = 334;

// Picks the setter by widget type. Buttons and labels take setText and group boxes their title.
// Any other widget with a text property gets the text through the meta-object, and the rest get a
// window title.
void SetControlText(QWidget* control, const QString& text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (control->metaObject()->indexOfProperty("text") >= 0)
        control->setProperty("text", text);
    else
        control->setWindowTitle(text);
}

// A property page's own text is its tab's caption.
void SetDialogCaption(QWidget* dialog, const QString& text)
{
    dialog->setWindowTitle(text);
    // A tab page's parent is the tab widget's inner stack, so the tab widget is the stack's
    // parent. indexOf gives -1 for a widget that is not one of its pages, which leaves the tabs
    // alone.
    auto* stack = qobject_cast<QStackedWidget*>(dialog->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs) {
        const int index = tabs->indexOf(dialog);
        if (index >= 0) tabs->setTabText(index, text);
    }
}

} // namespace

QTranslator* InstallToolkitTexts(const LanguageChoice& choice)
{
    QCoreApplication* app = QCoreApplication::instance();
    // English needs no translator, and without an application object there is nothing to own one.
    if (choice.isEnglish() || !app) return nullptr;
    // Parented to the application, which owns it once loaded; when loading fails it is deleted
    // here and nullptr is returned.
    auto* translator = new QTranslator(app);
    // The file name is built from qtbase, the "_" prefix and the locale's name parts, and looked
    // up in the toolkit's translations folder.
    if (!translator->load(LanguageLocale(choice), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void SetControlId(QWidget* control, int controlId)
{
    control->setProperty(kControlIdProperty, controlId);
}

// Built once on first call. TranslateDialog searches it in order and stops at the first match, so
// a block that repeats an earlier dialog number is never used. The true flag adds a colon after
// the text.
const QList<DialogTextBlock>& DialogTextBlocks()
{
    // Dialogs not listed here, and controls not listed in their block, keep their English texts.
    static const QList<DialogTextBlock> blocks = {
        {100, 11600, {}}, // About
        {168, 10201, {}}, // current rules
        {169, 10101, {}}, // rule
        {170, 11100, {}}, // automatic reply text of a rule
        {171, 10900, {}}, // launch application
        {172, 11300, {}}, // contacts
        {185, 11400, {}}, // favourites
        {186,
         10701, // Basic settings page
         {{1050, 10702},
          {1051, 10703},
          {1034, 10704},
          {1029, 10705},
          {1031, 10706},
          {1035, 10707},
          {1036, 10708},
          {1042, 221},
          {1055, 323, true},
          {1056, 10709},
          {1089, 10710},
          {1088, 10711},
          {1090, 10712},            // 1090 takes the block's next number
          {1091, 10713}}},          // and so does 1091, desktop notifications, added after it
        {187, 10801, {}},           // Advanced settings page
        {199, 11700, {{2, 11701}}}, // export; 2: Cancel
        {200, 11800, {{1084, 11801}, {1083, 11802}, {2, 11803}}}, // import
    };
    return blocks;
}

void TranslateDialog(QWidget* dialog, int dialogNumber)
{
    if (!dialog || dialogNumber < kFirstTranslatedDialog || dialogNumber > kLastTranslatedDialog) return;
    if (language().IsEnglish()) return;
    const DialogTextBlock* block = nullptr;
    for (const DialogTextBlock& b : DialogTextBlocks()) {
        if (b.dialogNumber == dialogNumber) {
            block = &b;
            break;
        }
    }
    if (!block) return;
    const QString caption = GetText(block->captionTextId);
    // An empty text means the language layer has none, so the English caption stays.
    if (!caption.isEmpty()) SetDialogCaption(dialog, caption);
    // Children are gathered once, at every depth. Every child carrying an entry's number is set,
    // not only the first one.
    const QList<QWidget*> children = dialog->findChildren<QWidget*>();
    for (const DialogControlText& entry : block->controls) {
        const QString text = GetText(entry.textId);
        if (text.isEmpty()) continue;
        // The colon goes after the translated text, for example text 323 for control 1055.
        const QString shown = entry.addColon ? text + u':' : text;
        for (QWidget* child : children) {
            const QVariant id = child->property(kControlIdProperty);
            if (id.isValid() && id.toInt() == entry.controlId) SetControlText(child, shown);
        }
    }
}

void TranslatePopup(QMenu* popup, int position, int textBlock)
{
    if (!popup || language().IsEnglish()) return;
    int entry = 0;
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) continue;
        // Example: block 24000, popup 1, third entry that is not a separator (index 2) reads text
        // 24202. Separators do not advance the index.
        const QString text = GetText(textBlock + 100 + 100 * position + entry);
        if (!text.isEmpty()) action->setText(text);
        ++entry;
    }
}

void TranslateMenu(QMenu* menu, int textBlock)
{
    if (!menu || language().IsEnglish()) return;
    const QList<QAction*> actions = menu->actions();
    bool hasPopups = false;
    for (QAction* action : actions)
        hasPopups = hasPopups || action->menu() != nullptr;
    // A menu with no sub-menus is treated as popup 0, so the tray menu's entries read 23100, 23101
    // and 23102.
    if (!hasPopups) {
        TranslatePopup(menu, 0, textBlock);
        return;
    }
    int position = 0;
    for (QAction* action : actions) {
        if (QMenu* popup = action->menu()) {
            // position counts every action, plain ones included, so a popup's number is its index
            // among all of the menu's entries.
            const QString title = GetText(textBlock + position);
            if (!title.isEmpty()) action->setText(title);
            TranslatePopup(popup, position, textBlock);
        }
        ++position;
    }
}

} // namespace tv
