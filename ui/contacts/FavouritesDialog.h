#pragma once
// "Favorites": a name and a number to star. OK goes through SaveFavourite (contacts/ContactStore.h):
// an unknown name becomes a new starred Mobile contact, a known one gets the number and the star.

#include <QDialog>

class QLineEdit;

namespace tv {

class ContactStore;

class CFavoritesDlg : public QDialog {
    Q_OBJECT
public:
    // `id` -1 for a new favourite.
    CFavoritesDlg(ContactStore& contacts, const QString& name, const QString& number, int id,
                  QWidget* parent = nullptr);

    QLineEdit* NameField() const { return m_name; }
    QLineEdit* NumberField() const { return m_number; }

    void accept() override;

private:
    ContactStore& m_contacts;
    int m_id;
    QLineEdit* m_name;
    QLineEdit* m_number;
};

// The dialog on the process-wide contact list; true after OK.
bool RunFavouritesDialog(QWidget* parent, const QString& name, const QString& number, int id = -1);

} // namespace tv
