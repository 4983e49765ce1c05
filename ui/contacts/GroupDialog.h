#pragma once
// "Edit Groups...": the named contact groups of "groups.dat" with their members. Changes reach the
// file only on OK; Cancel leaves it as it was. "Groups" (CGroupEditDlg) edits one group's name and
// comment.

#include "contacts/ContactGroups.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

struct PickedContact;

class CGroupEditDlg : public QDialog {
    Q_OBJECT
public:
    CGroupEditDlg(const QString& name, const QString& comment, QWidget* parent = nullptr);
    QString Name() const;
    QString Comment() const;

private:
    QLineEdit* m_name;
    QLineEdit* m_comment;
};

class CGroupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CGroupDialog(QWidget* parent = nullptr);

    // The two dialogs it opens; tests answer them.
    std::function<bool(QWidget* parent, QString* name, QString* comment)> editGroup;
    std::function<QList<PickedContact>(QWidget* parent)> pickContacts;
    // "Add New Contact...": false on Cancel.
    std::function<bool(QWidget* parent, Contact* typed)> typeContact;

    QTreeWidget* GroupList() const { return m_groups; }
    QTreeWidget* MemberList() const { return m_members; }
    ContactGroupStore& Store() { return m_store; }

    void AddGroup();
    void ModifyGroup();
    void RemoveGroup();
    void AddContacts();
    void AddNewContact();
    void RemoveMembers();
    void accept() override;

private:
    void showGroup(QTreeWidgetItem* row);
    void keepShownMembers();
    void addMemberRow(const Contact& c);
    void updateButtons();

    ContactGroupStore m_store;
    QTreeWidget* m_groups;
    QTreeWidget* m_members;
    QTreeWidgetItem* m_shown = nullptr;
    QPushButton* m_modify;
    QPushButton* m_remove;
    QPushButton* m_addContact;
    QPushButton* m_newContact;
    QPushButton* m_removeMember;
};

} // namespace tv
