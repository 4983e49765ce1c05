#pragma once
// The import job: loads an export file into the phone. It never writes the local message lists:
// it creates the folders and messages on the phone with the device commands ("16" CreateFolder,
// "12" CreateMessageEx, "15" to empty a folder first) and then marks a full synchronisation as
// due, which brings them into the local store. The mark is kept on disk (sync/FullSyncDue.h) from
// before the first change to the phone, and a folder the import creates is saved in the folder tree
// at once, so that a crash half way leaves nothing the next start does not bring into step.
//
// The file is read twice, as a stream, never held in memory: ReadImportFile reads its head (the
// front ends run it on a thread of their own, ImportReading.h) and Adopt hands the result to the
// job, which offers its folders through UM_IMPORT_FOLDER; the front end fills the selected folders
// and sets jobState to 2; the connection thread, once a phone is connected, sets -1 and calls Run,
// which reads the items a second time. Run checks jobState before each item: Cancel stops before
// the next one.
//
// Importing the same file twice adds nothing: an item whose folder already holds a message with the
// same number, date and text, as the local copy of the phone shows it, is passed over and counted
// "already there". Items that cannot be imported are passed over and counted with their reason
// (ImportReport), never silently: a notice of this program (flag 0x100), a date that is no date, a
// text or a number longer than any SMS can carry (core/MessageLimits.h), an item far larger than any
// SMS (a name of megabytes would not fit into one frame), a folder that lives only on
// this PC (the Outbox, a folder the phone does not have yet), and an item the phone refuses. Only a
// file that cannot be read and a link that fails end the import; its error text is never empty.
// A message without entry identifier (a draft) is created like one from another phone: the phone
// gives it an identifier.

#include "exchange/XmlImportReader.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace tv {

class DeviceLink;
class FolderList;
class JobChannel;
class Store;

// What the first reading of an import file found: 0 usable; -1 the file cannot be read ("At line
// N\n..."); -2 Device, Folders or Items is missing. The error text is set for every result but 0.
struct ParsedImport {
    QString path;
    int result = -1;
    QString error;
    ImportHead head;
};

// Opens `path` for reading when it is a regular file; a FIFO, a device or a folder is refused
// without ever blocking on it. False with `error` set ("At line 0\n" and the reason).
bool OpenImportFile(QFile& file, const QString& path, QString* error);

// Reads the head of the import file at `path` (Device, Folders, and that Items is there); safe on
// any thread. A set `stop` ends the reading at its next chunk.
ParsedImport ReadImportFile(const QString& path, const std::atomic<bool>* stop = nullptr);

// How one import went, item by item, over the selected folders.
struct ImportReport {
    int imported = 0;     // created on the phone
    int alreadyThere = 0; // their folder already held the same message
    int skipped = 0;      // passed over for a fault of their own
    std::vector<std::pair<QString, int>> reasons; // why they were skipped, and how many each, in order

    void Skip(const QString& reason);
    // "N new, N already there, N skipped", then one line "N × reason" per reason.
    QString Text() const;
};

class ImportJob {
public:
    ImportJob(Store& local, DeviceLink& device, JobChannel* channel);

    void SetSource(const QString& path) { m_path = path; }
    QString Source() const { return m_path; }

    // Reads the file on the calling thread and adopts it: the result of Adopt.
    int Parse();
    // Takes over what ReadImportFile found (its path becomes the source) and offers the folders:
    // 0; the reading's own negative result; -3 a folder without name or identifier.
    int Adopt(const ParsedImport& parsed);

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
    int ImportedCount() const { return m_report.imported; }
    int AlreadyThere() const { return m_report.alreadyThere; }
    int Skipped() const { return m_report.skipped; }
    // A copy: the front ends read it on their thread when the job has ended.
    ImportReport Report() const { return m_report; }
    // The link check between items; by default a bare ping. The program sets the connection
    // thread's ping, which also takes in an SMS that arrives meanwhile.
    void SetKeepAlive(std::function<int()> keepAlive) { m_keepAlive = std::move(keepAlive); }

private:
    bool selected(int folderId) const;
    // The messages the local copy holds in `folderId`: date and text -> their numbers, one entry per
    // message (a file may hold the same message twice, and so may the phone).
    QHash<QString, QStringList>& known(int folderId);
    bool takeKnown(int folderId, const QString& key, const QString& numbers);

    Store& m_store;
    FolderList& m_folders;
    DeviceLink& m_device;
    JobChannel* m_channel;
    QString m_path;
    ImportHead m_head;
    std::vector<std::pair<QString, QString>> m_offered;
    std::vector<int> m_selected;
    bool m_deleteFirst = false;
    QHash<int, int> m_folderMap; // folder of the file -> local folder; for one import
    QHash<int, QHash<QString, QStringList>> m_known; // for one import
    QString m_error;
    ImportReport m_report;
    std::function<int()> m_keepAlive;
};

// The process-wide import job, on the process-wide store, device link and job channel.
ImportJob& importJob();

} // namespace tv
