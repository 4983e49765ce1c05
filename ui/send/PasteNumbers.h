#pragma once
// "Paste Numbers": turns a column (or a row) of numbers from the clipboard into recipients. The
// separator is guessed from the text, the user may change it, remove lines, and OK hands the
// lines to the To field one by one as if typed.

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;

namespace tv {

enum class PasteSeparator { Tab, LineFeed, Other };

struct PasteChoice {
    PasteSeparator separator = PasteSeparator::Other;
    QString other; // the "Other" field: ";", "," or a blank
};

// Tab when the text holds one; else line feed; else Other with ";", "," or a blank.
PasteChoice ChoosePasteSeparator(const QString& text);
// Carriage returns removed, cut at every separator, empty pieces dropped. An empty separator
// gives nothing.
QStringList SplitPastedNumbers(const QString& text, QChar separator);

class CPasteNumbers : public QDialog {
    Q_OBJECT
public:
    CPasteNumbers(const QString& clipboardText, QWidget* parent = nullptr);
    QStringList Lines() const;

    QPlainTextEdit* TextField() const { return m_text; }
    QListWidget* List() const { return m_list; }

private:
    void split();
    QChar separator() const;

    QPlainTextEdit* m_text;
    QRadioButton* m_tab;
    QRadioButton* m_lineFeed;
    QRadioButton* m_other;
    QLineEdit* m_otherText;
    QListWidget* m_list;
};

// Opens the dialog on the clipboard text; the lines on OK, nothing on Cancel.
QStringList RunPasteNumbers(QWidget* parent, const QString& clipboardText);

} // namespace tv
