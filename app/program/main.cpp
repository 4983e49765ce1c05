// Tellvane: the desktop companion for the phone. With --headless the whole engine runs without any
// window (no display needed); otherwise the main window and the tray icon come up.

#include "core/CrashReporter.h"
#include "core/Settings.h"
#include "app/shell/Application.h"
#include "app/shell/HeadlessScreen.h"
#include "app/shell/MainController.h"
#include "app/window/WindowedRun.h"
#include "platform/DataPaths.h"
#include "platform/DisplayProbe.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "sync/Outbox.h"
#include "sync/OutboxAutomation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Without a screen the start-up password is read as one line from standard input.
bool passwordAccepted()
{
    const tv::SettingsRecord& settings = tv::settingsRecord();
    if (!settings.HasPassword())
        return true;
    std::string line;
    if (!std::getline(std::cin, line)) {
        std::fprintf(stderr, "A start-up password is set: give it on standard input.\n");
        return false;
    }
    if (!settings.CheckPassword(QString::fromLocal8Bit(line))) {
        const QString problem = settings.PasswordProblem();
        std::fprintf(stderr, "%s\n",
                     problem.isEmpty() ? "Incorrect Password" : problem.toLocal8Bit().constData());
        return false;
    }
    return true;
}

int runHeadless(tv::Application& shell)
{
    tv::HeadlessScreen screen;
    for (const QString& problem : shell.StartProblems())
        screen.ShowMessage(problem);
    const QString crash = tv::CrashReporter::TakePendingNotice();
    if (!crash.isEmpty())
        screen.ShowMessage(crash);
    if (!passwordAccepted())
        return 1;
    tv::MainController controller(screen);
    return shell.Run(screen, controller);
}

// Tellvane --automation METHOD ARGS: one automation method ("send-sms", "make-call",
// "query-status") run in this process on the installation's files, as an automation client's
// instance does; the running program takes over through the queue file and the named events.
int runAutomation(int argc, char** argv, const QStringList& raw)
{
    QCoreApplication app(argc, argv);
    const tv::DataPaths p = tv::DataPaths::resolve(raw);
    tv::setPaths(p);
    tv::SetAutomationMode(true);
    QStringList methodArguments;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString& a = raw[i];
        if (a == u"--data-dir"_s || a == u"--resource-dir"_s)
            ++i;
        else if (a != u"--automation"_s && a != u"--headless"_s && !a.startsWith(u"--data-dir="_s) &&
                 !a.startsWith(u"--resource-dir="_s))
            methodArguments << a;
    }
    const QString deviceId = tv::openProfile(p)->value(u"device/CurDeviceID"_s).toString();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!deviceId.isEmpty() && !tv::IsUsableDeviceId(deviceId)) {
        err << "The profile names an unusable phone folder.\n";
        return 1;
    }
    return tv::RunAutomationCommand(tv::AutomationFiles{p.dataFolder, deviceId}, methodArguments, out, err);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const tv::CommandLine commandLine = tv::CommandLine::Parse(raw);
    // Before any application object: these must work over SSH, without a display.
    if (commandLine.help) {
        std::fputs(tv::CommandLine::UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("%s\n", tv::CommandLine::VersionText().toLocal8Bit().constData());
        return 0;
    }

    // Reports go to the data folder's logs from the first instruction on: the program's own folder
    // is read-only once installed.
    tv::CrashReporter::Install(QString::fromLocal8Bit(argv[0]));
    const tv::DataPaths early = tv::DataPaths::resolve(raw);
    if (!early.dataFolder.isEmpty())
        tv::CrashReporter::SetReportPath(early.logsFolder() + u"/Tellvane.Rpt"_s);

    if (raw.contains(u"--automation"_s))
        return runAutomation(argc, argv, raw);

    std::unique_ptr<QCoreApplication> app;
    if (commandLine.headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        const tv::DisplayProbeResult display = tv::ProbeDisplay();
        if (!display.reachable) {
            std::fprintf(stderr,
                         "Tellvane: no display can be reached (%s); use --headless to run without windows.\n",
                         display.reason.toLocal8Bit().constData());
            return 1;
        }
        app = std::make_unique<QApplication>(argc, argv);
        // Ties the windows to the installed desktop entry (its icon and name on Wayland).
        QGuiApplication::setDesktopFileName(u"org.tellvane.Tellvane"_s);
    }
    QCoreApplication::setApplicationName(u"Tellvane"_s);
    QCoreApplication::setOrganizationName(u"Tellvane Free"_s);

    tv::Application shell(commandLine);
    switch (shell.Start(QCoreApplication::arguments())) {
    case tv::Application::StartResult::HandedOver:
        return 0;
    case tv::Application::StartResult::Failed:
        return 1;
    case tv::Application::StartResult::Go:
        break;
    }
    return commandLine.headless ? runHeadless(shell) : tv::RunWindowed(shell);
}
