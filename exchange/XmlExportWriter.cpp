#include "exchange/XmlExportWriter.h"

#include "exchange/ExchangeForms.h"
#include "platform/WriteBack.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr qsizetype kBufferBytes = 256 * 1024;
// How much goes to the file between two starts of its write-back.
constexpr qint64 kWriteBackBytes = 4 * 1024 * 1024;

// What an ASCII character goes out as: up to six bytes and their count, eight bytes in all, so that
// one load and one store write any of them (no branch on whether it needs an escape).
struct AsciiOut {
    char bytes[7];
    std::uint8_t length;
};
static_assert(sizeof(AsciiOut) == 8);

constexpr auto kAsciiOut = [] {
    std::array<AsciiOut, 128> out{};
    const auto set = [&](int c, std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            out[size_t(c)].bytes[i] = bytes[i];
        out[size_t(c)].length = std::uint8_t(bytes.size());
    };
    for (int c = 0; c < 0x80; ++c) {
        const char itself[] = {char(c)};
        set(c, {itself, 1});
    }
    for (int c = 0; c < 0x20; ++c)
        set(c, "\xEF\xBF\xBD");
    set('\t', "\t");
    set('\n', "\n");
    set('\r', "&#13;");
    set('<', "&lt;");
    set('>', "&gt;");
    set('&', "&amp;");
    set('"', "&quot;");
    return out;
}();

char* put(char* out, std::string_view bytes)
{
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

} // namespace

char* AppendXmlText(char* out, QStringView text)
{
    const char16_t* c = text.utf16();
    const char16_t* const end = c + text.size();
    while (c < end) {
        const char16_t u = *c++;
        if (u < 0x80) {
            const AsciiOut& ascii = kAsciiOut[u];
            std::memcpy(out, ascii.bytes, sizeof ascii);
            out += ascii.length;
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && c < end && QChar::isLowSurrogate(*c)) {
            const char32_t code = QChar::surrogateToUcs4(u, *c++);
            *out++ = char(0xF0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3F));
            *out++ = char(0x80 | ((code >> 6) & 0x3F));
            *out++ = char(0x80 | (code & 0x3F));
        } else if (QChar::isSurrogate(u) || u >= 0xFFFE) {
            out = put(out, "\xEF\xBF\xBD");
        } else {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

XmlExportWriter::XmlExportWriter(QIODevice* out)
    : m_buffer(kBufferBytes, Qt::Uninitialized), m_out(out), m_file(qobject_cast<QFileDevice*>(out))
{
}

// Room for `bytes` more at the end of the buffer: what is in it goes to the device first when it
// is full, and a text larger than the whole buffer makes it grow.
char* XmlExportWriter::room(qsizetype bytes)
{
    if (m_used + bytes > m_buffer.size()) {
        flush(true);
        if (bytes > m_buffer.size()) m_buffer.resize(bytes);
    }
    return m_buffer.data() + m_used;
}

void XmlExportWriter::tag(std::string_view tags)
{
    m_used = put(room(qsizetype(tags.size())), tags) - m_buffer.constData();
}

// "<name>", what `value` writes (at most `valueBytes`), "</name>".
template <class Value> void XmlExportWriter::element(std::string_view name, qsizetype valueBytes, Value value)
{
    char* out = room(qsizetype(2 * name.size()) + 5 + valueBytes);
    *out++ = '<';
    out = put(out, name);
    *out++ = '>';
    out = value(out);
    out = put(out, "</");
    out = put(out, name);
    *out++ = '>';
    m_used = out - m_buffer.constData();
}

void XmlExportWriter::text(std::string_view name, const FieldPieces& pieces)
{
    qsizetype units = 0;
    for (const QStringView piece : pieces)
        units += piece.size();
    element(name, units * kXmlTextBytesPerUnit + kXmlTextSlackBytes, [&](char* out) {
        // Escaping goes character by character: the pieces escaped one after the other are the
        // joined text escaped.
        for (const QStringView piece : pieces)
            out = AppendXmlText(out, piece);
        return out;
    });
}

// A value that needs no escaping: a number or a date.
void XmlExportWriter::plain(std::string_view name, std::string_view value)
{
    element(name, qsizetype(value.size()), [&](char* out) { return put(out, value); });
}

void XmlExportWriter::number(std::string_view name, qint64 value)
{
    char digits[24];
    plain(name, {digits, std::to_chars(digits, digits + sizeof digits, value).ptr});
}

void XmlExportWriter::date(std::string_view name, const OleDate& value)
{
    char text[kExchangeDateBytes];
    plain(name, {text, WriteExchangeDate(text, value)});
}

bool XmlExportWriter::flush(bool all)
{
    if (!m_error.isEmpty()) {
        m_used = 0; // nothing more goes to a device that failed
        return false;
    }
    if (!all && m_used < m_buffer.size() / 2) return true;
    if (!m_out || m_out->write(m_buffer.constData(), m_used) != m_used) {
        m_error = u"-1 ("_s + (m_out ? m_out->errorString() : QString()) + u')';
        m_used = 0;
        return false;
    }
    m_unsynced += m_used;
    m_used = 0;
    if (m_file && m_unsynced >= kWriteBackBytes) {
        m_file->flush();
        StartWriteBack(*m_file);
        m_unsynced = 0;
    }
    return true;
}

bool XmlExportWriter::Begin(const ExportHeader& header, const std::vector<FolderRecord>& folders)
{
    tag("<ExportResult><Device>");
    text("DeviceName", header.deviceName);
    text("DeviceID", header.deviceId);
    text("ExportDate", header.exportDate);
    tag("</Device>");
    // An element without children is written in its short form, as the XML stream writer did.
    tag(folders.empty() ? "<Folders/>" : "<Folders>");
    for (const FolderRecord& f : folders) {
        tag("<Folder>");
        number("FolderID", f.FolderId);
        number("ParentFolderID", f.ParentId);
        number("Level", f.Level);
        text("Name", f.Name);
        tag("</Folder>");
    }
    if (!folders.empty()) tag("</Folders>");
    return flush(false);
}

bool XmlExportWriter::WriteItem(int folderId, const MessageRecord& m)
{
    const bool sent = folderId == folder::Sent;
    tag(m_items++ == 0 ? "<Items><Item>" : "<Item>");
    number("FolderID", folderId);
    text("EntryID", m.EntryId);
    text("Message", m.Text);
    text("Recipients", sent ? RecipientsPieces(m) : FieldPieces{});
    text("Sender", sent ? FieldPieces{} : SenderPieces(m));
    date("DateTime", m.DateTime);
    number("Flags", m.Flags);
    tag("</Item>");
    return flush(false);
}

bool XmlExportWriter::Finish()
{
    tag(m_items == 0 ? "<Items/></ExportResult>" : "</Items></ExportResult>");
    return flush(true);
}

} // namespace tv
