#pragma once
// Dialog and menu texts from the language file. The language file names a dialog's controls by
// number; a control carries its number in the dynamic property "controlId" (int), set with
// SetControlId when the dialog is built. Both functions do nothing for English, and a number the
// language layer has no text for leaves the control's English text as it is.

#include <QList>

class QMenu;
class QTranslator;
class QWidget;

namespace tv {

struct LanguageChoice;

// The toolkit's own texts (OK, Cancel, the file and colour dialogs, the text fields' menus) in the
// program's language, from the toolkit's installed translations. Returns the translator, owned by
// the application, or nullptr for English and for a language the toolkit has no translation of.
QTranslator* InstallToolkitTexts(const LanguageChoice& choice);

inline constexpr char kControlIdProperty[] = "controlId";

void SetControlId(QWidget* control, int controlId);

// One control of a dialog block: the control's number, the text number, and whether ":" is added.
struct DialogControlText {
    int controlId;
    int textId;
    bool addColon = false;
};

// The language-file numbers of one dialog: the first is the dialog's own window text.
struct DialogTextBlock {
    int dialogNumber;
    int captionTextId;
    QList<DialogControlText> controls;
};

// The table of dialog blocks, by dialog number.
const QList<DialogTextBlock>& DialogTextBlocks();

// Sets the dialog's window text (and its tab's text when it is a page of a tab widget) and the
// texts of its listed controls. Dialog numbers outside 100-334 and dialogs without a block keep
// their English texts.
void TranslateDialog(QWidget* dialog, int dialogNumber);

// Each menu resource has a text block of its own in the language file, so that no menu shows
// another's words: popup p of the menu gets text block + p and the entries of popup p other than
// separators, counted k from 0, get text block + 100 + 100 * p + k.
inline constexpr int kTrayMenuTexts = 23000; // the notification icon's menu: 23100 open, 23101 web site, 23102 exit
inline constexpr int kListMenuTexts = 24000; // the message list's popups (0 unread, 1 read) and the folder tree's (4)

// Windows whose texts no language file had numbers for take a block of their own from 25000 on,
// a thousand numbers a family, in the English table and in each language file.
inline constexpr int kSendWindowTexts = 25000;    // mode tabs +0..5, lists +100, Paste Numbers +200
inline constexpr int kContactWindowTexts = 26000; // contact editor +0, categories +100, groups +200
inline constexpr int kNoticeWindowTexts = 27000;  // conversations notice +0, Make a Call +100
// The settings' pages +0..200, About, Print, Select Folder +300, the connection guide +400, the USB
// start +500, the Style page's preview +600.
inline constexpr int kSettingsWindowTexts = 28000;
// Auto Reply +0, the rule page and its details +100, the full-screen window +200.
inline constexpr int kRulesWindowTexts = 29000;
// 30000 to 30999 are the phone app's own screen texts.
// The message list's Size column +0, the welcome's closing sentence +1, Report a Problem +2, the
// login +3, the empty recent list +4, the file dialogs' file types and the import's result +100, the
// Style menu's looks +200.
inline constexpr int kMainWindowTexts = 31000;
// The message list's Folder column +0 and its search count +1; a call in progress +10 on.
inline constexpr int kViewAndCallTexts = 33000;

// A menu as a menu resource: its entries with sub-menus are its popups by position p (from 0).
// A menu without sub-menus is shown as one popup by itself (the notification icon's menu): it is
// popup 0. Actions keep their commands.
void TranslateMenu(QMenu* menu, int textBlock);
// The entries of a popup shown by itself, at position `position` of its menu resource.
void TranslatePopup(QMenu* popup, int position, int textBlock);

} // namespace tv
