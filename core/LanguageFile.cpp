#include "core/LanguageFile.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// One 8-bit line: UTF-8 when it decodes without error, else Latin-1, so that an old file in a
// Western code page still reads and a file saved as UTF-8 by a modern editor reads too.
QString DecodeEightBitLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

void AddLine(QStringList& lines, QString line)
{
    if (line.endsWith(u'\r')) line.chop(1);
    lines.append(std::move(line));
}

} // namespace

QStringList DecodeLanguageFile(const QByteArray& bytes, LanguageFileEncoding* encoding)
{
    QStringList lines;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        if (encoding) *encoding = LanguageFileEncoding::Utf16Le;
        // An odd last byte is half a character: dropped.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString all(units, Qt::Uninitialized);
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i)
            all[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        for (QStringView line : QStringView(all).split(u'\n'))
            AddLine(lines, line.toString());
    } else {
        if (encoding) *encoding = LanguageFileEncoding::EightBit;
        QByteArrayView view(bytes);
        if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
        while (!view.isEmpty()) {
            const qsizetype end = view.indexOf('\n');
            const QByteArrayView line = end < 0 ? view : view.first(end);
            AddLine(lines, DecodeEightBitLine(line));
            view = end < 0 ? QByteArrayView() : view.sliced(end + 1);
        }
        return lines;
    }
    // A file that ends with a line end has no further (empty) line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool ParseLanguageLine(QStringView line, int* number, QString* text)
{
    if (line.startsWith(u'#')) return false;
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0) return false;
    bool ok = false;
    const int value = line.first(tab).trimmed().toInt(&ok, 10);
    if (!ok) return false;
    if (number) *number = value;
    if (text) *text = line.sliced(tab + 1).toString();
    return true;
}

QHash<int, QString> ParseLanguageLines(const QStringList& lines)
{
    QHash<int, QString> table;
    table.reserve(lines.size());
    int number = 0;
    QString text;
    for (const QString& line : lines) {
        if (ParseLanguageLine(line, &number, &text) && !table.contains(number)) table.insert(number, text);
    }
    return table;
}

QString LanguageFileEntry(int number, const QString& text)
{
    // One entry is one line: a line break inside the text becomes a blank.
    QString oneLine = text;
    oneLine.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ');
    return QString::number(number) + u'\t' + oneLine;
}

QByteArray EncodeLanguageLines(const QString& text, LanguageFileEncoding encoding, bool withBom)
{
    if (encoding == LanguageFileEncoding::EightBit) return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2 + 2);
    if (withBom) bytes.append("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace tv
