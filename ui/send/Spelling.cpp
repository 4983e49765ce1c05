/*
 * Spell checking for the send window, built on Hunspell dictionaries found on disk. Open takes the
 * first preferred name found in the folders and loads it as the main dictionary. It also records
 * up to six other installed dictionaries as candidates, which FollowText loads only once a text
 * looks foreign to the main one. ForProgram keeps one Speller per list of preferred names for the
 * whole run. SpellHighlighter passes the whole document to FollowText for each block, then marks
 * with Check every word WordsOf finds; each loaded dictionary remembers its answer for every word
 * it has checked.
 */
#include "ui/send/Spelling.h"

#include "core/Language.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <map>
#include <QTextCharFormat>
#include <hunspell.hxx>

using namespace Qt::StringLiterals;

namespace tv {

// One opened dictionary: the Hunspell instance, the file name, the path without extension, whether
// the dictionary is UTF-8, and each checked word's result.
struct Speller::Loaded {
    std::unique_ptr<Hunspell> hunspell;
    QString name;
    QString base;
    // Set by load from the encoding the dictionary declares; when false, words go through a Qt
    // encoder or decoder for that encoding, and through Latin-1 when Qt does not know the
    // encoding's name.
    bool utf8 = true;
    QHash<QString, bool> known; // the words checked so far: typing checks the same words again

    QByteArray encode(const QString& word) const
    {
        if (utf8) return word.toUtf8();
        QStringEncoder encoder(hunspell->get_dict_encoding().c_str());
        return encoder.isValid() ? QByteArray(encoder(word)) : word.toLatin1();
    }
    QString decode(const char* bytes) const
    {
        if (utf8) return QString::fromUtf8(bytes);
        QStringDecoder decoder(hunspell->get_dict_encoding().c_str());
        return decoder.isValid() ? QString(decoder(QByteArray(bytes))) : QString::fromLatin1(bytes);
    }
    bool check(const QString& word)
    {
        const auto found = known.constFind(word);
        if (found != known.constEnd()) return *found;
        // Past 20000 entries the cache is dropped whole rather than trimmed, which bounds its
        // memory; later lookups refill it.
        if (known.size() > 20000) known.clear();
        // Hunspell takes the word in the dictionary's own encoding, so it is converted first.
        const bool ok = hunspell->spell(encode(word).toStdString());
        known.insert(word, ok);
        return ok;
    }
};

namespace {

// Only so many other dictionaries are loaded for texts in another language: each costs memory.
constexpr int kMaxCandidates = 6;

QString canonicalBase(const QString& base)
{
    const QString dic = QFileInfo(base + u".dic"_s).canonicalFilePath();
    return dic.isEmpty() ? base : dic.chopped(4);
}

} // namespace

// Defined here, where Loaded is complete, because destroying a unique_ptr needs the complete type.
Speller::~Speller() = default;

QStringList DictionaryFolders()
{
    QStringList folders;
    const QString env = qEnvironmentVariable("DICPATH");
    // The variable is split on ':' and empty parts are skipped, so "a::b" gives two folders,
    // searched before the system ones.
    if (!env.isEmpty()) folders += env.split(u':', Qt::SkipEmptyParts);
    folders << u"/usr/share/hunspell"_s << u"/usr/share/myspell/dicts"_s << u"/usr/share/myspell"_s;
    return folders;
}

// Duplicates and empty names are skipped, so each name appears once at its best place. For
// example, program "de_DE", system "de_AT" and nothing chosen give de_AT, de_DE, de_*, de, en_US,
// en_*.
QStringList PreferredDictionaries(const QString& programLocaleName, const QString& systemLocaleName,
                                  const QString& chosen)
{
    QStringList names;
    const auto add = [&names](const QString& n) {
        if (!n.isEmpty() && !names.contains(n)) names.append(n);
    };
    add(chosen);
    const QString systemLanguage = systemLocaleName.section(u'_', 0, 0);
    if (!programLocaleName.isEmpty()) {
        const QString language = programLocaleName.section(u'_', 0, 0);
        // The user's own variant of the language first (de_AT for a German program in Austria).
        if (systemLanguage == language) add(systemLocaleName);
        add(programLocaleName);
        // A "_*" entry is a wildcard for Open's QDir name filter, so "de_*" matches any installed
        // German variant.
        add(language + u"_*"_s);
        add(language); // dictionaries named by the language alone ("de.dic")
    } else if (systemLanguage == u"en"_s) {
        add(systemLocaleName);
    }
    add(systemLocaleName);
    add(u"en_US"_s);
    add(u"en_*"_s);
    return names;
}

QList<InstalledDictionary> InstalledDictionaries(const QStringList& folders)
{
    QList<InstalledDictionary> out;
    QStringList seen; // canonical paths
    QList<InstalledDictionary> links;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo& dic : dir.entryInfoList({u"*.dic"_s}, QDir::Files, QDir::Name)) {
            const QString base = dir.filePath(dic.completeBaseName());
            // A dictionary needs both files; hyphenation patterns also end in .dic and are left
            // out by their "hyph_" prefix.
            if (!QFileInfo::exists(base + u".aff"_s) || dic.completeBaseName().startsWith(u"hyph_"_s)) continue;
            // The files themselves first: a link then names a dictionary already listed.
            (dic.isSymLink() ? links : out).append({dic.completeBaseName(), base});
        }
    }
    // A name found again in a later folder is hidden by the first, as Open finds the first.
    QList<InstalledDictionary> unique;
    QStringList names;
    // Real files come before links, so a link such as de_BE is dropped when its target de_DE is
    // already listed. The name check keeps the first folder's copy of a name.
    for (const InstalledDictionary& d : out + links) {
        const QString canonical = canonicalBase(d.base);
        if (seen.contains(canonical) || names.contains(d.name)) continue;
        seen.append(canonical);
        names.append(d.name);
        unique.append(d);
    }
    // The result is sorted by name, so folder order decides only which copy of a name is kept, not
    // where it appears.
    std::sort(unique.begin(), unique.end(),
              [](const InstalledDictionary& a, const InstalledDictionary& b) { return a.name < b.name; });
    return unique;
}

