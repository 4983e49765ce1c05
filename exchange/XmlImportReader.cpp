#include "exchange/XmlImportReader.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

// Element names are compared upper-cased with upper-case literals.
QString upperName(const QXmlStreamReader& xml)
{
    return xml.name().toString().toUpper();
}

} // namespace

XmlImportReader::XmlImportReader(QIODevice* in) : m_in(in)
{
    // Even without a document type declaration, no entity may grow the text beyond a small size.
    m_xml.setEntityExpansionLimit(0);
}

bool XmlImportReader::fail(const QString& reason)
{
    if (m_error.isEmpty()) m_error = u"At line "_s + QString::number(m_xml.lineNumber()) + u'\n' + reason;
    return false;
}

// Data goes to the parser one chunk at a time, and a token that needs more than kMaxTokenBytes
// before it is complete ends the read: the parser would otherwise hold it whole in memory.
QXmlStreamReader::TokenType XmlImportReader::next()
{
    if (!m_error.isEmpty()) return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_in && !m_in->atEnd()) {
                const QByteArray chunk = m_in->read(kChunkBytes);
                if (chunk.isEmpty()) {
                    fail(u"The file cannot be read ("_s + m_in->errorString() + u')');
                    return QXmlStreamReader::Invalid;
                }
                m_bytesSinceToken += chunk.size();
                if (m_bytesSinceToken > kMaxTokenBytes) {
                    fail(u"A text of more than %1 bytes in one piece"_s.arg(kMaxTokenBytes));
                    return QXmlStreamReader::Invalid;
                }
                m_xml.addData(chunk);
                continue;
            }
            fail(m_xml.errorString());
            return QXmlStreamReader::Invalid;
        }
        m_bytesSinceToken = 0;
        if (t == QXmlStreamReader::DTD) {
            fail(u"Document type declarations are not allowed"_s);
            return QXmlStreamReader::Invalid;
        }
        if (t == QXmlStreamReader::EntityReference) {
            fail(u"Entity references are not allowed"_s);
            return QXmlStreamReader::Invalid;
        }
        return t;
    }
}

bool XmlImportReader::elementText(QString* text)
{
    text->clear();
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (text->size() + m_xml.text().size() > kMaxTokenBytes)
                return fail(u"A text of more than %1 characters in one element"_s.arg(kMaxTokenBytes));
            text->append(m_xml.text());
            break;
        default:
            break;
        }
    }
    return true;
}

bool XmlImportReader::skipElement()
{
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

// The children of the element just started, each as (upper-cased name, text content); a name that
// comes twice keeps its first value.
template <class Assign> bool XmlImportReader::readRecord(Assign assign)
{
    QStringList seen;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement: {
            const QString name = upperName(m_xml);
            QString value;
            if (!elementText(&value)) return false;
            if (!seen.contains(name)) {
                seen.append(name);
                assign(name, std::move(value));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
}

bool XmlImportReader::toRootChild()
{
    if (m_done) return false;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            if (!m_rootOpen) {
                m_rootOpen = true;
                continue;
            }
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            m_done = true;
            return false;
        default:
            continue;
        }
    }
}

bool XmlImportReader::ReadHead(ImportHead* head)
{
    *head = ImportHead{};
    int itemsSeen = -1;
    while (toRootChild()) {
        const QString name = upperName(m_xml);
        if (name == u"DEVICE"_s) {
            head->hasDevice = true;
            head->deviceName.clear();
            head->exportDate.clear();
            head->deviceId.clear();
            if (!readRecord([&](const QString& field, QString value) {
                    if (field == u"DEVICENAME"_s)
                        head->deviceName = std::move(value);
                    else if (field == u"EXPORTDATE"_s)
                        head->exportDate = std::move(value);
                    else if (field == u"DEVICEID"_s)
                        head->deviceId = std::move(value);
                }))
                return false;
        } else if (name == u"FOLDERS"_s || name == u"ITEMS"_s) {
            const bool folders = name == u"FOLDERS"_s;
            if (folders) {
                head->hasFolders = true;
                head->folders.clear();
            } else {
                head->hasItems = true;
                head->itemsElement = ++itemsSeen;
                head->itemCount = 0;
            }
            for (bool open = true; open;) {
                switch (next()) {
                case QXmlStreamReader::Invalid:
                    return false;
                case QXmlStreamReader::StartElement:
                    if (!folders) {
                        ++head->itemCount;
                        if (!skipElement()) return false;
                        break;
                    }
                    if (int(head->folders.size()) >= kMaxFolders)
                        return fail(u"More than %1 folders"_s.arg(kMaxFolders));
                    head->folders.emplace_back();
                    if (!readRecord([f = &head->folders.back()](const QString& field, QString value) {
                            if (field == u"FOLDERID"_s)
                                f->folderId = std::move(value);
                            else if (field == u"PARENTFOLDERID"_s)
                                f->parentFolderId = std::move(value);
                            else if (field == u"LEVEL"_s)
                                f->level = std::move(value);
                            else if (field == u"NAME"_s)
                                f->name = std::move(value);
                        }))
                        return false;
                    break;
                case QXmlStreamReader::EndElement:
                    open = false;
                    break;
                default:
                    break;
                }
            }
        } else if (!skipElement()) {
            return false;
        }
    }
    // Read to the end, so that anything broken after the root is reported too.
    while (m_error.isEmpty() && !m_xml.atEnd()) {
        const auto t = next();
        if (t == QXmlStreamReader::EndDocument) break;
    }
    return m_error.isEmpty();
}

int XmlImportReader::NextItem(int itemsElement, ImportItem* item)
{
    if (!m_error.isEmpty()) return -1;
    if (!m_inItems) {
        if (m_itemsSeen >= itemsElement) return 0; // that Items element has been walked
        while (!m_inItems && toRootChild()) {
            if (upperName(m_xml) == u"ITEMS"_s && ++m_itemsSeen == itemsElement) {
                m_inItems = true;
            } else if (!skipElement()) {
                return -1;
            }
        }
        if (!m_inItems) return m_error.isEmpty() ? 0 : -1;
    }
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return -1;
        case QXmlStreamReader::StartElement:
            *item = ImportItem{};
            if (!readRecord([item](const QString& field, QString value) {
                    if (field == u"FOLDERID"_s)
                        item->folderId = std::move(value);
                    else if (field == u"MESSAGECLASS"_s)
                        item->messageClass = std::move(value);
                    else if (field == u"MESSAGE"_s)
                        item->message = std::move(value);
                    else if (field == u"SENDER"_s)
                        item->sender = std::move(value);
                    else if (field == u"RECIPIENTS"_s)
                        item->recipients = std::move(value);
                    else if (field == u"DATETIME"_s)
                        item->dateTime = std::move(value);
                    else if (field == u"ENTRYID"_s)
                        item->entryId = std::move(value);
                    else if (field == u"FLAGS"_s)
                        item->flags = std::move(value);
                }))
                return -1;
            return 1;
        case QXmlStreamReader::EndElement:
            m_inItems = false;
            return 0;
        default:
            break;
        }
    }
}

} // namespace tv
