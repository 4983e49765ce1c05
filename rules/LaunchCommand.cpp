/*
 * Splits a rule's argument string into words with QProcess::splitCommand, then fills the three
 * placeholders inside each word in one left-to-right pass.
 */
#include "rules/LaunchCommand.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Walks the word once and tries each placeholder at each position. For example, "a$NAME$b" with
// name "Jo" gives "aJob", and a "$" that starts no placeholder is copied as it stands.
QString substitute(const QString& word, const LaunchValues& v)
{
    static constexpr QStringView kPlaceholders[] = {u"$TEXT$", u"$NAME$", u"$PHONE$"};
    const QString* values[] = {&v.text, &v.name, &v.phone};
    QString out;
    qsizetype pos = 0;
    while (pos < word.size()) {
        bool replaced = false;
        // The count 3 must match the length of both kPlaceholders and values.
        for (int i = 0; i < 3; ++i) {
            if (!QStringView(word).mid(pos).startsWith(kPlaceholders[i])) continue;
            out += *values[i];
            pos += kPlaceholders[i].size();
            replaced = true;
            break;
        }
        if (!replaced) out += word[pos++];
    }
    return out;
}

} // namespace

QStringList LaunchArguments(const QString& arguments, const LaunchValues& values)
{
    QStringList words = QProcess::splitCommand(arguments);
    for (QString& word : words)
        word = substitute(word, values);
    return words;
}

} // namespace tv
