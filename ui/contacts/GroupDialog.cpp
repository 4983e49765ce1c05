/*
 * Implements the group editor: CGroupEditDlg is a small name-and-comment form, and CGroupDialog
 * shows the groups of a ContactGroupStore (loaded for the current phone) in the upper tree and the
 * members of the shown group in the lower tree. Member edits live only in the lower tree until
 * another group is shown or OK is pressed; keepShownMembers then writes the rows back into the
 * store. Of the methods here, only accept calls Save. Group rows carry the store's group id and
 * member rows the contact id, both in column 0 under Qt::UserRole. The three std::function hooks
 * open the sub-dialogs; the constructor sets them to the real dialogs, and they can be replaced
 * afterwards.
 */
#include "ui/contacts/GroupDialog.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "ui/Translate.h"
#include "ui/contacts/AddContactDialog.h"
#include "ui/contacts/ContactPicker.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Text ids for this dialog's title and buttons start 200 past the contact window's texts; the
// constructor reads offsets 0 to 5 from here.
constexpr int kGroupTexts = kContactWindowTexts + 200;

} // namespace

CGroupEditDlg::CGroupEditDlg(const QString& name, const QString& comment, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(338));
    auto* form = new QFormLayout(this);
    auto* header = new QLabel(GetText(219), this);
    header->setStyleSheet(u"QLabel { background: white; padding: 8px; font-weight: bold; }"_s);
    form->addRow(header);
    m_name = new QLineEdit(name, this);
    m_comment = new QLineEdit(comment, this);
    SetControlId(m_name, 1037);
    SetControlId(m_comment, 1079);
    form->addRow(GetText(310, true), m_name);
    form->addRow(GetText(311, true), m_comment);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // A group without a name could not be found again.
    const auto enable = [this, ok] { ok->setEnabled(!m_name->text().trimmed().isEmpty()); };
    // Runs on every edit and once right away, so an empty starting name opens with OK disabled; a
    // name of only spaces counts as empty, although Name() returns the untrimmed text.
    connect(m_name, &QLineEdit::textChanged, this, enable);
    enable();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, sizeHint().height());
    TranslateDialog(this, 196);
}

QString CGroupEditDlg::Name() const
{
    return m_name->text();
}

QString CGroupEditDlg::Comment() const
{
    return m_comment->text();
}

