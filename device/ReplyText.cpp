#include "device/ReplyText.h"

#include "core/FindUnit.h"
#include "core/RecordText.h"

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace tv {

bool IsSuccessReply(QStringView reply)
{
    return reply.startsWith(u"OK");
}

QString FieldOf(QStringView text, int n)
{
    if (n < 0) return {};
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype tab = IndexOfUnit(text, u'\t', start);
        if (tab < 0) return {};
        start = tab + 1;
    }
    const qsizetype end = IndexOfUnit(text, u'\t', start);
    return (end < 0 ? text.mid(start) : text.mid(start, end - start)).toString();
}

QString ErrorText(QStringView reply)
{
    const qsizetype tab = reply.indexOf(u'\t');
    return tab < 0 ? QString() : reply.mid(tab + 1).toString();
}

QString ErrorTextFromFifth(QStringView reply)
{
    return reply.size() > 4 ? reply.mid(4).toString() : QString();
}

qsizetype FindBatchSeparator(QStringView reply, qsizetype from)
{
    // Every reply of a synchronisation is looked at: a '$' is rare in one, and a search for a single
    // character is far quicker than one for the whole separator, which is checked only where one is.
    constexpr qsizetype kFirstDollar = 2;
    for (qsizetype at = std::max<qsizetype>(from, 0) + kFirstDollar; (at = IndexOfUnit(reply, u'$', at)) >= 0; ++at)
        if (reply.sliced(at - kFirstDollar).startsWith(kBatchSeparator)) return at - kFirstDollar;
    return -1;
}

QStringList SplitBatchRecords(QStringView reply)
{
    QStringList records;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = FindBatchSeparator(reply, start);
        if (at < 0) break;
        records.append(reply.mid(start, at - start).toString());
        start = at + kBatchSeparator.size();
    }
    records.append(reply.mid(start).toString());
    return records;
}

int DecimalValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    constexpr long long limit = std::numeric_limits<int>::max();
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > limit + 1) value = limit + 1;
    }
    if (negative)
        return static_cast<int>(-value < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                         : -value);
    return static_cast<int>(value > limit ? limit : value);
}

QString WireField(const QString& text)
{
    QString out = text;
    out.replace(u'\t', u' ');
    return out;
}

WireDate WireDate::FromDateTime(const QDateTime& local)
{
    if (!local.isValid()) return {};
    const QDateTime t = local.toLocalTime();
    return {t.date().year(), t.date().month(),  t.date().day(),
            t.time().hour(), t.time().minute(), t.time().second()};
}

QString WireDate::ToText() const
{
    return QString::asprintf("%04i%02i%02i%02i%02i%02i", year, month, day, hour, minute, second);
}

WireDate WireDate::Parse(QStringView text)
{
    // Nearly every date the phone sends is 14 plain digits: read them straight away. The parts
    // come out as the cutting below would give them.
    if (text.size() == 14 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        auto digits = [&](qsizetype at, qsizetype len) {
            int value = 0;
            for (qsizetype i = at; i < at + len; ++i)
                value = value * 10 + (text[i].unicode() - u'0');
            return value;
        };
        return {digits(0, 4), digits(4, 2), digits(6, 2), digits(8, 2), digits(10, 2), digits(12, 2)};
    }
    auto part = [&](qsizetype at, qsizetype len) { return DecimalValue(text.mid(at, len)); };
    WireDate d;
    d.year = text.size() > 0 ? part(0, 4) : 0;
    d.month = text.size() > 4 ? part(4, 2) : 0;
    d.day = text.size() > 6 ? part(6, 2) : 0;
    d.hour = text.size() > 8 ? part(8, 2) : 0;
    d.minute = text.size() > 10 ? part(10, 2) : 0;
    d.second = text.size() > 12 ? part(12, 2) : 0;
    return d;
}

bool WireDate::IsValid() const
{
    // The stored form (an OLE automation date) starts at the year 100.
    return year >= 100 && year <= 9999 && QDate::isValid(year, month, day) &&
           QTime::isValid(hour, minute, second, 0);
}

QDateTime WireDate::ToDateTime() const
{
    if (!IsValid()) return {};
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

KindSplit SplitKindSuffix(const QString& number)
{
    const qsizetype p = number.indexOf(u'[');
    if (p < 1) return {number, QChar()};
    return {number.left(p), p + 1 < number.size() ? number.at(p + 1) : QChar()};
}

namespace {

// The first N fields of a record cut in one walk over it: the texts FieldOf gives, missing ones
// empty. Every message and contact of a synchronisation passes here.
template <std::size_t N> std::array<QStringView, N> cutFields(QStringView reply)
{
    std::array<QStringView, N> field;
    qsizetype start = 0;
    for (std::size_t n = 0; n < N; ++n) {
        const qsizetype tab = IndexOfUnit(reply, u'\t', start);
        field[n] = tab < 0 ? reply.mid(start) : reply.mid(start, tab - start);
        if (tab < 0) break;
        start = tab + 1;
    }
    return field;
}

} // namespace

MessageFields ParseMessageReply(QStringView reply)
{
    const std::array<QStringView, 6> field = cutFields<6>(reply);
    MessageFields m;
    // Each text goes into a record as it stands: what a record cannot hold (a NUL would cut the
    // text and shift every field after it) is replaced here, where it enters.
    m.entryId = RecordSafeText(field[1].toString());
    m.numbers = RecordSafeText(field[2].toString());
    m.body = RecordSafeText(field[3].toString());
    m.date = WireDate::Parse(field[4]);
    m.dateValid = m.date.IsValid();
    if (!m.dateValid) m.dateText = RecordSafeText(field[4].toString());
    m.readFlag = DecimalValue(field[5]);
    return m;
}

ContactFields ParseContactReply(QStringView reply)
{
    const std::array<QStringView, 6> field = cutFields<6>(reply);
    ContactFields c;
    c.name = RecordSafeText(field[1].toString());
    const KindSplit split = SplitKindSuffix(RecordSafeText(field[2].toString()));
    c.number = split.number;
    c.kind = split.kind;
    c.picture = RecordSafeText(field[3].toString());
    c.company = RecordSafeText(field[4].toString());
    c.category = RecordSafeText(field[5].toString());
    return c;
}

} // namespace tv
