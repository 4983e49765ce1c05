#include "app/ctl/MessageListing.h"

#include "store/MessageList.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

using namespace Qt::StringLiterals;

namespace tv::ctl {
namespace {

// One message record as views of the bytes being read, in file order (the layout is the message
// list's, see store/MessageList.h): a listing copies only what it prints.
struct MessageFields {
    QStringView entryId, number, name, text;
    OleDate date;
    QStringView repliedText, recipientText;
    std::int32_t flags = 0, localId = 0, replyToId = 0, folderId = 0;
    bool deliveryReport = false;
};

// False when the record is not whole (the reader says why).
bool readFields(RecordReader& r, MessageFields& m)
{
    m.entryId = r.TextView();
    m.number = r.TextView();
    m.name = r.TextView();
    m.text = r.TextView();
    m.date = r.Date();
    m.repliedText = r.TextView();
    m.recipientText = r.TextView();
    m.flags = r.Int();
    m.localId = r.Int();
    m.replyToId = r.Int();
    m.folderId = r.Int();
    m.deliveryReport = r.Flag();
    return r.Ok();
}

// The local date and time of a stored date, as OleDate::ToDateTime() gives them, without a time-zone
// conversion per row. A day that no change of the local offset comes near shows the stored fields
// unchanged; only the rare day with one needs Qt's conversion (a time in a gap moves). The rows of a
// folder mostly come day by day, so the calendar fields of the last day are kept.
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
        if (days != m_lastDays) {
            m_lastDays = days;
            const QDate day = QDate(1899, 12, 30).addDays(days);
            day.getDate(&m_year, &m_month, &m_day);
            m_plain = m_year >= 1000 && IsPlainLocalDay(day);
        }
        if (!m_plain) {
            const QDateTime t = date.ToDateTime();
            if (!t.isValid()) return false;
            *fields = {t.date().year(), t.date().month(),  t.date().day(),
                       t.time().hour(), t.time().minute(), t.time().second()};
            return true;
        }
        const int seconds = int(ms / 1000);
        *fields = {m_year, m_month, m_day, seconds / 3600, seconds / 60 % 60, seconds % 60};
        return true;
    }

private:
    static constexpr double kMsPerDay = 86400000.0;

    qint64 m_lastDays = std::numeric_limits<qint64>::min();
    int m_year = 0, m_month = 0, m_day = 0;
    bool m_plain = false;
};

// A listing's text is built in a plain UTF-16 string: its appends are inlined, where each append
// to a QString is a call into the library, and a row makes a few dozen of them.
using Text = std::u16string;

void add(Text& out, QStringView text)
{
    out.append(text.utf16(), size_t(text.size()));
}

