/*
 * Provides the editor page for one message rule and the two small dialogs it opens. CRulesPage2
 * keeps a copy of the rule in m_rule: ShowRule loads it into the widgets, and the reply dialog,
 * launch dialog and folder picker write their results straight into that copy. TakeRule combines
 * the copy with the current widget values into a new Rule with a freshly built flag word.
 * Checkboxes follow their fields as the user types or picks, and updateEnabling links the sender
 * field, the full-screen controls and the Save button to the current choices. Save only emits
 * saveRequested; storing the rule is left to whoever receives the signal.
 */
#include "ui/rules/RulePage.h"

#include "core/Language.h"
#include "platform/DataPaths.h"
#include "rules/RuleEngine.h"
#include "store/Store.h"
#include "ui/Translate.h"
#include "ui/contacts/ContactPicker.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/rules/RuleTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// "--" before a placeholder ends the launched program's options.
constexpr int kLaunchOptionsNote = 32410;

// The button box is parented to the dialog, and its OK and Cancel buttons end the dialog with
// accept and reject.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Returns an empty name for an id of 0 or below, or for an id the folder store cannot find;
// callers treat an empty name as "no folder".
QString folderName(int folderId)
{
    FolderRecord f;
    if (folderId > 0 && store().folders.FindById(folderId, &f)) return f.Name;
    return {};
}

// Only the entry text of each picked contact is kept, in the order the picker returns them.
QStringList pickedEntries(QWidget* owner)
{
    QStringList entries;
    for (const PickedContact& p : RunContactPicker(owner))
        entries << p.entry;
    return entries;
}

} // namespace

CReplyTextDlg::CReplyTextDlg(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kRulesWindowTexts + 100));
    m_text = new QPlainTextEdit(text, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(okCancel(this));
}

QString CReplyTextDlg::Text() const
{
    return m_text->toPlainText();
}

// The three window-state items carry the data values 1, 4 and 0. WindowState returns the data of
// the chosen item, not its index.
CRuleLaunchDlg::CRuleLaunchDlg(const Rule& rule, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kRulesWindowTexts + 101));
    m_program = new QLineEdit(rule.program, this);
    auto* browse = new QPushButton(u"..."_s, this);
    connect(browse, &QPushButton::clicked, this, [this] {
        // At the rule's program, else where a program was last chosen, else the system's programs.
        const QString start = m_program->text().isEmpty() ? LastFileFolder(u"program"_s, u"/usr/bin"_s)
                                                          : m_program->text();
        // An empty name means the file dialog was cancelled, and the field is left unchanged.
        const QString file = QFileDialog::getOpenFileName(this, {}, start);
        if (file.isEmpty()) return;
        RememberFileFolder(u"program"_s, file);
        m_program->setText(file);
    });
    m_arguments = new QLineEdit(rule.arguments, this);
    m_windowState = new QComboBox(this);
    m_windowState->addItem(GetText(143), 1);
    m_windowState->addItem(GetText(144), 4);
    m_windowState->addItem(GetText(145), 0);
    // findData gives -1 for a stored value that matches none of the three items; max(0, ...) then
    // falls back to the first item.
    m_windowState->setCurrentIndex(std::max(0, m_windowState->findData(rule.windowState)));

    auto* form = new QFormLayout;
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(m_program);
    programRow->addWidget(browse);
    form->addRow(GetText(kRulesWindowTexts + 102), programRow);
    form->addRow(GetText(kRulesWindowTexts + 103), m_arguments);
    form->addRow(QString(), new QLabel(GetText(kRulesWindowTexts + 114), this));
    // A placeholder stays one argument, but a text that begins with "-" is an option to most
    // programs: the user ends the options with "--" before it.
    auto* optionsNote = new QLabel(GetText(kLaunchOptionsNote), this);
    optionsNote->setWordWrap(true);
    form->addRow(QString(), optionsNote);
    form->addRow(GetText(kRulesWindowTexts + 104), m_windowState);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

QString CRuleLaunchDlg::Program() const
{
    return m_program->text();
}

QString CRuleLaunchDlg::Arguments() const
{
    return m_arguments->text();
}

