#pragma once
// What the save child writes in each generation, shared with the test that checks it.

#include <QString>

namespace tv::test {

inline QString GenerationTag(int generation)
{
    return QStringLiteral("g=") + QString::number(generation);
}
inline int RecordsOf(int generation)
{
    return 200 + (generation % 7) * 25;
}

} // namespace tv::test
