#pragma once
// "Multiple Categories": one category of the contact list, chosen from a drop-down list.

#include <QDialog>

class QComboBox;

namespace tv {

class ContactStore;

class CCategoryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCategoryDlg(const ContactStore& contacts, QWidget* parent = nullptr);
    QComboBox* Choices() const { return m_choices; }
    // The chosen category; empty when none is chosen.
    QString Chosen() const;

private:
    QComboBox* m_choices;
};

// Opens the dialog on the process-wide contact list; empty on Cancel.
QString RunCategoryDialog(QWidget* parent);

} // namespace tv
