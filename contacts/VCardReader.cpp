#include "contacts/VCardReader.h"

#include "core/RecordText.h"

#include <QStringDecoder>
#include <QUrl>
#include <optional>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// One unfolded content line, split.
struct Property {
    QByteArray name;         // upper case, without group
    QList<QByteArray> types; // TYPE values and 2.1's bare parameters, upper case
    QByteArray encoding;     // upper case
    QByteArray charset;
    QByteArray value; // raw bytes after the first ':' outside quotes
};

QList<QByteArray> splitLines(const QByteArray& bytes)
{
    // Physical lines, then unfolded: a line starting with a blank continues the previous one; a
    // quoted-printable line ending in "=" (a soft break) takes the next line too. Whether a line is
    // quoted-printable is decided once its name and parameters are in: a line without ":" and with
    // many continuations is searched once in all, not again from its start for each one.
    QList<QByteArray> lines;
    bool softBreak = false;
    qsizetype colon = -1;      // the first ':' of the current line; -1 while none has come
    qsizetype searchedTo = 0;  // how far the current line has been searched for it
    bool quotedPrintable = false;
    for (qsizetype start = 0; start <= bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QByteArrayView line(bytes.constData() + start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (!lines.isEmpty() && softBreak) {
            lines.last().chop(1); // the "="
            lines.last() += line;
        } else if (!lines.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.last() += line.sliced(1);
        } else {
            lines.append(line.toByteArray());
            colon = -1;
            searchedTo = 0;
            quotedPrintable = false;
        }
        const QByteArray& last = lines.last();
        if (colon < 0) {
            colon = last.indexOf(':', searchedTo);
            searchedTo = last.size();
            if (colon > 0) quotedPrintable = last.left(colon).toUpper().contains("QUOTED-PRINTABLE");
        }
        softBreak = quotedPrintable && last.endsWith('=');
    }
    return lines;
}

bool parseProperty(const QByteArray& line, Property* p)
{
    // The first ':' outside double quotes ends the name and parameters.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0) return false;
    const QList<QByteArray> parts = line.left(colon).split(';');
    QByteArray name = parts.first().trimmed().toUpper();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) name = name.mid(dot + 1);
    p->name = name;
    p->value = line.mid(colon + 1);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0) {
            const QByteArray bare = param.toUpper();
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "B")
                p->encoding = bare;
            else
                p->types.append(bare);
            continue;
        }
        const QByteArray key = param.left(eq).toUpper();
        QByteArray value = param.mid(eq + 1);
        value.replace('"', QByteArray());
        if (key == "TYPE") {
            for (const QByteArray& t : value.split(','))
                p->types.append(t.trimmed().toUpper());
        } else if (key == "ENCODING") {
            p->encoding = value.toUpper();
        } else if (key == "CHARSET") {
            p->charset = value;
        }
    }
    return true;
}

QByteArray decodeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

