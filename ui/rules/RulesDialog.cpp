/*
 * Implements the rules dialog. Page 1 lists the editing store's rules in a tree, and page 2 edits
 * one rule. Selecting a row copies the store's rule into m_working. New and Edit show m_working on
 * page 2. Page 2's save request takes its controls back into m_working, and then either updates
 * the selected row's rule or adds a new rule and row. OK first takes any pending page 2 edits,
 * then saves the store and reloads the evaluation rules. Each row carries its rule id under
 * kIdRole, so the rule can be found again.
 */
#include "ui/rules/RulesDialog.h"

#include "core/Language.h"
#include "rules/RuleEngine.h"
#include "rules/RuleStore.h"
#include "ui/rules/RulePage.h"
#include "ui/rules/RuleTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Data role on column 0 that holds the rule id; selectionChanged and removeRule read it back.
constexpr int kIdRole = Qt::UserRole;

// Sorts by the column's text without regard to case.
class RuleItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // Compares on the tree's current sort column, ignoring case; an item not in a tree
        // compares on column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

// Fills a new row or refreshes an existing one: identity, actions, an icon chosen by the Active
// flag, and the rule id.
void showRow(QTreeWidgetItem* item, const Rule& rule)
{
    item->setText(0, RuleIdentity(rule));
    QString actions = RuleActionsText(rule);
    // A rule whose folder is gone moves nothing: the list says so rather than look as if it worked.
    if (rule.Has(ruleflag::MoveToFolder) && rule.folderId != 0 && !RuleFolderExists(rule.folderId))
        actions += u' ' + GetText(32800);
    item->setText(1, actions);
    const QStyle* style = QApplication::style();
    item->setIcon(0, style->standardIcon(rule.Has(ruleflag::Active) ? QStyle::SP_DialogApplyButton
                                                                      : QStyle::SP_DialogCancelButton));
    item->setData(0, kIdRole, rule.id);
}

} // namespace

CRulesPage1::CRulesPage1(QWidget* parent) : QWidget(parent)
{
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({GetText(140), GetText(141)});
    // Sorting stays off, so rows keep store order and a newly added row stays last. A click on a
    // column title sorts once, through sortItems.
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(true);
    m_new = new QPushButton(ControlText(184, u"New"_s), this);
    m_edit = new QPushButton(GetText(357), this);
    m_remove = new QPushButton(ControlText(187, u"Remove"_s), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // A second click on the same column title reverses the order.
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // For example, if the list is ascending on column 1, a click on column 1 makes it
        // descending, and a click on column 0 sorts column 0 ascending.
        const bool again = m_list->sortColumn() == column;
        const Qt::SortOrder order = again && m_list->header()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        m_list->sortItems(column, again ? order : Qt::AscendingOrder);
    });
}

CRulesDlg::CRulesDlg(RuleStore& editing, QWidget* parent) : QDialog(parent), m_store(editing)
{
    setWindowTitle(GetText(177));
    m_tabs = new QTabWidget(this);
    m_page1 = new CRulesPage1(this);
    m_page2 = new CRulesPage2(this);
    m_tabs->addTab(m_page1, GetText(178));
    m_tabs->addTab(m_page2, GetText(179));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRulesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRulesDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    resize(640, 520);

    // A double click and the Edit button both lead to editRule, which shows the rule that
    // selectionChanged last copied.
    connect(m_page1->List(), &QTreeWidget::itemSelectionChanged, this, &CRulesDlg::selectionChanged);
    connect(m_page1->List(), &QTreeWidget::itemDoubleClicked, this, &CRulesDlg::editRule);
    connect(m_page1->NewButton(), &QPushButton::clicked, this, &CRulesDlg::newRule);
    connect(m_page1->EditButton(), &QPushButton::clicked, this, &CRulesDlg::editRule);
    connect(m_page1->RemoveButton(), &QPushButton::clicked, this, &CRulesDlg::removeRule);
    connect(m_page2, &CRulesPage2::saveRequested, this, &CRulesDlg::takePage2);
    // Page 2 counts as shown once it becomes the current tab, including when newRule switches to
    // it below; accept takes page 2 only after that.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) m_page2Shown = true;
    });

    // On a failed reload the error is kept for RunRulesDialog to show, and the list is built from
    // whatever the store holds.
    if (!m_store.Reload()) m_loadError = m_store.LastError();
    fillList();
    // With no rules, the dialog opens on page 2 with a blank rule ready to fill in.
    if (m_store.Count() == 0) newRule();
}

