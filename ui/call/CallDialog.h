#pragma once
// CCallDlg, "Make a Call": the number field above the contacts that match it, "Call" and "Hangup".
// Enter in the field takes the selected row's number, Up and Down move through the rows, Ctrl+Enter
// calls; Enter never closes the dialog, Escape does. Closing it does not end a call on the phone.
// The buttons follow the call tracker: "Hangup" while a call is placed or going on, "Call" (with a
// number in the field) otherwise; the hint strip shows the call and its running time meanwhile.

#include "ui/send/ContactFilter.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tv {

class CCallDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCallDlg(QWidget* parent = nullptr);

    // The number put into the field when the dialog opens; kept between openings.
    void SetInitialNumber(const QString& number) { m_initialNumber = number; }
    QString InitialNumber() const { return m_initialNumber; }
    // Fills the dialog as it opens (exec() does it too); public so tests need not run it modally.
    void Prepare();

    QLineEdit* NumberField() const { return m_number; }
    QListWidget* List() const { return m_list; }
    QPushButton* CallButton() const { return m_call; }
    QPushButton* HangUpButton() const { return m_hangUp; }
    QString Hint() const;

    int exec() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& text);
    void numberEdited(const QString& text);
    void rowPicked(int row);
    void editKey(int key, bool ctrl);
    void placeCall();
    void hangUp();
    void setHint(int textId);
    // Enables the buttons and shows the call's line as the call tracker stands.
    void followCall();
    QPixmap pictureOf(const Contact& contact);

    QLineEdit* m_number = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_call = nullptr;
    QPushButton* m_hangUp = nullptr;
    QLabel* m_hint = nullptr;
    QString m_initialNumber;
    QList<SearchRow> m_rows;
    QHash<int, QPixmap> m_pictures;
    bool m_picking = false;
    bool m_placed = false; // this dialog placed the call the tracker follows
};

} // namespace tv
