/*
 * A table model over a copied list of contacts, with four columns: name, number, company and
 * category. SetRows replaces the list inside a model reset, so attached views drop their old
 * indexes and rows.
 */
#include "ui/send/ContactRowsModel.h"

#include "core/Language.h"

namespace tv {

void ContactRowsModel::SetRows(QList<Contact> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ContactRowsModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: a valid parent index has no child rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ContactRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const
{
    // Only the display role is answered, and a row past the end of the list gives an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size()) return {};
    const Contact& c = m_rows[index.row()];
    switch (index.column()) {
    case 0:
        return c.name;
    case 1:
        return c.number;
    case 2:
        return c.company;
    // Column 3, and any higher column, shows the category.
    default:
        return c.category;
    }
}

QVariant ContactRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
    // Sections 0 to 3 map to language texts 301 to 304, trimmed.
    return GetText(301 + section).trimmed();
}

} // namespace tv