void appendDigits(Text& out, int value, int width)
{
    std::array<char16_t, 12> digits{};
    int n = 0;
    do {
        digits[size_t(n++)] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    std::reverse(digits.begin(), digits.begin() + n);
    out.append(digits.data(), size_t(n));
}

// As QString::number gives it.
void appendNumber(Text& out, std::int32_t value)
{
    if (value < 0) out.push_back(u'-');
    std::array<char16_t, 12> digits{};
    int n = 0;
    for (qint64 rest = std::abs(qint64(value)); n == 0 || rest > 0; rest /= 10)
        digits[size_t(n++)] = char16_t(u'0' + rest % 10);
    std::reverse(digits.begin(), digits.begin() + n);
    out.append(digits.data(), size_t(n));
}

qsizetype digitCount(std::int32_t v)
{
    qsizetype n = v < 0 ? 2 : 1;
    for (qint64 rest = std::abs(qint64(v)); rest >= 10; rest /= 10)
        ++n;
    return n;
}

// "yyyy-MM-dd hh:mm", or with `iso` "yyyy-MM-ddThh:mm:ss".
void appendDate(Text& out, const LocalFields::Fields& f, bool iso)
{
    if (f.year >= 0 && f.year <= 9999) { // every valid date: one append instead of a dozen
        std::array<char16_t, 19> t{};
        auto put = [&t](size_t at, int value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                t[at + size_t(i)] = char16_t(u'0' + value % 10);
        };
        put(0, f.year, 4);
        t[4] = u'-';
        put(5, f.month, 2);
        t[7] = u'-';
        put(8, f.day, 2);
        t[10] = iso ? u'T' : u' ';
        put(11, f.hour, 2);
        t[13] = u':';
        put(14, f.minute, 2);
        t[16] = u':';
        put(17, f.second, 2);
        out.append(t.data(), iso ? 19 : 16);
        return;
    }
    appendDigits(out, f.year, 4);
    out.push_back(u'-');
    appendDigits(out, f.month, 2);
    out.push_back(u'-');
    appendDigits(out, f.day, 2);
    out.push_back(iso ? u'T' : u' ');
    appendDigits(out, f.hour, 2);
    out.push_back(u':');
    appendDigits(out, f.minute, 2);
    if (!iso) return;
    out.push_back(u':');
    appendDigits(out, f.second, 2);
}

QStringView stateBase(std::int32_t f)
{
    return (f & flags::Outgoing) ? u"out" : (f & flags::Read) ? u"read" : u"new";
}

constexpr QStringView kReplied = u",replied";
constexpr QStringView kAdmin = u",admin";

qsizetype stateLength(std::int32_t f)
{
    return stateBase(f).size() + ((f & flags::Replied) ? kReplied.size() : 0) +
           ((f & flags::Admin) ? kAdmin.size() : 0);
}

void appendState(Text& out, std::int32_t f)
{
    add(out, stateBase(f));
    if (f & flags::Replied) add(out, kReplied);
    if (f & flags::Admin) add(out, kAdmin);
}

// Where a listing's text goes: gathered in blocks and, when the stream writes UTF-8 to a device
// (the program's standard output), encoded straight onto that device, as the stream itself would
// encode it (one encoder for the whole output, so a block boundary changes nothing).
class Output {
public:
    explicit Output(QTextStream& out) : m_out(out)
    {
        m_out.flush();
        if (m_out.encoding() == QStringConverter::Utf8 && !m_out.generateByteOrderMark())
            m_device = m_out.device();
        m_text.reserve(kBlock + 4096);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Append to the text; LineDone after each line.
    Text& text() { return m_text; }
    void LineDone()
    {
        if (m_text.size() >= kBlock) drain();
    }
    void Finish()
    {
        drain();
        if (!m_device) {
            m_out.flush();
        } else if (auto* file = qobject_cast<QFileDevice*>(m_device)) {
            file->flush();
        }
    }

private:
    static constexpr size_t kBlock = 1 << 15;

    void drain()
    {
        if (m_text.empty()) return;
        const QStringView text(m_text);
        if (m_device) {
            m_bytes.resize(m_encoder.requiredSpace(text.size()));
            const char* end = m_encoder.appendToBuffer(m_bytes.data(), text);
            m_device->write(m_bytes.constData(), end - m_bytes.constData());
        } else {
            m_out << text;
        }
        m_text.clear(); // keeps the block's memory
    }

    QTextStream& m_out;
    QIODevice* m_device = nullptr;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    Text m_text;
    QByteArray m_bytes;
};

// ---- The table ------------------------------------------------------------------------------------

constexpr int kColumns = 6;
constexpr std::array<QStringView, kColumns> kHeaders = {u"Id",     u"Date", u"State",
                                                        u"Number", u"Name", u"Text"};
constexpr qsizetype kNumberWidth = 30, kNameWidth = 30, kTextWidth = 60;
constexpr qsizetype kDateLength = 16; // "yyyy-MM-dd hh:mm"

void padTo(Text& line, size_t cellStart, qsizetype width)
{
    const qsizetype pad = width - qsizetype(line.size() - cellStart);
    if (pad > 0) line.append(size_t(pad), u' ');
}

// Ends a line as the table printer does: no spaces at its end.
void endLine(Text& text, size_t lineStart)
{
    size_t end = text.size();
    while (end > lineStart && text[end - 1] == u' ')
        --end;
    text.resize(end);
    text.push_back(u'\n');
}

void printTable(CtlContext& ctl, RecordFile& file, RecordScan& scan, int folderId)
{
    auto passes = [folderId](const MessageFields& m) { return folderId == 0 || m.folderId == folderId; };
    MessageFields m;
    LocalFields local;
    LocalFields::Fields when{};

    // First pass: the width of every column.
    std::array<qsizetype, kColumns> widths{};
    for (int i = 0; i < kColumns; ++i)
        widths[size_t(i)] = kHeaders[size_t(i)].size();
    const bool whole = scan.Pass([&](RecordReader& r) {
        if (!readFields(r, m) || !passes(m)) return;
        widths[0] = std::max(widths[0], digitCount(m.localId));
        if (widths[1] < kDateLength && local.Split(m.date, &when)) widths[1] = kDateLength;
        widths[2] = std::max(widths[2], stateLength(m.flags));
        widths[3] = std::max(widths[3], CellTextLength(m.number, kNumberWidth));
        widths[4] = std::max(widths[4], CellTextLength(m.name, kNameWidth));
    });
    if (!whole) ctl.LoadFailed(file.LastError());

    Output out(ctl.out());
    Text& text = out.text();
    for (int i = 0; i < kColumns; ++i) {
        const size_t start = text.size();
        add(text, kHeaders[size_t(i)]);
        if (i + 1 < kColumns) {
            padTo(text, start, widths[size_t(i)]);
            text.append(u"  ");
        }
    }
    endLine(text, 0);
    out.LineDone();

    // Second pass: the rows, one at a time.
    scan.Pass([&](RecordReader& r) {
        if (!readFields(r, m) || !passes(m)) return;
        const size_t lineStart = text.size();
        size_t start = lineStart;
        auto endCell = [&](int column) {
            padTo(text, start, widths[size_t(column)]);
            text.append(u"  ");
            start = text.size();
        };
        appendNumber(text, m.localId);
        endCell(0);
        if (local.Split(m.date, &when)) appendDate(text, when, false);
        endCell(1);
        appendState(text, m.flags);
        endCell(2);
        AppendCellText(text, m.number, kNumberWidth);
        endCell(3);
        AppendCellText(text, m.name, kNameWidth);
        endCell(4);
        AppendCellText(text, m.text, kTextWidth);
        endLine(text, lineStart);
        out.LineDone();
    });
    out.Finish();
}

// ---- JSON -----------------------------------------------------------------------------------------

// A string value as the JSON writer of QJsonDocument writes it. Printable text is copied; anything
// that needs escaping (or is no whole character) is left to the writer itself.
void appendJsonString(Text& out, QStringView text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == u'"' || u == u'\\' || u == 0x7F || c.isSurrogate();
    });
    if (plain) {
        out.push_back(u'"');
        add(out, text);
        out.push_back(u'"');
        return;
    }
    const QByteArray written = QJsonDocument(QJsonArray{text.toString()}).toJson(QJsonDocument::Compact);
    add(out, QString::fromUtf8(QByteArrayView(written).sliced(1, written.size() - 2))); // inside [ ]
}

