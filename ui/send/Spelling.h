#pragma once
// Spelling of the message field through Hunspell and the dictionaries installed on the system
// (the hunspell-* packages). The dictionary follows the program's language, then the system
// locale, then English; without any dictionary there is no spelling at all and the send window
// hides its Spell Check button.

#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <memory>

class Hunspell;

namespace tv {

class Speller {
public:
    ~Speller();
    // The dictionary (".aff" and ".dic" of the same name) for the first of `preferred` that is
    // installed in one of `folders`; none when there is no match.
    static std::unique_ptr<Speller> Open(const QStringList& preferred, const QStringList& folders);
    // The process-wide speller for the program's language; null without a dictionary.
    static Speller* ForProgram();

    bool Check(const QString& word) const;
    QStringList Suggest(const QString& word) const;
    QString Dictionary() const { return m_name; }

private:
    Speller() = default;
    QByteArray encode(const QString& word) const;
    QString decode(const char* bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_name;
    bool m_utf8 = true;
};

// The dictionary names to try, best first: the program's language, the system locale, English.
QStringList PreferredDictionaries(const QString& programLanguageCode, const QString& systemLocaleName);
// Where the dictionaries lie: $DICPATH first, then the system's folders.
QStringList DictionaryFolders();

// The words of a text as the checker sees them: runs of letters (and inner apostrophes), with
// their start and length.
struct WordSpan {
    int start;
    int length;
};
QList<WordSpan> WordsOf(const QString& text);

// Draws a wavy red line under every word the speller does not know.
class SpellHighlighter : public QSyntaxHighlighter {
public:
    SpellHighlighter(Speller* speller, QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    Speller* m_speller;
};

} // namespace tv
