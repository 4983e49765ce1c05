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
    setWindowTitle(u"Add New Contact"_s);
    auto* form = new QFormLayout(this);
    auto* header = new QLabel(GetText(339), this);
    header->setStyleSheet(u"QLabel { background: white; padding: 8px; font-weight: bold; }"_s);
    form->addRow(header);
    m_name = new QLineEdit(this);
    m_company = new QLineEdit(this);
    m_number = new QLineEdit(this);
    m_category = new QLineEdit(this);
    form->addRow(u"Name:"_s, m_name);
    form->addRow(u"Company:"_s, m_company);
    form->addRow(u"Number:"_s, m_number);
    form->addRow(u"Category:"_s, m_category);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddContactDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(380, sizeHint().height());
    TranslateDialog(this, 316);
}

void CAddContactDlg::accept()
{
    if (m_name->text().trimmed().isEmpty() || m_number->text().trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

int AddTypedContact(const QString& name, const QString& company, const QString& number, const QString& category)
{
    Contact known;
    if (contactList().FindByNumber(number, &known)) return known.id;
    const int id = contactList().Add(name, number, company, category, Work, true, false);
    contactList().Save();
    BuildCategoryGroups();
    return id;
}

} // namespace tv
