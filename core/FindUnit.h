#pragma once
// The first place of one UTF-16 unit in a text. A synchronisation cuts every reply it reads at its
// tabs and looks through it for a batch separator; QStringView::indexOf pays the set-up of a
// general string search for each such single unit, which costs more than the short scan itself.
// Eight units are compared at a time where the processor can.

#include <QStringView>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tv {

// The first `unit` in [p, end), or end.
inline const char16_t* FindUnit(const char16_t* p, const char16_t* end, char16_t unit) noexcept
{
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (found != 0) return p + std::countr_zero(unsigned(found)) / 2;
    }
#endif
    while (p != end && *p != unit)
        ++p;
    return p;
}

// As QStringView::indexOf(unit, from) for a `from` of 0 or more (a negative one counts as 0): the
// index of the first `unit` at or after `from`, -1 when there is none.
inline qsizetype IndexOfUnit(QStringView text, char16_t unit, qsizetype from = 0) noexcept
{
    if (from < 0) from = 0;
    if (from >= text.size()) return -1;
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    const char16_t* at = FindUnit(begin + from, end, unit);
    return at == end ? -1 : at - begin;
}

} // namespace tv
