#include "core/Language.h"

#include "core/LanguageFile.h"
#include "platform/DataPaths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using tv::Language;
using tv::test::readFile;
using tv::test::TempFolder;
using tv::test::writeFile;

namespace {

QByteArray Utf16(const QString& text, bool bom = true)
{
    return tv::EncodeLanguageLines(text, tv::LanguageFileEncoding::Utf16Le, bom);
}

// A program folder with LANG/ and a data folder inside one temporary folder, published as the
// process's paths for the time of a test.
class Installation {
public:
    Installation()
    {
        QDir(m_root.path()).mkpath(u"prog/LANG"_s);
        QDir(m_root.path()).mkpath(u"data"_s);
        tv::DataPaths p;
        p.programFolder = m_root.file(u"prog/"_s);
        p.dataFolder = m_root.file(u"data"_s);
        tv::setPaths(p);
    }
    ~Installation() { tv::setPaths(tv::DataPaths()); }

    QString languageFile(const QString& code) const
    {
        return m_root.file(u"prog/LANG/"_s + code + u".txt"_s);
    }
    QString missingFile(const QString& code) const { return m_root.file(u"data/"_s + code + u".txt"_s); }
    QString root() const { return m_root.path(); }

private:
    TempFolder m_root;
};

} // namespace

// ---- The English string table ----

