#pragma once
// The import job: loads an export file into the phone. It never writes the local message lists:
// it creates the folders and messages on the phone with the device commands ("16" CreateFolder,
// "12" CreateMessageEx, "15" to empty a folder first) and then marks a full synchronisation as
// due, which brings them into the local store.
//
// The dialog calls Parse (reads the whole file once, offers its folders through UM_IMPORT_FOLDER),
// fills the selected folders and sets jobState to 2; the connection thread, once a phone is
// connected, sets -1 and calls Run, which reads the items as a stream a second time (the file is
// never held in memory). Run checks jobState before each item: Cancel stops before the next one.
//
// Items that cannot be imported are counted, not fatal, where nothing depends on them: a notice
// (flag 0x100, never a message of the phone) and an item whose date is no date are passed over;
// Skipped() counts them. A message without entry identifier (a draft) is created like one from
// another phone: the phone gives it an identifier. The phone decides the rest.

#include "exchange/XmlImportReader.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace tv {

class DeviceLink;
class FolderList;
class JobChannel;

class ImportJob {
public:
    ImportJob(FolderList& folders, DeviceLink& device, JobChannel* channel);

    void SetSource(const QString& path) { m_path = path; }
    QString Source() const { return m_path; }

    // 0; -1 the file cannot be read ("At line N\n..."); -2 Device, Folders or Items is missing;
    // -3 a folder without name or identifier.
    int Parse();

    // What Parse read.
    QString DeviceName() const { return m_head.deviceName; }
    QString ExportDate() const { return m_head.exportDate; }
    QString DeviceId() const { return m_head.deviceId; }
    // The folders Parse offered (identifier text, name), in file order by level.
    const std::vector<std::pair<QString, QString>>& OfferedFolders() const { return m_offered; }

    // The folders of the file to import (identifiers as the file gives them), and whether their
    // messages on the phone are deleted first.
    void SetSelection(std::vector<int> folderIds, bool deleteFirst)
    {
        m_selected = std::move(folderIds);
        m_deleteFirst = deleteFirst;
    }

    // Preview (apply false) or create the folders on the phone (apply true): 0, -3 or -4.
    int ImportFolders(bool apply);
    // Runs the import; posts the final UM_JOB_PROGRESS. Returns true when no error occurred.
    bool Run();

    QString ErrorText() const { return m_error; }
    int ImportedCount() const { return m_imported; }
    // The link check between items; by default a bare ping. The program sets the connection
    // thread's ping, which also takes in an SMS that arrives meanwhile.
    void SetKeepAlive(std::function<int()> keepAlive) { m_keepAlive = std::move(keepAlive); }
    int Skipped() const { return m_skipped; }

private:
    bool selected(int folderId) const;

    FolderList& m_folders;
    DeviceLink& m_device;
    JobChannel* m_channel;
    QString m_path;
    ImportHead m_head;
    std::vector<std::pair<QString, QString>> m_offered;
    std::vector<int> m_selected;
    bool m_deleteFirst = false;
    QHash<int, int> m_folderMap; // folder of the file -> local folder; for one import
    QString m_error;
    int m_imported = 0;
    int m_skipped = 0;
    std::function<int()> m_keepAlive;
};

// The process-wide import job, on the process-wide folder tree, device link and job channel.
ImportJob& importJob();

} // namespace tv
