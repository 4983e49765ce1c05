#pragma once
// Texts from outside (phone replies and events, imported files, vCards, other programs) pass here
// before they reach a record. A record file ends each text at a zero unit, so a NUL inside a text
// would cut it and shift every field after it; lone surrogates and the non-characters U+FFFE/U+FFFF
// cannot be written as UTF-8 or XML and break exports and pages. Each such unit, and every other C0
// control but tab, line feed and carriage return, becomes U+FFFD, so that the user sees that something
// was there. Pure functions: safe from any thread.

#include <QString>
#include <QStringView>

namespace tv {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// True when the text can be written to a record and to every export unchanged.
bool IsRecordSafeText(QStringView text);

// The text with every unit that IsRecordSafeText refuses replaced by U+FFFD; the text itself (no
// copy) when it is already safe.
QString RecordSafeText(const QString& text);

// A text for the program log: at most `limit` characters, with the number of characters left out
// named at the end, so that a huge SMS never floods the log.
QString LogExcerpt(QStringView text, qsizetype limit = 200);

} // namespace tv
