#pragma once
// The life of the process, with or without a window:
//   Start  — paths, crash report path, settings, language, the single-instance check (a second start
//            hands its command to the running instance and ends);
//   Run    — the main controller's creation (lists), the worker threads, the command of this start,
//            the event loop until quit or SIGTERM, then the orderly shutdown.
// The caller prompts for the start-up password between the two, in its own way.

#include "app/shell/CommandLine.h"
#include "platform/LockFile.h"

#include <QStringList>

#include <memory>

namespace tv {

class MainController;
class TerminationSignals;
class Screen;

class Application {
public:
    enum class StartResult { Go, HandedOver, Failed };

    explicit Application(CommandLine commandLine);
    ~Application();

    StartResult Start(const QStringList& arguments);
    const CommandLine& Options() const { return m_commandLine; }
    // Texts the user must see from loading the settings (a short "font.dat").
    QStringList StartProblems() const { return m_problems; }

    int Run(Screen& screen, MainController& controller);

private:
    CommandLine m_commandLine;
    QStringList m_problems;
    std::unique_ptr<LockFile> m_instanceLock;
    std::unique_ptr<TerminationSignals> m_signals;
};

} // namespace tv
