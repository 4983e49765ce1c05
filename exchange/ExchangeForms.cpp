#include "exchange/ExchangeForms.h"

#include <QDateTime>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv {

// The stored local date and time as they are, without a round trip through the time zone: that is
// both much faster (an export writes 100,000 of them) and exact in a daylight-saving gap.
QString ExchangeDateText(const OleDate& date)
{
    if (!date.IsValid()) return u"-1-1-1-1-1-1"_s;
    constexpr qint64 kMsPerDay = 86400000;
    const double whole = std::trunc(date.value);
    qint64 ms = qint64(std::llround(std::fabs(date.value - whole) * double(kMsPerDay)));
    qint64 days = qint64(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    const QDate d = QDate(1899, 12, 30).addDays(days);
    const int seconds = int(ms / 1000);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%i%02i%02i%02i%02i%02i", d.year(), d.month(), d.day(),
                                seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text, n);
}

QString RecipientsField(const MessageRecord& m)
{
    return m.Number + u'<' + m.Name + u'>';
}

QString SenderField(const MessageRecord& m)
{
    return u'"' + m.Name + u"\"<"_s + m.Number + u'>';
}

QString CorrespondentField(const MessageRecord& m)
{
    return m.Name + u'<' + m.Number + u'>';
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
