/*
 * Shows one non-modal question per waiting phone and passes the user's answer to the pairings
 * store. Each dialog deletes itself when closed, and AskPairing keeps guarded pointers to the open
 * ones, so a second request for the same phone raises the existing window instead of opening
 * another. Every answer path sets m_answered first, so accept, reject and the once-a-second check
 * that closes the dialog when the phone has left the waiting list together answer the pairings at
 * most once.
 */
#include "ui/dialogs/PairingDialog.h"

#include "core/Language.h"
#include "device/Pairings.h"
#include "ui/dialogs/DialogServices.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Looks the identifier up in the current waiting list; a phone that is no longer listed gives
// false.
bool stillWaiting(const QString& id)
{
    for (const WaitingPhone& phone : pairings().Waiting())
        if (phone.id == id) return true;
    return false;
}

} // namespace

PairingDialog::PairingDialog(const QString& id, const QString& phoneName, const QString& code, bool encrypted,
                             QWidget* parent)
    : QDialog(parent), m_id(id)
{
    setObjectName(u"pairingDialog"_s);
    // Deleting on close is what turns AskPairing's guarded pointer to null once the dialog is
    // gone.
    setAttribute(Qt::WA_DeleteOnClose);
    // A phone that sent no name is shown by its identifier.
    const QString shown = phoneName.isEmpty() ? id : phoneName;
    setWindowTitle(GetText(128));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()
                        ->standardIcon(encrypted ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxWarning)
                        .pixmap(40, 40));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // Only the encrypted question is set in bold at the next lines; the unencrypted one keeps the
    // normal weight.
    m_question = new QLabel(encrypted ? FormatText1(32003, shown) : FormatText1(32007, shown), this);
    m_question->setObjectName(u"question"_s);
    m_question->setWordWrap(true);
    QFont bold = m_question->font();
    bold.setBold(encrypted);
    m_question->setFont(bold);
    texts->addWidget(m_question);
    m_code = new QLabel(this);
    m_code->setObjectName(u"code"_s);
    if (encrypted) {
        auto* explain = new QLabel(GetText(32004), this);
        explain->setWordWrap(true);
        texts->addWidget(explain);
        // Two groups of four, in a fixed-width face, so that 8 and B or 5 and S are easy to tell apart.
        m_code->setText(code.left(4) + u' ' + code.mid(4));
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Twice the system fixed font's point size, so the code stands out from the question.
        fixed.setPointSizeF(fixed.pointSizeF() * 2);
        fixed.setBold(true);
        m_code->setFont(fixed);
        m_code->setAlignment(Qt::AlignCenter);
        // Selectable so the code can be copied and compared.
        m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(m_code);
    } else {
        m_code->hide();
    }
    auto* idLabel = new QLabel(GetText(32013, true) + u' ' + id, this);
    idLabel->setObjectName(u"phoneId"_s);
    // Plain text, so characters in the identifier are never taken as markup.
    idLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(idLabel);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QDialogButtonBox(this);
    if (encrypted) {
        m_pair = buttons->addButton(GetText(32005), QDialogButtonBox::AcceptRole);
        m_cancel = buttons->addButton(GetText(32006), QDialogButtonBox::RejectRole);
    } else {
        // Connecting in the clear is the risky answer: No is the default.
        m_pair = buttons->addButton(QDialogButtonBox::Yes);
        m_cancel = buttons->addButton(QDialogButtonBox::No);
        m_pair->setAutoDefault(false);
        m_cancel->setDefault(true);
        m_cancel->setFocus();
    }
    m_pair->setObjectName(u"pair"_s);
    m_cancel->setObjectName(u"cancel"_s);
    // Both the box's signals and each button's clicked are connected, so one click can reach
    // accept or reject twice; the m_answered guard keeps the second call from answering the
    // pairings again.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pair, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    // Polls once a second whether the question was answered elsewhere; the timer is a child of the
    // dialog and stops with it.
    auto* watch = new QTimer(this);
    watch->setInterval(1000);
    connect(watch, &QTimer::timeout, this, &PairingDialog::closeWhenAnswered);
    watch->start();
}

void PairingDialog::closeWhenAnswered()
{
    // Closes through QDialog::reject, not this class's reject, so no Refuse is sent for a question
    // someone else already answered.
    if (m_answered || stillWaiting(m_id)) return;
    m_answered = true;
    QDialog::reject();
}

void PairingDialog::accept()
{
    if (m_answered) return;
    m_answered = true;
    QString why;
    // A failed Accept is reported only while the phone still waits; when it has left the list, the
    // question was settled elsewhere and the failure stays silent.
    if (!pairings().Accept(m_id, &why) && stillWaiting(m_id))
        dialogServices().showMessage(parentWidget(), DialogServices::Icon::Warning, why);
    // The dialog closes whether or not the pairing succeeded.
    QDialog::accept();
}

void PairingDialog::reject()
{
    if (!m_answered) {
        m_answered = true;
        // Refuse is sent only for the first answer; closing after an accept or an outside answer
        // sends nothing.
        pairings().Refuse(m_id);
    }
    QDialog::reject();
}

void AskPairing(QWidget* parent, const QString& id)
{
    // The static list outlives every dialog; each QPointer turns null when its dialog is deleted
    // on close.
    static QList<QPointer<PairingDialog>> open;
    // Drops the entries of dialogs that have already closed, so the loop below only dereferences
    // live ones.
    open.removeAll(nullptr);
    for (const QPointer<PairingDialog>& dialog : std::as_const(open)) {
        if (dialog->PhoneId() == id) {
            dialog->raise();
            dialog->activateWindow();
            return;
        }
    }
    // The name, code and encryption flag come from the waiting entry itself, so the dialog shows
    // what the pairings store holds now.
    for (const WaitingPhone& phone : pairings().Waiting()) {
        if (phone.id != id) continue;
        auto* dialog = new PairingDialog(phone.id, phone.name, phone.code, phone.encrypted, parent);
        open.append(dialog);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        return;
    }
}

} // namespace tv
