#pragma once
// The field forms shared by the XML and the CSV export: how a date, a sender and a recipient list
// are written into a file.

#include "store/MessageList.h"

#include <QString>
#include <array>

namespace tv {

// The message date in local time as "%i%02i%02i%02i%02i%02i" (year, month, day, hour, minute,
// second); every component -1 when the date is not valid: "-1-1-1-1-1-1".
QString ExchangeDateText(const OleDate& date);
// The same as bytes at `out`, which has room for kExchangeDateBytes; returns the end.
inline constexpr int kExchangeDateBytes = 24;
char* WriteExchangeDate(char* out, const OleDate& date);

// The two correspondent forms of the XML file, as the pieces they are made of, so that a writer can
// put them out without joining them first.
using FieldPieces = std::array<QStringView, 5>;
// Sent Items: "%s<%s>" with the whole Number and the whole Name (several joined by ",").
FieldPieces RecipientsPieces(const MessageRecord& m);
// Every other folder: "\"%s\"<%s>" with Name and Number.
FieldPieces SenderPieces(const MessageRecord& m);
QString RecipientsField(const MessageRecord& m);
QString SenderField(const MessageRecord& m);

// A date text of an import file that the phone can take: 14 digits of a real date and time, or the
// form of an unknown date ("-1-1-1-1-1-1").
bool IsExchangeDateText(const QString& text);

} // namespace tv
