#include "exchange/XmlExportWriter.h"

#include "exchange/ExchangeForms.h"

using namespace Qt::StringLiterals;

namespace tv {

namespace {

constexpr qsizetype kFlushChars = 64 * 1024;

} // namespace

XmlExportWriter::XmlExportWriter(QIODevice* out) : m_xml(&m_buffer), m_out(out)
{
    m_xml.setAutoFormatting(false);
}

namespace {

// Characters XML 1.0 cannot hold at all, not even as a character reference.
bool unrepresentable(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// True when the text holds a CR or a character XML cannot hold (most texts hold neither).
bool needsCare(const QString& value)
{
    const char16_t* c = reinterpret_cast<const char16_t*>(value.utf16());
    const char16_t* end = c + value.size();
    for (; c < end; ++c) {
        const char16_t u = *c;
        if (u >= 0x20 && u < 0xD800) continue;
        if (u < 0x20) {
            if (u != u'\t' && u != u'\n') return true;
        } else if (QChar::isHighSurrogate(u)) {
            if (c + 1 == end || !QChar::isLowSurrogate(c[1])) return true;
            ++c;
        } else if (QChar::isLowSurrogate(u) || u >= 0xFFFE) {
            return true;
        }
    }
    return false;
}

} // namespace

// A reader turns a CR (and CR LF) in text into LF, so a CR goes out as the reference "&#13;" to come
// back as it was. A character XML cannot hold (a control character, a lone surrogate) becomes
// U+FFFD: the file must stay readable.
void XmlExportWriter::text(const QString& name, const QString& value)
{
    m_xml.writeStartElement(name);
    const bool plain = !needsCare(value);
    if (plain) {
        m_xml.writeCharacters(value);
        m_xml.writeEndElement();
        return;
    }
    QString run;
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        if (c == u'\r') {
            m_xml.writeCharacters(run);
            run.clear();
            m_xml.writeEntityReference(u"#13"_s);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && value.at(i + 1).isLowSurrogate()) {
            run.append(value.at(i));
            run.append(value.at(++i));
        } else if (QChar::isSurrogate(c) || unrepresentable(c)) {
            run.append(QChar(QChar::ReplacementCharacter));
        } else {
            run.append(QChar(c));
        }
    }
    m_xml.writeCharacters(run);
    m_xml.writeEndElement();
}

bool XmlExportWriter::check(bool flushAll)
{
    if (!m_error.isEmpty()) return false;
    if (m_xml.hasError()) {
        m_error = u"-1 (the XML writer failed)"_s;
        return false;
    }
    if (!flushAll && m_buffer.size() < kFlushChars) return true;
    const QByteArray bytes = m_buffer.toUtf8();
    m_buffer.clear();
    if (!m_out || m_out->write(bytes) != bytes.size()) {
        m_error = u"-1 ("_s + (m_out ? m_out->errorString() : QString()) + u')';
        return false;
    }
    return true;
}

bool XmlExportWriter::Begin(const ExportHeader& header, const std::vector<FolderRecord>& folders)
{
    m_xml.writeStartElement(u"ExportResult"_s);
    m_xml.writeStartElement(u"Device"_s);
    text(u"DeviceName"_s, header.deviceName);
    text(u"DeviceID"_s, header.deviceId);
    text(u"ExportDate"_s, header.exportDate);
    m_xml.writeEndElement();
    m_xml.writeStartElement(u"Folders"_s);
    for (const FolderRecord& f : folders) {
        m_xml.writeStartElement(u"Folder"_s);
        text(u"FolderID"_s, QString::number(f.FolderId));
        text(u"ParentFolderID"_s, QString::number(f.ParentId));
        text(u"Level"_s, QString::number(f.Level));
        text(u"Name"_s, f.Name);
        m_xml.writeEndElement();
    }
    m_xml.writeEndElement();
    m_xml.writeStartElement(u"Items"_s);
    return check();
}

bool XmlExportWriter::WriteItem(int folderId, const MessageRecord& m)
{
    const bool sent = folderId == folder::Sent;
    m_xml.writeStartElement(u"Item"_s);
    text(u"FolderID"_s, QString::number(folderId));
    text(u"EntryID"_s, m.EntryId);
    text(u"Message"_s, m.Text);
    text(u"Recipients"_s, sent ? RecipientsField(m) : QString());
    text(u"Sender"_s, sent ? QString() : SenderField(m));
    text(u"DateTime"_s, ExchangeDateText(m.DateTime));
    text(u"Flags"_s, QString::number(m.Flags));
    m_xml.writeEndElement();
    return check();
}

bool XmlExportWriter::Finish()
{
    m_xml.writeEndElement(); // Items
    m_xml.writeEndElement(); // ExportResult
    return check(true);
}

} // namespace tv