TEST(EnglishTable, HoldsTheTextsExactly)
{
    const struct {
        int id;
        QString text;
    } cases[] = {
        {180, u"Inbox"_s},
        {156, u"<%1 of %2>"_s},
        {153, u"Play Sound "_s},        // trailing blank kept
        {301, u"Contacts          "_s}, // blanks kept
        {3275, u"Clipboard\\nd"_s},     // as written: the ribbon splits its key tip off
        {413, u"Bluetooth is started on port %i. Please note that if you are using android 2.1 you might "
              u"have to enter the port in the device preferences."_s},
        {23102, u"E&xit"_s},
        {442, QString()}, // named but never quoted: not in the table
        {9999, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Language::EnglishText(c.id), c.text) << c.id;
}

// Every line of the table file is a comment or a well-formed entry, and no number comes twice:
// a typo there would silently hide a text.
TEST(EnglishTable, FileIsWellFormed)
{
    QFile file(u":/strings/english.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = tv::DecodeLanguageFile(file.readAll());
    QSet<int> seen;
    int entries = 0;
    for (const QString& line : lines) {
        if (line.startsWith(u'#')) continue;
        int number = 0;
        QString text;
        ASSERT_TRUE(tv::ParseLanguageLine(line, &number, &text)) << qPrintable(line);
        EXPECT_FALSE(text.isEmpty()) << number;
        EXPECT_FALSE(seen.contains(number)) << "duplicate " << number;
        EXPECT_GT(number, 0);
        EXPECT_FALSE(number >= 10000 && number < 12000) << number << " belongs to language files only";
        seen.insert(number);
        ++entries;
    }
    EXPECT_EQ(seen.size(), entries);
}

// A count is never written before a noun in the plural: with one it would read "1 items". Counts
// stand after a colon, or the noun is written for both numbers.
TEST(EnglishTable, NoCountBeforeAPluralNoun)
{
    QFile file(u":/strings/english.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QHash<int, QString> en = tv::ParseLanguageLines(tv::DecodeLanguageFile(file.readAll()));
    // A name may stand where a count could ("%1 is paired"): verbs after it are no plural.
    const QRegularExpression slip(u"%[12id] (?!(?:is|was|waits)\\b)(\\w+s)\\b"_s);
    // The recipient strip shows from two recipients on; the limits of an SMS are never one.
    const QSet<int> neverOne = {441, 32205, 32206, 32400, 32401};
    for (auto it = en.begin(); it != en.end(); ++it) {
        if (neverOne.contains(it.key())) continue;
        const QRegularExpressionMatch m = slip.match(it.value());
        EXPECT_FALSE(m.hasMatch()) << it.key() << ": " << qPrintable(it.value());
    }
}

// The German file shipped with the program translates every text of the English table, with the
// same placeholders, so that a German user never meets an English word of ours.
TEST(ShippedLanguages, GermanTranslatesEveryEnglishText)
{
    QFile english(u":/strings/english.txt"_s);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QHash<int, QString> en = tv::ParseLanguageLines(tv::DecodeLanguageFile(english.readAll()));
    const QByteArray bytes = readFile(QStringLiteral(TELLVANE_SOURCE_DIR "/resources/LANG/DE.txt"));
    ASSERT_FALSE(bytes.isEmpty());
    const QHash<int, QString> de = tv::ParseLanguageLines(tv::DecodeLanguageFile(bytes));
    for (auto it = en.begin(); it != en.end(); ++it) {
        ASSERT_TRUE(de.contains(it.key())) << it.key() << " " << qPrintable(it.value());
        for (const QString& insert : {u"%1"_s, u"%2"_s, u"%i"_s, u"%s"_s})
            EXPECT_EQ(de[it.key()].count(insert), it.value().count(insert))
                << it.key() << " " << qPrintable(insert);
        EXPECT_EQ(de[it.key()].endsWith(u' '), it.value().endsWith(u' '))
            << it.key() << ": texts that run on";
    }
    for (int menuText : {23100, 23101, 23102, 24100, 24200, 24500, 10701, 11600})
        EXPECT_TRUE(de.contains(menuText)) << menuText;
}

// ---- Choosing the language ----

TEST(LanguageSelection, IdentifiersGiveCodeAndNumber)
{
    const struct {
        int identifier;
        const char16_t* code;
        int number;
    } cases[] = {
        {1036, u"FR", 1},
        {1053, u"SE", 2},
        {1049, u"RU", 5},
        {1061, u"RU", 5},
        {1034, u"ES", 7},
        {2058, u"ES", 7},
        {3082, u"ES", 7},
        {8202, u"ES", 7},
        {9226, u"ES", 7},
        {1046, u"PT", 12},
        {2070, u"PT", 12},
        {1065, u"FA", 15},
        {1037, u"HE", 21},
        // Not listed: English.
        {-1, u"", 0},
        {0, u"", 0},
        {1033, u"", 0},
        {2060, u"", 0},
        {11274, u"", 0},
    };
    for (const auto& c : cases) {
        const tv::LanguageChoice choice = tv::LanguageForIdentifier(c.identifier);
        EXPECT_EQ(choice.code, QString::fromUtf16(c.code)) << c.identifier;
        EXPECT_EQ(choice.number, c.number) << c.identifier;
    }
}

TEST(LanguageSelection, LocalesGiveWindowsIdentifiers)
{
    const struct {
        const char16_t* locale;
        int identifier;
    } cases[] = {
        {u"fr_FR", 1036}, {u"fr_BE", 2060}, {u"fr_CA", 3084}, {u"fr_SN", 1036}, {u"sv_SE", 1053},
        {u"es_ES", 3082}, {u"es_MX", 2058}, {u"es_CO", 9226}, {u"pt_BR", 1046}, {u"pt_PT", 2070},
        {u"de_DE", 1031}, {u"de_AT", 3079}, {u"nb_NO", 1044}, {u"af_ZA", 1078}, {u"cs_CZ", 1029},
        {u"hi_IN", 1081}, {u"et_EE", 1061}, {u"fa_IR", 1065}, {u"he_IL", 1037}, {u"id_ID", 1057},
        {u"en_US", 1033}, {u"en_GB", 1033}, {u"ja_JP", 1033}, {u"C", 1033},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::WindowsLanguageId(QLocale(QString::fromUtf16(c.locale))), c.identifier)
            << QString::fromUtf16(c.locale).toStdString();
}

TEST(LanguageSelection, ChoicesGiveTheirLocale)
{
    const struct {
        int identifier;
        QLocale::Language language;
    } cases[] = {{1033, QLocale::English},  {1031, QLocale::German}, {2070, QLocale::Portuguese},
                 {1029, QLocale::Czech},    {1030, QLocale::Danish}, {1037, QLocale::Hebrew},
                 {1078, QLocale::Afrikaans}};
    for (const auto& c : cases) {
        EXPECT_EQ(tv::LanguageLocale(tv::LanguageForIdentifier(c.identifier)).language(), c.language)
            << c.identifier;
    }
}

TEST(LanguageSelection, SettingsListPreselection)
{
    const struct {
        int langCode, system, position;
    } cases[] = {
        {0, 2060, 1},    // Belgian French preselects "Français"
        {0, 3084, 1},    //
        {-1, 1036, 0},   // English chosen: the system language no longer applies
        {1036, 1053, 1}, // the stored code wins over the system
        {0, 1046, 11},   // Brazilian Portuguese
        {0, 1061, 0},    // Estonian selects Russian files but preselects no entry
        {0, 2058, 0},    // only 3082 preselects "Español"
        {0, 1037, 21},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::LanguageListPosition(c.langCode, c.system), c.position)
            << c.langCode << "/" << c.system;
    ASSERT_EQ(tv::LanguageList().size(), 22);
    EXPECT_EQ(tv::LanguageList()[0].storedCode, -1);
    EXPECT_EQ(tv::LanguageList()[12].name, u"Svenska"_s);
}

TEST(LanguageSelection, EditLanguageOpensTheFileAndTheMissingTexts)
{
    Installation inst;
    EXPECT_TRUE(tv::EditLanguageFiles(0).isEmpty());
    EXPECT_TRUE(tv::EditLanguageFiles(22).isEmpty());
    EXPECT_EQ(tv::EditLanguageFiles(12), QStringList{inst.languageFile(u"SE"_s)});
    writeFile(inst.missingFile(u"SE"_s), Utf16(u"x"_s));
    EXPECT_EQ(tv::EditLanguageFiles(12),
              (QStringList{inst.languageFile(u"SE"_s), inst.missingFile(u"SE"_s)}));
    EXPECT_EQ(tv::EditLanguageFiles(2), QStringList{inst.languageFile(u"CZ"_s)});
}

// ---- Reading language files ----

TEST(LanguageFile, DecodesEveryEncoding)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"UTF-16LE with mark, CR LF",
         Utf16(u"180\tInkorg\r\n181\tUtkorg\r\n"_s),
         {u"180\tInkorg"_s, u"181\tUtkorg"_s}},
        {"UTF-16LE odd last byte", Utf16(u"180\tA"_s) + 'x', {u"180\tA"_s}},
        {"UTF-8", "180\tBj\xC3\xB6rn\n", {u"180\tBjörn"_s}},
        {"UTF-8 with mark",
         "\xEF\xBB\xBF"
         "180\tx\n",
         {u"180\tx"_s}},
        {"Latin-1 line among UTF-8 lines",
         "1\t\xC3\xA9t\xC3\xA9\n2\t\xE9t\xE9\n",
         {u"1\tété"_s, u"2\tété"_s}},
        {"no line end at the end", "1\ta\r\n2\tb", {u"1\ta"_s, u"2\tb"_s}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::DecodeLanguageFile(c.bytes), c.lines) << c.what;
}

TEST(LanguageFile, ParsesLines)
{
    const struct {
        QString line;
        bool ok;
        int number;
        QString text;
    } cases[] = {
        {u"  180\tInkorg"_s, true, 180, u"Inkorg"_s},
        {u" 180  \tInkorg  "_s, true, 180, u"Inkorg  "_s},
        {u"180\ta\tb"_s, true, 180, u"a\tb"_s},
        {u"180\t"_s, true, 180, QString()},
        {u"180\tC:\\new folder\\table\\\\x"_s, true, 180, u"C:\\new folder\\table\\\\x"_s}, // no escapes
        {u"#180\tcomment"_s, false, 0, {}},
        {u"180 no tab"_s, false, 0, {}},
        {u"abc\ttext"_s, false, 0, {}},
        {u"18 0\ttext"_s, false, 0, {}},
        {u"\ttext"_s, false, 0, {}},
    };
    for (const auto& c : cases) {
        int number = 0;
        QString text;
        EXPECT_EQ(tv::ParseLanguageLine(c.line, &number, &text), c.ok) << qPrintable(c.line);
        if (c.ok) {
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(text, c.text);
        }
    }
    // The first line with a number wins.
    const auto table = tv::ParseLanguageLines({u"1\tfirst"_s, u"1\tsecond"_s});
    EXPECT_EQ(table.value(1), u"first"_s);
}

// The format has no escapes: a text is written as it stands and read back the same; only a line
// break, which the one-line entry cannot hold, becomes a blank.
TEST(LanguageFile, EntriesHoldTheirTextsAsTheyStand)
{
    const struct {
        QString text, back;
    } cases[] = {
        {u"C:\\new folder\\table"_s, u"C:\\new folder\\table"_s},
        {u"\\n literal, \\t and \\\\"_s, u"\\n literal, \\t and \\\\"_s},
        {u"tab\there"_s, u"tab\there"_s},
        {u"a\nb\r\nc"_s, u"a b c"_s},
        {u"plain"_s, u"plain"_s},
    };
    for (const auto& c : cases) {
        const QString entry = tv::LanguageFileEntry(7, c.text);
        int number = 0;
        QString back;
        ASSERT_TRUE(tv::ParseLanguageLine(entry, &number, &back));
        EXPECT_EQ(back, c.back);
        EXPECT_FALSE(entry.contains(u'\n'));
    }
}

// ---- Looking texts up ----

TEST(Language, SwedishSystemReadsTheSwedishFile)
{
    Installation inst;
    writeFile(inst.languageFile(u"SE"_s), Utf16(u"# 180\tKommentar\r\n  180\tInkorg\r\n181\tUtkorg\r\n"_s));
    Language lang;
    lang.SelectLanguage(0, 1053);
    EXPECT_EQ(lang.Choice().code, u"SE"_s);
    EXPECT_EQ(lang.GetText(180), u"Inkorg"_s);
    EXPECT_EQ(lang.GetText(181, true), u"Utkorg:"_s);
    EXPECT_EQ(lang.LanguageFilePath(), inst.languageFile(u"SE"_s));
}

TEST(Language, EnglishReadsNoFileAndRecordsNothing)
{
    Installation inst;
    writeFile(inst.languageFile(u"SE"_s), Utf16(u"180\tInkorg\r\n"_s));
    Language lang;
    lang.SelectLanguage(-1, 1053);
    EXPECT_TRUE(lang.IsEnglish());
    EXPECT_EQ(lang.GetText(180), u"Inbox"_s);
    EXPECT_EQ(lang.GetText(180, true), u"Inbox:"_s);
    EXPECT_EQ(lang.GetText(9999), QString());
    EXPECT_EQ(lang.GetText(9999, true), u":"_s);
    EXPECT_TRUE(QDir(inst.root() + u"/data"_s).isEmpty());
    EXPECT_EQ(readFile(inst.languageFile(u"SE"_s)), Utf16(u"180\tInkorg\r\n"_s));
    EXPECT_FALSE(lang.MissingNoticeTick(false));
}

// A missing text is appended to the language file in the file's own encoding, found directly the
// next time, and never appended twice.
TEST(Language, MissingTextIsAppendedToTheLanguageFile)
{
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"UTF-16LE file", Utf16(u"180\tInkorg\r\n"_s), Utf16(u"180\tInkorg\r\n181\tOutbox\r\n"_s)},
        {"UTF-16LE file without final line end", Utf16(u"180\tInkorg"_s),
         Utf16(u"180\tInkorg\r\n181\tOutbox\r\n"_s)},
        {"empty file", QByteArray(), Utf16(u"181\tOutbox\r\n"_s)},
        {"8-bit file", "180\tInkorg\n", "180\tInkorg\n181\tOutbox\r\n"},
        {"8-bit file without final line end", "180\tInkorg", "180\tInkorg\r\n181\tOutbox\r\n"},
    };
    for (const auto& c : cases) {
        Installation inst;
        writeFile(inst.languageFile(u"SE"_s), c.before);
        Language lang;
        lang.SelectLanguage(1053, 0);
        EXPECT_EQ(lang.GetText(181), u"Outbox"_s) << c.what;
        EXPECT_EQ(lang.GetText(181), u"Outbox"_s) << c.what;
        EXPECT_EQ(readFile(inst.languageFile(u"SE"_s)), c.after) << c.what;
        EXPECT_FALSE(QFile::exists(inst.missingFile(u"SE"_s))) << c.what;
        // The file reads back with both texts.
        Language again;
        again.SelectLanguage(1053, 0);
        EXPECT_EQ(again.GetText(181), u"Outbox"_s) << c.what;
    }
}

