#include "app/shell/Application.h"

#include "core/CrashReporter.h"
#include "core/Language.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "app/shell/DBusService.h"
#include "app/shell/MainController.h"
#include "app/shell/Screen.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/Wiring.h"
#include "platform/DataPaths.h"
#include "platform/Launcher.h"
#include "platform/NamedEvent.h"

#include <QCoreApplication>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace tv {

Application::Application(CommandLine commandLine) : m_commandLine(std::move(commandLine)) {}

Application::~Application() = default;

Application::StartResult Application::Start(const QStringList& arguments)
{
    // From here on a termination request is kept until the event loop runs, then ends the program
    // in order: a SIGTERM during start-up must not cut a save short.
    m_signals = std::make_unique<TerminationSignals>();
    QObject::connect(m_signals.get(), &TerminationSignals::terminationRequested, QCoreApplication::instance(),
                     [](int signalNumber) {
                         Log().Write(u"Signal %1: shutting down"_s.arg(signalNumber));
                         // Not quit(): that first asks every window to close, and a window that
                         // declines (the main window goes to the tray) makes it leave any other
                         // window open, which then vetoes the quit. The request must not be vetoable.
                         QCoreApplication::exit(0);
                     });

    setPaths(DataPaths::resolve(arguments));
    const DataPaths& p = paths();
    Log().SetBaseFolder(p.dataFolder);
    Log().SetProgramFolder(p.programFolder);
    // What the programs we start say (the debug bridge's errors) belongs in our log, not on the
    // terminal: nowhere while logging is off.
    SetStartedProgramOutput([] { return Log().IsEnabled() ? Log().Path() : QString(); });
    CrashReporter::SetReportPath(p.logsFolder() + u"/Tellvane.Rpt"_s);

    SettingsRecord& settings = settingsRecord();
    settings.Reset();
    m_problems = settings.Load();

    language().SelectLanguage(settings.LangCode, SystemLanguageId());

    // The single-instance check comes before the lists are loaded: a second start must end at
    // once, not after reading a whole store.
    m_instanceLock = std::make_unique<LockFile>(p.dataFile(u"test.lck"_s));
    if (!m_instanceLock->Acquire()) {
        MainController::StoreJumpCommand(m_commandLine.command);
        NamedEvent wake(u"Global\\TELLVANEWAKE"_s);
        wake.Set();
        return StartResult::HandedOver;
    }
    return StartResult::Go;
}

int Application::Run(Screen& screen, MainController& controller)
{
    notices().SetHandler(&controller, &controller);
    WireEngine();
    const bool existed = controller.Create();
    controller.StartThreads(!existed);
    DBusService desktopBus(controller);
    desktopBus.Register();

    // The first save applies the connection settings (Wi-Fi listener, Bluetooth server).
    for (const QString& problem : settingsRecord().Save())
        screen.ShowMessage(problem);
    notices().PostStatus(status::LinkPane);
    screen.Started(!existed);
    if (!m_commandLine.command.isEmpty()) {
        MainController::StoreJumpCommand(m_commandLine.command);
        notices().Post(UM_JUMP_COMMAND);
    }

    const int rc = QCoreApplication::exec();

    desktopBus.Stop();
    controller.Shutdown();
    notices().ClearHandler();
    m_instanceLock->Release();
    if (controller.LeftThreadsRunning()) {
        // A worker still runs inside objects that the normal end would destroy (or join) under it.
        // The lists are written: the process ends here rather than hang or crash on the way out.
        Log().Write(u"Shutdown: ended with a worker still running"_s);
        std::_Exit(rc);
    }
    return rc;
}

} // namespace tv
