#pragma once
// "Auto Reply": the reply texts for SMS and missed calls, "Only reply to known contacts" and the
// automatic activation after a number of idle minutes (settings AutoReplySMS, AutoReplyPhone,
// AutoReplyFlags).

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace tv {

class CAutoReplyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAutoReplyDlg(QWidget* parent = nullptr);

    QCheckBox* SmsBox() const { return m_smsBox; }
    QCheckBox* CallsBox() const { return m_callsBox; }
    QCheckBox* ContactsBox() const { return m_contactsBox; }
    QCheckBox* IdleBox() const { return m_idleBox; }
    QPlainTextEdit* SmsText() const { return m_smsText; }
    QPlainTextEdit* CallText() const { return m_callText; }
    QSpinBox* Minutes() const { return m_minutes; }
    // Shown when the desktop tells no idle time.
    QLabel* NoIdleNote() const { return m_noIdleNote; }
    QLabel* OnceNote() const { return m_onceNote; }

    // Stores the texts and flags and saves the settings.
    void accept() override;

private:
    void updateEnabling();

    QCheckBox *m_smsBox, *m_callsBox, *m_contactsBox, *m_idleBox;
    QPlainTextEdit *m_smsText, *m_callText;
    QSpinBox* m_minutes;
    QLabel* m_noIdleNote;
    QLabel* m_onceNote;
};

// The main window's "Auto Reply" command: off when on; otherwise the dialog, and on its OK the
// reply is on at once (or, with automatic activation, after the idle minutes).
void ToggleAutoReply(QWidget* owner);

} // namespace tv
