/*
 * Hands the arguments after the program name to Run, whose result becomes the exit status.
 */
#include "app/ctl/Ctl.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tv::ctl::Run(arguments, out, err);
}
