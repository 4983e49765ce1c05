#include "app/ctl/MessageListing.h"

#include "store/MessageList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tv::ctl {
namespace {

// The local date and time of a stored date, as OleDate::ToDateTime() gives them, without a time-zone
// conversion per row. A day that no change of the local offset comes near shows the stored fields
// unchanged; only the rare day with one needs Qt's conversion (a time in a gap moves).
class LocalFields {
public:
    struct Fields {
        int year, month, day, hour, minute, second;
    };

    // False when the date is not valid, or names a local time that does not exist (ToDateTime()
    // gives no valid QDateTime then); `fields` then stays as it was.
    bool Split(const OleDate& date, Fields* fields)
    {
        if (!date.IsValid()) return false;
        // The same rounding as ToDateTime.
        const double whole = std::trunc(date.value);
        qint64 ms = qint64(std::llround(std::fabs(date.value - whole) * kMsPerDay));
        qint64 days = qint64(whole);
        if (ms >= qint64(kMsPerDay)) {
            ms -= qint64(kMsPerDay);
            days += 1;
        }
        const QDate day = QDate(1899, 12, 30).addDays(days);
        if (day.year() < 1000 || !plainDay(day)) {
            const QDateTime t = date.ToDateTime();
            if (!t.isValid()) return false;
            *fields = {t.date().year(), t.date().month(), t.date().day(),
                       t.time().hour(), t.time().minute(), t.time().second()};
            return true;
        }
        const int seconds = int(ms / 1000);
        *fields = {day.year(), day.month(), day.day(), seconds / 3600, seconds / 60 % 60, seconds % 60};
        return true;
    }

private:
    static constexpr double kMsPerDay = 86400000.0;

    bool plainDay(const QDate& day)
    {
        const qint64 julian = day.toJulianDay();
        if (julian != m_lastDay) {
            m_lastDay = julian;
            m_lastPlain = IsPlainLocalDay(day);
        }
        return m_lastPlain;
    }

    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    bool m_lastPlain = false;
};

void appendDigits(QString& out, int value, int width)
{
    std::array<char16_t, 12> digits{};
    int n = 0;
    do {
        digits[size_t(n++)] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out.append(QChar(digits[size_t(--n)]));
}

// "yyyy-MM-dd hh:mm", or with `iso` "yyyy-MM-ddThh:mm:ss".
void appendDate(QString& out, const LocalFields::Fields& f, bool iso)
{
    appendDigits(out, f.year, 4);
    out.append(u'-');
    appendDigits(out, f.month, 2);
    out.append(u'-');
    appendDigits(out, f.day, 2);
    out.append(iso ? u'T' : u' ');
    appendDigits(out, f.hour, 2);
    out.append(u':');
    appendDigits(out, f.minute, 2);
    if (!iso) return;
    out.append(u':');
    appendDigits(out, f.second, 2);
}

QString stateText(std::int32_t f)
{
    QString s = (f & flags::Outgoing) ? u"out"_s : (f & flags::Read) ? u"read"_s : u"new"_s;
    if (f & flags::Replied) s += u",replied"_s;
    if (f & flags::Admin) s += u",admin"_s;
    return s;
}

qsizetype digitCount(std::int32_t v)
{
    qsizetype n = v < 0 ? 2 : 1;
    for (qint64 rest = std::abs(qint64(v)); rest >= 10; rest /= 10)
        ++n;
    return n;
}

// ---- The table ------------------------------------------------------------------------------------

constexpr int kColumns = 6;
const std::array<QString, kColumns> kHeaders = {u"Id"_s, u"Date"_s, u"State"_s, u"Number"_s, u"Name"_s, u"Text"_s};
constexpr qsizetype kNumberWidth = 30, kNameWidth = 30, kTextWidth = 60;
constexpr qsizetype kDateLength = 16; // "yyyy-MM-dd hh:mm"

void padTo(QString& line, qsizetype lineStart, qsizetype width)
{
    const qsizetype pad = width - (line.size() - lineStart);
    if (pad > 0) line.resize(line.size() + pad, u' ');
}

// Ends a line as the table printer does: no spaces at its end.
void endLine(QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == u' ')
        --end;
    line.truncate(end);
    line.append(u'\n');
}

void printTable(CtlContext& ctl, MessageList& list, const QByteArray& bytes, int folderId)
{
    auto passes = [folderId](const MessageRecord& m) { return folderId == 0 || m.FolderId == folderId; };
    // First walk: the width of every column.
    LocalFields local;
    LocalFields::Fields when{};
    std::array<qsizetype, kColumns> widths{};
    for (int i = 0; i < kColumns; ++i)
        widths[size_t(i)] = kHeaders[size_t(i)].size();
    const bool whole = list.Walk(bytes, [&](const MessageRecord& m) {
        if (!passes(m)) return;
        widths[0] = std::max(widths[0], digitCount(m.LocalId));
        if (local.Split(m.DateTime, &when)) widths[1] = std::max(widths[1], kDateLength);
        widths[2] = std::max(widths[2], stateText(m.Flags).size());
        widths[3] = std::max(widths[3], CellTextLength(m.Number, kNumberWidth));
        widths[4] = std::max(widths[4], CellTextLength(m.Name, kNameWidth));
    });
    if (!whole) ctl.LoadFailed(list.LastError());

    QTextStream& out = ctl.out();
    QString line;
    for (int i = 0; i < kColumns; ++i) {
        const qsizetype start = line.size();
        line += kHeaders[size_t(i)];
        if (i + 1 < kColumns) {
            padTo(line, start, widths[size_t(i)]);
            line += u"  "_s;
        }
    }
    endLine(line);
    out << line;

    // Second walk: the rows, one at a time.
    list.Walk(bytes, [&](const MessageRecord& m) {
        if (!passes(m)) return;
        line.clear();
        auto endCell = [&](qsizetype start, int column) {
            padTo(line, start, widths[size_t(column)]);
            line += u"  "_s;
        };
        qsizetype start = line.size();
        line += QString::number(m.LocalId);
        endCell(start, 0);
        start = line.size();
        if (local.Split(m.DateTime, &when)) appendDate(line, when, false);
        endCell(start, 1);
        start = line.size();
        line += stateText(m.Flags);
        endCell(start, 2);
        start = line.size();
        AppendCellText(line, m.Number, kNumberWidth);
        endCell(start, 3);
        start = line.size();
        AppendCellText(line, m.Name, kNameWidth);
        endCell(start, 4);
        AppendCellText(line, m.Text, kTextWidth);
        endLine(line);
        out << line;
    });
    out.flush();
}

// ---- JSON -----------------------------------------------------------------------------------------

// A string value as the JSON writer of QJsonDocument writes it. Printable text is copied; anything
// that needs escaping (or is no whole character) is left to the writer itself.
void appendJsonString(QString& out, const QString& text)
{
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || u == 0x7F || c.isSurrogate()) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.append(u'"');
        out.append(text);
        out.append(u'"');
        return;
    }
    const QByteArray written = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(QString::fromUtf8(QByteArrayView(written).sliced(1, written.size() - 2))); // inside [ ]
}

