#pragma once
// The command line of a rule's "Launch" action, built without a shell: the rule's arguments are cut
// into words first (quotes group, as a command line writes them), then "$PHONE$", "$NAME$" and
// "$TEXT$" are replaced inside each word. A message text therefore stays inside the one word that
// named it: it can neither add arguments nor carry shell syntax, whatever it holds. It can still
// begin with "-", which most programs read as an option: a rule ends the options by writing "--"
// before the placeholder ("-- $TEXT$"), which travels as a word of its own.

#include <QString>
#include <QStringList>

namespace tv {

struct LaunchValues {
    QString phone;
    QString name;
    QString text;
};

// The words of `arguments` with the placeholders replaced. Replaced text is never scanned again,
// so a name holding "$TEXT$" stays as written.
QStringList LaunchArguments(const QString& arguments, const LaunchValues& values);

} // namespace tv
