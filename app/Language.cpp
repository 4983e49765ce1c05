// The language layer, first step: English texts from the compiled string table.
#include "app/Language.h"

#include <QFile>
#include <QHash>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            QChar n = text[i + 1];
            if (n == u'n') { out += u'\n'; ++i; continue; }
            if (n == u't') { out += u'\t'; ++i; continue; }
            if (n == u'\\') { out += u'\\'; ++i; continue; }
        }
        out += c;
    }
    return out;
}

const QHash<int, QString>& EnglishTable()
{
    // Parsed once, on first use, by the static initialiser; if the resource cannot be opened the
    // table stays empty and every lookup gives an empty text.
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        QFile file(u":/strings/english.txt"_s);
        if (!file.open(QIODevice::ReadOnly))
            return t;
        const QString all = QString::fromUtf8(file.readAll());
        // Each useful line is "<number><tab><text>"; lines starting with '#', lines without a tab
        // and lines whose number does not parse are skipped, and for a repeated number the first
        // line wins.
        for (QStringView line : QStringView(all).split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.startsWith(u'#'))
                continue;
            const qsizetype tab = line.indexOf(u'\t');
            if (tab < 0)
                continue;
            bool ok = false;
            const int id = line.left(tab).trimmed().toInt(&ok);
            if (ok && !t.contains(id))
                t.insert(id, Unescape(line.mid(tab + 1)));
        }
        return t;
    }();
    return table;
}

} // namespace

QString GetText(int id, bool addColon)
{
    // An unknown id gives an empty text, or just ":" when addColon is set.
    QString text = EnglishTable().value(id);
    if (addColon)
        text += u':';
    return text;
}

QString FormatText1(int id, const QString& arg1)
{
    QString text = GetText(id);
    // Every "%1" in the text is replaced, not only the first.
    return text.replace(u"%1"_s, arg1);
}

QString FormatText2(int id, const QString& arg1, const QString& arg2)
{
    QString text = GetText(id);
    return text.replace(u"%1"_s, arg1).replace(u"%2"_s, arg2);
}

} // namespace tv
