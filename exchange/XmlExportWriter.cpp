#include "exchange/XmlExportWriter.h"

#include "exchange/ExchangeForms.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {

XmlExportWriter::XmlExportWriter(QIODevice* out) : m_xml(out), m_out(out)
{
    m_xml.setAutoFormatting(false);
}

namespace {

// Characters XML 1.0 cannot hold at all, not even as a character reference.
bool unrepresentable(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

// A reader turns a CR (and CR LF) in text into LF, so a CR goes out as the reference "&#13;" to come
// back as it was. A character XML cannot hold (a control character, a lone surrogate) becomes
// U+FFFD: the file must stay readable.
void XmlExportWriter::text(const QString& name, const QString& value)
{
    m_xml.writeStartElement(name);
    const bool plain = std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.isSurrogate() || c.unicode() >= 0xFFFE;
    });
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

bool XmlExportWriter::check()
{
    if (!m_error.isEmpty()) return false;
    if (!m_xml.hasError()) return true;
    // The writer stops at the first failure of its device; the device knows why.
    m_error = QString::asprintf("%i (", -1) + (m_out ? m_out->errorString() : QString()) + u')';
    return false;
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
    return check();
}

} // namespace tv
