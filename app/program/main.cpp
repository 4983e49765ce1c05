// Tellvane: the desktop companion for the phone. With --headless the whole engine runs without any
// window (no display needed); otherwise the main window and the tray icon come up.

#include "app/CrashReporter.h"
#include "app/Settings.h"
#include "app/shell/Application.h"
#include "app/shell/HeadlessScreen.h"
#include "app/shell/MainController.h"
#include "app/window/WindowedRun.h"

#include <QApplication>
#include <QCoreApplication>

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
        std::fprintf(stderr, "Incorrect Password\n");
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

} // namespace

int main(int argc, char** argv)
{
    tv::CrashReporter::Install(QString::fromLocal8Bit(argv[0]));
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const tv::CommandLine commandLine = tv::CommandLine::Parse(raw);

    std::unique_ptr<QCoreApplication> app;
    if (commandLine.headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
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
