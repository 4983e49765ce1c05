/*
 * Exports every folder to the file at m_path: Prepare opens a QSaveFile (CSV when the extension is
 * "csv" in any case, XML otherwise) and writes its start, Run walks the folders and then commits
 * or cancels the file, and Abandon cancels a prepared file without running. Progress goes over the
 * job channel at most every 100 ms, except at the start and end of each folder, and Run ends by
 * posting finished or failed with the number of messages walked. A job state other than -1 stops
 * the walk between messages without marking a failure, so what was written by then is committed.
 */
#include "exchange/ExportJob.h"

#include "core/LinkState.h"
#include "contacts/ContactStore.h"
#include "core/Settings.h"
#include "exchange/CsvExportWriter.h"
#include "exchange/JobChannel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Progress for every message would make the job wait for the dialog 100,000 times; a few updates
// a second show the same.
constexpr qint64 kProgressIntervalMs = 100;

// Milliseconds since the first call; the timer starts then and is shared by every caller.
qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// The program's one job, made on first use, with the contact list as the name lookup for CSV
// correspondents.
ExportJob& exportJob()
{
    static ExportJob job = [] {
        ExportJob j(store(), &jobChannel());
        j.SetNameLookup([](const QString& number) {
            Contact c;
            return contactList().FindByNumber(number, &c) ? c.name : QString();
        });
        return j;
    }();
    return job;
}

ExportJob::ExportJob(Store& source, JobChannel* channel) : m_store(source), m_channel(channel) {}

// Clears the state of any earlier run; returns 0, or -1 with m_error set and no file left open.
int ExportJob::Prepare()
{
    m_error.clear();
    m_failed = false;
    m_total = 0;
    m_xml.reset();
    m_xmlFile.reset();
    m_csvFile.reset();
    const qsizetype dot = m_path.lastIndexOf(u'.');
    // "a.csv" and "A.CSV" are CSV; a path without a dot, or one such as "x.csv.xml", is written as
    // XML.
    m_csv = dot >= 0 && m_path.mid(dot + 1).compare(u"CSV"_s, Qt::CaseInsensitive) == 0;

    if (m_csv) {
        m_csvFile = std::make_unique<QSaveFile>(m_path);
        // Cleared so that a failure which leaves errno unset still reports a code, 1.
        errno = 0;
        if (!m_csvFile->open(QIODevice::WriteOnly) ||
            m_csvFile->write(kCsvByteOrderMark) != qint64(sizeof kCsvByteOrderMark - 1)) {
            m_error = QString::number(errno ? errno : 1);
            m_csvFile->cancelWriting();
            m_csvFile.reset();
            return -1;
        }
        return 0;
    }

    m_xmlFile = std::make_unique<QSaveFile>(m_path);
    if (!m_xmlFile->open(QIODevice::WriteOnly)) {
        m_error = u"-1 ("_s + m_xmlFile->errorString() + u')';
        m_xmlFile.reset();
        return -1;
    }
    ExportHeader header = m_header;
    // Without a header given by the caller, the current device's name and ID and the local time in
    // short form are used.
    if (!m_headerSet) {
        const Settings& s = currentSettings();
        header = {s.CurDeviceName, s.CurDeviceID,
                  QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)};
    }
    m_xml = std::make_unique<XmlExportWriter>(m_xmlFile.get());
    if (!m_xml->Begin(header, folders())) {
        m_error = m_xml->ErrorText();
        m_xmlFile->cancelWriting();
        m_xml.reset();
        m_xmlFile.reset();
        return -1;
    }
    return 0;
}

void ExportJob::progress(int folderId, int count, bool force)
{
    if (!m_channel) return;
    const qint64 now = nowMs();
    // The time is taken only when an update is sent: updates at 0 ms and 40 ms send just the
    // first.
    if (!force && now - m_lastProgress < kProgressIntervalMs) return;
    m_lastProgress = now;
    m_channel->Send(UM_JOB_PROGRESS, folderId, count);
}

bool ExportJob::writeFolder(int folderId)
{
    MessageList& list = m_store.ListOf(folderId);
    // A copy of the folder's records: the user interface goes on using the list meanwhile.
    const bool userList = &list == &m_store.user;
    // Only the user list is filtered by the folder id; every other list is asked with 0.
    const std::vector<MessageRecord> records = list.Records(userList ? folderId : 0);
    int count = 0;
    progress(folderId, 0, true);
    for (const MessageRecord& m : records) {
        if (linkState().jobState != -1) break;
        ++count;
        ++m_total;
        progress(folderId, count, false);
        // After a write fails, the remaining messages are counted and reported but not written;
        // Run then stops at this folder.
        if (m_failed) continue; // the folder is walked to its end, as the counts show
        if (m_csv) {
            if (!WriteCsvRow(*m_csvFile, folderId, m, m_names)) {
                m_failed = true;
                m_error = u"-1 ("_s + m_csvFile->errorString() + u')';
            }
        } else if (!m_xml->WriteItem(folderId, m)) {
            m_failed = true;
            m_error = m_xml->ErrorText();
        }
    }
    progress(folderId, count, true);
    return !m_failed;
}

std::vector<FolderRecord> ExportJob::folders() const
{
    // With no stored folders the default folder set is exported.
    std::vector<FolderRecord> records = m_store.folders.Records();
    if (!records.empty()) return records;
    FolderList system;
    system.CreateDefaults();
    return system.Records();
}

void ExportJob::Abandon()
{
    m_xml.reset();
    if (m_xmlFile) m_xmlFile->cancelWriting();
    m_xmlFile.reset();
    if (m_csvFile) m_csvFile->cancelWriting();
    m_csvFile.reset();
}

bool ExportJob::Run()
{
    m_total = 0;
    // Run without a successful Prepare fails, keeping any error Prepare left and otherwise naming
    // the closed file.
    m_failed = m_failed || (!m_csvFile && !m_xml);
    if (!m_csvFile && !m_xml && m_error.isEmpty()) m_error = u"-1 (the export file is not open)"_s;
    if (!m_failed) {
        for (const FolderRecord& f : folders()) {
            if (f.FolderId == folder::Conversations) continue;
            if (linkState().jobState != -1) break;
            if (!writeFolder(f.FolderId)) break;
        }
    }
    if (m_csvFile) {
        // Commit only when nothing failed; a failed save is cancelled, so an existing file at the
        // path keeps its old content.
        if (!m_failed && !m_csvFile->commit()) {
            m_failed = true;
            m_error = u"-1 ("_s + m_csvFile->errorString() + u')';
        }
        if (m_failed) m_csvFile->cancelWriting();
        m_csvFile.reset();
    } else if (m_xml) {
        if (!m_failed && (!m_xml->Finish() || !m_xmlFile->commit())) {
            m_failed = true;
            // The XML writer's own error text is preferred; otherwise the file's error string.
            m_error = m_xml->ErrorText().isEmpty() ? u"-1 ("_s + m_xmlFile->errorString() + u')'
                                                   : m_xml->ErrorText();
        }
        if (m_failed) m_xmlFile->cancelWriting();
        m_xml.reset();
        m_xmlFile.reset();
    }
    // Posted, so the job never waits for the window; m_total counts every message walked, also
    // those after a failure.
    if (m_channel) m_channel->Post(UM_JOB_PROGRESS, m_failed ? kJobFailed : kJobFinished, m_total);
    return !m_failed;
}

} // namespace tv
