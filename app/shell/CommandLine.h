#pragma once
// The program's command line: its own options, and the rest, which is the command handed to the
// running instance ("/New", or a recipient text such as a phone number).
//
//   Tellvane [--headless] [--data-dir DIR] [--resource-dir DIR] [--password-stdin] [COMMAND...]

#include <QString>
#include <QStringList>

namespace tv {

struct CommandLine {
    bool headless = false;
    bool passwordFromStdin = false;
    QString command;         // what is left, joined by blanks

    static CommandLine Parse(const QStringList& arguments); // arguments without the program name
};

} // namespace tv