CGroupDialog::CGroupDialog(QWidget* parent) : QDialog(parent)
{
    // Default hook: name and comment are in-out, and on Cancel they are left as they were and
    // false is returned.
    editGroup = [](QWidget* owner, QString* name, QString* comment) {
        CGroupEditDlg dialog(*name, *comment, owner);
        if (dialog.exec() != QDialog::Accepted) return false;
        *name = dialog.Name();
        *comment = dialog.Comment();
        return true;
    };
    pickContacts = [](QWidget* owner) { return RunContactPicker(owner); };
    // Default hook: every field is trimmed before it is copied into the caller's Contact.
    typeContact = [](QWidget* owner, Contact* typed) {
        CAddContactDlg dialog(owner);
        if (dialog.exec() != QDialog::Accepted) return false;
        typed->name = dialog.NameField()->text().trimmed();
        typed->company = dialog.CompanyField()->text().trimmed();
        typed->number = dialog.NumberField()->text().trimmed();
        typed->category = dialog.CategoryField()->text().trimmed();
        return true;
    };

    setWindowTitle(GetText(kGroupTexts));
    auto* grid = new QGridLayout(this);
    m_groups = new QTreeWidget(this);
    m_groups->setObjectName(u"groupList"_s);
    m_groups->setRootIsDecorated(false);
    m_groups->setHeaderLabels({GetText(310), GetText(311)});
    SetControlId(m_groups, 1013);
    m_members = new QTreeWidget(this);
    m_members->setObjectName(u"memberList"_s);
    m_members->setRootIsDecorated(false);
    m_members->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_members->setHeaderLabels({GetText(301).trimmed(), GetText(302), GetText(303), GetText(304)});
    SetControlId(m_members, 1074);
    auto* addGroup = new QPushButton(GetText(kGroupTexts + 1), this);
    m_modify = new QPushButton(GetText(kGroupTexts + 2), this);
    m_remove = new QPushButton(GetText(kGroupTexts + 3), this);
    m_addContact = new QPushButton(GetText(kGroupTexts + 4), this);
    m_removeMember = new QPushButton(GetText(kGroupTexts + 3), this);
    m_newContact = new QPushButton(GetText(kGroupTexts + 5), this);
    SetControlId(addGroup, 1075);
    SetControlId(m_modify, 1078);
    SetControlId(m_remove, 1076);
    SetControlId(m_addContact, 1009);
    SetControlId(m_removeMember, 1077);
    auto* groupButtons = new QVBoxLayout;
    groupButtons->addWidget(addGroup);
    groupButtons->addWidget(m_modify);
    groupButtons->addWidget(m_remove);
    groupButtons->addStretch();
    auto* memberButtons = new QVBoxLayout;
    memberButtons->addWidget(m_addContact);
    memberButtons->addWidget(m_newContact);
    memberButtons->addWidget(m_removeMember);
    memberButtons->addStretch();
    grid->addWidget(m_groups, 0, 0);
    grid->addLayout(groupButtons, 0, 1);
    grid->addWidget(m_members, 1, 0);
    grid->addLayout(memberButtons, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGroupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addGroup, &QPushButton::clicked, this, &CGroupDialog::AddGroup);
    connect(m_modify, &QPushButton::clicked, this, &CGroupDialog::ModifyGroup);
    connect(m_remove, &QPushButton::clicked, this, &CGroupDialog::RemoveGroup);
    connect(m_addContact, &QPushButton::clicked, this, &CGroupDialog::AddContacts);
    connect(m_removeMember, &QPushButton::clicked, this, &CGroupDialog::RemoveMembers);
    connect(m_newContact, &QPushButton::clicked, this, &CGroupDialog::AddNewContact);
    // The row that was current before is ignored, because m_shown already tracks the row whose
    // members are on screen.
    connect(m_groups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) { showGroup(row); });
    connect(m_members, &QTreeWidget::itemSelectionChanged, this, &CGroupDialog::updateButtons);

    m_groups->header()->resizeSection(0, 240);
    m_members->header()->resizeSection(0, 150);
    m_members->header()->resizeSection(1, 140);
    m_store.LoadForCurrentPhone();
    for (const ContactGroup& g : m_store.Groups()) {
        auto* row = new QTreeWidgetItem(m_groups, {g.name, g.comment});
        row->setData(0, Qt::UserRole, g.id);
    }
    // The signal is already connected, so selecting the first group runs showGroup and fills the
    // member list.
    if (m_groups->topLevelItemCount() > 0) m_groups->setCurrentItem(m_groups->topLevelItem(0));
    // Still needed when there are no groups, because no currentItemChanged fires and the buttons
    // must start disabled.
    updateButtons();
    resize(640, 480);
    TranslateDialog(this, 195);
}

void CGroupDialog::updateButtons()
{
    // Buttons follow the group whose members are shown, not the tree's current item; RemoveGroup
    // clears m_shown while a row may still be current.
    const bool group = m_shown != nullptr;
    m_modify->setEnabled(group);
    m_remove->setEnabled(group);
    m_addContact->setEnabled(group);
    m_newContact->setEnabled(group);
    m_removeMember->setEnabled(group && !m_members->selectedItems().isEmpty());
}

