/*
 * Parses an import file in bounded memory. next() feeds the QXmlStreamReader one chunk at a time
 * as it asks for more, scanning each chunk with AttributeGuard first and enforcing the token size,
 * depth, no DTD and no entity references. The first failure is kept in m_error, and from then on
 * every next() returns Invalid. elementText, forEachChild, readRecord and toRootChild build
 * element walks on next(). ReadHead walks the whole file once. NextItem, on a fresh reader, skips
 * to the chosen Items element and returns one item per call, keeping m_itemsSeen and m_inItems
 * between calls.
 */
#include "exchange/XmlImportReader.h"

#include "core/RecordText.h"

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Tokens longer than a chunk are assembled by the parser across several chunks, up to
// kMaxTokenBytes.
constexpr qint64 kChunkBytes = 64 * 1024;

// Element names are compared upper-cased with upper-case literals.
QString upperName(const QXmlStreamReader& xml)
{
    // Upper-casing both sides makes the match case-insensitive, so "Items", "ITEMS" and "items"
    // all match.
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
    return failAt(m_xml.lineNumber(), reason);
}

bool XmlImportReader::failAt(qint64 line, const QString& reason)
{
    // Only the first failure is kept, so errors that follow from it do not replace its message;
    // returning false lets callers write "return fail(...)".
    if (m_error.isEmpty()) m_error = u"At line "_s + QString::number(line) + u'\n' + reason;
    return false;
}

bool XmlImportReader::AttributeGuard::Scan(const QByteArray& chunk)
{
    // State and line persist across calls, so a tag or comment split between two chunks is
    // followed correctly; lines are counted in every state.
    for (const char c : chunk) {
        if (c == '\n') ++m_line;
        switch (m_state) {
        case State::Text:
            if (c == '<') m_state = State::Open;
            break;
        case State::Open:
            if (c == '/') {
                m_state = State::Markup;
            } else if (c == '!') {
                m_state = State::Bang;
                m_bang.clear();
            } else if (c == '?') {
                m_state = State::Pi;
                m_endRun = 0;
            } else {
                // "<>" returns to text; any other byte begins a start tag, whose attribute count
                // starts again.
                m_state = c == '>' ? State::Text : State::StartTag;
                m_attributes = 0;
            }
            break;
        case State::StartTag:
            // Outside a quoted value, each '=' of a start tag is one attribute.
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '=') {
                // For example, <a x="1" y='a=b'> counts two: the '=' inside the quoted value is
                // read in the Quoted state.
                if (++m_attributes > kMaxAttributes) return false;
            } else if (c == '>') {
                m_state = State::Text;
            }
            break;
        case State::Quoted:
            if (c == m_quote) m_state = State::StartTag;
            break;
        case State::Markup:
            if (c == '>') m_state = State::Text;
            break;
        case State::Bang: {
            // The bytes after "<!" gather until they equal "--" or "[CDATA[", or stop being a
            // prefix of either. In "<!DOCTYPE", the 'D' is no prefix, so the guard passes over it
            // as Markup until '>'.
            m_bang.append(c);
            constexpr QByteArrayView comment = "--";
            constexpr QByteArrayView cdata = "[CDATA[";
            m_endRun = 0;
            if (m_bang == comment) {
                m_state = State::Comment;
            } else if (m_bang == cdata) {
                m_state = State::CData;
            } else if (!comment.startsWith(m_bang) && !cdata.startsWith(m_bang)) {
                m_state = c == '>' ? State::Text : State::Markup; // a declaration
            }
            break;
        }
        case State::Comment: // ends at "-->"
            // The run is checked before it is updated: in "-->" the two dashes make it 2, and the
            // '>' then ends the comment.
            if (c == '>' && m_endRun >= 2) m_state = State::Text;
            m_endRun = c == '-' ? m_endRun + 1 : 0;
            break;
        case State::CData: // ends at "]]>"
            if (c == '>' && m_endRun >= 2) m_state = State::Text;
            m_endRun = c == ']' ? m_endRun + 1 : 0;
            break;
        case State::Pi: // ends at "?>"
            if (c == '>' && m_endRun >= 1) m_state = State::Text;
            // Only the byte just before '>' matters here, so the run is 1 after '?' and 0 after
            // anything else.
            m_endRun = c == '?' ? 1 : 0;
            break;
        }
    }
    return true;
}

