#pragma once
// The text format shared by the language files ("<program folder>LANG/<code>.txt") and the English
// string table compiled into the program (resources/strings/english.txt).
//
// Encoding on disk:
//   FF FE ...        UTF-16LE after the byte-order mark
//   anything else    8-bit text: each line is read as UTF-8 when it is valid UTF-8, else as
//                    Latin-1 (old files were written in a Western code page); a leading UTF-8
//                    byte-order mark EF BB BF is skipped
// Lines end with LF or CR LF. One entry per line:
//   [blanks] number [blanks] TAB text
// The text is everything after the first tab up to the line end, trailing blanks included.
// A line that begins with "#" is a comment; a line without a tab, or whose number part is not a
// decimal number, is skipped. The first line with a given number wins.
// There are no escapes: a text stands as written, backslashes included ("C:\new folder"). A text
// written back (missing translations) goes on one line, a line break inside it becoming a blank.
//
// Pure functions without state: safe from any thread, and the input of the fuzz target.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tv {

enum class LanguageFileEncoding { Utf16Le, EightBit };

// The lines of a language file's bytes, in file order, line ends removed.
QStringList DecodeLanguageFile(const QByteArray& bytes, LanguageFileEncoding* encoding = nullptr);

// Number and text of one line; false for comments, lines without a tab and bad numbers.
bool ParseLanguageLine(QStringView line, int* number, QString* text);

// The table of a file's lines: the first line with each number wins.
QHash<int, QString> ParseLanguageLines(const QStringList& lines);

// "%i\t%s" of an entry, on one line, without a line end.
QString LanguageFileEntry(int number, const QString& text);

// The bytes of lines to append to a file of the given encoding. With `withBom` a UTF-16LE text
// starts with FF FE (a file that was empty).
QByteArray EncodeLanguageLines(const QString& text, LanguageFileEncoding encoding, bool withBom);

} // namespace tv
