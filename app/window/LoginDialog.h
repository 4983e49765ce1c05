#pragma once
// The start-up password prompt: a white header band with the request, the password field, OK and
// Cancel. A wrong password keeps the prompt open; Cancel ends the start.

#include <QDialog>

class QLineEdit;

namespace tv {

class SettingsRecord;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(const SettingsRecord& settings, QWidget* parent = nullptr);
    QLineEdit* PasswordField() const { return m_password; }

    void accept() override;

Q_SIGNALS:
    void rejectedPassword();

private:
    const SettingsRecord& m_settings;
    QLineEdit* m_password = nullptr;
};

} // namespace tv
