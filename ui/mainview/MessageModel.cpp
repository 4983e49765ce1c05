/*
 * Presents copies of message records to the list views, either as a flat table or, when grouped,
 * as a two-level tree with one header row per correspondent number over its messages. m_rows holds
 * the records, and m_rowFolder optionally holds a parallel folder id per record, which adds a
 * folder column. A model index carries internalId 0 for a flat row or a group header, and group
 * number plus one for a grouped message. m_groups, m_groupOfRow and m_posInGroup are derived from
 * m_rows by buildGroups(), so every change to the rows rebuilds them or resets the model. sort()
 * reorders the rows and their folders together and keeps the view's persistent indexes on the same
 * LocalIds. Drags carry the LocalIds of the dragged rows.
 */
#include "ui/mainview/MessageModel.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "store/Store.h"
#include "ui/Translate.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

// The name of the contact with this number; empty when the contact list does not know it.
QString contactNameOf(const QString& number)
{
    Contact c;
    // An empty number never reaches the contact list.
    return !number.isEmpty() && contactList().FindByNumber(number, &c) ? c.name : QString();
}

} // namespace

QString SenderName(const MessageRecord& message)
{
    // A contact's name wins over the name stored on the record.
    const QString name = contactNameOf(message.Number);
    return name.isEmpty() ? message.Name : name;
}

double ChronologicalValue(const OleDate& date)
{
    // Invalid dates become minus infinity, so they come first in ascending order and last in
    // descending order.
    if (!date.IsValid()) return -std::numeric_limits<double>::infinity();
    const double day = std::trunc(date.value);
    // The fraction is taken as a positive time of day even when the day part is negative. -1.25
    // gives -0.75 and -1.5 gives -0.5, so the later time compares greater, as it would on a
    // positive day.
    return day + std::fabs(date.value - day);
}

QString DateSortKey(const OleDate& date)
{
    const QDateTime t = date.ToDateTime();
    // "-" sorts below every digit, so an invalid date's key comes before any valid one in text
    // order.
    if (!t.isValid()) return u"-1-1-1-1-1-1"_s;
    const QDate d = t.date();
    const QTime h = t.time();
    // Month 3 and day 5 become "03" and "05", so with a four-digit year the keys compare as text
    // in time order.
    return QString::asprintf("%i%02i%02i%02i%02i%02i", d.year(), d.month(), d.day(), h.hour(), h.minute(),
                             h.second());
}