void appendMember(Text& out, QStringView key)
{
    out.append(u"        \"");
    add(out, key);
    out.append(u"\": ");
}

void printJson(CtlContext& ctl, RecordFile& file, RecordScan& scan, int folderId)
{
    // What the pass finds is printed as it is found, so a damaged file is only known at its end; the
    // report of it then follows the array, where Print would have put it first.
    Output out(ctl.out());
    Text& item = out.text();
    item.append(u"[\n");
    bool first = true;
    MessageFields m;
    LocalFields local;
    LocalFields::Fields when{};
    const bool whole = scan.Pass([&](RecordReader& r) {
        if (!readFields(r, m) || (folderId != 0 && m.folderId != folderId)) return;
        if (!first) item.append(u",\n");
        first = false;
        // The members in the order the JSON writer puts them: sorted by key.
        item.append(u"    {\n");
        appendMember(item, u"date");
        if (!m.date.IsValid()) {
            item.append(u"null");
        } else {
            item.push_back(u'"');
            if (local.Split(m.date, &when)) appendDate(item, when, true);
            item.push_back(u'"');
        }
        item.append(u",\n");
        appendMember(item, u"deliveryReport");
        item.append(m.deliveryReport ? u"true,\n" : u"false,\n");
        appendMember(item, u"entryId");
        appendJsonString(item, m.entryId);
        item.append(u",\n");
        appendMember(item, u"flags");
        appendNumber(item, m.flags);
        item.append(u",\n");
        appendMember(item, u"folderId");
        appendNumber(item, m.folderId);
        item.append(u",\n");
        appendMember(item, u"localId");
        appendNumber(item, m.localId);
        item.append(u",\n");
        appendMember(item, u"name");
        appendJsonString(item, m.name);
        item.append(u",\n");
        appendMember(item, u"number");
        appendJsonString(item, m.number);
        item.append(u",\n");
        appendMember(item, u"recipientText");
        appendJsonString(item, m.recipientText);
        item.append(u",\n");
        appendMember(item, u"repliedText");
        appendJsonString(item, m.repliedText);
        item.append(u",\n");
        appendMember(item, u"replyToId");
        appendNumber(item, m.replyToId);
        item.append(u",\n");
        appendMember(item, u"text");
        appendJsonString(item, m.text);
        item.append(u"\n    }");
        out.LineDone();
    });
    item.append(first ? u"]\n" : u"\n]\n");
    out.Finish();
    if (!whole) ctl.LoadFailed(file.LastError());
}

} // namespace

void PrintMessages(CtlContext& ctl, const QString& path, int folderId)
{
    RecordFile file({.header = true}); // as a message list opens its file
    file.SetPath(path);
    RecordScan scan(file, {});
    if (!scan.Opened()) ctl.LoadFailed(file.LastError());
    if (ctl.json)
        printJson(ctl, file, scan, folderId);
    else
        printTable(ctl, file, scan, folderId);
}

} // namespace tv::ctl
