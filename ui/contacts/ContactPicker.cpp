/*
 * Builds the contact picker. PickerRows folds the contact list into one row per number, and the
 * dialog shows those rows in a sortable tree. Picked turns the selected rows into recipient
 * entries with contact ids. Column 0 keeps the id in Qt::UserRole and the plain name in
 * Qt::UserRole + 1, since a favourite's shown name carries a star.
 */
#include "ui/contacts/ContactPicker.h"

#include "contacts/ContactStore.h"
#include "contacts/Recipients.h"
#include "core/Language.h"
#include "ui/Translate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Sorting compares texts without regard to case.
class PickerItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // Compares the text of the column the tree sorts by, ignoring case, so "anna" and "Anna"
        // sort together. An item outside a tree compares column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

QList<Contact> PickerRows(const ContactStore& contacts)
{
    QList<Contact> rows;
    contacts.ForEach([&rows](const Contact& c) {
        // A favourite counts as icon 2, so it never replaces a row, whatever its kind. For one
        // number: the first contact makes the row, a later kind-1 contact takes that row's place
        // in list order, and a later favourite is dropped.
        const int icon = c.favourite ? 2 : c.kind;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].number != c.number) continue;
            // A row shown as a mobile number replaces what the number had; any other is dropped.
            if (icon == 1) rows[i] = c;
            return;
        }
        rows.append(c);
    });
    return rows;
}

CContactsDlg::CContactsDlg(const ContactStore& contacts, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Contacts"_s);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"pickerList"_s);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({GetText(301).trimmed(), GetText(302), GetText(303), GetText(304)});
    SetControlId(m_list, 1013);
    const QList<Contact> rows = PickerRows(contacts);
    for (const Contact& c : rows) {
        auto* item = new PickerItem(m_list, {c.name, c.number, c.company, c.category});
        item->setData(0, Qt::UserRole, c.id);
        if (c.favourite) item->setText(0, c.name + u" ★"_s);
        item->setData(0, Qt::UserRole + 1, c.name);
    }
    // An empty list gets one disabled placeholder row, which cannot be selected, and sorting stays
    // off.
    if (rows.isEmpty()) {
        auto* none = new QTreeWidgetItem(m_list, {GetText(205)});
        none->setFlags(Qt::NoItemFlags);
    } else {
        // Sorting is switched on only after all rows are in, and starts with column 0 ascending.
        m_list->setSortingEnabled(true);
        m_list->sortByColumn(0, Qt::AscendingOrder);
    }
    m_list->header()->resizeSection(0, 180);
    m_list->header()->resizeSection(1, 140);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(620, 420);
    TranslateDialog(this, 172);
}

QList<PickedContact> CContactsDlg::Picked() const
{
    QList<PickedContact> picked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Skips rows that are not selected and rows without a number, such as the placeholder.
        if (!item->isSelected() || item->text(1).isEmpty()) continue;
        // The plain name from UserRole + 1 is used, so a favourite's star never reaches the entry.
        picked.append({FormatRecipientEntry(item->text(1), item->data(0, Qt::UserRole + 1).toString()),
                       item->data(0, Qt::UserRole).toInt()});
    }
    return picked;
}

QList<PickedContact> RunContactPicker(QWidget* parent)
{
    CContactsDlg dialog(contactList(), parent);
    return dialog.exec() == QDialog::Accepted ? dialog.Picked() : QList<PickedContact>();
}

} // namespace tv
