/*
 * Maps Windows language identifiers and Qt locales to the program's languages, and serves numbered
 * texts from the chosen language's file, falling back to the English table compiled into the
 * resources. SelectLanguage resets the state under the mutex and then calls LoadLanguage, which
 * fills m_lines from the language file. GetText looks in m_lines first. For a text the file lacks,
 * it records the English text, appends it to the language file or else to the missing-texts file,
 * and starts the counter that MissingNoticeTick advances. Until SelectLanguage has run, m_choice
 * is the default English, so every text comes from the English table.
 */
#include "core/Language.h"

#include "platform/DataPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// A row of kLanguages: LanguageForIdentifier skips the zero places, so an identifier of 0 never
// matches a row.
struct IdentifierRow {
    int identifiers[5]; // unused places are 0
    const char16_t* code;
    int number;
};

// Windows language identifiers of the languages the program has files for.
const IdentifierRow kLanguages[] = {
    {{1036}, u"FR", 1},
    {{1053}, u"SE", 2},
    {{1029}, u"CZ", 3},
    {{1081}, u"HI", 4},
    {{1049, 1061}, u"RU", 5},
    {{1030}, u"DK", 6},
    {{1034, 2058, 3082, 8202, 9226}, u"ES", 7},
    {{1078}, u"ZA", 8},
    {{1044}, u"NO", 9},
    {{1031}, u"DE", 10},
    {{1040}, u"IT", 11},
    {{1046, 2070}, u"PT", 12},
    {{1043}, u"NL", 13},
    {{1045}, u"PL", 14},
    {{1065}, u"FA", 15},
    {{1050}, u"HR", 16},
    {{1032}, u"GR", 17},
    {{1055}, u"TR", 18},
    {{1035}, u"FI", 19},
    {{1057}, u"ID", 20},
    {{1037}, u"HE", 21},
};

// A row of kLocales: WindowsLanguageId takes the first row of the locale's language whose
// territory is AnyTerritory or equals the locale's territory.
struct LocaleRow {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's identifier for other territories
    int identifier;
};

// The Windows identifiers of the locales of those languages. A territory not listed takes the
// language's first row (its main identifier), so that a user in, say, Senegal still gets French.
const LocaleRow kLocales[] = {
    {QLocale::French, QLocale::France, 1036},
    {QLocale::French, QLocale::Belgium, 2060},
    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::Luxembourg, 5132},
    {QLocale::French, QLocale::Monaco, 6156},
    {QLocale::Swedish, QLocale::Sweden, 1053},
    {QLocale::Swedish, QLocale::Finland, 2077},
    {QLocale::Czech, QLocale::AnyTerritory, 1029},
    {QLocale::Hindi, QLocale::AnyTerritory, 1081},
    {QLocale::Russian, QLocale::Russia, 1049},
    {QLocale::Russian, QLocale::Moldova, 2073},
    {QLocale::Estonian, QLocale::AnyTerritory, 1061},
    {QLocale::Danish, QLocale::AnyTerritory, 1030},
    {QLocale::Spanish, QLocale::Spain, 3082},
    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::Guatemala, 4106},
    {QLocale::Spanish, QLocale::CostaRica, 5130},
    {QLocale::Spanish, QLocale::Panama, 6154},
    {QLocale::Spanish, QLocale::DominicanRepublic, 7178},
    {QLocale::Spanish, QLocale::Venezuela, 8202},
    {QLocale::Spanish, QLocale::Colombia, 9226},
    {QLocale::Spanish, QLocale::Peru, 10250},
    {QLocale::Spanish, QLocale::Argentina, 11274},
    {QLocale::Spanish, QLocale::Ecuador, 12298},
    {QLocale::Spanish, QLocale::Chile, 13322},
    {QLocale::Spanish, QLocale::Uruguay, 14346},
    {QLocale::Spanish, QLocale::Paraguay, 15370},
    {QLocale::Spanish, QLocale::Bolivia, 16394},
    {QLocale::Spanish, QLocale::ElSalvador, 17418},
    {QLocale::Spanish, QLocale::Honduras, 18442},
    {QLocale::Spanish, QLocale::Nicaragua, 19466},
    {QLocale::Spanish, QLocale::PuertoRico, 20490},
    {QLocale::Spanish, QLocale::UnitedStates, 21514},
    {QLocale::Afrikaans, QLocale::AnyTerritory, 1078},
    {QLocale::NorwegianBokmal, QLocale::AnyTerritory, 1044},
    {QLocale::NorwegianNynorsk, QLocale::AnyTerritory, 2068},
    {QLocale::German, QLocale::Germany, 1031},
    {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::Austria, 3079},
    {QLocale::German, QLocale::Luxembourg, 4103},
    {QLocale::German, QLocale::Liechtenstein, 5127},
    {QLocale::Italian, QLocale::Italy, 1040},
    {QLocale::Italian, QLocale::Switzerland, 2064},
    {QLocale::Portuguese, QLocale::Brazil, 1046},
    {QLocale::Portuguese, QLocale::Portugal, 2070},
    {QLocale::Dutch, QLocale::Netherlands, 1043},
    {QLocale::Dutch, QLocale::Belgium, 2067},
    {QLocale::Polish, QLocale::AnyTerritory, 1045},
    {QLocale::Persian, QLocale::AnyTerritory, 1065},
    {QLocale::Croatian, QLocale::Croatia, 1050},
    {QLocale::Croatian, QLocale::BosniaAndHerzegowina, 4122},
    {QLocale::Greek, QLocale::AnyTerritory, 1032},
    {QLocale::Turkish, QLocale::AnyTerritory, 1055},
    {QLocale::Finnish, QLocale::AnyTerritory, 1035},
    {QLocale::Indonesian, QLocale::AnyTerritory, 1057},
    {QLocale::Hebrew, QLocale::AnyTerritory, 1037},
};