QString decodeText(const Property& p)
{
    const QByteArray bytes = p.encoding == "QUOTED-PRINTABLE" ? decodeQuotedPrintable(p.value) : p.value;
    if (!p.charset.isEmpty()) {
        QStringDecoder decoder(p.charset.constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// A text value without its escapes; `component` picks one part of a ";"-separated structured
// value (-1: the whole value).
QString unescape(const QString& raw, int component = -1)
{
    QString out;
    int index = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw.at(i);
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar n = raw.at(++i);
            c = (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else if (c == u';' && component >= 0) {
            if (index == component) break;
            ++index;
            continue;
        }
        if (component < 0 || index == component) out.append(c);
    }
    return out.trimmed();
}

// The slot of a TEL by its types (see kVCardSlotKinds).
int slotOf(const QList<QByteArray>& types)
{
    auto has = [&](const char* t) { return types.contains(QByteArray(t)); };
    if (has("CELL") || has("MOBILE")) return 0;
    if (has("CAR")) return 2;
    if (has("HOME")) return 1;
    if (has("WORK")) return 3;
    if (has("MAIN") || has("COMPANY") || has("X-COMPANY")) return 5;
    return 4;
}

QByteArray base64(const QByteArray& text)
{
    QByteArray compact = text;
    compact.replace(' ', QByteArray()).replace('\t', QByteArray());
    // More than the largest picture would decode to: not decoded at all.
    if (compact.size() > (VCardReader::kMaxPictureBytes + 2) / 3 * 4) return {};
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// PHOTO: inline bytes, a data: URI, or a file: URI. False when it is none of them or not a picture.
bool readPhoto(const Property& p, VCardContact* card)
{
    const QByteArray value = p.value.trimmed();
    QByteArray bytes;
    if (p.encoding == "B" || p.encoding == "BASE64") {
        bytes = base64(value);
    } else if (value.startsWith("data:")) {
        const qsizetype comma = value.indexOf(',');
        if (comma < 0 || !value.left(comma).endsWith(";base64")) return false;
        bytes = base64(value.mid(comma + 1));
    } else {
        const QUrl url(QString::fromUtf8(value));
        if (!url.isValid() || !url.isLocalFile()) return false; // never a network address
        card->picturePath = url.toLocalFile();
        return true;
    }
    if (bytes.size() > VCardReader::kMaxPictureBytes || !IsPictureData(bytes)) return false;
    card->picture = bytes;
    return true;
}

} // namespace

bool IsPictureData(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n");
}

VCardResult VCardReader::Read(const QByteArray& bytes, const std::function<bool()>& keepGoing)
{
    VCardResult result;
    std::optional<VCardContact> card;
    QString structuredName;
    qsizetype cardBytes = 0;
    qsizetype count = 0;
    for (const QByteArray& line : splitLines(bytes)) {
        if (keepGoing && ++count % kLinesBetweenStopChecks == 0 && !keepGoing()) {
            result.stopped = true;
            return result;
        }
        if (line.trimmed().isEmpty()) continue;
        Property p;
        if (!parseProperty(line, &p)) {
            if (card) ++result.skipped;
            continue;
        }
        if (p.name == "BEGIN" && p.value.trimmed().toUpper() == "VCARD") {
            if (card) ++result.skipped; // the card before never ended
            card = VCardContact{};
            structuredName.clear();
            cardBytes = 0;
            continue;
        }
        if (!card) continue;
        // A picture has a bound of its own and is kept only within it: a huge one costs the card
        // its picture, not the card.
        if (p.name != "PHOTO") cardBytes += line.size();
        if (cardBytes > kMaxCardBytes) {
            ++result.skipped;
            card.reset();
            continue;
        }
        if (p.name == "END") {
            if (card->name.isEmpty()) card->name = structuredName;
            result.cards.push_back(std::move(*card));
            card.reset();
        } else if (p.name == "FN") {
            card->name = RecordSafeText(unescape(decodeText(p)));
        } else if (p.name == "N") {
            const QString raw = decodeText(p);
            structuredName = RecordSafeText((unescape(raw, 1) + u' ' + unescape(raw, 0)).trimmed());
        } else if (p.name == "ORG") {
            card->company = RecordSafeText(unescape(decodeText(p), 0));
        } else if (p.name == "CATEGORIES") {
            card->category = RecordSafeText(unescape(decodeText(p)));
        } else if (p.name == "TEL") {
            QString number = RecordSafeText(unescape(decodeText(p)));
            if (number.startsWith(u"tel:"_s, Qt::CaseInsensitive)) number = number.mid(4);
            QString& slot = card->numbers[size_t(slotOf(p.types))];
            if (slot.isEmpty()) slot = number.trimmed();
        } else if (p.name == "PHOTO") {
            if (!readPhoto(p, &*card)) ++result.skipped;
        }
    }
    if (card) ++result.skipped; // cut before its END
    return result;
}

} // namespace tv
