#pragma once
// Hand-made file bytes for the contact and group files, written from their field tables without
// the program's own writer.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace tv::test {

// A text field: its UTF-16LE units and one zero unit.
inline QByteArray text16(const QString& s)
{
    QByteArray b;
    for (const QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append('\0');
    b.append('\0');
    return b;
}

// An integer or flag field: 32-bit little-endian.
inline QByteArray int32(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((u >> (8 * i)) & 0xFF));
    return b;
}

// One "contacts.dat" / "latest.dat" record: name, number, id, kind, favourite, company, category.
inline QByteArray contactRecord(const QString& name, const QString& number, int id, int kind, int favourite,
                                const QString& company, const QString& category)
{
    return text16(name) + text16(number) + int32(id) + int32(kind) + int32(favourite) + text16(company) +
           text16(category);
}

} // namespace tv::test
