/*
 * Asks for the program's password in a modal dialog made of a bold header, a password field and OK
 * and Cancel buttons. OK closes the dialog only when the settings accept the typed password.
 */
#include "app/window/LoginDialog.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "ui/Translate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {

LoginDialog::LoginDialog(const SettingsRecord& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(u"Tellvane - "_s + GetText(kMainWindowTexts + 3));
    setObjectName(u"loginDialog"_s);
    auto* layout = new QVBoxLayout(this);
    // There is no top margin, so the white header band reaches the dialog's top edge; the side
    // margins are set on each row instead.
    layout->setContentsMargins(0, 0, 0, 12);

    auto* header = new QLabel(GetText(346), this);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    header->setFont(bold);
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    header->setPalette(white);
    header->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(header);

    auto* form = new QFormLayout;
    form->setContentsMargins(16, 8, 16, 0);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setObjectName(u"password"_s);
    form->addRow(u"Password:"_s, m_password);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setContentsMargins(16, 0, 16, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void LoginDialog::accept()
{
    // On success the base accept closes the dialog with Accepted; otherwise the dialog stays open
    // for another try.
    if (m_settings.CheckPassword(m_password->text())) {
        QDialog::accept();
        return;
    }
    // The wrong text is selected so that the next attempt overwrites it. rejectedPassword is
    // emitted before the message box, which blocks until it is dismissed.
    m_password->selectAll();
    Q_EMIT rejectedPassword();
    const QString problem = m_settings.PasswordProblem();
    // The property quietForTests skips the modal box. The settings' own problem text is shown when
    // there is one, otherwise a general message.
    if (!property("quietForTests").toBool())
        QMessageBox::critical(this, windowTitle(), problem.isEmpty() ? GetText(347) : problem);
}

} // namespace tv
