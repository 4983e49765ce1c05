/*
 * The message editor of the send window. It accepts only plain text, and pasted or dropped text
 * has its control characters, tabs included, turned into blanks. Once a speller is set, a
 * highlighter marks words on the document. SelectNextMisspelt moves the selection to the next word
 * the speller rejects, and the context menu offers the speller's suggestions for the selection or
 * for a misspelt word under the click.
 */
#include "ui/send/MessageEdit.h"

#include "core/Language.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/send/Spelling.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace tv {

QString PlainMessageText(QString text)
{
    // Each character below 0x20 except newline and carriage return becomes a blank, so "a\tb"
    // becomes "a b".
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\r') c = u' ';
    return text;
}

CSendMessageEdit::CSendMessageEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Tab moves focus to the next control instead of typing a tab.
    setTabChangesFocus(true);
    setViewportMargins(5, 0, 0, 0);
}

void CSendMessageEdit::SetSpeller(Speller* speller)
{
    m_speller = speller;
    // The old highlighter is deleted before a new one is made; a null speller leaves no
    // highlighting.
    delete m_highlighter;
    m_highlighter = speller ? new SpellHighlighter(speller, document()) : nullptr;
}

bool CSendMessageEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Any data carrying text is accepted; insertFromMimeData uses only the text.
    return source->hasText();
}

void CSendMessageEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText()) return;
    textCursor().insertText(PlainMessageText(source->text()));
    // Tabs that were already in the message go too, as the paste promises a text free of them.
    QTextCursor found = document()->find(u"\t"_s);
    while (!found.isNull()) {
        found.insertText(u" "_s);
        // Each search starts from the blank just written, so the loop moves forward through the
        // document and ends when no tab is left.
        found = document()->find(u"\t"_s, found);
    }
}

bool CSendMessageEdit::SelectNextMisspelt()
{
    if (!m_speller) return false;
    const QString text = toPlainText();
    const QList<WordSpan> words = WordsOf(text);
    // The search starts at the end of the selection. Pass 0 checks words starting there or later,
    // and pass 1 wraps round to earlier words. For example, with the caret at 10 and words at 4
    // and 12, the word at 12 is checked first, then the word at 4.
    const int caret = textCursor().selectionEnd();
    for (int pass = 0; pass < 2; ++pass) {
        for (const WordSpan& w : words) {
            if ((pass == 0 && w.start < caret) || (pass == 1 && w.start >= caret)) continue;
            if (m_speller->Check(text.mid(w.start, w.length))) continue;
            QTextCursor c(document());
            c.setPosition(w.start);
            c.setPosition(w.start + w.length, QTextCursor::KeepAnchor);
            setTextCursor(c);
            return true;
        }
    }
    // False when no speller is set or every word passes the check.
    return false;
}

QMenu* CSendMessageEdit::BuildContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && m_speller) {
        // A right click on a misspelt word offers its suggestions without selecting it first.
        QTextCursor at = cursorForPosition(pos);
        const QString blockText = at.block().text();
        const int inBlock = at.positionInBlock();
        for (const WordSpan& w : WordsOf(blockText)) {
            // A click exactly at a word's end still counts. Only the first word containing the
            // click is considered, and a correctly spelt word leaves the selection alone.
            if (inBlock < w.start || inBlock > w.start + w.length) continue;
            if (!m_speller->Check(blockText.mid(w.start, w.length))) {
                cursor.setPosition(at.block().position() + w.start);
                cursor.setPosition(at.block().position() + w.start + w.length, QTextCursor::KeepAnchor);
                setTextCursor(cursor);
            }
            break;
        }
    }
    menu->addAction(TextOr(20200, u"Undo"_s), this, &QTextEdit::undo)->setEnabled(document()->isUndoAvailable());
    // `cursor` holds the word selected above, if any, so Cut, Copy and the suggestions follow it.
    menu->addAction(TextOr(20201, u"Cut"_s), this, &QTextEdit::cut)->setEnabled(cursor.hasSelection());
    menu->addAction(TextOr(20202, u"Copy"_s), this, &QTextEdit::copy)->setEnabled(cursor.hasSelection());
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    menu->addAction(TextOr(20203, u"Paste"_s), this, &QTextEdit::paste)->setEnabled(clip && canInsertFromMimeData(clip));
    if (m_speller && cursor.hasSelection()) {
        menu->addSeparator();
        // Suggestions are asked for the trimmed selected text.
        const QStringList suggestions = m_speller->Suggest(cursor.selectedText().trimmed());
        if (suggestions.isEmpty())
            menu->addAction(TextOr(344, u"(No Suggestions)"_s))->setEnabled(false);
        for (const QString& s : suggestions) {
            menu->addAction(s, this, [this, s] {
                // Inserting through the editor's current cursor replaces whatever is selected when
                // the suggestion is chosen.
                QTextCursor c = textCursor();
                c.insertText(s);
            });
        }
    }
    return menu;
}

void CSendMessageEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // A fresh menu is built for each right click and deleted once exec returns.
    QMenu* menu = BuildContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace tv
