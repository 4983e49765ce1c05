/*
 * Runs the Paste Numbers dialog. The clipboard text is shown in an editable field.
 * ChoosePasteSeparator guesses a separator and preselects Tab, Line feed or Other.
 * SplitPastedNumbers fills the list from the text using the chosen separator. Any edit to the
 * text, the Other character or the radio choice runs split() again, so the list follows the latest
 * settings, except while Other is empty. Remove deletes the current list line, and Lines reads
 * back whatever the list then holds, which RunPasteNumbers returns only when the dialog is
 * accepted.
 */
#include "ui/send/PasteNumbers.h"

#include "core/Language.h"
#include "ui/Translate.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The dialog's texts are looked up as small offsets added to this base.
constexpr int kPasteTexts = kSendWindowTexts + 200;

} // namespace

PasteChoice ChoosePasteSeparator(const QString& text)
{
    // The checks run in a fixed priority, so a tab wins over a line feed when both occur:
    // "a\tb\nc" gives Tab and splits into "a" and "b\nc".
    if (text.contains(u'\t')) return {PasteSeparator::Tab, {}};
    if (text.contains(u'\n')) return {PasteSeparator::LineFeed, {}};
    // Only the first matching character in this order is chosen, so "1,2;3" gives ";". A text with
    // none of these falls back to a blank, and a single number then splits into one piece.
    if (text.contains(u';')) return {PasteSeparator::Other, u";"_s};
    if (text.contains(u',')) return {PasteSeparator::Other, u","_s};
    return {PasteSeparator::Other, u" "_s};
}

QStringList SplitPastedNumbers(const QString& text, QChar separator)
{
    // A null character comes from an empty Other field.
    if (separator.isNull()) return {};
    QString clean = text;
    // Carriage returns are removed first, so CR LF line ends leave no trailing return on a number:
    // "1\r\n2" cut at a line feed gives "1" and "2".
    clean.remove(u'\r');
    QStringList lines;
    // SkipEmptyParts drops the pieces between adjacent separators and at either end, so ",1,,2,"
    // gives "1" and "2". Pieces are not trimmed, so "1, 2" cut at ',' keeps " 2" with its blank.
    for (const QString& piece : clean.split(separator, Qt::SkipEmptyParts))
        lines.append(piece);
    return lines;
}

CPasteNumbers::CPasteNumbers(const QString& clipboardText, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kPasteTexts + 0));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(GetText(kPasteTexts + 1), this), 0, 0);
    m_text = new QPlainTextEdit(this);
    layout->addWidget(m_text, 1, 0);
    auto* box = new QGroupBox(GetText(kPasteTexts + 2), this);
    auto* boxLayout = new QGridLayout(box);
    m_tab = new QRadioButton(GetText(kPasteTexts + 3), box);
    m_lineFeed = new QRadioButton(GetText(kPasteTexts + 4), box);
    m_other = new QRadioButton(GetText(kPasteTexts + 5), box);
    m_otherText = new QLineEdit(box);
    // Only one character fits, and separator() uses the first character anyway.
    m_otherText->setMaxLength(1);
    m_otherText->setFixedWidth(40);
    boxLayout->addWidget(m_tab, 0, 0);
    boxLayout->addWidget(m_lineFeed, 1, 0);
    boxLayout->addWidget(m_other, 2, 0);
    boxLayout->addWidget(m_otherText, 2, 1);
    layout->addWidget(box, 2, 0);
    layout->addWidget(new QLabel(GetText(kPasteTexts + 6), this), 0, 1);
    m_list = new QListWidget(this);
    layout->addWidget(m_list, 1, 1, 2, 1);
    auto* remove = new QPushButton(GetText(kSendWindowTexts + 102), this);
    layout->addWidget(remove, 3, 1, Qt::AlignLeft);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 4, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The guess is applied before the signals below are connected, so setting the radio button,
    // the Other text and the plain text here triggers no split; the one explicit call fills the
    // list once.
    const PasteChoice choice = ChoosePasteSeparator(clipboardText);
    (choice.separator == PasteSeparator::Tab        ? m_tab
     : choice.separator == PasteSeparator::LineFeed ? m_lineFeed
                                                    : m_other)
        ->setChecked(true);
    m_otherText->setText(choice.other);
    m_otherText->setEnabled(m_other->isChecked());
    m_text->setPlainText(clipboardText);
    split();

    connect(m_text, &QPlainTextEdit::textChanged, this, &CPasteNumbers::split);
    connect(m_otherText, &QLineEdit::textChanged, this, &CPasteNumbers::split);
    for (QRadioButton* b : {m_tab, m_lineFeed, m_other})
        connect(b, &QRadioButton::toggled, this, [this] {
            m_otherText->setEnabled(m_other->isChecked());
            split();
        });
    connect(remove, &QPushButton::clicked, this, [this] {
        // After a removal a current row is kept, at the same position or on the last row when the
        // bottom line was removed, so Remove can be pressed again and again.
        const int row = m_list->currentRow();
        if (row < 0) return;
        delete m_list->takeItem(row);
        if (m_list->count() > 0) m_list->setCurrentRow(std::min(row, m_list->count() - 1));
    });
    TranslateDialog(this, 333);
}

QChar CPasteNumbers::separator() const
{
    if (m_tab->isChecked()) return u'\t';
    if (m_lineFeed->isChecked()) return u'\n';
    const QString other = m_otherText->text();
    // An empty Other field gives a null character, and split() then leaves the list as it stands.
    return other.isEmpty() ? QChar() : other.front();
}

void CPasteNumbers::split()
{
    const QChar sep = separator();
    if (sep.isNull()) return;
    m_list->clear();
    // The list is rebuilt from the whole text, so any change of text or separator brings back
    // lines removed by hand.
    m_list->addItems(SplitPastedNumbers(m_text->toPlainText(), sep));
}

QStringList CPasteNumbers::Lines() const
{
    QStringList lines;
    // The list is read rather than the text split again, so lines taken out with Remove stay out.
    for (int i = 0; i < m_list->count(); ++i)
        lines.append(m_list->item(i)->text());
    return lines;
}

QStringList RunPasteNumbers(QWidget* parent, const QString& clipboardText)
{
    CPasteNumbers dialog(clipboardText, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.Lines() : QStringList();
}

} // namespace tv
