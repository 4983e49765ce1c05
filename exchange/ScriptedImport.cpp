/*
 * Runs one import asked for from outside the dialog, on the application's thread. Start refuses
 * when a job is running or when the path is not a regular file; otherwise it stores the callback
 * and has the file parsed on a reading thread. read then adopts the parsed file into the shared
 * ImportJob with every offered folder selected, attaches to the job channel and sets jobState to
 * 2. HandleNotice waits for the job's finished or failed notice, and finish reports it. A
 * non-empty m_done marks this import as pending.
 */
#include "exchange/ScriptedImport.h"

#include "core/LinkState.h"
#include "exchange/JobChannel.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QString busyText()
{
    return u"An export or import is already running"_s;
}

} // namespace

ScriptedImport::~ScriptedImport()
{
    // Detached here too, so the channel holds no pointer to a destroyed object when it goes away
    // mid-import.
    jobChannel().Detach(this);
}

void ScriptedImport::finish(int result, const ImportReport& report, const QString& text)
{
    jobChannel().Detach(this);
    // Taken out and cleared before the call, so a callback that calls Start again finds no pending
    // import, and a second finish calls nothing.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) done(result, report, text);
}

bool ScriptedImport::Start(const QString& path, Done done)
{
    // A pending callback counts as busy even before jobState is set, since jobState only changes
    // once the file has been read.
    if (linkState().jobState != 0 || m_done) {
        done(-5, {}, busyText());
        return false;
    }
    // Refused before any thread opens it: a FIFO or a device is no export file.
    if (!QFileInfo(path).isFile()) {
        // The probe is opened only to get the reason text for a path that is no regular file.
        QString why;
        QFile probe;
        OpenImportFile(probe, path, &why);
        done(-1, {}, why);
        return false;
    }
    m_done = std::move(done);
    m_reading.Start(path, [this](const ParsedImport& parsed) { read(parsed); });
    return true;
}

void ScriptedImport::read(const ParsedImport& parsed)
{
    // The dialog may have started an import while the file was read: the job is its now.
    if (linkState().jobState != 0) {
        finish(-5, {}, busyText());
        return;
    }
    const int adopted = m_job.Adopt(parsed);
    // Adopt's non-zero code is passed on as the result.
    if (adopted != 0) {
        finish(adopted, {}, m_job.ErrorText());
        return;
    }
    std::vector<int> folders;
    for (const auto& [id, name] : m_job.OfferedFolders())
        folders.push_back(id.toInt());
    m_job.SetSelection(std::move(folders), false);
    jobChannel().Attach(this);
    linkState().jobState = 2;
}

std::intptr_t ScriptedImport::HandleNotice(Notice& n)
{
    // Progress notices other than the end, and every other message, pass through untouched.
    if (n.message != UM_JOB_PROGRESS || (n.wParam != kJobFinished && n.wParam != kJobFailed)) return 0;
    const bool failed = n.wParam == kJobFailed;
    finish(failed ? -1 : 0, m_job.Report(), failed ? m_job.ErrorText() : QString());
    return 0;
}

} // namespace tv
