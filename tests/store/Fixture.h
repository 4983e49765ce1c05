#pragma once
// Byte fixtures written by hand from the field tables of the record files, independent of the
// store's own writer: every value is spelled out byte by byte, little-endian.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>

namespace tv::test {

class Bytes {
public:
    // The 44-byte header: "WARNING: DO NOT EDIT!\n", each ASCII character followed by a zero byte.
    Bytes& header()
    {
        for (const char c : QByteArrayView("WARNING: DO NOT EDIT!\n")) {
            m_b.append(c);
            m_b.append('\0');
        }
        return *this;
    }
    // UTF-16LE code units, low byte first, then the zero unit.
    Bytes& text(const QString& s)
    {
        for (const QChar ch : s) {
            m_b.append(char(ch.unicode() & 0xFF));
            m_b.append(char(ch.unicode() >> 8));
        }
        m_b.append('\0');
        m_b.append('\0');
        return *this;
    }
    Bytes& i32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        for (int i = 0; i < 4; ++i)
            m_b.append(char((u >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f64(double d)
    {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        for (int i = 0; i < 8; ++i)
            m_b.append(char((u >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& raw(QByteArrayView v)
    {
        m_b.append(v);
        return *this;
    }
    // Drops the last n bytes (a file cut short).
    Bytes& cut(int n)
    {
        m_b.chop(n);
        return *this;
    }
    QByteArray bytes() const { return m_b; }
    operator QByteArray() const { return m_b; }

private:
    QByteArray m_b;
};

} // namespace tv::test