QString DictionaryDisplayName(const QString& name)
{
    const QLocale locale(name);
    // An unknown name gives the C locale. A name whose start differs from the language code
    // QLocale chose is also shown unchanged rather than under a guessed language.
    if (locale.language() == QLocale::C || !name.startsWith(QLocale::languageToCode(locale.language())))
        return name;
    QString language = locale.nativeLanguageName();
    // Some languages write their own name in lower case, so the first letter is raised for
    // display.
    if (!language.isEmpty()) language[0] = language[0].toUpper();
    if (!name.contains(u'_')) return language;
    return language + u" ("_s + locale.nativeTerritoryName() + u')';
}

// The first call on a Speller loads the main dictionary at index 0; later calls append candidates.
// The pointer returned stays valid as the vector grows, because each entry is heap-allocated.
Speller::Loaded* Speller::load(const QString& base)
{
    auto d = std::make_unique<Loaded>();
    d->hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + u".aff"_s).constData(),
                                             QFile::encodeName(base + u".dic"_s).constData());
    const QString encoding = QString::fromLatin1(d->hunspell->get_dict_encoding()).toUpper();
    // The declared encoding is compared upper-cased, so both "utf-8" and "UTF8" count as UTF-8.
    d->utf8 = encoding == u"UTF-8"_s || encoding == u"UTF8"_s;
    d->name = QFileInfo(base).fileName();
    d->base = base;
    m_dictionaries.push_back(std::move(d));
    return m_dictionaries.back().get();
}

// Preferred names form the outer loop, so a better name in a later folder beats a worse name in
// the first folder. A wildcard takes the first match by file name that has an .aff.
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
                s->load(base);
                const QString main = canonicalBase(base);
                // Candidates are only paths here, loaded later by FollowText. They exclude
                // anything resolving to the main files and are taken in name order until
                // kMaxCandidates is reached.
                for (const InstalledDictionary& other : InstalledDictionaries(folders)) {
                    if (s->m_candidates.size() >= kMaxCandidates) break;
                    if (canonicalBase(other.base) != main) s->m_candidates.append(other.base);
                }
                return s;
            }
        }
    }
    return nullptr;
}

