#pragma once
// The export file, written as a stream: the document never exists in memory as a whole.
//
//   <ExportResult>
//     <Device><DeviceName/><DeviceID/><ExportDate/></Device>
//     <Folders><Folder><FolderID/><ParentFolderID/><Level/><Name/></Folder>...</Folders>
//     <Items><Item><FolderID/><EntryID/><Message/><Recipients/><Sender/><DateTime/><Flags/></Item>...</Items>
//   </ExportResult>
//
// Elements only: no attributes, no XML declaration, no whitespace between elements; UTF-8. Numbers
// in decimal; dates as ExchangeDateText; Recipients only for Sent Items (3), Sender for every other
// folder (see ExchangeForms.h).

#include "store/FolderList.h"
#include "store/MessageList.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamWriter>
#include <vector>

namespace tv {

struct ExportHeader {
    QString deviceName; // CurDeviceName
    QString deviceId;   // CurDeviceID
    QString exportDate; // the locale's date-and-time text; shown by the import, never parsed
};

class XmlExportWriter {
public:
    explicit XmlExportWriter(QIODevice* out);

    // The root, Device, the whole of Folders, and the opening of Items.
    bool Begin(const ExportHeader& header, const std::vector<FolderRecord>& folders);
    // One Item under Items; `folderId` is the folder whose messages are being written.
    bool WriteItem(int folderId, const MessageRecord& message);
    // Closes Items and the root.
    bool Finish();

    // "%i (%s)": the failure code and its text; empty while nothing failed.
    QString ErrorText() const { return m_error; }

private:
    void text(const QString& name, const QString& value);
    bool check(bool flushAll = false);

    // The writer writes UTF-16 text here; it goes to the device as UTF-8 in large pieces, which
    // costs far less than the writer's own encoding of every small write.
    QString m_buffer;
    QXmlStreamWriter m_xml;
    QIODevice* m_out;
    QString m_error;
};

} // namespace tv
