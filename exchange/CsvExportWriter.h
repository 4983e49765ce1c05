#pragma once
// The CSV export: UTF-8 with a byte-order mark (written once, at the start of the file), no header
// row, one row per message, the fields separated by TAB, the row ended by CR LF:
//
//   folder id \t entry id \t name<number> \t date \t flags \t text CR LF
//
// A field that holds a TAB, a double quote, a CR or an LF is written in double quotes, each quote
// inside doubled ("a""b"); inside quotes every character stands as it is (a line break stays the
// text's own LF or CR LF), so a CSV reader gets back the row and each character exactly, with the
// TAB as its delimiter. Every character is written, also those above U+00FF.
//
// Spreadsheet formulas: a cell that begins with "=", "+", "-", "@", TAB or CR would be run as a
// formula by a spreadsheet that opens the file (an SMS "=HYPERLINK(...)" from a stranger). Such a
// cell is written quoted with a leading apostrophe: "'=HYPERLINK(...)" — the common safe form, which
// spreadsheets show as text, apostrophe and all. Only these cells change; a reader that wants the
// original drops the one leading apostrophe of a cell that then begins with one of those characters.
// A phone number needs none: the correspondent begins with the name, or with "<" when there is none
// to show.
//
// The correspondent is the name the window shows (the contact's, else the one stored with the
// message; none when that is just the number again) and the number: "Anna<+4915...>", "<+4915...>";
// for several recipients every name, then "<", every number, then ">", each list joined by ",".

#include "store/MessageList.h"

#include <QByteArray>
#include <QIODevice>
#include <functional>

namespace tv {

// The name the contact list knows for a number; empty when it knows none.
using NameLookup = std::function<QString(const QString& number)>;

// The bytes that begin every CSV file: the UTF-8 byte-order mark.
inline constexpr char kCsvByteOrderMark[] = "\xEF\xBB\xBF";

// The correspondent field of a message (see above); `lookup` may be empty.
QString CsvCorrespondent(const MessageRecord& message, const NameLookup& lookup);

// The bytes of one row.
QByteArray CsvRow(int folderId, const MessageRecord& message, const NameLookup& lookup = {});

// Writes one row; false when the device took less than the whole row.
bool WriteCsvRow(QIODevice& out, int folderId, const MessageRecord& message, const NameLookup& lookup = {});

} // namespace tv
