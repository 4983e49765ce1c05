// Spelling in the user's language: the dictionary of the program's language, of the text being
// written, and the list of the dictionaries installed.
#include "core/Language.h"
#include "tests/support/TestSupport.h"
#include "ui/send/MessageEdit.h"
#include "ui/send/Spelling.h"

#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace tv;
using namespace Qt::StringLiterals;

namespace {

QStringList ProgramDictionaries(int languageIdentifier, const QString& systemLocale)
{
    const LanguageChoice choice = LanguageForIdentifier(languageIdentifier);
    return PreferredDictionaries(choice.isEnglish() ? QString() : LanguageLocale(choice).name(), systemLocale);
}

} // namespace

// The language files' codes are not language codes (SE is Swedish, DK Danish, GR Greek, ZA
// Afrikaans): the dictionary is named by the language's locale.
TEST(Spelling, TheProgramsLanguageNamesItsDictionaryByLocale)
{
    const struct {
        int identifier;
        QString first;
    } cases[] = {
        {1053, u"sv_SE"_s}, {1030, u"da_DK"_s}, {1032, u"el_GR"_s}, {1078, u"af_ZA"_s},
        {1031, u"de_DE"_s}, {1029, u"cs_CZ"_s}, {1037, u"he_IL"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramDictionaries(c.identifier, u"en_US"_s).value(0), c.first) << c.identifier;
    // German in Austria: the Austrian dictionary first, then German ones, then English.
    EXPECT_EQ(ProgramDictionaries(1031, u"de_AT"_s),
              (QStringList{u"de_AT"_s, u"de_DE"_s, u"de_*"_s, u"de"_s, u"en_US"_s, u"en_*"_s}));
    // A dictionary chosen in the settings comes before all of them.
    EXPECT_EQ(PreferredDictionaries(u"de_DE"_s, u"en_US"_s, u"fr_FR"_s).value(0), u"fr_FR"_s);
}

// Each dictionary once, under the name of its files: Debian's de_BE and de_LU are links to de_DE.
TEST(Spelling, InstalledDictionariesAreListedOnceEach)
{
    tv::test::TempFolder dir;
    const QString a = dir.path() + u"/a"_s, b = dir.path() + u"/b"_s;
    QDir().mkpath(a);
    QDir().mkpath(b);
    for (const QString& base : {a + u"/de_DE"_s, a + u"/en_US"_s, b + u"/en_US"_s}) {
        tv::test::writeFile(base + u".aff"_s, "SET UTF-8\n");
        tv::test::writeFile(base + u".dic"_s, "1\nwort\n");
    }
    for (const char* ext : {".aff", ".dic"})
        QFile::link(a + u"/de_DE"_s + QLatin1StringView(ext), a + u"/de_BE"_s + QLatin1StringView(ext));
    tv::test::writeFile(a + u"/fr_FR.dic"_s, "1\nmot\n"); // no .aff: no dictionary
    tv::test::writeFile(a + u"/hyph_de_DE.dic"_s, "x\n");
    tv::test::writeFile(a + u"/hyph_de_DE.aff"_s, "x\n");
    QStringList names;
    for (const InstalledDictionary& d : InstalledDictionaries({a, b}))
        names << d.name;
    // en_US of the second folder is hidden by the first folder's, as it is when a dictionary is opened.
    EXPECT_EQ(names, (QStringList{u"de_DE"_s, u"en_US"_s}));
    EXPECT_EQ(DictionaryDisplayName(u"de_DE"_s), u"Deutsch (Deutschland)"_s);
    EXPECT_EQ(DictionaryDisplayName(u"oddname"_s), u"oddname"_s);
}

// A text in another installed language is checked with that language's dictionary once enough of
// its words tell; a short or mixed text keeps the main one.
TEST(Spelling, TheTextsLanguageChoosesTheDictionary)
{
    const auto speller = Speller::Open({u"en_US"_s}, DictionaryFolders());
    if (!speller) GTEST_SKIP() << "no English dictionary installed";
    bool german = false;
    for (const InstalledDictionary& d : InstalledDictionaries(DictionaryFolders()))
        german = german || d.name.startsWith(u"de_"_s);
    if (!german) GTEST_SKIP() << "no German dictionary installed (scripts/setup installs hunspell-de-de)";

    EXPECT_FALSE(speller->FollowText(u"Are you coming to the party tonight?"_s));
    EXPECT_EQ(speller->Dictionary(), u"en_US"_s);
    EXPECT_FALSE(speller->Check(u"können"_s));

    EXPECT_TRUE(speller->FollowText(u"Kommst du heute Abend zur Feier? Ich würde mich sehr freuen."_s));
    EXPECT_TRUE(speller->Dictionary().startsWith(u"de_"_s)) << qPrintable(speller->Dictionary());
    EXPECT_EQ(speller->MainDictionary(), u"en_US"_s);
    EXPECT_TRUE(speller->Check(u"würde"_s));
    EXPECT_FALSE(speller->Check(u"wuerdee"_s));
    EXPECT_TRUE(speller->Suggest(u"Feiier"_s).contains(u"Feier"_s));

    EXPECT_TRUE(speller->FollowText(u"OK, see you there then!"_s));
    EXPECT_EQ(speller->Dictionary(), u"en_US"_s);
    speller->FollowText(u"Hallo Anna"_s); // two words tell nothing
    EXPECT_EQ(speller->Dictionary(), u"en_US"_s);
}

// The send window's field underlines with the dictionary of what is typed.
TEST(Spelling, TheMessageFieldUnderlinesWithTheTextsDictionary)
{
    const auto speller = Speller::Open({u"en_US"_s}, DictionaryFolders());
    if (!speller || !Speller::Open({u"de_DE"_s}, DictionaryFolders())) GTEST_SKIP() << "en_US and de_DE needed";
    CSendMessageEdit field;
    field.SetSpeller(speller.get());
    field.setPlainText(u"Ich hoffe, dass wir uns morgen früh sehen können."_s);
    EXPECT_FALSE(field.SelectNextMisspelt()) << qPrintable(field.textCursor().selectedText());
    field.setPlainText(u"Ich hoffe, dass wir uns morgen früh sehen könen."_s);
    ASSERT_TRUE(field.SelectNextMisspelt());
    EXPECT_EQ(field.textCursor().selectedText(), u"könen"_s);
}
