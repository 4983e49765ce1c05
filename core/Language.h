#pragma once
// The language layer: every text the program shows is looked up by number, first in the language
// file of the user's language ("<program folder>LANG/<code>.txt"), then in the English string table
// compiled into the program (resources/strings/english.txt). Texts the language file lacks are
// collected for translators, and the user is told once per run that translations are missing.
//
// Start-up calls `language().SelectLanguage(settings.LangCode, SystemLanguageId())` once, after the
// settings are loaded and before any window exists; the language is fixed for the run.
// File format: core/LanguageFile.h.
//
// Threads: every method may be called from any thread; one mutex guards the table of lines, the
// appends to the files and the notice counter.

#include "core/LanguageFile.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace tv {

// A language of the program: the two-letter code that names its file and its number.
// English is the empty code and number 0, which switches the language layer off.
struct LanguageChoice {
    QString code;
    int number = 0;
    bool isEnglish() const { return number == 0; }
};

// The language for a Windows language identifier; any identifier not listed (-1 included) is English.
LanguageChoice LanguageForIdentifier(int identifier);

// The Windows language identifier of a locale (fr_FR 1036, fr_BE 2060, pt_BR 1046, ...), 1033 for
// English and for a language the program has no file for.
int WindowsLanguageId(const QLocale& locale);
// The identifier of the user's default locale: the "system's default language".
int SystemLanguageId();
// The locale of a language of the program (the first locale that selects it), for the toolkit's own
// texts; English for English.
QLocale LanguageLocale(const LanguageChoice& choice);

// The language list of the settings (Advanced page), in its order.
struct LanguageListEntry {
    QString name;           // as the list shows it
    int storedCode;         // the `LangCode` stored when the entry is chosen (-1 English)
    QList<int> preselectBy; // identifiers that preselect the entry; empty for English (any other)
    QString code;           // file code; empty for English
};
const QList<LanguageListEntry>& LanguageList();
// The list position preselected when the page opens: `LangCode`, or the system language when 0.
int LanguageListPosition(int langCodeSetting, int systemLanguageId);
// "Edit Language...": the files to open for a list position: the language file and, when it
// exists, the missing-texts file in the data folder. Empty for English and positions outside the list.
QStringList EditLanguageFiles(int listPosition);

class Language {
public:
    // Timer ticks from the first missing text of the run to the notice.
    static constexpr int kNoticeTicks = 15;

    Language() = default;
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // Chooses the language (`LangCode` when not 0, else the system language) and loads its file.
    // Takes the folders from tv::paths() at this moment.
    void SelectLanguage(int langCodeSetting, int systemLanguageId);
    // Reads the language file into the list of lines; does nothing for English. A missing or
    // unreadable file behaves like an empty one.
    void LoadLanguage();

    QString GetText(int id, bool addColon = false);
    QString FormatText1(int id, const QString& arg1);
    QString FormatText2(int id, const QString& arg1, const QString& arg2);

    // One tick of the main window's periodic timer. True exactly once per run: at the 15th tick
    // (not counting ticks while the connection guide is shown) after the first missing text.
    bool MissingNoticeTick(bool showGuide);

    LanguageChoice Choice() const;
    bool IsEnglish() const;
    QString LanguageFilePath() const;     // program folder + "LANG/" + code + ".txt"
    QString MissingTextsFilePath() const; // data folder + "/" + code + ".txt"
    int MissingNoticeCounter() const;

    // The English text of a number, from the compiled table; empty when there is none.
    static QString EnglishText(int id);

private:
    void RecordMissing(int id, const QString& english);
    bool AppendToLanguageFile(const QString& entry);
    bool AppendToMissingTextsFile(const QString& entry);
    QString languageFilePath() const; // the two paths, with the lock held
    QString missingTextsFilePath() const;

    mutable QMutex m_lock;
    LanguageChoice m_choice;
    QString m_programFolder;
    QString m_dataFolder;
    QHash<int, QString> m_lines;
    bool m_missingFileStarted = false;
    int m_noticeCounter = 0;
};

// The process-wide language layer.
Language& language();

// Formats a text with the inserts "%1" and "%2" (the message-formatting rules that matter here):
// "%1" and "%2" are replaced by the arguments, "%1!s!" as "%1"; "%%" gives "%"; any other "%"
// sequence ("%i", "%s", "%3"...) stays as it is for callers that fill it in later. The text is
// scanned once, so an argument that holds "%2" is never replaced again.
QString FormatInserts(const QString& text, const QStringList& args);

// Shorthands for the process-wide language layer; safe from any thread.
QString GetText(int id, bool addColon = false);
QString FormatText1(int id, const QString& arg1);
QString FormatText2(int id, const QString& arg1, const QString& arg2);

} // namespace tv