int CRuleLaunchDlg::WindowState() const
{
    return m_windowState->currentData().toInt();
}

CRulesPage2::CRulesPage2(QWidget* parent) : QWidget(parent)
{
    m_name = new QLineEdit(this);
    m_from = new QLineEdit(this);
    m_fromPick = new QPushButton(u"..."_s, this);
    m_contains = new QLineEdit(this);
    m_mailBox = new QCheckBox(ControlText(151, u"Send an email to:"_s), this);
    m_mail = new QLineEdit(this);
    m_forwardBox = new QCheckBox(ControlText(148, u"Forward to:"_s), this);
    m_forward = new QLineEdit(this);
    m_forwardPick = new QPushButton(u"..."_s, this);
    m_replyBox = new QCheckBox(ControlText(149, u"Reply with text"_s), this);
    auto* replyDetails = new QPushButton(GetText(kRulesWindowTexts + 105), this);
    m_launchBox = new QCheckBox(ControlText(150, u"Launch application"_s), this);
    auto* launchDetails = new QPushButton(GetText(kRulesWindowTexts + 105), this);
    m_active = new QCheckBox(GetText(kRulesWindowTexts + 106), this);
    m_anyNumber = new QCheckBox(ControlText(152, u"Any number"_s), this);
    m_fullScreen = new QCheckBox(ControlText(154, u"Show in fullscreen for"_s), this);
    m_seconds = new QSpinBox(this);
    // The upper limit of 86400 seconds is one day.
    m_seconds->setRange(0, 86400);
    m_infinite = new QCheckBox(GetText(kRulesWindowTexts + 107), this);
    m_soundBox = new QCheckBox(ControlText(153, u"Play sound"_s), this);
    m_soundPick = new QPushButton(GetText(kRulesWindowTexts + 108), this);
    m_soundLabel = new QLabel(this);
    m_moveBox = new QCheckBox(ControlText(328, u"Move to folder"_s), this);
    auto* pickFolder = new QPushButton(GetText(kRulesWindowTexts + 109), this);
    m_folderLabel = new QLabel(this);
    m_save = new QPushButton(GetText(kRulesWindowTexts + 110), this);

    // Labels go in column 0, fields in column 1 and picker buttons in column 2. row advances after
    // the last widget of each row.
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(GetText(kRulesWindowTexts + 111), this), row, 0);
    grid->addWidget(m_name, row++, 1, 1, 2);
    grid->addWidget(new QLabel(GetText(kRulesWindowTexts + 112), this), row, 0);
    grid->addWidget(m_from, row, 1);
    grid->addWidget(m_fromPick, row++, 2);
    grid->addWidget(m_anyNumber, row++, 1);
    grid->addWidget(new QLabel(GetText(kRulesWindowTexts + 113), this), row, 0);
    grid->addWidget(m_contains, row++, 1, 1, 2);
    grid->addWidget(m_mailBox, row, 0);
    grid->addWidget(m_mail, row++, 1, 1, 2);
    grid->addWidget(m_forwardBox, row, 0);
    grid->addWidget(m_forward, row, 1);
    grid->addWidget(m_forwardPick, row++, 2);
    grid->addWidget(m_replyBox, row, 0);
    grid->addWidget(replyDetails, row++, 2);
    grid->addWidget(m_launchBox, row, 0);
    grid->addWidget(launchDetails, row++, 2);
    auto* fullRow = new QHBoxLayout;
    fullRow->addWidget(m_seconds);
    fullRow->addWidget(m_infinite);
    grid->addWidget(m_fullScreen, row, 0);
    grid->addLayout(fullRow, row++, 1);
    grid->addWidget(m_soundBox, row, 0);
    grid->addWidget(m_soundLabel, row, 1);
    grid->addWidget(m_soundPick, row++, 2);
    grid->addWidget(m_moveBox, row, 0);
    grid->addWidget(m_folderLabel, row, 1);
    grid->addWidget(pickFolder, row++, 2);
    grid->addWidget(m_active, row++, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_save);
    layout->addLayout(bottom);

    // textEdited fires only for user edits, so the setText calls in ShowRule leave the boxes
    // alone. Typing ticks the box, and emptying the field clears it.
    auto followField = [](QLineEdit* field, QCheckBox* box) {
        connect(field, &QLineEdit::textEdited, box, [box](const QString& t) { box->setChecked(!t.isEmpty()); });
    };
    followField(m_mail, m_mailBox);
    followField(m_forward, m_forwardBox);
    // valueChanged also fires when ShowRule calls setValue, which is why the focus test is needed.
    // A typed value ticks full screen whenever the field is not empty, and unticks "until closed".
    connect(m_seconds, &QSpinBox::valueChanged, this, [this](int) {
        if (!m_seconds->hasFocus()) return; // only typing, not ShowRule
        m_fullScreen->setChecked(!m_seconds->text().isEmpty());
        m_infinite->setChecked(false);
    });
    for (QCheckBox* box : {m_anyNumber, m_fullScreen, m_infinite})
        connect(box, &QCheckBox::toggled, this, &CRulesPage2::updateEnabling);
    // textChanged, unlike textEdited, also fires for setText, so both picking contacts and
    // ShowRule refresh the Save button.
    connect(m_from, &QLineEdit::textChanged, this, &CRulesPage2::updateEnabling);
    connect(m_fromPick, &QPushButton::clicked, this,
            [this] { m_from->setText(MergeRecipientEntries(m_from->text(), pickedEntries(this))); });
    connect(m_forwardPick, &QPushButton::clicked, this, [this] {
        m_forward->setText(MergeRecipientEntries(m_forward->text(), pickedEntries(this)));
        m_forwardBox->setChecked(!m_forward->text().isEmpty());
    });
    // The reply text lives only in m_rule, not in a widget. The box is ticked only when the
    // accepted text is not empty.
    connect(replyDetails, &QPushButton::clicked, this, [this] {
        CReplyTextDlg dialog(m_rule.replyText, this);
        if (dialog.exec() != QDialog::Accepted) return;
        m_rule.replyText = dialog.Text();
        m_replyBox->setChecked(!m_rule.replyText.isEmpty());
    });
    connect(launchDetails, &QPushButton::clicked, this, [this] {
        CRuleLaunchDlg dialog(m_rule, this);
        if (dialog.exec() != QDialog::Accepted) return;
        m_rule.program = dialog.Program();
        m_rule.arguments = dialog.Arguments();
        m_rule.windowState = dialog.WindowState();
        // The box is ticked even when no program was chosen; TakeRule then leaves out the Launch
        // flag because the program is empty.
        m_launchBox->setChecked(true);
    });
    connect(m_soundPick, &QPushButton::clicked, this, [this] {
        // At the rule's sound; a rule without one where a sound was last chosen, else at the
        // program's own sounds rather than in whatever folder the program was started from.
        const QString current = m_soundLabel->text();
        const QString file = dialogServices().pickSoundFile(
            this, current.isEmpty() ? LastFileFolder(u"sound"_s, paths().programFolder + u"Media"_s) : current);
        if (file.isEmpty()) return;
        RememberFileFolder(u"sound"_s, file);
        m_soundLabel->setText(file);
        m_soundBox->setChecked(true);
    });
    connect(pickFolder, &QPushButton::clicked, this, [this] {
        SelectFolderDialog::Options options;
        // A rule without a folder yet may choose any, the Inbox too.
        options.startFolder = m_rule.folderId > 0 ? m_rule.folderId : 0;
        SelectFolderDialog dialog(store().folders.Records(), options, this);
        // Cancel, or a selection of 0 or below, leaves the rule's folder unchanged.
        if (dialog.exec() != QDialog::Accepted || dialog.SelectedFolder() <= 0) return;
        m_rule.folderId = dialog.SelectedFolder();
        m_folderLabel->setText(folderName(m_rule.folderId));
        m_moveBox->setChecked(true);
    });
    connect(m_save, &QPushButton::clicked, this, &CRulesPage2::saveRequested);
}

