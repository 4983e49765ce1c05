/*
 * A modal editor for one message template's name and text. The OK button is enabled only while the
 * trimmed name is not empty. RunTemplateDialog copies the results back through its pointers only
 * when the dialog is accepted.
 */
#include "ui/send/TemplateDialog.h"

#include "core/Language.h"
#include "ui/Translate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace tv {

CTemplateDlg::CTemplateDlg(const QString& name, const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kSendWindowTexts + 5));
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(name, this);
    m_text = new QPlainTextEdit(text, this);
    form->addRow(GetText(354, true), m_name);
    form->addRow(GetText(355, true), m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Re-run on every edit of the name, so a name of spaces alone cannot be confirmed.
    const auto enable = [this, ok] { ok->setEnabled(!m_name->text().trimmed().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, enable);
    // Called once here so OK starts in the right state for the name passed in.
    enable();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 260);
    TranslateDialog(this, 334);
}

QString CTemplateDlg::Name() const
{
    // The name is returned trimmed, matching the check that enabled OK.
    return m_name->text().trimmed();
}

QString CTemplateDlg::Text() const
{
    return m_text->toPlainText();
}

bool RunTemplateDialog(QWidget* parent, QString* name, QString* text)
{
    // Both pointers are dereferenced, so they must not be null; on Cancel they keep their values.
    CTemplateDlg dialog(*name, *text, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    *name = dialog.Name();
    *text = dialog.Text();
    return true;
}

} // namespace tv
