#pragma once
// The one rule by which two phone numbers are the same, shared by the contact list, the conversation
// list and every part that shows a name for a number. Pure functions of their arguments: no locks,
// no files, safe from any thread. Built as the small library tv_numbers so that the message lists can
// use it without depending on the contact store.

#include <QString>
#include <QStringView>

namespace tv {

// Keeps, in order, every "+" and every ASCII digit of the text: "+49 (151) 234-56" -> "+4915123456".
QString NormaliseNumber(QStringView text);

// NormaliseNumber's text for a lookup, kept on the stack when it is as short as phone numbers are:
// every synchronised message looks its numbers up, and this spares each lookup an allocation.
class NormalisedNumber {
public:
    explicit NormalisedNumber(QStringView text);
    QStringView view() const { return m_long.isNull() ? QStringView(m_short, m_size) : QStringView(m_long); }

private:
    static constexpr qsizetype kShortLength = 32;
    char16_t m_short[kShortLength];
    qsizetype m_size = 0;
    QString m_long; // longer texts only
};

// Both texts reduced by NormaliseNumber; when both then have at least 7 characters they match if
// their last (shorter length - 1) characters agree; otherwise the texts as given must be identical
// and not empty.
bool NumbersMatch(QStringView a, QStringView b);

// NumbersMatch for two texts that are already normalised (normalising is idempotent, so this gives
// the same result as NumbersMatch on them, without the copies).
bool NormalisedNumbersMatch(QStringView na, QStringView nb);

// Normalised numbers shorter than this compare as whole texts.
inline constexpr qsizetype kMatchMinLength = 7;
// Any two matching numbers of kMatchMinLength or more characters share their last this many.
inline constexpr qsizetype kNumberKeyLength = kMatchMinLength - 1;

// The key under which to index a normalised number so that every number it can match lies under
// the same key: its last six characters when it has seven or more, else the whole text. Two numbers
// under one key need not match; two numbers under different keys never do.
inline QStringView NumberIndexKey(QStringView normalised)
{
    return normalised.size() >= kMatchMinLength ? normalised.right(kNumberKeyLength) : normalised;
}

// NumberIndexKey as a small number, for hash tables that should not allocate per lookup. Only for
// normalised texts; two keys that differ may rarely share a code, never the other way round.
inline quint32 NumberIndexCode(QStringView normalised)
{
    const QStringView key = NumberIndexKey(normalised);
    quint32 code = quint32(key.size());
    for (const QChar c : key)
        code = code * 11 + (c == u'+' ? 10u : quint32(c.unicode() - u'0'));
    return code;
}

} // namespace tv