// Returned for any language without a row; LanguageForIdentifier does not list it, so it gives
// English.
constexpr int kEnglishIdentifier = 1033;

// Built once, on the first call, by the function-local static. If the resource cannot be opened,
// the table is empty and every EnglishText is empty.
const QHash<int, QString>& EnglishTable()
{
    static const QHash<int, QString> table = [] {
        QFile file(u":/strings/english.txt"_s);
        if (!file.open(QIODevice::ReadOnly)) return QHash<int, QString>();
        return ParseLanguageLines(DecodeLanguageFile(file.readAll()));
    }();
    return table;
}

QString WithColon(QString text, bool addColon)
{
    if (addColon) text += u':';
    return text;
}

// Replaces every "%s" of a text by `value` (the header of the missing-texts file).
QString FillPercentS(QString text, const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "%" with no "s" after it stays as it is. "%%s" gives "%" followed by the value,
        // because the first "%" is copied and the second one pairs with the "s".
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's') {
            out += value;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every appended entry ends with CR LF; AddLine in LanguageFile.cpp strips the CR again when the
// file is read.
const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

// A linear scan in table order. For example, 2058 is found in the Spanish row and gives {"ES", 7},
// and 1061 gives {"RU", 5}.
LanguageChoice LanguageForIdentifier(int identifier)
{
    for (const IdentifierRow& row : kLanguages) {
        for (int id : row.identifiers) {
            if (id != 0 && id == identifier) return {QString::fromUtf16(row.code), row.number};
        }
    }
    return {};
}

int WindowsLanguageId(const QLocale& locale)
{
    // Remembers the language's first row, so that a territory without a row of its own still gets
    // the language's main identifier.
    const LocaleRow* first = nullptr;
    for (const LocaleRow& row : kLocales) {
        if (row.language != locale.language()) continue;
        if (!first) first = &row;
        // For example, French in Canada returns 3084 here, while French in Senegal matches no row
        // and falls through to the first French row, 1036. Estonian (AnyTerritory, 1061) maps to
        // RU through kLanguages.
        if (row.territory == QLocale::AnyTerritory || row.territory == locale.territory())
            return row.identifier;
    }
    return first ? first->identifier : kEnglishIdentifier;
}

QLocale LanguageLocale(const LanguageChoice& choice)
{
    if (choice.isEnglish()) return QLocale(QLocale::English);
    // Takes the first locale row whose identifier maps to the chosen code. For example, PT first
    // meets Portuguese/Brazil (1046), and RU first meets Russian/Russia. A code that no row
    // reaches falls back to English.
    for (const LocaleRow& row : kLocales) {
        if (LanguageForIdentifier(row.identifier).code == choice.code) return QLocale(row.language, row.territory);
    }
    return QLocale(QLocale::English);
}

int SystemLanguageId()
{
    return WindowsLanguageId(QLocale::system());
}

const QList<LanguageListEntry>& LanguageList()
{
    // Position 0 must stay English: LanguageListPosition never checks it and returns 0 when
    // nothing else matches. Only the listed identifiers preselect an entry, so French in
    // Switzerland (4108) preselects English.
    static const QList<LanguageListEntry> list = {
        {u"English"_s, -1, {}, QString()},        {u"Français"_s, 1036, {1036, 2060, 3084}, u"FR"_s},
        {u"Czech"_s, 1029, {1029}, u"CZ"_s},      {u"Hindi"_s, 1081, {1081}, u"HI"_s},
        {u"Russian"_s, 1049, {1049}, u"RU"_s},    {u"Dansk"_s, 1030, {1030}, u"DK"_s},
        {u"Español"_s, 3082, {3082}, u"ES"_s},    {u"Afrikaans"_s, 1078, {1078}, u"ZA"_s},
        {u"Norsk"_s, 1044, {1044}, u"NO"_s},      {u"Deutsch"_s, 1031, {1031}, u"DE"_s},
        {u"Italiano"_s, 1040, {1040}, u"IT"_s},   {u"Português"_s, 2070, {1046, 2070}, u"PT"_s},
        {u"Svenska"_s, 1053, {1053}, u"SE"_s},    {u"Nederlands"_s, 1043, {1043}, u"NL"_s},
        {u"Polski"_s, 1045, {1045}, u"PL"_s},     {u"فارسی"_s, 1065, {1065}, u"FA"_s},
        {u"Hrvatski"_s, 1050, {1050}, u"HR"_s},   {u"Ελλάδα"_s, 1032, {1032}, u"GR"_s},
        {u"Türkçe"_s, 1055, {1055}, u"TR"_s},     {u"Suomi"_s, 1035, {1035}, u"FI"_s},
        {u"Indonesian"_s, 1057, {1057}, u"ID"_s}, {u"Hebrew"_s, 1037, {1037}, u"HE"_s},
    };
    return list;
}

int LanguageListPosition(int langCodeSetting, int systemLanguageId)
{
    // A setting of 0 follows the system. For example, setting 0 with system 2060 gives position 1
    // (Français). A stored -1 matches no preselectBy list and gives 0.
    const int identifier = langCodeSetting != 0 ? langCodeSetting : systemLanguageId;
    const QList<LanguageListEntry>& list = LanguageList();
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (list[i].preselectBy.contains(identifier)) return int(i);
    }
    return 0;
}