namespace {

QIcon paintStateIcon(int kind)
{
    QIcon icon;
    // One pixmap at 16 pixels and one at 32 with device pixel ratio 2, so the icon stays sharp on
    // high-density screens.
    for (int scale : {1, 2}) {
        QPixmap pm(16 * scale, 16 * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF body(1.5, 4.5, 13, 9);
        // Kind 0 is drawn blue on a light blue fill; every other kind is grey on near-white.
        const QColor ink = kind == 0 ? QColor(0x1f, 0x5f, 0xbf) : QColor(0x70, 0x78, 0x86);
        p.setPen(QPen(ink, 1.1));
        p.setBrush(kind == 0 ? QColor(0xe3, 0xee, 0xff) : QColor(0xfa, 0xfa, 0xfa));
        p.drawRoundedRect(body, 1.5, 1.5);
        if (kind == 0) { // closed envelope
            p.drawLine(QPointF(1.5, 4.8), QPointF(8, 9.8));
            p.drawLine(QPointF(14.5, 4.8), QPointF(8, 9.8));
        } else { // open envelope
            p.drawLine(QPointF(1.5, 13.5), QPointF(6.5, 9));
            p.drawLine(QPointF(14.5, 13.5), QPointF(9.5, 9));
        }
        if (kind == 2 || kind == 3) { // replied: arrow back; outgoing: arrow out
            QPainterPath arrow;
            p.setPen(QPen(QColor(0x1d, 0x8a, 0x3c), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            if (kind == 2) {
                arrow.moveTo(12, 1.5);
                arrow.lineTo(9, 3.5);
                arrow.lineTo(12, 5.5);
            } else {
                arrow.moveTo(10, 0.8);
                arrow.lineTo(14, 3.2);
                arrow.lineTo(10, 5.6);
            }
            p.drawPath(arrow);
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

QIcon MessageStateIcon(std::int32_t f)
{
    // Painted once, on the first call, and shared afterwards.
    static const QIcon icons[] = {paintStateIcon(0), paintStateIcon(1), paintStateIcon(2), paintStateIcon(3)};
    // Outgoing wins over Replied, which wins over the read bit.
    if (f & flags::Outgoing) return icons[3];
    if (f & flags::Replied) return icons[2];
    return icons[(f & flags::Read) ? 1 : 0];
}

MessageModel::MessageModel(QObject* parent) : QAbstractItemModel(parent) {}

void MessageModel::SetMessages(std::vector<MessageRecord> records, bool conversations, bool withSize,
                               bool grouped, std::vector<int> folders)
{
    beginResetModel();
    m_rows = std::move(records);
    // Folders whose count differs from the records are dropped entirely, and the model then has no
    // folder column.
    m_rowFolder = folders.size() == m_rows.size() ? std::move(folders) : std::vector<int>();
    m_folderNames.clear();
    for (int id : m_rowFolder)
        if (!m_folderNames.contains(id)) {
            FolderRecord f;
            // Each distinct folder is looked up once; a folder the store no longer has shows its
            // id as its name.
            m_folderNames.insert(id, store().folders.FindById(id, &f) ? f.Name : QString::number(id));
        }
    m_conversations = conversations;
    m_withSize = withSize;
    m_grouped = grouped;
    // -1 means the rows stand in the order the caller gave.
    m_sortColumn = -1;
    buildGroups();
    endResetModel();
}

void MessageModel::Clear()
{
    // The conversation and size settings stay; grouping and the folder column are dropped.
    SetMessages({}, m_conversations, m_withSize, false);
}

void MessageModel::buildGroups()
{
    m_groups.clear();
    m_groupOfRow.clear();
    m_posInGroup.clear();
    // In flat mode the three group tables stay empty, and indexForRow and rowIndex never touch
    // them.
    if (!m_grouped) return;
    QHash<QString, int> byNumber;
    m_groupOfRow.resize(m_rows.size());
    m_posInGroup.resize(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const MessageRecord& r = m_rows[std::size_t(i)];
        auto it = byNumber.find(r.Number);
        if (it == byNumber.end()) {
            // Groups are keyed by the exact Number text in order of first appearance. Rows with
            // numbers A, B, A give group A with rows 0 and 2 and group B with row 1; row 2 has
            // position 1 in its group.
            it = byNumber.insert(r.Number, int(m_groups.size()));
            m_groups.push_back(Group{r.Number, {}, 0});
        }
        Group& g = m_groups[std::size_t(*it)];
        m_groupOfRow[std::size_t(i)] = *it;
        m_posInGroup[std::size_t(i)] = int(g.rows.size());
        g.rows.push_back(i);
        if (ShowsUnread(r.Flags)) ++g.unread;
    }
}

bool MessageModel::IsGroup(const QModelIndex& index) const
{
    // In grouped mode, top-level indexes are the headers.
    return m_grouped && index.isValid() && index.internalId() == 0;
}

int MessageModel::rowIndex(const QModelIndex& index) const
{
    // Returns the position in m_rows. Headers, indexes from another model and rows past the end
    // all give -1.
    if (!index.isValid() || index.model() != this) return -1;
    if (!m_grouped) return index.row() < int(m_rows.size()) ? index.row() : -1;
    if (index.internalId() == 0) return -1;
    const Group& g = m_groups[std::size_t(index.internalId() - 1)];
    return index.row() < int(g.rows.size()) ? g.rows[std::size_t(index.row())] : -1;
}

const MessageRecord* MessageModel::RecordAt(const QModelIndex& index) const
{
    const int i = rowIndex(index);
    return i < 0 ? nullptr : &m_rows[std::size_t(i)];
}

QModelIndex MessageModel::indexForRow(int i, int column) const
{
    if (!m_grouped) return createIndex(i, column, quintptr(0));
    // The inverse of rowIndex. It relies on the group tables matching the current m_rows.
    return createIndex(m_posInGroup[std::size_t(i)], column, quintptr(m_groupOfRow[std::size_t(i)] + 1));
}

QModelIndex MessageModel::IndexOfLocalId(std::int32_t localId, int column) const
{
    // A linear scan that returns the first row with this LocalId.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[std::size_t(i)].LocalId == localId) return indexForRow(i, column);
    return {};
}

std::vector<int> MessageModel::RecordFolders() const
{
    // Grouped, the folders follow the same group-by-group order as Records(), so both vectors stay
    // parallel.
    if (!m_grouped || m_rowFolder.empty()) return m_rowFolder;
    std::vector<int> out;
    out.reserve(m_rowFolder.size());
    for (const Group& g : m_groups)
        for (int i : g.rows)
            out.push_back(m_rowFolder[std::size_t(i)]);
    return out;
}

int MessageModel::FolderOf(const QModelIndex& index) const
{
    const int i = rowIndex(index);
    return i < 0 || m_rowFolder.empty() ? -1 : m_rowFolder[std::size_t(i)];
}

void MessageModel::SetSortState(int column, Qt::SortOrder order)
{
    // Only stores the state; the rows keep their order.
    m_sortColumn = column;
    m_sortOrder = order;
}

std::vector<MessageRecord> MessageModel::Records() const
{
    // Copies in display order: the flat order, or group by group.
    if (!m_grouped) return m_rows;
    std::vector<MessageRecord> out;
    out.reserve(m_rows.size());
    for (const Group& g : m_groups)
        for (int i : g.rows)
            out.push_back(m_rows[std::size_t(i)]);
    return out;
}

void MessageModel::Upsert(const MessageRecord& record, int folderId)
{
    const QModelIndex existing = IndexOfLocalId(record.LocalId);
    if (existing.isValid()) {
        const int i = rowIndex(existing);
        m_rows[std::size_t(i)] = record;
        // The row is replaced in place. Its group membership is not recomputed, but the group's
        // unread count is, and its header is repainted.
        if (m_grouped) { // the unread count in the group's header may change
            Group& g = m_groups[std::size_t(m_groupOfRow[std::size_t(i)])];
            g.unread = 0;
            for (int r : g.rows)
                if (ShowsUnread(m_rows[std::size_t(r)].Flags)) ++g.unread;
            const QModelIndex header = GroupIndex(m_groupOfRow[std::size_t(i)]);
            Q_EMIT dataChanged(header, header.siblingAtColumn(columnCount() - 1));
        }
        Q_EMIT dataChanged(existing.siblingAtColumn(0), existing.siblingAtColumn(columnCount() - 1));
        return;
    }
    // A new record goes to the top. Grouped, this shifts every group position, so the whole model
    // is reset.
    if (m_grouped) {
        beginResetModel();
        m_rows.insert(m_rows.begin(), record);
        // folderId is used only when the model has a folder column.
        if (!m_rowFolder.empty()) m_rowFolder.insert(m_rowFolder.begin(), folderId);
        buildGroups();
        endResetModel();
        return;
    }
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), record);
    if (!m_rowFolder.empty()) m_rowFolder.insert(m_rowFolder.begin(), folderId);
    endInsertRows();
}

bool MessageModel::Remove(std::int32_t localId)
{
    const QModelIndex at = IndexOfLocalId(localId);
    if (!at.isValid()) return false;
    const int i = rowIndex(at);
    // Grouped, removing a row can empty or renumber groups, so the model is reset instead of
    // removing one row.
    if (m_grouped) {
        beginResetModel();
        m_rows.erase(m_rows.begin() + i);
        if (!m_rowFolder.empty()) m_rowFolder.erase(m_rowFolder.begin() + i);
        buildGroups();
        endResetModel();
        return true;
    }
    beginRemoveRows({}, i, i);
    m_rows.erase(m_rows.begin() + i);
    if (!m_rowFolder.empty()) m_rowFolder.erase(m_rowFolder.begin() + i);
    endRemoveRows();
    return true;
}

QString MessageModel::GroupKey(int group) const
{
    const Group& g = m_groups[std::size_t(group)];
    const MessageRecord& first = m_rows[std::size_t(g.rows.front())];
    // The first member's number, or for a numberless group the first member's name-column text.
    if (!first.Number.isEmpty()) return first.Number;
    return displayText(first, ColName);
}

QString MessageModel::groupName(const Group& g) const
{
    const MessageRecord& first = m_rows[std::size_t(g.rows.front())];
    const QString contact = contactNameOf(first.Number);
    if (!contact.isEmpty()) return contact;
    // The phone names the correspondent on the messages that came in; the name of an entry
    // written here may be the recipient text as typed.
    for (int i : g.rows) {
        const MessageRecord& r = m_rows[std::size_t(i)];
        // Lookup order: contact name, then the name on an incoming message that differs from its
        // number, then the first member's number, then its name.
        if (!(r.Flags & flags::Outgoing) && !r.Name.isEmpty() && r.Name != r.Number) return r.Name;
    }
    if (!first.Number.isEmpty()) return first.Number;
    return first.Name;
}

QString MessageModel::GroupHeader(int group) const
{
    const Group& g = m_groups[std::size_t(group)];
    QString header = groupName(g);
    // Two unread members turn "X" into "X (2)".
    if (g.unread > 0) header += QString::asprintf(" (%i)", g.unread);
    return header;
}

QString MessageModel::GroupSubtitle(int group) const
{
    return QString::asprintf("%i SMS", int(m_groups[std::size_t(group)].rows.size()));
}

QString MessageModel::displayText(const MessageRecord& r, int column) const
{
    switch (column) {
    case ColName:
        return nameText(r);
    case ColNumber:
        return r.Number;
    case ColDate:
        return r.DateText();
    case ColText: {
        QString t = r.Text;
        // Line breaks become spaces so a message stays on one row.
        t.replace(u'\r', u' ').replace(u'\n', u' ');
        return t;
    }
    case ColSize:
        // The size is the text's length in UTF-16 units, and only in a model built with sizes;
        // otherwise the column shows nothing.
        if (m_withSize) return QString::number(r.Text.size());
        [[fallthrough]];
    default:
        return {};
    }
}

QString MessageModel::nameText(const MessageRecord& r, QHash<QString, QString>* names) const
{
    // In the Conversations list, outgoing rows show a fixed translated text instead of a name.
    if (m_conversations && (r.Flags & flags::Outgoing)) return GetText(340);
    if (!names) return SenderName(r);
    auto it = names->constFind(r.Number);
    // The cache stores misses as empty texts too, so each number is looked up in the contacts at
    // most once per sort.
    if (it == names->constEnd()) it = names->insert(r.Number, contactNameOf(r.Number));
    return it->isEmpty() ? r.Name : *it;
}

QString MessageModel::SortText(const MessageRecord& r, int column) const
{
    // Dates sort by their key text, not by the displayed date text.
    return column == ColDate ? DateSortKey(r.DateTime) : displayText(r, column);
}

QModelIndex MessageModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!m_grouped) {
        if (parent.isValid() || row >= int(m_rows.size())) return {};
        return createIndex(row, column, quintptr(0));
    }
    // Grouped, a top-level row is a header, and its children carry the header's row plus one as
    // internalId.
    if (!parent.isValid())
        return row < int(m_groups.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A message row has no children.
    if (parent.internalId() != 0 || parent.row() >= int(m_groups.size())) return {};
    if (row >= int(m_groups[std::size_t(parent.row())].rows.size())) return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex MessageModel::parent(const QModelIndex& child) const
{
    if (!m_grouped || !child.isValid() || child.internalId() == 0) return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int MessageModel::rowCount(const QModelIndex& parent) const
{
    if (!m_grouped) return parent.isValid() ? 0 : int(m_rows.size());
    if (!parent.isValid()) return int(m_groups.size());
    // Only column 0 of a header has children, as Qt's tree views expect.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return int(m_groups[std::size_t(parent.row())].rows.size());
}

int MessageModel::columnCount(const QModelIndex&) const
{
    // Name, number, date and text, plus size when enabled, plus folder when folders are held: up
    // to 6 columns.
    return (m_withSize ? 5 : 4) + (m_rowFolder.empty() ? 0 : 1);
}

QVariant MessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (IsGroup(index)) {
        const int g = index.row();
        switch (role) {
        case Qt::DisplayRole:
        {
            // The view spans the header over the whole row, so the number and the subtitle follow it.
            if (index.column() != 0) return {};
            const QString number = m_groups[std::size_t(g)].number;
            QString text = GroupHeader(g);
            // The number is added only when it differs from the shown name, giving e.g. "X (2)   ·
            // 111   ·   5 SMS".
            if (!number.isEmpty() && groupName(m_groups[std::size_t(g)]) != number)
                text += u"   \u00b7   "_s + number;
            return QVariant(text + u"   \u00b7   "_s + GroupSubtitle(g));
        }
        case GroupKeyRole:
            return GroupKey(g);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        default:
            return {};
        }
    }
    const MessageRecord* r = RecordAt(index);
    if (!r) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip is given only for the text column, where it repeats the full text.
        if (role == Qt::ToolTipRole && index.column() != ColText) return {};
        if (index.column() == FolderColumn() && !m_rowFolder.empty())
            return m_folderNames.value(m_rowFolder[std::size_t(rowIndex(index))]);
        return displayText(*r, index.column());
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(MessageStateIcon(r->Flags)) : QVariant();
    case Qt::FontRole:
        if (ShowsUnread(r->Flags)) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case LocalIdRole:
        return r->LocalId;
    case FlagsRole:
        return r->Flags;
    case SortKeyRole:
        // The date's key, whatever the column asked.
        return DateSortKey(r->DateTime);
    default:
        return {};
    }
}

QVariant MessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColName:
        return GetText(200);
    case ColNumber:
        return GetText(201);
    case ColDate:
        return GetText(202);
    case ColText:
        return GetText(203);
    case ColSize:
        if (m_withSize) return GetText(kMainWindowTexts);
        [[fallthrough]];
    default:
        return section == FolderColumn() && !m_rowFolder.empty() ? GetText(kViewAndCallTexts) : QVariant();
    }
}

Qt::ItemFlags MessageModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headers can be clicked open but not selected or dragged.
    if (IsGroup(index)) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void MessageModel::sort(int column, Qt::SortOrder order)
{
    // Columns outside the model are ignored without notice.
    if (column < 0 || column >= columnCount()) return;
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::int32_t> ids;
    ids.reserve(std::size_t(before.size()));
    for (const QModelIndex& i : before) {
        const MessageRecord* r = RecordAt(i);
        // Headers and indexes without a record get -1 minus their row. That is below zero, so the
        // remapping further down leaves them as they were.
        ids.push_back(r ? r->LocalId : -1 - i.row()); // groups keep their row (negative marker)
    }

    std::vector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    if (column == ColDate) {
        // The dates as numbers: the order of their sort keys, without making a text per row.
        std::vector<double> keys(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            keys[i] = ChronologicalValue(m_rows[i].DateTime);
        // A stable sort: rows with equal keys keep their previous order, so sorting by name after
        // date keeps each name's rows in date order.
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
            const double ka = keys[std::size_t(a)], kb = keys[std::size_t(b)];
            return order == Qt::AscendingOrder ? ka < kb : ka > kb;
        });
    } else {
        std::vector<QString> keys(m_rows.size());
        QHash<QString, QString> names; // one contact lookup per number, not per row
        const bool byFolder = column == FolderColumn() && !m_rowFolder.empty();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            keys[i] = byFolder            ? m_folderNames.value(m_rowFolder[i])
                      : column == ColName ? nameText(m_rows[i], &names)
                                          : SortText(m_rows[i], column);
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
            // A case-sensitive comparison of UTF-16 code units.
            const int c = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }
    std::vector<MessageRecord> sorted;
    sorted.reserve(m_rows.size());
    // One permutation is applied to both the records and their folders, so they stay parallel.
    for (int i : perm)
        sorted.push_back(std::move(m_rows[std::size_t(i)]));
    m_rows = std::move(sorted);
    if (!m_rowFolder.empty()) {
        std::vector<int> folders;
        folders.reserve(m_rowFolder.size());
        for (int i : perm)
            folders.push_back(m_rowFolder[std::size_t(i)]);
        m_rowFolder = std::move(folders);
    }
    if (m_grouped) { // groups keep their order; their members follow the new order
        std::vector<QString> order_;
        for (const Group& g : m_groups)
            order_.push_back(g.number);
        // buildGroups orders groups by first appearance in the new row order. The loop that
        // follows puts them back in their previous order by number, and then fixes each row's
        // group and position.
        buildGroups();
        std::vector<Group> kept;
        QHash<QString, int> at;
        for (int i = 0; i < int(m_groups.size()); ++i)
            at.insert(m_groups[std::size_t(i)].number, i);
        for (const QString& n : order_)
            kept.push_back(std::move(m_groups[std::size_t(at.value(n))]));
        m_groups = std::move(kept);
        for (int gi = 0; gi < int(m_groups.size()); ++gi)
            for (int p = 0; p < int(m_groups[std::size_t(gi)].rows.size()); ++p) {
                const int r = m_groups[std::size_t(gi)].rows[std::size_t(p)];
                m_groupOfRow[std::size_t(r)] = gi;
                m_posInGroup[std::size_t(r)] = p;
            }
    }
    m_sortColumn = column;
    m_sortOrder = order;

    QHash<std::int32_t, int> rowOf;
    rowOf.reserve(qsizetype(m_rows.size()));
    for (int i = 0; i < int(m_rows.size()); ++i)
        rowOf.insert(m_rows[std::size_t(i)].LocalId, i);
    QModelIndexList after;
    after.reserve(before.size());
    for (int k = 0; k < before.size(); ++k) {
        const std::int32_t id = ids[std::size_t(k)];
        // A record index is moved to the new row of its LocalId in the same column.
        after.push_back(id >= 0 ? indexForRow(rowOf.value(id), before[k].column()) : before[k]);
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

QStringList MessageModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* MessageModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    QList<std::int32_t> ids;
    for (const QModelIndex& i : indexes)
        if (const MessageRecord* r = RecordAt(i); r && i.column() == 0) ids.push_back(r->LocalId);
    // The ids are written as a QDataStream-serialised QList of 32-bit integers.
    out << ids;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), bytes);
    return mime;
}

} // namespace tv