TEST(Language, AUtf16FileWithAnOddByteCountStopsGrowingAfterOneStart)
{
    // Half a character at the end: what is appended must still line up with the characters, or
    // it cannot be read and is appended again at every start.
    Installation inst;
    const QString file = inst.languageFile(u"SE"_s);
    writeFile(file, Utf16(u"180\tInkorg\r\n"_s) + "x");
    {
        Language lang;
        lang.SelectLanguage(1053, 0);
        EXPECT_EQ(lang.GetText(181), u"Outbox"_s);
    }
    const QByteArray afterFirst = readFile(file);
    EXPECT_EQ(afterFirst.size() % 2, 0);
    for (int start = 0; start < 2; ++start) {
        Language lang;
        lang.SelectLanguage(1053, 0);
        EXPECT_EQ(lang.GetText(180), u"Inkorg"_s);
        EXPECT_EQ(lang.GetText(181), u"Outbox"_s);
    }
    EXPECT_EQ(readFile(file), afterFirst);
}

// Without a writable language file the missing texts go to a file of the data folder, created anew
// at the first missing text of each run.
TEST(Language, MissingTextsFileInTheDataFolder)
{
    Installation inst;
    writeFile(inst.missingFile(u"SE"_s), Utf16(u"old run\r\n"_s));
    Language lang;
    lang.SelectLanguage(0, 1053); // no language file at all
    EXPECT_EQ(lang.GetText(180), u"Inbox"_s);
    EXPECT_EQ(lang.GetText(3275), u"Clipboard\\nd"_s);
    EXPECT_EQ(lang.GetText(180), u"Inbox"_s);
    EXPECT_EQ(lang.GetText(9999), QString()); // known nowhere: not recorded
    // Text 442, the header, has no English text here, so the file starts with the entries.
    EXPECT_EQ(readFile(inst.missingFile(u"SE"_s)), Utf16(u"180\tInbox\r\n3275\tClipboard\\nd\r\n"_s));
    EXPECT_FALSE(QFile::exists(inst.languageFile(u"SE"_s)));

    // The next run starts the file again.
    Language nextRun;
    nextRun.SelectLanguage(0, 1053);
    EXPECT_EQ(nextRun.GetText(181), u"Outbox"_s);
    EXPECT_EQ(readFile(inst.missingFile(u"SE"_s)), Utf16(u"181\tOutbox\r\n"_s));
}