void CRulesPage2::ShowRule(const Rule& rule)
{
    // The whole rule is copied so that the values without their own widget (reply text, program,
    // arguments, window state, folder id) reach TakeRule unchanged.
    m_rule = rule;
    m_name->setText(rule.name);
    m_from->setText(rule.fromNumbers);
    m_contains->setText(rule.contains);
    m_mail->setText(rule.mailTo);
    m_forward->setText(rule.forwardTo);
    m_mailBox->setChecked(rule.Has(ruleflag::Mail));
    m_forwardBox->setChecked(rule.Has(ruleflag::Forward));
    m_replyBox->setChecked(rule.Has(ruleflag::Reply));
    m_launchBox->setChecked(rule.Has(ruleflag::Launch));
    m_active->setChecked(rule.Has(ruleflag::Active));
    m_anyNumber->setChecked(rule.Has(ruleflag::AnyNumber));
    m_fullScreen->setChecked(rule.Has(ruleflag::FullScreen));
    const bool infinite = rule.fullScreenSeconds == kFullScreenUntilClosed;
    // "Until closed" is shown as 0 seconds with its box ticked, and a negative value is also shown
    // as 0.
    m_seconds->setValue(infinite ? 0 : std::max(0, rule.fullScreenSeconds));
    m_infinite->setChecked(infinite);
    m_soundBox->setChecked(rule.Has(ruleflag::Sound));
    m_soundLabel->setText(rule.soundFile);
    const QString folder = folderName(rule.folderId);
    // The box is ticked only when the rule's folder can still be looked up by name.
    m_moveBox->setChecked(rule.Has(ruleflag::MoveToFolder) && !folder.isEmpty());
    // Cleared, the box alone would drop the move without a word when the rule is saved.
    const bool gone = rule.Has(ruleflag::MoveToFolder) && rule.folderId != 0 && !RuleFolderExists(rule.folderId);
    // For a missing folder the label shows a notice text instead of staying blank.
    m_folderLabel->setText(gone ? GetText(32801) : folder);
    updateEnabling();
}

