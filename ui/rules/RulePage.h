/*
 * Declares the second page of the rules dialog and the two small dialogs it opens. CReplyTextDlg
 * edits a reply text, and CRuleLaunchDlg is filled from a rule and hands back a program, its
 * arguments and a window state. CRulesPage2 shows one rule through ShowRule and keeps a copy of
 * it. TakeRule then rebuilds a rule from the controls on top of that copy. The page emits
 * saveRequested, which the rules dialog connects to its takePage2, and it exposes its controls
 * through the accessors so that callers can reach them directly.
 */
#pragma once
// Page 2 of the rules dialog: one rule's tests and actions, and its two "Details..." dialogs.

#include "rules/Rule.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tv {

// "Edit Rule - Automatic Reply text".
class CReplyTextDlg : public QDialog {
    Q_OBJECT
public:
    // `text` is what the editor starts with; Text returns whatever the user left in it.
    CReplyTextDlg(const QString& text, QWidget* parent = nullptr);
    QString Text() const;

private:
    QPlainTextEdit* m_text;
};

// "Edit Rule - Launch Application".
class CRuleLaunchDlg : public QDialog {
    Q_OBJECT
public:
    CRuleLaunchDlg(const Rule& rule, QWidget* parent = nullptr);
    QString Program() const;
    QString Arguments() const;
    int WindowState() const;

private:
    QLineEdit* m_program;
    QLineEdit* m_arguments;
    QComboBox* m_windowState;
};

class CRulesPage2 : public QWidget {
    Q_OBJECT
public:
    explicit CRulesPage2(QWidget* parent = nullptr);

    // Call this before TakeRule, because TakeRule starts from the rule stored here; fields that
    // have no control on this page pass through unchanged.
    void ShowRule(const Rule& rule);
    // The controls taken into a copy of the rule last shown (flags built anew).
    Rule TakeRule() const;

    // These return the page's own controls, not copies, so a caller that changes them changes what
    // TakeRule later reads.
    QLineEdit* NameField() const { return m_name; }
    QLineEdit* FromField() const { return m_from; }
    QLineEdit* ForwardField() const { return m_forward; }
    QCheckBox* ForwardBox() const { return m_forwardBox; }
    QCheckBox* AnyNumberBox() const { return m_anyNumber; }
    QCheckBox* FullScreenBox() const { return m_fullScreen; }
    QCheckBox* InfiniteBox() const { return m_infinite; }
    QSpinBox* SecondsField() const { return m_seconds; }
    QCheckBox* SoundBox() const { return m_soundBox; }
    QPushButton* SoundPickButton() const { return m_soundPick; }
    QLabel* SoundLabel() const { return m_soundLabel; }
    QLabel* FolderLabel() const { return m_folderLabel; }
    QCheckBox* MoveBox() const { return m_moveBox; }
    QPushButton* SaveButton() const { return m_save; }

Q_SIGNALS:
    void saveRequested();

private:
    void updateEnabling();

    // The rule most recently given to ShowRule, which TakeRule uses as its base.
    Rule m_rule;
    QLineEdit *m_name, *m_from, *m_contains, *m_mail, *m_forward;
    QPushButton *m_fromPick, *m_forwardPick, *m_soundPick, *m_save;
    QCheckBox *m_mailBox, *m_replyBox, *m_forwardBox, *m_launchBox, *m_active, *m_anyNumber, *m_fullScreen,
        *m_infinite, *m_soundBox, *m_moveBox;
    QSpinBox* m_seconds;
    QLabel *m_soundLabel, *m_folderLabel;
};

} // namespace tv