// Data goes to the parser one chunk at a time, and a token that needs more than kMaxTokenBytes
// before it is complete ends the read: the parser would otherwise hold it whole in memory.
QXmlStreamReader::TokenType XmlImportReader::next()
{
    if (!m_error.isEmpty()) return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::Invalid) {
            // This error only means the parser has run out of data; more is fed while the device
            // has any left. At the device's end it is a real error.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_in && !m_in->atEnd()) {
                // The stop flag is looked at only between chunks, so a stop takes effect within
                // one chunk's parsing.
                if (m_stop && m_stop->load()) {
                    fail(u"The reading was stopped"_s);
                    return QXmlStreamReader::Invalid;
                }
                const QByteArray chunk = m_in->read(kChunkBytes);
                // Not at the end, yet nothing came: the device failed to read.
                if (chunk.isEmpty()) {
                    fail(u"The file cannot be read ("_s + m_in->errorString() + u')');
                    return QXmlStreamReader::Invalid;
                }
                // The scan comes before addData, so the parser never receives a start tag with too
                // many attributes.
                if (!m_guard.Scan(chunk)) {
                    failAt(m_guard.Line(), u"An element with more than %1 attributes"_s.arg(kMaxAttributes));
                    return QXmlStreamReader::Invalid;
                }
                // Counts bytes fed since the last complete token. With 64 KiB chunks, 64 chunks
                // without a token make exactly 4 MiB, which passes; the 65th chunk fails.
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
        // The start element that goes past the limit is refused itself, before the caller sees it.
        if (t == QXmlStreamReader::StartElement && ++m_depth > kMaxDepth) {
            fail(u"Elements nested more than %1 deep"_s.arg(kMaxDepth));
            return QXmlStreamReader::Invalid;
        }
        if (t == QXmlStreamReader::EndElement) --m_depth;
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

// Reads to the end of the element whose start was just read, keeping its whole text content in
// `text` (nullptr: passed over).
bool XmlImportReader::elementText(QString* text)
{
    if (text) text->clear();
    // Depth 1 stands for the element just started; the loop ends when its own end tag brings it
    // back to 0.
    for (int depth = 1; depth > 0;) {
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
            if (!text) break;
            // The parser may split one text into several Characters tokens, so the limit applies
            // to their sum, counted in UTF-16 units.
            if (text->size() + m_xml.text().size() > kMaxTokenBytes)
                return fail(u"A text of more than %1 characters in one element"_s.arg(kMaxTokenBytes));
            text->append(m_xml.text());
            break;
        default:
            break;
        }
    }
    // Cleaned once, on the joined text, so nothing is judged separately on each side of a split.
    if (text) *text = RecordSafeText(*text);
    return true;
}

// Calls `child` on the start of each child element of the element just started; `child` reads the
// child to its end. False on an error, or when `child` says so.
template <class Child> bool XmlImportReader::forEachChild(Child child)
{
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            // The child has to read through its own end tag; otherwise the next EndElement would
            // be taken for the parent's end.
            if (!child()) return false;
            break;
        case QXmlStreamReader::EndElement:
            // Each child has been read to its end, so this end tag is the parent's.
            return true;
        default:
            break;
        }
    }
}

// The children of the element just started that `fields` names (upper-cased), each into its text;
// a name that comes twice keeps its first value, other children are passed over.
bool XmlImportReader::readRecord(std::initializer_list<Field> fields)
{
    for (const Field& f : fields)
        f.text->clear();
    // One bit per field, in list order; the longest list here has eight fields.
    unsigned seen = 0;
    return forEachChild([&] {
        const QString name = upperName(m_xml);
        unsigned bit = 1;
        for (const Field& f : fields) {
            // A repeated name finds its bit set, falls through, and its element is passed over.
            if (name == f.name && !(seen & bit)) {
                seen |= bit;
                return elementText(f.text);
            }
            bit <<= 1;
        }
        return elementText(nullptr);
    });
}

