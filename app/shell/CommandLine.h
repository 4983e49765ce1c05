#pragma once
// The program's command line: its own options, and the rest, which is the command handed to the
// running instance ("/New", or a recipient text such as a phone number).
//
//   Tellvane [--headless] [--minimized] [--data-dir DIR] [--resource-dir DIR] [COMMAND...]
//   Tellvane --help | --version
//
// It is parsed before any application object exists, so that --help and --version work where no
// display can be reached.

#include <QString>
#include <QStringList>

namespace tv {

struct CommandLine {
    bool headless = false;
    bool passwordFromStdin = false;
    bool minimized = false; // start in the tray (the automatic start at log-in)
    bool help = false;
    bool version = false;
    QString command; // what is left, joined by blanks

    static CommandLine Parse(const QStringList& arguments); // arguments without the program name

    static QString UsageText();
    static QString VersionText(); // "Tellvane 1.0.0"
};

} // namespace tv