void appendMember(QString& out, QStringView key)
{
    out.append(u"        \""_s);
    out.append(key);
    out.append(u"\": "_s);
}

void printJson(CtlContext& ctl, MessageList& list, const QByteArray& bytes, int folderId)
{
    // What the walk finds is printed as it is found, so a damaged file is only known at its end; the
    // report of it then follows the array, where Print would have put it first.
    QTextStream& out = ctl.out();
    out << "[\n";
    bool first = true;
    LocalFields local;
    LocalFields::Fields when{};
    QString item;
    const bool whole = list.Walk(bytes, [&](const MessageRecord& m) {
        if (folderId != 0 && m.FolderId != folderId) return;
        item.clear();
        if (!first) item += u",\n"_s;
        first = false;
        // The members in the order the JSON writer puts them: sorted by key.
        item += u"    {\n"_s;
        appendMember(item, u"date");
        if (!m.DateTime.IsValid()) {
            item += u"null"_s;
        } else {
            item.append(u'"');
            if (local.Split(m.DateTime, &when)) appendDate(item, when, true);
            item.append(u'"');
        }
        item += u",\n"_s;
        appendMember(item, u"deliveryReport");
        item += m.DeliveryReport ? u"true,\n"_s : u"false,\n"_s;
        appendMember(item, u"entryId");
        appendJsonString(item, m.EntryId);
        item += u",\n"_s;
        appendMember(item, u"flags");
        item += QString::number(m.Flags) + u",\n"_s;
        appendMember(item, u"folderId");
        item += QString::number(m.FolderId) + u",\n"_s;
        appendMember(item, u"localId");
        item += QString::number(m.LocalId) + u",\n"_s;
        appendMember(item, u"name");
        appendJsonString(item, m.Name);
        item += u",\n"_s;
        appendMember(item, u"number");
        appendJsonString(item, m.Number);
        item += u",\n"_s;
        appendMember(item, u"recipientText");
        appendJsonString(item, m.RecipientText);
        item += u",\n"_s;
        appendMember(item, u"repliedText");
        appendJsonString(item, m.RepliedText);
        item += u",\n"_s;
        appendMember(item, u"replyToId");
        item += QString::number(m.ReplyToId) + u",\n"_s;
        appendMember(item, u"text");
        appendJsonString(item, m.Text);
        item += u"\n    }"_s;
        out << item;
    });
    out << (first ? "]\n" : "\n]\n");
    out.flush();
    if (!whole) ctl.LoadFailed(list.LastError());
}

} // namespace

void PrintMessages(CtlContext& ctl, MessageList& list, int folderId)
{
    QByteArray bytes;
    if (!list.ReadFileBytes(&bytes)) ctl.LoadFailed(list.LastError());
    if (ctl.json)
        printJson(ctl, list, bytes, folderId);
    else
        printTable(ctl, list, bytes, folderId);
}

} // namespace tv::ctl
