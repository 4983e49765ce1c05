#pragma once
// "Contacts": the contact picker. Lists the contact list (one row per number: a Mobile row wins
// over the others with the same number), sorts by a clicked column, and yields the picked rows as
// recipient entries with their contact ids.

#include "contacts/Contact.h"

#include <QDialog>
#include <QList>

class QTreeWidget;

namespace tv {

class ContactStore;

struct PickedContact {
    QString entry; // FormatRecipientEntry of number and name
    int id = -1;
};

// The rows the picker lists, in list order, before any sorting.
QList<Contact> PickerRows(const ContactStore& contacts);

class CContactsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CContactsDlg(const ContactStore& contacts, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    // The selected rows with a number.
    QList<PickedContact> Picked() const;

private:
    QTreeWidget* m_list;
};

// Opens the picker on the process-wide contact list; empty on Cancel.
QList<PickedContact> RunContactPicker(QWidget* parent);

} // namespace tv
