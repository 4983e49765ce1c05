#include "core/NumberMatch.h"

#include <algorithm>

namespace tv {

namespace {

// What a normalised number keeps: "+" and the ASCII digits.
bool KeptInNumber(char16_t u)
{
    return u == u'+' || (u >= u'0' && u <= u'9');
}

} // namespace

QString NormaliseNumber(QStringView text)
{
    // Written in place: every contact lookup of a synchronised message comes through here.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* kept = reinterpret_cast<char16_t*>(out.data());
    for (const QChar c : text) {
        if (KeptInNumber(c.unicode())) *kept++ = c.unicode();
    }
    out.truncate(kept - reinterpret_cast<const char16_t*>(out.constData()));
    return out;
}

NormalisedNumber::NormalisedNumber(QStringView text)
{
    if (text.size() > kShortLength) {
        m_long = NormaliseNumber(text);
        return;
    }
    for (const QChar c : text) {
        if (KeptInNumber(c.unicode())) m_short[m_size++] = c.unicode();
    }
}

bool NormalisedNumbersMatch(QStringView na, QStringView nb)
{
    if (na.size() >= kMatchMinLength && nb.size() >= kMatchMinLength) {
        const qsizetype n = std::min(na.size(), nb.size()) - 1;
        return na.right(n) == nb.right(n);
    }
    return na == nb && !na.isEmpty();
}

bool NumbersMatch(QStringView a, QStringView b)
{
    const NormalisedNumber normalisedA(a);
    const NormalisedNumber normalisedB(b);
    const QStringView na = normalisedA.view();
    const QStringView nb = normalisedB.view();
    if (na.size() >= kMatchMinLength && nb.size() >= kMatchMinLength) {
        const qsizetype n = std::min(na.size(), nb.size()) - 1;
        return na.right(n) == nb.right(n);
    }
    // Short numbers: only the texts exactly as given count, so "123456" never matches "+123456".
    return a == b && !a.isEmpty();
}

} // namespace tv
