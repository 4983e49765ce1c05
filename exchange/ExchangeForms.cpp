#include "exchange/ExchangeForms.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace tv {

QString ExchangeDateText(const OleDate& date)
{
    const QDateTime when = date.ToDateTime();
    if (!when.isValid()) return u"-1-1-1-1-1-1"_s;
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::asprintf("%i%02i%02i%02i%02i%02i", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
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
