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
//   kMaxTokenBytes, and more than kMaxFolders folders, end the read with an error.
//
// Use: ReadHead once over the whole file (Device, Folders, and whether Items is there; every item
// is checked for well-formedness, so a cut file fails before anything is imported); then, on a new
// reader over the same file, NextItem for each child of the last Items element.

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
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

    explicit XmlImportReader(QIODevice* in);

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
    struct Field {
        QStringView name; // upper-cased
        QString* text;
    };
    bool elementText(QString* text);
    template <class Child> bool forEachChild(Child child);
    bool readRecord(std::initializer_list<Field> fields);
    bool toRootChild(); // advances to the next child element of the root; false at its end or error

    QIODevice* m_in;
    QXmlStreamReader m_xml;
    QString m_error;
    qint64 m_bytesSinceToken = 0;
    bool m_rootOpen = false;
    bool m_done = false;
    int m_itemsSeen = -1; // NextItem: the Items element being walked
    bool m_inItems = false;
};

} // namespace tv
