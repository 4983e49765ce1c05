/*
 * Builds one export row per message: six cells joined by TAB and ended by CR LF, each passed
 * through appendCell, which quotes a cell that holds a TAB, quote, CR or LF and also one that
 * begins like a formula, putting an apostrophe just inside the opening quote. The correspondent
 * cell comes from CsvCorrespondent, which pairs names with the comma-separated numbers.
 * WriteCsvRow only writes the row's bytes; the byte-order mark is written by the caller.
 */
#include "exchange/CsvExportWriter.h"

#include "core/NumberMatch.h"
#include "exchange/ExchangeForms.h"

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Only the first character counts; an empty cell is never a formula.
bool startsLikeAFormula(QStringView text)
{
    if (text.isEmpty()) return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// An empty name is never "just the number"; otherwise every character must be a digit or one of "+
// -()/." and NumbersMatch must accept the pair.
bool isJustTheNumber(const QString& name, const QString& number)
{
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (!c.isDigit() && !QStringView(u"+ -()/.").contains(c)) return false;
    return NumbersMatch(name, number);
}

bool needsQuotes(QStringView text)
{
    for (const QChar c : text)
        if (c == u'\t' || c == u'"' || c == u'\r' || c == u'\n') return true;
    return false;
}

// Worked example: =a"b is a formula and holds a quote, so it becomes "'=a""b": opening quote,
// apostrophe, "=a", doubled quote, "b", closing quote.
void appendCell(QByteArray& out, QStringView text)
{
    const bool formula = startsLikeAFormula(text);
    if (!formula && !needsQuotes(text)) {
        out.append(text.toUtf8());
        return;
    }
    out.append('"');
    if (formula) out.append('\'');
    qsizetype from = 0;
    // Each quote is doubled by copying the text up to it and then two quotes; the tail after the
    // last quote is copied below.
    for (qsizetype at = text.indexOf(u'"'); at >= 0; at = text.indexOf(u'"', from)) {
        out.append(text.mid(from, at - from).toUtf8());
        out.append("\"\"", 2);
        from = at + 1;
    }
    out.append(text.mid(from).toUtf8());
    out.append('"');
}

} // namespace

QString CsvCorrespondent(const MessageRecord& m, const NameLookup& lookup)
{
    // An empty Number still splits into one empty element, for which the lookup is skipped.
    const QList<QStringView> numbers = QStringView(m.Number).split(u',');
    const QList<QStringView> stored = QStringView(m.Name).split(u',');
    QStringList names;
    bool anyName = false;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString number = numbers[i].toString();
        QString name = lookup && !number.isEmpty() ? lookup(number) : QString();
        // The stored name goes with its number only while both lists pair up.
        if (name.isEmpty() && stored.size() == numbers.size()) name = stored[i].toString();
        // With a single number the whole stored Name is taken, even when it holds commas and so
        // did not pair up above.
        if (name.isEmpty() && numbers.size() == 1) name = m.Name;
        // A name that is the number again says nothing (and would begin the cell with a "+").
        if (isJustTheNumber(name, number)) name.clear();
        anyName = anyName || !name.isEmpty();
        names << name;
    }
    // Empty entries keep their place in the list: names "Anna" and "" with numbers +1,+2 give
    // "Anna,<+1,+2>"; with no name at all the cell is "<+1,+2>".
    return (anyName ? names.join(u',') : QString()) + u'<' + m.Number + u'>';
}

QByteArray CsvRow(int folderId, const MessageRecord& m, const NameLookup& lookup)
{
    QByteArray row;
    // A UTF-16 unit takes at most 3 UTF-8 bytes; the 64 covers the short cells and separators.
    row.reserve(64 + 3 * (m.Text.size() + m.Number.size() + m.Name.size()));
    appendCell(row, QString::number(folderId));
    row.append('\t');
    appendCell(row, m.EntryId);
    row.append('\t');
    appendCell(row, CsvCorrespondent(m, lookup));
    row.append('\t');
    appendCell(row, ExchangeDateText(m.DateTime));
    row.append('\t');
    appendCell(row, QString::number(m.Flags));
    row.append('\t');
    appendCell(row, m.Text);
    row.append("\r\n", 2);
    return row;
}

bool WriteCsvRow(QIODevice& out, int folderId, const MessageRecord& message, const NameLookup& lookup)
{
    const QByteArray row = CsvRow(folderId, message, lookup);
    // A failed write returns -1, which also counts as not the whole row.
    return out.write(row) == row.size();
}

} // namespace tv