Rule CRulesPage2::TakeRule() const
{
    // Starting from the stored copy keeps the values edited through the dialogs and any fields
    // this page does not show.
    Rule r = m_rule;
    r.name = m_name->text();
    r.fromNumbers = m_from->text();
    r.forwardTo = m_forward->text();
    r.mailTo = m_mail->text();
    r.contains = m_contains->text();
    r.soundFile = m_soundLabel->text();
    // The "until closed" box takes precedence over whatever number is in the spin box.
    r.fullScreenSeconds = m_infinite->isChecked() ? kFullScreenUntilClosed : m_seconds->value();
    std::int32_t f = 0;
    // Forward, Mail, Reply and Launch need both a ticked box and non-empty data; a ticked Forward
    // box with an empty field gives no Forward flag. The flags that follow are set from their
    // boxes alone.
    if (m_forwardBox->isChecked() && !r.forwardTo.isEmpty()) f |= ruleflag::Forward;
    if (m_mailBox->isChecked() && !r.mailTo.isEmpty()) f |= ruleflag::Mail;
    if (m_replyBox->isChecked() && !r.replyText.isEmpty()) f |= ruleflag::Reply;
    if (m_launchBox->isChecked() && !r.program.isEmpty()) f |= ruleflag::Launch;
    if (m_active->isChecked()) f |= ruleflag::Active;
    if (m_fullScreen->isChecked()) f |= ruleflag::FullScreen;
    if (m_soundBox->isChecked()) f |= ruleflag::Sound;
    if (m_anyNumber->isChecked()) f |= ruleflag::AnyNumber;
    // A ticked move box sets both move flags together.
    if (m_moveBox->isChecked()) f |= ruleflag::MoveToFolder | ruleflag::MoveToFolderEditor;
    r.flags = f;
    return r;
}

void CRulesPage2::updateEnabling()
{
    const bool any = m_anyNumber->isChecked();
    m_from->setEnabled(!any);
    m_fromPick->setEnabled(!any);
    m_infinite->setEnabled(m_fullScreen->isChecked());
    // The seconds field is disabled only while "until closed" is ticked, and that box is usable
    // only while full screen is ticked.
    m_seconds->setEnabled(!m_infinite->isChecked());
    // Save needs either "any number" or a non-empty sender field.
    m_save->setEnabled(any || !m_from->text().isEmpty());
}

} // namespace tv
