#pragma once
// "Rules for incoming SMS": the list of rules (page 1) and one rule (page 2). The dialog edits a
// store of its own, reloaded from "rules.dat" when it opens; OK saves it and reloads the rules the
// engine evaluates, so that the new rules apply at once; Cancel leaves both as they were.

#include "rules/RuleStore.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tv {

class CRulesPage2;

class CRulesPage1 : public QWidget {
    Q_OBJECT
public:
    explicit CRulesPage1(QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_list; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* RemoveButton() const { return m_remove; }

private:
    QTreeWidget* m_list;
    QPushButton *m_new, *m_edit, *m_remove;
};

class CRulesDlg : public QDialog {
    Q_OBJECT
public:
    // `editing` is reloaded from its file; a failure is shown and the dialog opens with what was read.
    CRulesDlg(RuleStore& editing, QWidget* parent = nullptr);

    CRulesPage1* Page1() const { return m_page1; }
    CRulesPage2* Page2() const { return m_page2; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The error text of the load (empty when it succeeded); shown when the dialog opens.
    QString LoadError() const { return m_loadError; }

    void accept() override;

private:
    void fillList();
    void addRow(const Rule& rule);
    void selectionChanged();
    void newRule();
    void editRule();
    void removeRule();
    void takePage2();

    RuleStore& m_store;
    Rule m_working;
    bool m_page2Shown = false;
    QString m_loadError;
    QTabWidget* m_tabs;
    CRulesPage1* m_page1;
    CRulesPage2* m_page2;
};

// The main window's "Rules..." command: the dialog on the file of the evaluation store.
void RunRulesDialog(QWidget* owner);

} // namespace tv
