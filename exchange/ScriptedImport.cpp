#include "exchange/ScriptedImport.h"

#include "core/LinkState.h"
#include "exchange/ImportJob.h"
#include "exchange/JobChannel.h"

using namespace Qt::StringLiterals;

namespace tv {

ScriptedImport::~ScriptedImport()
{
    jobChannel().Detach(this);
}

bool ScriptedImport::Start(const QString& path, Done done)
{
    if (linkState().jobState != 0 || m_done) {
        done(-5, 0, u"An export or import is already running"_s);
        return false;
    }
    m_job.SetSource(path);
    const int parsed = m_job.Parse();
    if (parsed != 0) {
        done(parsed, 0, m_job.ErrorText());
        return false;
    }
    std::vector<int> folders;
    for (const auto& [id, name] : m_job.OfferedFolders())
        folders.push_back(id.toInt());
    m_job.SetSelection(std::move(folders), false);
    m_done = std::move(done);
    jobChannel().Attach(this);
    linkState().jobState = 2;
    return true;
}

std::intptr_t ScriptedImport::HandleNotice(Notice& n)
{
    if (n.message != UM_JOB_PROGRESS || (n.wParam != kJobFinished && n.wParam != kJobFailed)) return 0;
    jobChannel().Detach(this);
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(n.wParam == kJobFailed ? -1 : 0, int(n.lParam),
             n.wParam == kJobFailed ? m_job.ErrorText() : QString());
    return 0;
}

} // namespace tv