// Collects the ids of all member rows in their on-screen order and stores them only when a group
// with the shown row's name is found; the row's stored id is not used here.
void CGroupDialog::keepShownMembers()
{
    if (!m_shown) return;
    QList<int> ids;
    for (int i = 0; i < m_members->topLevelItemCount(); ++i)
        ids.append(m_members->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    if (m_store.FindGroupByName(m_shown->text(0))) m_store.SetCurrentMembers(ids);
}

void CGroupDialog::addMemberRow(const Contact& c)
{
    auto* row = new QTreeWidgetItem(m_members, {c.name, c.number, c.company, c.category});
    row->setData(0, Qt::UserRole, c.id);
}

void CGroupDialog::showGroup(QTreeWidgetItem* row)
{
    // Saves the members of the group being left before the rows are cleared, otherwise edits made
    // to that group would be lost.
    keepShownMembers();
    m_members->clear();
    m_shown = row;
    ContactGroup g;
    if (row && m_store.FindGroupByName(row->text(0)) && m_store.CurrentGroup(&g)) {
        for (int id : g.members) {
            Contact c;
            // Member ids that contactList() no longer knows are skipped, so they drop out of the
            // group at the next keepShownMembers.
            if (contactList().FindById(id, &c)) addMemberRow(c);
        }
    }
    updateButtons();
}

void CGroupDialog::AddGroup()
{
    QString name;
    QString comment;
    if (!editGroup(this, &name, &comment)) return;
    auto* row = new QTreeWidgetItem(m_groups, {name, comment});
    int id = -1;
    // When the name already exists in the store, a row is still added, but with id -1 and without
    // adding anything to the store.
    if (!m_store.FindGroupByName(name)) id = m_store.AddGroup(name, comment);
    row->setData(0, Qt::UserRole, id);
    // Making the new row current shows its (empty) member list and enables the member buttons.
    m_groups->setCurrentItem(row);
}

void CGroupDialog::ModifyGroup()
{
    QTreeWidgetItem* row = m_groups->currentItem();
    if (!row) return;
    QString name = row->text(0);
    QString comment = row->text(1);
    const QString former = name;
    if (!editGroup(this, &name, &comment)) return;
    row->setText(0, name);
    row->setText(1, comment);
    // The lookup uses the name from before the edit, since the store still holds that name; the
    // update itself goes by the row's id.
    if (m_store.FindGroupByName(former)) m_store.UpdateGroup(row->data(0, Qt::UserRole).toInt(), name, comment);
}

void CGroupDialog::RemoveGroup()
{
    QTreeWidgetItem* row = m_groups->currentItem();
    if (!row) return;
    // m_shown is cleared first so that nothing later writes this group's rows back into the store.
    m_members->clear();
    m_shown = nullptr;
    m_store.RemoveGroup(row->data(0, Qt::UserRole).toInt());
    // Blocks currentItemChanged while the row is deleted and the current item reset, so showGroup
    // does not run on a dangling or replacement row.
    const QSignalBlocker quiet(m_groups);
    delete row;
    m_groups->setCurrentItem(nullptr);
    updateButtons();
}

void CGroupDialog::AddContacts()
{
    if (!m_shown) return;
    for (const PickedContact& p : pickContacts(this)) {
        Contact c;
        if (!contactList().FindById(p.id, &c)) continue;
        bool shown = false;
        // Duplicates are found by number (column 1), not by id, and rows appended earlier in this
        // loop are checked too, so picking one contact twice adds it once.
        for (int i = 0; i < m_members->topLevelItemCount() && !shown; ++i)
            shown = m_members->topLevelItem(i)->text(1) == c.number;
        if (!shown) addMemberRow(c);
    }
}

void CGroupDialog::AddNewContact()
{
    if (!m_shown) return;
    Contact typed;
    if (!typeContact(this, &typed)) return;
    Contact c;
    // AddTypedContact returns an id; if contactList() cannot find it, nothing is added to the
    // group.
    if (!contactList().FindById(AddTypedContact(typed.name, typed.company, typed.number, typed.category), &c))
        return;
    for (int i = 0; i < m_members->topLevelItemCount(); ++i)
        if (m_members->topLevelItem(i)->text(1) == c.number) return;
    addMemberRow(c);
}

void CGroupDialog::RemoveMembers()
{
    // Deleting the items removes them from the tree; the store learns of it only at the next
    // keepShownMembers.
    qDeleteAll(m_members->selectedItems());
    updateButtons();
}

void CGroupDialog::accept()
{
    // Moves the shown group's rows into the store before Save, so the last edits reach the file.
    keepShownMembers();
    m_store.Save();
    QDialog::accept();
}

} // namespace tv
