/*
 * Checks and repairs text one position at a time. SafeLengthAt decides whether one unit, or a
 * valid surrogate pair, may stay at each position. IsRecordSafeText accepts the text only when
 * every step succeeds. RecordSafeText copies what is accepted and puts U+FFFD in place of each
 * refused unit.
 */
#include "RecordText.h"

namespace tv {

namespace {

bool IsUnsafeControl(char16_t unit)
{
    return unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r';
}

bool IsNonCharacter(char16_t unit) { return unit == 0xFFFE || unit == 0xFFFF; }

// The length of the safe unit or surrogate pair at `i`, or 0 when the unit there is unsafe.
qsizetype SafeLengthAt(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    if (IsUnsafeControl(unit) || IsNonCharacter(unit)) return 0;
    if (QChar::isHighSurrogate(unit))
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 0;
    if (QChar::isLowSurrogate(unit)) return 0;
    return 1;
}

} // namespace

bool IsRecordSafeText(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = SafeLengthAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

QString RecordSafeText(const QString& text)
{
    // Text that is already safe is returned as given, without building a copy.
    if (IsRecordSafeText(text)) return text;
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = SafeLengthAt(text, i);
        if (length == 0) {
            safe.append(QChar(kReplacementCharacter));
            // This advances by one unit only, so after a high surrogate without its pair, the next
            // unit is checked on its own.
            ++i;
        } else {
            safe.append(QStringView(text).mid(i, length));
            i += length;
        }
    }
    return safe;
}

QString LogExcerpt(QStringView text, qsizetype limit)
{
    if (text.size() <= limit) return text.toString();
    // The limit counts UTF-16 units. A 250-unit text with limit 200 gives its first 200 units plus
    // "... (50 more characters)".
    return text.left(limit).toString() + QStringLiteral("... (%1 more characters)").arg(text.size() - limit);
}

} // namespace tv