QStringList EditLanguageFiles(int listPosition)
{
    const QList<LanguageListEntry>& list = LanguageList();
    // Position 0 (English) and positions outside the list have no files to open.
    if (listPosition <= 0 || listPosition >= list.size()) return {};
    const QString& code = list[listPosition].code;
    // The language file is listed even when it does not exist. programFolder is joined directly to
    // "LANG/", so it must end with a separator.
    QStringList files{paths().programFolder + u"LANG/"_s + code + u".txt"_s};
    if (!paths().dataFolder.isEmpty()) {
        const QString missing = paths().dataFolder + u'/' + code + u".txt"_s;
        if (QFileInfo::exists(missing)) files.append(missing);
    }
    return files;
}

// With the args {"a", "b"}, "%1!s! of %2, 100%%" gives "a of b, 100%". In "%3" with two args, and
// in "%12", the "%" is copied and the digits follow it unchanged, one per iteration. A trailing
// "%" is copied as it is.
QString FormatInserts(const QString& text, const QStringList& args)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // digitValue is -1 for a letter, so "%s" or "%i" fails the range check and its "%" is
        // copied.
        const int insert = next.digitValue();
        const bool twoDigits = i + 2 < text.size() && text[i + 2].isDigit();
        if (insert < 1 || insert > args.size() || twoDigits) {
            out += c;
            continue;
        }
        out += args[insert - 1];
        i += 1;
        // "%1!s!": a printf-style type between exclamation marks; only strings are inserted here.
        if (i + 1 < text.size() && text[i + 1] == u'!') {
            // The search starts after the opening "!". Without a closing "!", i stays on the
            // digit, and the "!s" part is copied as text.
            const qsizetype close = text.indexOf(u'!', i + 2);
            if (close > 0) i = close;
        }
    }
    return out;
}

