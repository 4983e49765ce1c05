#pragma once
// An import asked for by a script (tellvanectl import, over the session bus): the file's every
// folder, nothing deleted first, handed to the connection thread like the dialog's import; the end
// comes back through the job channel. Runs on the application's thread; the file is read on a thread
// of its own (ImportReading.h), so the window and the bus go on answering meanwhile.

#include "core/Notices.h"
#include "exchange/ImportJob.h"
#include "exchange/ImportReading.h"

#include <QString>
#include <functional>

namespace tv {

class ScriptedImport : public NoticeHandler {
public:
    // result: 0 imported, or negative (the job's code, -5 busy); report: what became of the items;
    // text: why it failed (never empty then), empty on success.
    using Done = std::function<void(int result, const ImportReport& report, const QString& text)>;

    explicit ScriptedImport(ImportJob& job) : m_job(job) {}
    ~ScriptedImport() override;

    // Starts reading the file and hands the import over when it has been read; false when it
    // could not start (`done` has then been called with the reason: not a regular file, or
    // another export or import still running). A file that cannot be used calls `done` later.
    bool Start(const QString& path, Done done);
    std::intptr_t HandleNotice(Notice& notice) override;

private:
    void finish(int result, const ImportReport& report, const QString& text);
    void read(const ParsedImport& parsed);

    ImportJob& m_job;
    ImportReading m_reading;
    Done m_done;
};

} // namespace tv
