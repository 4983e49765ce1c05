#pragma once
// The question a phone that waits to be paired puts to the user (device/Pairings.h).
//
// A phone with encryption: "Pair with PHONE?" with the verification code, which the phone shows
// too; "Pair" trusts its key for its identifier, "Cancel" refuses it. A phone that cannot encrypt:
// "PHONE cannot encrypt the connection. ... Connect anyway?" with Yes and No, No the default; Yes
// allows it without encryption. The dialog is not modal, so that the connection thread and the
// window go on; it closes by itself when the question was answered elsewhere (tellvanectl).

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tv {

class PairingDialog : public QDialog {
    Q_OBJECT
public:
    // Empty `code` and not `encrypted`: the old phone's question.
    PairingDialog(const QString& id, const QString& phoneName, const QString& code, bool encrypted,
                  QWidget* parent = nullptr);

    QString PhoneId() const { return m_id; }
    QLabel* QuestionLabel() const { return m_question; }
    QLabel* CodeLabel() const { return m_code; }
    QPushButton* PairButton() const { return m_pair; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The answer goes to the pairings.
    void accept() override;
    void reject() override;

private:
    void closeWhenAnswered();

    QString m_id;
    QLabel* m_question = nullptr;
    QLabel* m_code = nullptr;
    QPushButton* m_pair = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_answered = false;
};

// Opens the question for the waiting phone `id`, once (a second call for the same phone raises
// the open dialog). Nothing happens when the phone no longer waits.
void AskPairing(QWidget* parent, const QString& id);

} // namespace tv
