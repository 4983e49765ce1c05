#pragma once
// The reader of an import file, as a stream: the file is read in chunks and never held whole, so
// that memory stays bounded whatever the file's size. The form is the export's (XmlExportWriter.h);
// element names are matched without regard to case, the name of the root and of the children of
// Folders and Items are not checked, and an element's value is its whole text content.
//
// Outside input, read with care:
// - a document type declaration is refused outright: the export never writes one, and refusing it
//   leaves no room for entity expansion ("billion laughs") or external entities; nothing in a
//   document can make the reader open a file or a network address;
// - a single piece of text (an element's value, a comment, a CDATA section) longer than
//   kMaxTokenBytes, and more than kMaxFolders folders, end the read with an error;
// - an element with more than kMaxAttributes attributes, or nested deeper than kMaxDepth, ends the
//   read too. The export writes no attribute and four levels. Qt's reader takes time quadratic in
//   the attributes of one start tag before it returns it, so the bytes are counted before they
//   reach the parser; depth is counted on the parser's tokens, before its tag stack grows far;
// - every value passes through RecordSafeText: a NUL or a lone surrogate never reaches a record.
//
// Use: ReadHead once over the whole file (Device, Folders, and whether Items is there; every item
// is checked for well-formedness, so a cut file fails before anything is imported); then, on a new
// reader over the same file, NextItem for each child of the last Items element.

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <atomic>
#include <initializer_list>
#include <vector>

namespace tv {

struct ImportFolder {
    QString folderId;
    QString parentFolderId;
    QString level;
    QString name;
};

struct ImportItem {
    QString folderId;
    QString messageClass;
    QString message;
    QString sender;
    QString recipients;
    QString dateTime;
    QString entryId;
    QString flags;
};

struct ImportHead {
    bool hasDevice = false;
    bool hasFolders = false;
    bool hasItems = false;
    QString deviceName;
    QString exportDate;
    QString deviceId;
    std::vector<ImportFolder> folders; // of the last Folders element
    int itemsElement = -1;             // which Items element of the root is the last (0 = first)
    long long itemCount = 0;           // children of that Items element
};

class XmlImportReader {
public:
    static constexpr qint64 kMaxTokenBytes = 4 * 1024 * 1024;
    static constexpr int kMaxFolders = 10000;
    static constexpr int kMaxAttributes = 64;
    static constexpr int kMaxDepth = 64;

    explicit XmlImportReader(QIODevice* in);

    // When set, the read ends with an error at the next chunk (a front end that closed).
    void SetStop(const std::atomic<bool>* stop) { m_stop = stop; }

    // The whole file, once. False with ErrorText() set when it cannot be read.
    bool ReadHead(ImportHead* head);

    // The next child of Items element number `itemsElement` (as ReadHead counted it). 1 an item,
    // 0 no more items, -1 the file cannot be read (ErrorText() set).
    int NextItem(int itemsElement, ImportItem* item);

    // "At line N" LF reason.
    QString ErrorText() const { return m_error; }

private:
    QXmlStreamReader::TokenType next();
    bool fail(const QString& reason);
    bool failAt(qint64 line, const QString& reason);
    struct Field {
        QStringView name; // upper-cased
        QString* text;
    };
    bool elementText(QString* text);
    template <class Child> bool forEachChild(Child child);
    bool readRecord(std::initializer_list<Field> fields);
    bool toRootChild(); // advances to the next child element of the root; false at its end or error

    // Counts the attributes of each start tag in the raw bytes, across chunks; comments, CDATA
    // sections and processing instructions are passed over, so a '<' or '=' in them counts for
    // nothing. The parser still judges the document; this only refuses what would take it long.
    class AttributeGuard {
    public:
        // False at the first start tag with more than kMaxAttributes attributes; Line() says where.
        bool Scan(const QByteArray& chunk);
        qint64 Line() const { return m_line; }

    private:
        enum class State { Text, Open, StartTag, Quoted, Markup, Bang, Comment, CData, Pi };
        State m_state = State::Text;
        char m_quote = 0;
        int m_attributes = 0;
        QByteArray m_bang; // what follows "<!" until it says which markup it is
        int m_endRun = 0;  // closing characters seen ('-' or ']' or '?')
        qint64 m_line = 1;
    };

    QIODevice* m_in;
    const std::atomic<bool>* m_stop = nullptr;
    QXmlStreamReader m_xml;
    AttributeGuard m_guard;
    int m_depth = 0;
    QString m_error;
    qint64 m_bytesSinceToken = 0;
    bool m_rootOpen = false;
    bool m_done = false;
    int m_itemsSeen = -1; // NextItem: the Items element being walked
    bool m_inItems = false;
};

} // namespace tv
