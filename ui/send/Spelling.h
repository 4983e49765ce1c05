#pragma once
// Spelling of the message field through Hunspell and the dictionaries installed on the system
// (the hunspell-* packages). The dictionary is the one chosen on the settings' Basic page, else
// the program's language, then the system locale, then English; a text written in another
// installed language is checked with that language's dictionary once enough of its words tell.
// Without any dictionary there is no spelling at all and the send window hides its Spell Check
// button.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <memory>
#include <vector>

class Hunspell;

namespace tv {

class Speller {
public:
    ~Speller();
    // The dictionary (".aff" and ".dic" of the same name) for the first of `preferred` that is
    // installed in one of `folders`; none when there is no match. The other dictionaries installed
    // there are the candidates for texts in another language (FollowText).
    static std::unique_ptr<Speller> Open(const QStringList& preferred, const QStringList& folders);
    // The process-wide speller for the program's language (or the dictionary chosen in the
    // settings); null without a dictionary. A later change of either gives another speller; the
    // earlier ones stay valid for the windows that hold them.
    static Speller* ForProgram();

    // With the dictionary in use (FollowText).
    bool Check(const QString& word) const;
    QStringList Suggest(const QString& word) const;
    // The dictionary in use and the one the speller was opened with ("de_DE").
    QString Dictionary() const;
    QString MainDictionary() const;
    // Checks `text` with the dictionary of its language: another installed dictionary takes over
    // when the text has at least three words and that dictionary knows clearly more of them than
    // the main one (two more, and more than half); otherwise the main dictionary is used. True
    // when the dictionary in use changed.
    bool FollowText(const QString& text);

private:
    struct Loaded;
    Speller() = default;
    Loaded* load(const QString& base);
    int knownWords(Loaded& dictionary, const QStringList& words);

    std::vector<std::unique_ptr<Loaded>> m_dictionaries; // [0] the main one, then those loaded
    QStringList m_candidates; // the other installed dictionaries' paths without extension
    int m_active = 0;
    QString m_followedText;
};

// The dictionary names to try, best first: the one chosen in the settings, the program's
// language (its locale name, "sv_SE"; empty for English), the system locale, English.
QStringList PreferredDictionaries(const QString& programLocaleName, const QString& systemLocaleName,
                                  const QString& chosen = {});
// Where the dictionaries lie: $DICPATH first, then the system's folders.
QStringList DictionaryFolders();

// The dictionaries installed in `folders` (".aff" and ".dic" of the same name), by name, once
// each: names that are links to the same files (de_BE to de_DE) are one dictionary, under the
// name of the files themselves.
struct InstalledDictionary {
    QString name; // "de_DE"
    QString base; // the path without extension
};
QList<InstalledDictionary> InstalledDictionaries(const QStringList& folders);
// A dictionary's name for the user: "Deutsch (Deutschland)"; the name itself when it names no locale.
QString DictionaryDisplayName(const QString& name);
// The profile key of the dictionary chosen in the settings (empty: by the program's language).
inline constexpr const char* kSpellDictionaryKey = "settings/SpellDictionary";

// The words of a text as the checker sees them: runs of letters (and inner apostrophes), with
// their start and length.
struct WordSpan {
    int start;
    int length;
};
QList<WordSpan> WordsOf(const QString& text);

// Draws a wavy red line under every word the speller does not know, with the dictionary of the
// text's language.
class SpellHighlighter : public QSyntaxHighlighter {
public:
    SpellHighlighter(Speller* speller, QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    Speller* m_speller;
};

} // namespace tv
