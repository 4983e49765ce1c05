/*
 * Edits the name and number of a favourite and stores them through SaveFavourite when OK is
 * pressed. The dialog holds a reference to the contact store and the id it was given, so the store
 * must outlive it. RunFavouritesDialog passes the process-wide list.
 */
#include "ui/contacts/FavouritesDialog.h"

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

CFavoritesDlg::CFavoritesDlg(ContactStore& contacts, const QString& name, const QString& number, int id,
                             QWidget* parent)
    : QDialog(parent), m_contacts(contacts), m_id(id)
{
    setWindowTitle(u"Favorites"_s);
    auto* form = new QFormLayout(this);
    auto* header = new QLabel(GetText(165), this);
    header->setStyleSheet(u"QLabel { background: white; padding: 8px; font-weight: bold; }"_s);
    form->addRow(header);
    m_name = new QLineEdit(name, this);
    m_number = new QLineEdit(number, this);
    SetControlId(m_name, 1037);
    SetControlId(m_number, 1038);
    form->addRow(GetText(200, true), m_name);
    form->addRow(GetText(201, true), m_number);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFavoritesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, sizeHint().height());
    TranslateDialog(this, 185);
}

void CFavoritesDlg::accept()
{
    // Both texts are trimmed before saving. When SaveFavourite refuses them, the dialog beeps and
    // stays open, so Accepted means the favourite was saved.
    if (!SaveFavourite(m_contacts, m_name->text().trimmed(), m_number->text().trimmed(), m_id)) {
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

bool RunFavouritesDialog(QWidget* parent, const QString& name, const QString& number, int id)
{
    CFavoritesDlg dialog(contactList(), name, number, id, parent);
    // True only when the favourite was saved, since accept closes the dialog only then.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tv
