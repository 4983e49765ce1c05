#include "exchange/ExchangeForms.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tv {

// The stored local date and time as they are, without a round trip through the time zone: that is
// both much faster (an export writes 100,000 of them) and exact in a daylight-saving gap.
char* WriteExchangeDate(char* out, const OleDate& date)
{
    if (!date.IsValid()) {
        std::memcpy(out, "-1-1-1-1-1-1", 12);
        return out + 12;
    }
    constexpr qint64 kMsPerDay = 86400000;
    const double whole = std::trunc(date.value);
    qint64 ms = qint64(std::llround(std::fabs(date.value - whole) * double(kMsPerDay)));
    qint64 days = qint64(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    int year = 0, month = 0, day = 0;
    QDate(1899, 12, 30).addDays(days).getDate(&year, &month, &day); // one calendar split, not three
    const int seconds = int(ms / 1000);
    out = std::to_chars(out, out + 11, year).ptr;
    for (const int two : {month, day, seconds / 3600, seconds / 60 % 60, seconds % 60}) {
        *out++ = char('0' + two / 10);
        *out++ = char('0' + two % 10);
    }
    return out;
}

QString ExchangeDateText(const OleDate& date)
{
    char text[kExchangeDateBytes];
    return QString::fromLatin1(text, WriteExchangeDate(text, date) - text);
}

FieldPieces RecipientsPieces(const MessageRecord& m)
{
    return {m.Number, u"<", m.Name, u">", {}};
}

FieldPieces SenderPieces(const MessageRecord& m)
{
    return {u"\"", m.Name, u"\"<", m.Number, u">"};
}

namespace {

QString joined(const FieldPieces& pieces)
{
    QString text;
    for (const QStringView piece : pieces)
        text += piece;
    return text;
}

} // namespace

QString RecipientsField(const MessageRecord& m)
{
    return joined(RecipientsPieces(m));
}

QString SenderField(const MessageRecord& m)
{
    return joined(SenderPieces(m));
}

bool IsExchangeDateText(const QString& text)
{
    if (text == u"-1-1-1-1-1-1"_s) return true;
    if (text.size() != 14) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    // Date and time apart: a local time in a daylight-saving gap is still a time the phone can take.
    auto part = [&](int from, int length) { return QStringView(text).mid(from, length).toInt(); };
    return QDate::isValid(part(0, 4), part(4, 2), part(6, 2)) &&
           QTime::isValid(part(8, 2), part(10, 2), part(12, 2));
}

} // namespace tv