Language& language()
{
    static Language instance;
    return instance;
}

QString Language::EnglishText(int id)
{
    return EnglishTable().value(id);
}

void Language::SelectLanguage(int langCodeSetting, int systemLanguageId)
{
    {
        // The state is reset in its own block so that the lock is released before LoadLanguage
        // takes it again. QMutex is not recursive, so calling LoadLanguage inside the block would
        // deadlock.
        QMutexLocker lock(&m_lock);
        m_choice = LanguageForIdentifier(langCodeSetting != 0 ? langCodeSetting : systemLanguageId);
        m_programFolder = paths().programFolder;
        m_dataFolder = paths().dataFolder;
        m_lines.clear();
        m_missingFileStarted = false;
        m_noticeCounter = 0;
    }
    LoadLanguage();
}

void Language::LoadLanguage()
{
    QMutexLocker lock(&m_lock);
    // For English, m_lines stays empty; SelectLanguage cleared it.
    if (m_choice.isEnglish()) return;
    QFile file(languageFilePath());
    QHash<int, QString> lines;
    // A file that cannot be opened leaves the table empty, so every text of the run then goes down
    // the missing-text path.
    if (file.open(QIODevice::ReadOnly)) lines = ParseLanguageLines(DecodeLanguageFile(file.readAll()));
    m_lines = std::move(lines);
}

QString Language::GetText(int id, bool addColon)
{
    QMutexLocker lock(&m_lock);
    // Texts have no fallback here. An unknown number gives an empty text, or ":" when a colon is
    // asked for.
    if (m_choice.isEnglish()) return WithColon(EnglishText(id), addColon);
    const auto found = m_lines.constFind(id);
    if (found != m_lines.cend()) return WithColon(*found, addColon);
    const QString english = EnglishText(id);
    // Only numbers that have an English text are recorded; an unknown number is neither written
    // nor counted.
    if (!english.isEmpty()) RecordMissing(id, english);
    return WithColon(english, addColon);
}

QString Language::FormatText1(int id, const QString& arg1)
{
    return FormatInserts(GetText(id), {arg1});
}

QString Language::FormatText2(int id, const QString& arg1, const QString& arg2)
{
    return FormatInserts(GetText(id), {arg1, arg2});
}

// Called with the lock held.
void Language::RecordMissing(int id, const QString& english)
{
    // Inserted first, so later lookups of the same number find it and each missing number is
    // written at most once per run.
    m_lines.insert(id, english);
    const QString entry = LanguageFileEntry(id, english) + kLineEnd;
    // The missing-texts file takes the entry when the language file does not exist, cannot be
    // opened or the write falls short.
    if (!AppendToLanguageFile(entry)) AppendToMissingTextsFile(entry);
    // Only the first missing text starts the counter; after the notice it is -1 and stays there
    // for the rest of the run.
    if (m_noticeCounter == 0) m_noticeCounter = 1;
}

// The language file takes the entry only when it exists and can be written; it is appended in
// its own encoding, so an 8-bit file stays readable.
bool Language::AppendToLanguageFile(const QString& entry)
{
    QFile file(languageFilePath());
    // Opening with ReadWrite would create a missing file, so existence is checked first.
    if (!file.exists() || !file.open(QIODevice::ReadWrite)) return false;
    LanguageFileEncoding encoding = LanguageFileEncoding::Utf16Le;
    const bool empty = file.size() == 0;
    // A file that has content is UTF-16LE only when it starts with the FF FE mark. An empty file
    // is written as UTF-16LE with the mark, because EncodeLanguageLines gets withBom = empty.
    if (!empty) {
        const QByteArray start = file.read(2);
        encoding = start == "\xFF\xFE" ? LanguageFileEncoding::Utf16Le : LanguageFileEncoding::EightBit;
    }
    // A last line without a line end would glue the entry to it.
    QString text = entry;
    const int unit = encoding == LanguageFileEncoding::Utf16Le ? 2 : 1;
    QByteArray bytes;
    if (unit == 2 && file.size() % 2 != 0) {
        // Half a character at the end: one zero byte completes it, so that what follows lines up
        // with the characters again (else it could never be read, and would be appended anew at
        // every start).
        bytes.append('\0');
        text.prepend(kLineEnd);
    } else if (!empty && file.size() > unit && file.seek(file.size() - unit) && file.read(1) != "\n") {
        text.prepend(kLineEnd);
    }
    bytes += EncodeLanguageLines(text, encoding, empty);
    // The reads above moved the position, so it is set back to the end. A short write returns
    // false, and the caller then tries the missing-texts file.
    return file.seek(file.size()) && file.write(bytes) == bytes.size();
}

