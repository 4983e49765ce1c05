#include "exchange/CsvExportWriter.h"

#include "exchange/ExchangeForms.h"

namespace tv {
namespace {

void appendLatin1(QByteArray& out, const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n') {
            out.append("\r\n", 2);
        } else if (c <= 0xFF) {
            out.append(char(c));
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) ++i;
            out.append('?');
        }
    }
}

} // namespace

QByteArray CsvRow(int folderId, const MessageRecord& m)
{
    QByteArray row;
    row.reserve(64 + m.Text.size() + m.Number.size() + m.Name.size());
    appendLatin1(row, QString::number(folderId));
    row.append('\t');
    appendLatin1(row, m.EntryId);
    row.append('\t');
    appendLatin1(row, CorrespondentField(m));
    row.append('\t');
    appendLatin1(row, ExchangeDateText(m.DateTime));
    row.append('\t');
    appendLatin1(row, QString::number(m.Flags));
    row.append('\t');
    appendLatin1(row, m.Text);
    row.append("\r\n", 2);
    return row;
}

bool WriteCsvRow(QIODevice& out, int folderId, const MessageRecord& message)
{
    const QByteArray row = CsvRow(folderId, message);
    return out.write(row) == row.size();
}

} // namespace tv