TEST(Language, WriteProtectedLanguageFileIsLeftAlone)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes to write-protected files";
    Installation inst;
    const QByteArray before = Utf16(u"180\tInkorg\r\n"_s);
    writeFile(inst.languageFile(u"SE"_s), before);
    QFile::setPermissions(inst.languageFile(u"SE"_s), QFileDevice::ReadOwner);
    Language lang;
    lang.SelectLanguage(0, 1053);
    EXPECT_EQ(lang.GetText(181), u"Outbox"_s);
    EXPECT_EQ(readFile(inst.languageFile(u"SE"_s)), before);
    EXPECT_EQ(readFile(inst.missingFile(u"SE"_s)), Utf16(u"181\tOutbox\r\n"_s));
}

TEST(Language, FormatsInserts)
{
    const struct {
        QString text;
        QStringList args;
        QString result;
    } cases[] = {
        {u"<%1 of %2>"_s, {u"3"_s, u"7"_s}, u"<3 of 7>"_s},
        {u"%2 before %1"_s, {u"a"_s, u"b"_s}, u"b before a"_s},
        {u"<%1 of %2>"_s, {u"%2"_s, u"x"_s}, u"<%2 of x>"_s}, // an argument is never scanned again
        {u"100%% done %1"_s, {u"now"_s}, u"100% done now"_s},
        {u"%i SMS, %s, %3"_s, {u"a"_s}, u"%i SMS, %s, %3"_s},
        {u"%1!s! and %10"_s, {u"x"_s}, u"x and %10"_s},
        {u"Connected to %1"_s, {QString()}, u"Connected to "_s},
        {u"only %2"_s, {u"a"_s}, u"only %2"_s},
        {u"trailing %"_s, {u"a"_s}, u"trailing %"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::FormatInserts(c.text, c.args), c.result) << qPrintable(c.text);

    Installation inst;
    writeFile(inst.languageFile(u"DE"_s), Utf16(u"156\t<%1 von %2>\r\n"_s));
    Language lang;
    lang.SelectLanguage(0, 1031);
    EXPECT_EQ(lang.FormatText2(156, u"1"_s, u"2"_s), u"<1 von 2>"_s);
    EXPECT_EQ(lang.FormatText1(317, u"5"_s), u"Bluetooth enabled on port 5"_s);
}

TEST(Language, MissingTextsNoticeComesOnceAfterFifteenTicks)
{
    Installation inst;
    writeFile(inst.languageFile(u"SE"_s), Utf16(u"180\tInkorg\r\n"_s));
    Language lang;
    lang.SelectLanguage(0, 1053);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(lang.MissingNoticeTick(false)) << "nothing missing yet, tick " << i;
    EXPECT_EQ(lang.GetText(180), u"Inkorg"_s);
    EXPECT_EQ(lang.MissingNoticeCounter(), 0);

    lang.GetText(181);
    lang.GetText(182); // a second missing text does not restart the count
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(lang.MissingNoticeTick(true)) << "the connection guide is shown";
    for (int tick = 1; tick < Language::kNoticeTicks; ++tick)
        EXPECT_FALSE(lang.MissingNoticeTick(false)) << tick;
    EXPECT_TRUE(lang.MissingNoticeTick(false));
    lang.GetText(183);
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(lang.MissingNoticeTick(false));
}

// Threads that miss the same texts at the same moment record each of them once, on lines of their own.
// Races show only now and then, so the scene is played several times.
TEST(Language, ConcurrentMissingTextsAreRecordedOnce)
{
    Installation inst;
    QFile table(u":/strings/english.txt"_s);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QList<int> numbers = tv::ParseLanguageLines(tv::DecodeLanguageFile(table.readAll())).keys();
    ASSERT_GT(numbers.size(), 100);
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        writeFile(inst.languageFile(u"SE"_s), QByteArray());
        Language lang;
        lang.SelectLanguage(0, 1053);
        // Every number of the English table, missed by all threads in the same order from the same moment.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&lang, &numbers, &start] {
                start.arrive_and_wait();
                for (int number : numbers)
                    lang.GetText(number);
            });
        }
        for (auto& thread : threads)
            thread.join();
        const QStringList lines = tv::DecodeLanguageFile(readFile(inst.languageFile(u"SE"_s)));
        ASSERT_EQ(lines.size(), numbers.size());
        QSet<int> recorded;
        for (const QString& line : lines) {
            int number = 0;
            QString text;
            ASSERT_TRUE(tv::ParseLanguageLine(line, &number, &text)) << qPrintable(line);
            EXPECT_EQ(text, Language::EnglishText(number));
            recorded.insert(number);
        }
        ASSERT_EQ(recorded.size(), numbers.size());
    }
}