// Data folder + "/" + code + ".txt": created anew at the first missing text of the run with the
// header of text 442, then appended. Skipped silently when it cannot be written.
bool Language::AppendToMissingTextsFile(const QString& entry)
{
    // Without a data folder, an entry the language file refused is dropped.
    if (m_dataFolder.isEmpty()) return false;
    QFile file(missingTextsFilePath());
    QByteArray bytes;
    if (!m_missingFileStarted) {
        // The first entry of the run truncates the file, so it holds only this run's missing
        // texts. The flag is set as soon as the open succeeds, even if the write then fails.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        m_missingFileStarted = true;
        const QString header = FillPercentS(EnglishText(442), languageFilePath());
        // An empty text 442 writes no header line.
        QString text = header.isEmpty() ? QString() : header + kLineEnd;
        bytes = EncodeLanguageLines(text + entry, LanguageFileEncoding::Utf16Le, true);
    } else {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        // A file that is empty when an append opens it (for example, one deleted since the first
        // entry) gets the byte-order mark again.
        bytes = EncodeLanguageLines(entry, LanguageFileEncoding::Utf16Le, file.size() == 0);
    }
    return file.write(bytes) == bytes.size();
}

bool Language::MissingNoticeTick(bool showGuide)
{
    QMutexLocker lock(&m_lock);
    // 0 means nothing is missing yet, and -1 means the notice was already given; in both cases the
    // tick does nothing. Ticks while the guide is shown do not advance the counter.
    if (m_noticeCounter <= 0 || showGuide) return false;
    ++m_noticeCounter;
    // The counter holds 1 + the ticks counted so far.
    if (m_noticeCounter <= kNoticeTicks) return false;
    // Counter trace: the first missing text sets 1, the counted ticks raise it to 2 through 15,
    // and the 15th counted tick makes it 16, which returns true once and sets -1.
    m_noticeCounter = -1;
    return true;
}

LanguageChoice Language::Choice() const
{
    QMutexLocker lock(&m_lock);
    return m_choice;
}

bool Language::IsEnglish() const
{
    QMutexLocker lock(&m_lock);
    return m_choice.isEnglish();
}

QString Language::languageFilePath() const
{
    // Empty for English: only non-English languages have a file.
    if (m_choice.isEnglish()) return {};
    return m_programFolder + u"LANG/"_s + m_choice.code + u".txt"_s;
}

QString Language::missingTextsFilePath() const
{
    if (m_choice.isEnglish() || m_dataFolder.isEmpty()) return {};
    return m_dataFolder + u'/' + m_choice.code + u".txt"_s;
}

QString Language::LanguageFilePath() const
{
    // The public accessors take the lock and call the private helpers, which callers such as
    // RecordMissing use while already holding the lock.
    QMutexLocker lock(&m_lock);
    return languageFilePath();
}

QString Language::MissingTextsFilePath() const
{
    QMutexLocker lock(&m_lock);
    return missingTextsFilePath();
}

int Language::MissingNoticeCounter() const
{
    QMutexLocker lock(&m_lock);
    return m_noticeCounter;
}

QString GetText(int id, bool addColon)
{
    // These shorthands all go through the one object from language(), so they see the choice made
    // by its SelectLanguage call.
    return language().GetText(id, addColon);
}

QString FormatText1(int id, const QString& arg1)
{
    return language().FormatText1(id, arg1);
}

QString FormatText2(int id, const QString& arg1, const QString& arg2)
{
    return language().FormatText2(id, arg1, arg2);
}

} // namespace tv
