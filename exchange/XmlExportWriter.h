#pragma once
// The export file, written as a stream: the document never exists in memory as a whole.
//
//   <ExportResult>
//     <Device><DeviceName/><DeviceID/><ExportDate/></Device>
//     <Folders><Folder><FolderID/><ParentFolderID/><Level/><Name/></Folder>...</Folders>
//     <Items><Item><FolderID/><EntryID/><Message/><Recipients/><Sender/><DateTime/><Flags/></Item>...</Items>
//   </ExportResult>
//
// Elements only: no attributes, no XML declaration, no whitespace between elements; UTF-8. Every
// value element is written with a start and an end tag, also when empty ("<EntryID></EntryID>");
// Folders and Items without children in the short form ("<Items/>").
// Numbers in decimal; dates as ExchangeDateText; Recipients only for Sent Items (3), Sender for
// every other folder (see ExchangeForms.h). Texts are escaped by AppendXmlText.

#include "exchange/ExchangeForms.h"
#include "store/FolderList.h"
#include "store/MessageList.h"

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <string_view>
#include <vector>

namespace tv {

struct ExportHeader {
    QString deviceName; // CurDeviceName
    QString deviceId;   // CurDeviceID
    QString exportDate; // the locale's date-and-time text; shown by the import, never parsed
};

// A text as character data, in UTF-8, appended at `out`, which has room for kXmlTextBytesPerUnit
// bytes per UTF-16 unit of `text` and kXmlTextSlackBytes more (an ASCII character is stored as
// eight bytes, of which only its own count); returns the end. "<", ">", "&" and '"' go out as "&lt;", "&gt;",
// "&amp;" and "&quot;" (the escapes of Qt's XML stream writer, which wrote these files before). A
// CR goes out as "&#13;": a reader turns a CR (and CR LF) into LF, and the text must come back as it
// was. A character XML cannot hold at all (a control character but TAB, LF and CR, a lone surrogate,
// U+FFFE, U+FFFF) becomes U+FFFD, so that the file stays readable.
inline constexpr qsizetype kXmlTextBytesPerUnit = 6; // "&quot;"
inline constexpr qsizetype kXmlTextSlackBytes = 2;
char* AppendXmlText(char* out, QStringView text);

class XmlExportWriter {
public:
    explicit XmlExportWriter(QIODevice* out);

    // The root, Device and the whole of Folders.
    bool Begin(const ExportHeader& header, const std::vector<FolderRecord>& folders);
    // One Item under Items; `folderId` is the folder whose messages are being written.
    bool WriteItem(int folderId, const MessageRecord& message);
    // Closes Items and the root, and hands the rest to the device.
    bool Finish();

    // "%i (%s)": the failure code and its text; empty while nothing failed.
    QString ErrorText() const { return m_error; }

private:
    char* room(qsizetype bytes);
    void tag(std::string_view tags);
    template <class Value> void element(std::string_view name, qsizetype valueBytes, Value value);
    void text(std::string_view name, const FieldPieces& pieces);
    void text(std::string_view name, QStringView value) { text(name, FieldPieces{value}); }
    void plain(std::string_view name, std::string_view value);
    void number(std::string_view name, qint64 value);
    void date(std::string_view name, const OleDate& value);
    bool flush(bool all);

    // The file's bytes go to the device in large pieces: one write per item would cost more than
    // the item itself.
    QByteArray m_buffer;
    qsizetype m_used = 0;
    qint64 m_items = 0;
    QIODevice* m_out;
    QFileDevice* m_file; // m_out when it is a file: its write-back starts as the export goes
    qint64 m_unsynced = 0;
    QString m_error;
};

} // namespace tv
