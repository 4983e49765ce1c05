#pragma once
// "Add New Contact...": name, company, number and category of a contact typed by hand. OK is
// refused while the name or the number is empty; the caller decides whether to add it.

#include <QDialog>

class QLineEdit;

namespace tv {

class CAddContactDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAddContactDlg(QWidget* parent = nullptr);

    QLineEdit* NameField() const { return m_name; }
    QLineEdit* CompanyField() const { return m_company; }
    QLineEdit* NumberField() const { return m_number; }
    QLineEdit* CategoryField() const { return m_category; }

    void accept() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_company;
    QLineEdit* m_number;
    QLineEdit* m_category;
};

// Adds the contact at the back of the contact list (kind Work) unless a contact already has the
// number, saves the list and rebuilds the category groups. Returns the id of the contact that
// now has the number.
int AddTypedContact(const QString& name, const QString& company, const QString& number, const QString& category);

} // namespace tv
