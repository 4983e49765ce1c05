#include "ui/send/Spelling.h"

#include "core/Language.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCharFormat>
#include <hunspell.hxx>

using namespace Qt::StringLiterals;

namespace tv {

Speller::~Speller() = default;

QStringList DictionaryFolders()
{
    QStringList folders;
    const QString env = qEnvironmentVariable("DICPATH");
    if (!env.isEmpty()) folders += env.split(u':', Qt::SkipEmptyParts);
    folders << u"/usr/share/hunspell"_s << u"/usr/share/myspell/dicts"_s << u"/usr/share/myspell"_s;
    return folders;
}

QStringList PreferredDictionaries(const QString& programLanguageCode, const QString& systemLocaleName)
{
    QStringList names;
    const auto add = [&names](const QString& n) {
        if (!n.isEmpty() && !names.contains(n)) names.append(n);
    };
    const QString systemLanguage = systemLocaleName.section(u'_', 0, 0);
    if (!programLanguageCode.isEmpty()) {
        const QString code = programLanguageCode.toLower();
        if (systemLanguage == code) add(systemLocaleName);
        add(code + u'_' + code.toUpper());
        add(code + u"_*"_s);
    } else if (systemLanguage == u"en"_s) {
        add(systemLocaleName);
    }
    add(systemLocaleName);
    add(u"en_US"_s);
    add(u"en_*"_s);
    return names;
}

std::unique_ptr<Speller> Speller::Open(const QStringList& preferred, const QStringList& folders)
{
    for (const QString& name : preferred) {
        for (const QString& folder : folders) {
            const QDir dir(folder);
            const QStringList found = dir.entryList({name + u".dic"_s}, QDir::Files, QDir::Name);
            for (const QString& dic : found) {
                const QString base = dir.filePath(QFileInfo(dic).completeBaseName());
                if (!QFileInfo::exists(base + u".aff"_s)) continue;
                std::unique_ptr<Speller> s(new Speller);
                s->m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + u".aff"_s).constData(),
                                                           QFile::encodeName(base + u".dic"_s).constData());
                const QString encoding = QString::fromLatin1(s->m_hunspell->get_dict_encoding()).toUpper();
                s->m_utf8 = encoding == u"UTF-8"_s || encoding == u"UTF8"_s;
                s->m_name = QFileInfo(dic).completeBaseName();
                return s;
            }
        }
    }
    return nullptr;
}

Speller* Speller::ForProgram()
{
    static std::unique_ptr<Speller> speller =
        Open(PreferredDictionaries(language().Choice().code, QLocale::system().name()), DictionaryFolders());
    return speller.get();
}

QByteArray Speller::encode(const QString& word) const
{
    if (m_utf8) return word.toUtf8();
    QStringEncoder encoder(m_hunspell->get_dict_encoding().c_str());
    return encoder.isValid() ? QByteArray(encoder(word)) : word.toLatin1();
}

QString Speller::decode(const char* bytes) const
{
    if (m_utf8) return QString::fromUtf8(bytes);
    QStringDecoder decoder(m_hunspell->get_dict_encoding().c_str());
    return decoder.isValid() ? QString(decoder(QByteArray(bytes))) : QString::fromLatin1(bytes);
}

bool Speller::Check(const QString& word) const
{
    return m_hunspell->spell(encode(word).toStdString());
}

QStringList Speller::Suggest(const QString& word) const
{
    QStringList out;
    for (const std::string& s : m_hunspell->suggest(encode(word).toStdString()))
        out.append(decode(s.c_str()));
    return out;
}

QList<WordSpan> WordsOf(const QString& text)
{
    QList<WordSpan> words;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (!text[i].isLetter()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && (text[end].isLetter() || text[end].isMark() ||
                           (text[end] == u'\'' && end + 1 < n && text[end + 1].isLetter())))
            ++end;
        words.append({i, end - i});
        i = end;
    }
    return words;
}

SpellHighlighter::SpellHighlighter(Speller* speller, QTextDocument* document)
    : QSyntaxHighlighter(document), m_speller(speller)
{
}

void SpellHighlighter::highlightBlock(const QString& text)
{
    if (!m_speller) return;
    QTextCharFormat wrong;
    wrong.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wrong.setUnderlineColor(Qt::red);
    for (const WordSpan& w : WordsOf(text))
        if (!m_speller->Check(text.mid(w.start, w.length))) setFormat(w.start, w.length, wrong);
}

} // namespace tv