bool XmlImportReader::toRootChild()
{
    // Once the root has ended, every later call returns false without reading.
    if (m_done) return false;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            // The first start element is the root, whatever its name, and it is only entered.
            if (!m_rootOpen) {
                m_rootOpen = true;
                continue;
            }
            return true;
        case QXmlStreamReader::EndElement:
        // Children are read to their ends by the callers, so an end tag here is the root's;
        // EndDocument comes when the file has no root.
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
    // Counted from -1, so the first Items element gets 0 and itemsElement ends on the last one.
    int itemsSeen = -1;
    while (toRootChild()) {
        const QString name = upperName(m_xml);
        bool ok = true;
        if (name == u"DEVICE"_s) {
            head->hasDevice = true;
            ok = readRecord({{u"DEVICENAME", &head->deviceName},
                             {u"EXPORTDATE", &head->exportDate},
                             {u"DEVICEID", &head->deviceId}});
        } else if (name == u"FOLDERS"_s) {
            head->hasFolders = true;
            // Cleared for each Folders element, so only the last one's folders remain.
            head->folders.clear();
            ok = forEachChild([&] {
                // Checked before adding: folder 10000 is accepted, folder 10001 fails.
                if (int(head->folders.size()) >= kMaxFolders)
                    return fail(u"More than %1 folders"_s.arg(kMaxFolders));
                ImportFolder& f = head->folders.emplace_back();
                return readRecord({{u"FOLDERID", &f.folderId},
                                   {u"PARENTFOLDERID", &f.parentFolderId},
                                   {u"LEVEL", &f.level},
                                   {u"NAME", &f.name}});
            });
        } else if (name == u"ITEMS"_s) {
            head->hasItems = true;
            head->itemsElement = ++itemsSeen;
            head->itemCount = 0;
            ok = forEachChild([&] {
                // Items are only counted here; their content is read through to check that it is
                // well-formed.
                ++head->itemCount;
                return elementText(nullptr);
            });
        } else {
            ok = elementText(nullptr);
        }
        if (!ok) return false;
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
    // A reader that has failed keeps answering -1.
    if (!m_error.isEmpty()) return -1;
    if (!m_inItems) {
        // The chosen element was entered and then left. For example, with itemsElement 1, the
        // first Items (number 0) is passed over and the second is entered.
        if (m_itemsSeen >= itemsElement) return 0; // that Items element has been walked
        while (!m_inItems && toRootChild()) {
            // m_itemsSeen only goes up on an Items element; every other root child is read
            // through.
            if (upperName(m_xml) == u"ITEMS"_s && ++m_itemsSeen == itemsElement) {
                m_inItems = true;
            } else if (!elementText(nullptr)) {
                return -1;
            }
        }
        // The root ended before the chosen Items element: no items, unless the reading failed.
        if (!m_inItems) return m_error.isEmpty() ? 0 : -1;
    }
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return -1;
        case QXmlStreamReader::StartElement:
            *item = ImportItem{};
            if (!readRecord({{u"FOLDERID", &item->folderId},
                             {u"MESSAGECLASS", &item->messageClass},
                             {u"MESSAGE", &item->message},
                             {u"SENDER", &item->sender},
                             {u"RECIPIENTS", &item->recipients},
                             {u"DATETIME", &item->dateTime},
                             {u"ENTRYID", &item->entryId},
                             {u"FLAGS", &item->flags}}))
                return -1;
            return 1;
        case QXmlStreamReader::EndElement:
            // The Items element has ended; later calls return 0 at the m_itemsSeen check without
            // reading.
            m_inItems = false;
            return 0;
        default:
            break;
        }
    }
}

} // namespace tv
