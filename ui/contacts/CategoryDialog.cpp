/*
 * Fills a drop-down with the contact list's category choices and returns the one picked.
 */
#include "ui/contacts/CategoryDialog.h"

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "ui/Translate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

using namespace Qt::StringLiterals;

namespace tv {

CCategoryDlg::CCategoryDlg(const ContactStore& contacts, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kContactWindowTexts + 100));
    auto* form = new QFormLayout(this);
    m_choices = new QComboBox(this);
    // The choices are read once, when the dialog is built; the list does not follow later changes
    // while the dialog is open.
    m_choices->addItems(CategoryChoices(contacts));
    SetControlId(m_choices, 1070);
    form->addRow(GetText(kContactWindowTexts + 101), m_choices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TranslateDialog(this, 318);
}

QString CCategoryDlg::Chosen() const
{
    // currentIndex is -1 when there are no choices, so an empty category list gives an empty
    // result, just as Cancel does.
    return m_choices->currentIndex() < 0 ? QString() : m_choices->currentText();
}

QString RunCategoryDialog(QWidget* parent)
{
    CCategoryDlg dialog(contactList(), parent);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

} // namespace tv
