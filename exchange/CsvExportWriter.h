#pragma once
// The CSV export: one row per message, no header row, no byte-order mark.
//
//   folder id \t entry id \t name<number> \t date \t flags \t text CR LF
//
// Nothing is quoted or escaped: a TAB or a line break inside a field is written as it stands (a
// reader cannot tell it from a separator). Every line feed, inside a field or at the row end, is
// written as CR LF; every other character, CR included, as it is. The file is ISO 8859-1: each
// character up to U+00FF is its one byte; a character above it (one code point, also when it takes
// two UTF-16 units) is written as "?", because this form has no way to hold it.

#include "store/MessageList.h"

#include <QByteArray>
#include <QIODevice>

namespace tv {

// The bytes of one row.
QByteArray CsvRow(int folderId, const MessageRecord& message);

// Writes one row; false when the device took less than the whole row.
bool WriteCsvRow(QIODevice& out, int folderId, const MessageRecord& message);

} // namespace tv
