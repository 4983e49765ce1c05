#pragma once
// The largest SMS the program accepts anywhere a text or a recipient enters (send window, automation,
// D-Bus, import). A concatenated SMS can in theory carry 255 parts, but phones and networks refuse or
// turn into MMS far fewer; 1,600 characters (ten 7-bit parts are 1,530, and common gateways stop at
// 1,600) is what a phone sends reliably as one multi-part SMS. A number longer than 32 characters is
// not a phone number: E.164 numbers have at most 15 digits, and dialled forms add a "+", spaces,
// dashes, brackets and a short service code.

#include <QStringView>

namespace tv {

inline constexpr qsizetype kMaxSmsTextLength = 1600;
inline constexpr qsizetype kMaxRecipientNumberLength = 32;

inline bool SmsTextFits(QStringView text) { return text.size() <= kMaxSmsTextLength; }
inline bool RecipientNumberFits(QStringView number) { return number.size() <= kMaxRecipientNumberLength; }

} // namespace tv
