#pragma once
// The send window's contact list (all contacts, recently used, favourites): name, number,
// company, category over a copy of the rows, so that thousands of contacts cost no widget each.

#include "contacts/Contact.h"

#include <QAbstractTableModel>
#include <QList>

namespace tv {

class ContactRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(QList<Contact> rows);
    const QList<Contact>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Contact> m_rows;
};

} // namespace tv
