#pragma once
// The message field of the send window: plain text only (a paste brings no formatting, and tabs
// and other control characters become blanks, since the phone's wire format separates fields by
// tab), misspelt words underlined, and a context menu with Undo, Cut, Copy, Paste and the
// spelling suggestions for the selected (or clicked) word.

#include <QTextEdit>

namespace tv {

class Speller;
class SpellHighlighter;

// Tabs and control characters other than line breaks turned into blanks.
QString PlainMessageText(QString text);

class CSendMessageEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit CSendMessageEdit(QWidget* parent = nullptr);

    // Null switches spelling off.
    void SetSpeller(Speller* speller);
    Speller* SpellerInUse() const { return m_speller; }
    // Selects the next misspelt word after the caret (wrapping once); false when there is none.
    bool SelectNextMisspelt();
    // The menu the right mouse button shows, for `pos` in viewport coordinates.
    QMenu* BuildContextMenu(const QPoint& pos);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Speller* m_speller = nullptr;
    SpellHighlighter* m_highlighter = nullptr;
};

} // namespace tv
