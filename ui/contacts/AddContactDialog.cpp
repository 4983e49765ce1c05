/*
 * Builds the Add New Contact form and adds a typed contact to the contact list. The dialog only
 * gathers and checks the four fields. The caller reads them through the field accessors and passes
 * them to AddTypedContact.
 */
#include "ui/contacts/AddContactDialog.h"

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "ui/Translate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace tv {

CAddContactDlg::CAddContactDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kContactWindowTexts));
    auto* form = new QFormLayout(this);
    auto* header = new QLabel(GetText(339), this);
    header->setStyleSheet(u"QLabel { background: white; padding: 8px; font-weight: bold; }"_s);
    form->addRow(header);
    m_name = new QLineEdit(this);
    m_company = new QLineEdit(this);
    m_number = new QLineEdit(this);
    m_category = new QLineEdit(this);
    form->addRow(GetText(200, true), m_name);
    form->addRow(GetText(303, true), m_company);
    form->addRow(GetText(201, true), m_number);
    form->addRow(GetText(304, true), m_category);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddContactDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(380, sizeHint().height());
    TranslateDialog(this, 316);
}

void CAddContactDlg::accept()
{
    // A name or number of spaces only counts as empty, and the beep leaves the dialog open with
    // what was typed. The field texts themselves are not trimmed here.
    if (m_name->text().trimmed().isEmpty() || m_number->text().trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

int AddTypedContact(const QString& name, const QString& company, const QString& number, const QString& category)
{
    Contact known;
    // A number already known returns that contact's id, and the typed name, company and category
    // are dropped.
    if (contactList().FindByNumber(number, &known)) return known.id;
    // Add takes the number before the company, unlike this function's own parameter order.
    const int id = contactList().Add(name, number, company, category, Work, true, false);
    // Saved and regrouped at once so that a new category appears in the category groups.
    contactList().Save();
    BuildCategoryGroups();
    return id;
}

} // namespace tv
