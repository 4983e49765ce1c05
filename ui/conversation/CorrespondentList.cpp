/*
 * Turns the conversation's message records into one entry per correspondent and draws each entry
 * in the list. BuildCorrespondents groups records whose numbers match and keeps the newest date of
 * each group. It names each entry through the caller's lookup and sorts the entries newest first
 * by a sortable date text. CorrespondentDelegate reads the look through a pointer at every paint
 * and splits the entry's user-role text on tabs to get its fields.
 */
#include "ui/conversation/CorrespondentList.h"

#include "contacts/Recipients.h"
#include "core/NumberMatch.h"
#include "ui/conversation/ConversationCommon.h"
#include "ui/mainview/MessageModel.h"

#include <QHash>
#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Fixed-width year-to-second digits, with hh running 0-23, make text order the same as time order,
// so the descending sort below needs only string comparison. The invalid-date key starts with '-',
// which compares below any digit, so such correspondents end up last.
QString dateKey(const OleDate& date)
{
    const QDateTime dt = date.ToDateTime();
    if (!dt.isValid()) return u"-001-1-1-1-1-1"_s;
    return dt.toString(u"yyyyMMddhhmmss"_s);
}

} // namespace

std::vector<Correspondent> BuildCorrespondents(const std::vector<MessageRecord>& conversation,
                                               const std::function<QString(const QString&)>& nameOf)
{
    std::vector<Correspondent> out;
    // Correspondents by the index key of their normalised number: every correspondent a number can
    // match lies under that number's key, in the order it was added, so the first match found there
    // is the first match of the whole list.
    std::vector<QString> normalised;
    // These run parallel to out: normalised[i] and newest[i] belong to out[i], and all three are
    // pushed together below so the indexes stay aligned.
    std::vector<OleDate> newest;
    QHash<quint32, std::vector<std::size_t>> byKey;
    for (const MessageRecord& r : conversation) {
        const QString number = NormaliseNumber(r.Number);
        std::vector<std::size_t>& candidates = byKey[NumberIndexCode(number)];
        // When both normalised numbers have at least kMatchMinLength characters,
        // NormalisedNumbersMatch compares them. If either is shorter, only identical raw texts
        // match, and an empty number never matches, so each record without a number becomes its
        // own entry.
        const auto matches = [&](std::size_t i) {
            const QString& known = normalised[i];
            if (known.size() >= kMatchMinLength && number.size() >= kMatchMinLength)
                return NormalisedNumbersMatch(known, number);
            return out[i].number == r.Number && !r.Number.isEmpty(); // short numbers: the texts as given
        };
        const auto it = std::find_if(candidates.begin(), candidates.end(), matches);
        if (it != candidates.end()) {
            // A repeat record only moves the date forward; the name and number of the first record
            // seen stay.
            if (ChronologicalValue(r.DateTime) > ChronologicalValue(newest[*it])) newest[*it] = r.DateTime;
            continue;
        }
        Correspondent c;
        c.number = r.Number;
        const QString known = nameOf ? nameOf(r.Number) : QString();
        // The name is the lookup's non-empty answer, else the record's name, else the number
        // itself. That last case is why paint hides the number line when it equals the name.
        c.name = known.isEmpty() ? (r.Name.isEmpty() ? r.Number : r.Name) : known;
        c.recipient = FormatRecipientEntry(c.number, c.name);
        candidates.push_back(out.size());
        normalised.push_back(number);
        newest.push_back(r.DateTime);
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].dateKey = dateKey(newest[i]);
    // Sorts descending on the key, e.g. 20240105... comes before 20231231.... The sort is stable,
    // so correspondents with equal keys keep the order of their first record in the conversation.
    std::stable_sort(out.begin(), out.end(),
                     [](const Correspondent& a, const Correspondent& b) { return a.dateKey > b.dateKey; });
    return out;
}

CorrespondentDelegate::CorrespondentDelegate(int* look, QObject* parent) : QStyledItemDelegate(parent), m_look(look) {}

QSize CorrespondentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int text = option.fontMetrics.height();
    // Rows are at least 65 pixels high. With a 16-pixel font, 2*16+10 = 42, so 65 wins; only fonts
    // of 28 pixels or more make rows grow.
    return {100, std::max(65, 2 * text + 10)};
}

void CorrespondentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ConversationColours pal = ConversationColoursOf(*m_look);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    // save/restore keep the pen, brush, font and render hints set here from leaking into the
    // view's other painting.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, selected ? pal.selectedEntry : pal.entry);
    p->fillRect(QRect(r.left(), r.top(), r.width(), 2), pal.entryLine);
    // The user-role text holds tab-separated fields: field 0 decides whether the badge is drawn,
    // field 1 is the name, field 2 the number. value() gives an empty text for a missing field.
    const QStringList fields = index.data(Qt::UserRole).toString().split(u'\t');
    const QString name = fields.value(1);
    const QString number = fields.value(2);
    // A round badge with the initial stands in for a picture.
    const int d = std::min(40, r.height() - 20);
    // With the 65-pixel minimum row, d is 40 and the badge sits (65-40)/2+1 = 13 pixels below the
    // top edge and 10 from the left.
    const QRect badge(r.left() + 10, r.top() + (r.height() - d) / 2 + 1, d, d);
    // A first field of "-1" leaves out the badge, but the text still starts after the badge's
    // space.
    if (fields.value(0) != u"-1"_s) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 170));
        p->drawEllipse(badge);
        QFont big = option.font;
        big.setBold(true);
        big.setPointSizeF(big.pointSizeF() * 1.3);
        p->setFont(big);
        p->setPen(QColor(0x15428C));
        p->drawText(badge, Qt::AlignCenter,
                    !name.isEmpty() && name.at(0).isLetter() ? name.left(1).toUpper() : u"#"_s);
    }
    // The text starts 10 pixels right of the badge. The name fills the top half, aligned to the
    // bottom, and the number fills the bottom half, aligned to the top; both are elided at the
    // right.
    const QRect text = r.adjusted(badge.right() - r.left() + 10, 6, -6, -4);
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    // Light text on a dark entry (the black look's selected one, the dark blue of no look).
    const EntryTextColours ink = CorrespondentTextColours(selected ? pal.selectedEntry : pal.entry);
    p->setPen(ink.name);
    const QFontMetrics fm(bold);
    p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
                Qt::AlignLeft | Qt::AlignBottom, fm.elidedText(name, Qt::ElideRight, text.width()));
    p->setFont(option.font);
    p->setPen(ink.number);
    if (number != name)
        p->drawText(
            QRect(text.left(), text.top() + text.height() / 2 + 2, text.width(), text.height() / 2),
            Qt::AlignLeft | Qt::AlignTop,
            option.fontMetrics.elidedText(number, Qt::ElideRight, text.width()));
    p->restore();
}

} // namespace tv