void CRulesDlg::fillList()
{
    QTreeWidget* list = m_page1->List();
    list->clear();
    for (const Rule& rule : m_store.Rules())
        addRow(rule);
    // The first row is made current so Edit has a rule to act on. selectionChanged then runs
    // directly, which also covers an empty list, where no signal fires.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    selectionChanged();
}

void CRulesDlg::addRow(const Rule& rule)
{
    // Giving the list as parent appends the item as the last top-level row.
    auto* item = new RuleItem(m_page1->List());
    showRow(item, rule);
}

void CRulesDlg::selectionChanged()
{
    QTreeWidgetItem* item = m_page1->List()->currentItem();
    // A current item that is not selected, as after newRule clears the selection, counts as no
    // selection.
    const bool selected = item && item->isSelected();
    m_page1->EditButton()->setEnabled(selected);
    m_page1->RemoveButton()->setEnabled(selected);
    if (!selected) return;
    const std::int32_t id = item->data(0, kIdRole).toInt();
    // No break: with duplicate ids the last match wins, and if no rule matches, m_working keeps
    // its previous value.
    for (const Rule& rule : m_store.Rules())
        if (rule.id == id) m_working = rule;
}

void CRulesDlg::newRule()
{
    // Clearing both the selection and the current item makes takePage2 add a new rule instead of
    // overwriting a selected one.
    m_page1->List()->clearSelection();
    m_page1->List()->setCurrentItem(nullptr);
    m_working = Rule{};
    m_page2->ShowRule(m_working);
    m_tabs->setCurrentWidget(m_page2);
}

void CRulesDlg::editRule()
{
    m_page2->ShowRule(m_working);
    m_tabs->setCurrentWidget(m_page2);
}

void CRulesDlg::removeRule()
{
    QTreeWidgetItem* item = m_page1->List()->currentItem();
    if (!item) return;
    // The rule is removed from the store by id before its row is deleted, and selectionChanged
    // then updates the buttons for whichever row is current.
    m_store.Remove(item->data(0, kIdRole).toInt());
    delete item;
    selectionChanged();
}

void CRulesDlg::takePage2()
{
    m_working = m_page2->TakeRule();
    // Disabling Save stops accept from taking the same edits a second time.
    m_page2->SaveButton()->setEnabled(false);
    m_tabs->setCurrentWidget(m_page1);
    QTreeWidget* list = m_page1->List();
    QTreeWidgetItem* selected = list->currentItem();
    // A selected row means the edited rule replaces that rule; otherwise it is added, and a row
    // appears only if the store accepts it.
    if (selected && selected->isSelected()) {
        m_store.Update(m_working);
        showRow(selected, m_working);
    } else if (m_store.Add(m_working)) {
        addRow(m_working);
        // The new row is the last one because addRow appends and sorting is off.
        QTreeWidgetItem* last = list->topLevelItem(list->topLevelItemCount() - 1);
        list->setCurrentItem(last);
    }
}

void CRulesDlg::accept()
{
    // Edits left on page 2 without pressing Save are taken in, but only when the page has been
    // shown and Save is still enabled.
    if (m_page2Shown && m_page2->SaveButton()->isEnabled()) takePage2();
    // A synchronisation may have given a folder the phone's number while the dialog was open.
    FollowRenumberedFolders(m_store);
    // If saving fails, a warning appears and the dialog stays open; the evaluation store is not
    // reloaded.
    if (!m_store.Save()) {
        QMessageBox::warning(this, u"Tellvane"_s, FormatText1(133, m_store.LastError()));
        return;
    }
    // A failed reload only warns, and the dialog still closes because the file has been saved.
    if (!evaluationRules().Reload())
        QMessageBox::warning(this, u"Tellvane"_s, FormatText1(129, evaluationRules().LastError()));
    QDialog::accept();
}

void RunRulesDialog(QWidget* owner)
{
    // A local store on the evaluation store's path. The constructor reloads it, so any load error
    // is known before exec and shown first.
    RuleStore editing;
    editing.SetPath(evaluationRules().Path());
    CRulesDlg dialog(editing, owner);
    if (!dialog.LoadError().isEmpty())
        QMessageBox::warning(owner, u"Tellvane"_s, FormatText1(129, dialog.LoadError()));
    dialog.exec();
}

} // namespace tv
