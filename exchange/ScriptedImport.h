#pragma once
// An import asked for by a script (tellvanectl import, over the session bus): the file's every
// folder, nothing deleted first, handed to the connection thread like the dialog's import; the end
// comes back through the job channel. Runs on the application's thread.

#include "core/Notices.h"

#include <QString>
#include <functional>

namespace tv {

class ImportJob;

class ScriptedImport : public NoticeHandler {
public:
    // result: 0 imported, or negative (the job's code, -5 busy); count: messages imported.
    using Done = std::function<void(int result, int count, const QString& text)>;

    explicit ScriptedImport(ImportJob& job) : m_job(job) {}
    ~ScriptedImport() override;

    // Reads the file and hands the import over; false when it could not start (`done` has then
    // been called with the reason: the file, or another export or import still running).
    bool Start(const QString& path, Done done);
    std::intptr_t HandleNotice(Notice& notice) override;

private:
    ImportJob& m_job;
    Done m_done;
};

} // namespace tv
