/*
 * Edits the auto-reply settings and switches auto-reply on or off. The dialog reads the reply
 * texts and the flag word from the settings record when it is built, and splits the flags into
 * option bits and an idle-minute count. accept packs the widgets back into one word with MakeFlags
 * and saves the record. ToggleAutoReply is the entry point: it turns an active reply off with no
 * dialog, and otherwise shows the dialog and informs the auto-reply object only when the user
 * presses OK.
 */
#include "ui/rules/AutoReplyDialog.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "platform/IdleMonitor.h"
#include "rules/AutoReply.h"
#include "ui/Translate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {

CAutoReplyDlg::CAutoReplyDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(430));
    const SettingsRecord& s = settingsRecord();
    const int options = autoreply::Options(s.AutoReplyFlags);
    m_smsBox = new QCheckBox(GetText(kRulesWindowTexts + 0), this);
    m_smsText = new QPlainTextEdit(s.AutoReplySMS, this);
    m_callsBox = new QCheckBox(GetText(kRulesWindowTexts + 1), this);
    m_callText = new QPlainTextEdit(s.AutoReplyPhone, this);
    m_contactsBox = new QCheckBox(GetText(kRulesWindowTexts + 2), this);
    m_idleBox = new QCheckBox(GetText(kRulesWindowTexts + 3), this);
    m_minutes = new QSpinBox(this);
    m_minutes->setRange(autoreply::MinMinutes, autoreply::MaxMinutes);
    // A stored count of 0 is raised to 1 here; the range set on the line above clamps any other
    // out-of-range value.
    m_minutes->setValue(std::max(1, autoreply::Minutes(s.AutoReplyFlags)));
    m_smsBox->setChecked(options & autoreply::AnswerSms);
    m_callsBox->setChecked(options & autoreply::AnswerCalls);
    m_contactsBox->setChecked(options & autoreply::OnlyContacts);
    m_idleBox->setChecked(options & autoreply::AutoActivate);

    auto* header = new QLabel(GetText(431), this);
    header->setWordWrap(true);
    auto* idleRow = new QHBoxLayout;
    idleRow->addWidget(m_idleBox);
    idleRow->addWidget(m_minutes);
    idleRow->addWidget(new QLabel(GetText(kRulesWindowTexts + 4), this));
    idleRow->addStretch();
    // Without an idle time the box would be a promise the program cannot keep: say so beside it.
    m_noIdleNote = new QLabel(GetText(kRulesWindowTexts + 5), this);
    m_noIdleNote->setWordWrap(true);
    // The note is visible only when IdleTime() gives zero or false.
    m_noIdleNote->setVisible(!idleMonitor().IdleTime());
    // The answer guard's memory is a rule the user should know: a second SMS soon after gets no answer.
    m_onceNote = new QLabel(GetText(32803), this);
    m_onceNote->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoReplyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAutoReplyDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(m_smsBox);
    layout->addWidget(m_smsText);
    layout->addWidget(m_callsBox);
    layout->addWidget(m_callText);
    layout->addWidget(m_contactsBox);
    layout->addLayout(idleRow);
    layout->addWidget(m_noIdleNote);
    layout->addWidget(m_onceNote);
    layout->addWidget(buttons);
    // The contacts box has no dependent widget, so only these three boxes re-run the enabling.
    for (QCheckBox* box : {m_smsBox, m_callsBox, m_idleBox})
        connect(box, &QCheckBox::toggled, this, &CAutoReplyDlg::updateEnabling);
    // The boxes were checked before the connections existed, so no toggled signal has run yet.
    // This call makes the enabling match the loaded state.
    updateEnabling();
}

// A disabled field keeps its contents, and accept saves the texts and minutes whether or not their
// box is checked.
void CAutoReplyDlg::updateEnabling()
{
    m_smsText->setEnabled(m_smsBox->isChecked());
    m_callText->setEnabled(m_callsBox->isChecked());
    m_minutes->setEnabled(m_idleBox->isChecked());
}

void CAutoReplyDlg::accept()
{
    SettingsRecord& s = settingsRecord();
    // The option word is rebuilt from the four boxes alone, starting at zero.
    int options = 0;
    if (m_smsBox->isChecked()) options |= autoreply::AnswerSms;
    if (m_callsBox->isChecked()) options |= autoreply::AnswerCalls;
    if (m_idleBox->isChecked()) options |= autoreply::AutoActivate;
    if (m_contactsBox->isChecked()) options |= autoreply::OnlyContacts;
    s.AutoReplySMS = m_smsText->toPlainText();
    s.AutoReplyPhone = m_callText->toPlainText();
    s.AutoReplyFlags = autoreply::MakeFlags(options, m_minutes->value());
    // Save returns a list of problems, and each one is shown in its own warning. The dialog closes
    // in any case.
    for (const QString& problem : s.Save())
        QMessageBox::warning(this, u"Tellvane"_s, problem);
    QDialog::accept();
}

void ToggleAutoReply(QWidget* owner)
{
    AutoReply& reply = autoReply();
    // An active reply is switched off at once, with no dialog and no change to the settings.
    if (reply.Active()) {
        reply.SetActive(false);
        return;
    }
    CAutoReplyDlg dialog(owner);
    // Cancel leaves the reply inactive, and the settings stay as they were.
    if (dialog.exec() == QDialog::Accepted) reply.OptionsAccepted();
}

} // namespace tv