// The key is the joined preferred list, so a new program language, system locale or chosen
// dictionary opens a new Speller. A null result is stored too, so a system without dictionaries is
// not searched on every call.
Speller* Speller::ForProgram()
{
    // One speller per choice, kept for the run: open send windows hold theirs.
    static std::map<QString, std::unique_ptr<Speller>> spellers;
    const LanguageChoice choice = language().Choice();
    const QString chosen = openProfile()->value(QString::fromLatin1(kSpellDictionaryKey)).toString();
    const QStringList preferred = PreferredDictionaries(
        choice.isEnglish() ? QString() : LanguageLocale(choice).name(), QLocale::system().name(), chosen);
    const QString key = preferred.join(u'|');
    auto found = spellers.find(key);
    if (found == spellers.end()) found = spellers.emplace(key, Open(preferred, DictionaryFolders())).first;
    return found->second.get();
}

QString Speller::Dictionary() const
{
    return m_dictionaries[std::size_t(m_active)]->name;
}

QString Speller::MainDictionary() const
{
    // Open always loads a dictionary before returning a Speller, so front() exists.
    return m_dictionaries.front()->name;
}

bool Speller::Check(const QString& word) const
{
    // The method is const, yet the word cache still fills, because the vector holds pointers to
    // non-const Loaded.
    return m_dictionaries[std::size_t(m_active)]->check(word);
}

QStringList Speller::Suggest(const QString& word) const
{
    const Loaded& d = *m_dictionaries[std::size_t(m_active)];
    QStringList out;
    // Hunspell's suggestions come back in the dictionary's encoding and are decoded for each
    // entry.
    for (const std::string& s : d.hunspell->suggest(d.encode(word).toStdString()))
        out.append(d.decode(s.c_str()));
    return out;
}

// Every dictionary.check call also fills that dictionary's cache, so later Check calls on these
// words are lookups.
int Speller::knownWords(Loaded& dictionary, const QStringList& words)
{
    int known = 0;
    for (const QString& w : words)
        known += dictionary.check(w) ? 1 : 0;
    return known;
}

bool Speller::FollowText(const QString& text)
{
    // The highlighter calls this for every block, so unchanged text returns at once.
    if (text == m_followedText) return false;
    m_followedText = text;
    const int before = m_active;
    QStringList words;
    for (const WordSpan& w : WordsOf(text))
        if (w.length >= 2) words.append(text.mid(w.start, w.length));
    // The choice starts again from the main dictionary on each new text, so text that returns to
    // the main language switches back.
    m_active = 0;
    const int n = int(words.size());
    // With fewer than three words mainKnown equals n, the next test fails, and the main dictionary
    // stays.
    const int mainKnown = n >= 3 ? knownWords(*m_dictionaries.front(), words) : n;
    // Most words known: the text is in the main language, and no other dictionary is needed.
    if (mainKnown * 5 < n * 4) {
        while (!m_candidates.isEmpty())
            load(m_candidates.takeFirst());
        int best = mainKnown;
        for (std::size_t i = 1; i < m_dictionaries.size(); ++i) {
            const int known = knownWords(*m_dictionaries[i], words);
            if (known >= mainKnown + 2 && known * 2 > n && known > best) {
                best = known;
                m_active = int(i);
            }
        }
    }
    return m_active != before;
}

// A word starts at a letter. It continues through letters, combining marks, and apostrophes
// followed by a letter: "don't" is one word, while "dogs'" gives "dogs". Positions are in UTF-16
// units, and each unit is tested alone.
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

// speller may be null; highlightBlock then marks nothing.
SpellHighlighter::SpellHighlighter(Speller* speller, QTextDocument* document)
    : QSyntaxHighlighter(document), m_speller(speller)
{
}

void SpellHighlighter::highlightBlock(const QString& text)
{
    if (!m_speller) return;
    // The whole text tells its language; when that changes the other lines are drawn again.
    if (m_speller->FollowText(document()->toPlainText()))
        QMetaObject::invokeMethod(this, &QSyntaxHighlighter::rehighlight, Qt::QueuedConnection);
    QTextCharFormat wrong;
    wrong.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    wrong.setUnderlineColor(Qt::red);
    for (const WordSpan& w : WordsOf(text))
        if (!m_speller->Check(text.mid(w.start, w.length))) setFormat(w.start, w.length, wrong);
}

} // namespace tv
