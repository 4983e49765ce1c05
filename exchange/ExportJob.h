#pragma once
// The export job: the messages of the current phone, folder by folder in tree order, into an XML
// file (XmlExportWriter.h) or, when the file's extension is "CSV" in any case, a CSV file
// (CsvExportWriter.h). It reads only the local store, so it runs with or without a phone.
//
// The dialog (or tellvanectl) fills the job, calls Prepare on its own thread (a file error is
// reported before anything is written) and sets jobState to 1; the connection thread sets -1 and
// calls Run. Run checks jobState before each message: when it is no longer -1 (Cancel), the file
// keeps what was written so far. Both forms are written to a temporary file beside the target that
// replaces it only when the export ends without a failed write (QSaveFile: flushed to the disk,
// then renamed), so a failed, abandoned or killed export never leaves a partial file in place of a
// good one; the target is either the old file or the whole new one.
//
// A store without a folder list (a phone never synchronised, a folder file lost) exports its
// system folders: their messages are there all the same.

#include "exchange/CsvExportWriter.h"
#include "exchange/XmlExportWriter.h"
#include "store/Store.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>

namespace tv {

class JobChannel;

class ExportJob {
public:
    // The store read from, and where notifications go (nullptr: nowhere).
    ExportJob(Store& source, JobChannel* channel);

    void SetTarget(const QString& path) { m_path = path; }
    QString Target() const { return m_path; }
    bool CsvMode() const { return m_csv; }
    // The header of the XML file; by default the current phone's name and identifier from the
    // settings and the current local time in the locale's form.
    void SetHeader(const ExportHeader& header)
    {
        m_header = header;
        m_headerSet = true;
    }

    // The contact names for the CSV correspondent (the window's names); none by default. The
    // program's job uses the contact list.
    void SetNameLookup(NameLookup lookup) { m_names = std::move(lookup); }

    // 0, or -1 with ErrorText() set.
    int Prepare();
    // Writes the messages; posts the final UM_JOB_PROGRESS. Returns true when nothing failed.
    bool Run();
    // For a job that will not run after all (Cancel before the connection thread took it): closes
    // what Prepare opened. The temporary file goes, and the target stays as it was.
    void Abandon();

    QString ErrorText() const { return m_error; }
    int TotalCount() const { return m_total; }

private:
    bool writeFolder(int folderId);
    std::vector<FolderRecord> folders() const;
    void progress(int folderId, int count, bool force);

    Store& m_store;
    JobChannel* m_channel;
    QString m_path;
    bool m_csv = false;
    ExportHeader m_header;
    bool m_headerSet = false;
    std::unique_ptr<QSaveFile> m_xmlFile;
    std::unique_ptr<XmlExportWriter> m_xml;
    std::unique_ptr<QSaveFile> m_csvFile;
    NameLookup m_names;
    QString m_error;
    int m_total = 0;
    bool m_failed = false;
    qint64 m_lastProgress = 0;
};

// The process-wide export job, on the process-wide store and job channel.
ExportJob& exportJob();

} // namespace tv
