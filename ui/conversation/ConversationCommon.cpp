/*
 * Holds the stateless helpers the conversation windows call: number matching, the date line of a
 * message, filtering one correspondent's messages, their transcript, smiley rich text, per-look
 * colours and paged printing. Only CurrentLook, ContactNameOf and StoreConversation read outside
 * state: the profile, the contact list and the store. SameNumber normalises its own number once at
 * construction, so a loop over many records pays only for normalising the other side.
 * ConversationTranscript and PrintConversationTo both build their date column through
 * ConversationDateText, so they follow its rules.
 */
#include "ui/conversation/ConversationCommon.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "core/NumberMatch.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "ui/mainview/MainView.h"
#include "ui/ribbon/Looks.h"
#include "view/Smileys.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tv {
namespace conversation {

SameNumber::SameNumber(const QString& number) : m_given(number), m_normalised(NormaliseNumber(number)) {}

// When both sides reach kMatchMinLength after normalising, they are compared in normalised form by
// NormalisedNumbersMatch. Otherwise only the exact given text counts, and an empty given number
// matches nothing, not even another empty one.
bool SameNumber::operator()(const QString& other) const
{
    const QString n = NormaliseNumber(other);
    if (n.size() >= kMatchMinLength && m_normalised.size() >= kMatchMinLength)
        return NormalisedNumbersMatch(m_normalised, n);
    return other == m_given && !m_given.isEmpty();
}

int CurrentLook()
{
    // Falls back to kDefaultLook when the profile lacks the key; ConversationColoursOf sends any
    // unknown value to its default branch.
    return openProfile()->value(u"Workspace/ApplicationLook"_s, kDefaultLook).toInt();
}

QString ContactNameOf(const QString& number)
{
    Contact c;
    // Returns an empty string, not the number, when no contact holds the number, so each caller
    // picks its own fallback.
    if (contactList().FindByNumber(number, &c)) return c.name;
    return {};
}

MainView* MainViewOf(QWidget* w)
{
    // The walk starts at w itself, so w may be the main view; a null w, or a widget outside any
    // main view, gives nullptr.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* view = qobject_cast<MainView*>(p)) return view;
    return nullptr;
}

std::vector<MessageRecord> StoreConversation()
{
    return store().conv.Records();
}

} // namespace conversation

using conversation::kOutgoing;
using conversation::SameNumber;

QString ConversationDateText(const OleDate& date, const QDateTime& now, const QLocale& locale)
{
    const QDateTime dt = date.ToDateTime();
    if (!dt.isValid()) return {};
    // The user's time format with seconds but without the time zone; the seconds are cut below.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes each run of optional whitespace plus one or more 't' characters, the zone field of a
    // Qt time format; "h:mm:ss AP t" becomes "h:mm:ss AP".
    timeFormat.remove(QRegularExpression(u"\\s*t+"_s));
    // Today is the calendar day: a message of 23:58 read at 00:01 is yesterday's, not today's.
    QString text;
    if (dt.date() == now.date())
        text = GetText(176) + locale.toString(dt.time(), timeFormat);
    else
        text =
            locale.toString(dt.date(), QLocale::ShortFormat) + u' ' + locale.toString(dt.time(), timeFormat);
    // Only a format with seconds is cut. The text ends at its last colon, which drops the seconds
    // and anything after them, and then the AM/PM marker is put back: "3:04:05 PM" becomes "3:04
    // PM".
    if (timeFormat.contains(u"ss"_s)) {
        const bool pm = text.contains(u"PM"_s);
        const bool am = text.contains(u"AM"_s);
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon >= 0) {
            text.truncate(colon);
            if (pm)
                text += u" PM"_s;
            else if (am)
                text += u" AM"_s;
        }
    }
    return text;
}

std::vector<MessageRecord> ConversationMessages(const std::vector<MessageRecord>& conversation,
                                                const QString& number, const QDate& from)
{
    std::vector<MessageRecord> out;
    const SameNumber same(number);
    for (const MessageRecord& r : conversation) {
        // Records keep their input order; nothing is sorted here.
        if (!same(r.Number)) continue;
        // An invalid from applies no date filter. A valid one compares calendar days, so messages
        // of the from day itself stay, while a record with an unreadable date is dropped.
        if (from.isValid()) {
            const QDateTime dt = r.DateTime.ToDateTime();
            if (!dt.isValid() || dt.date() < from) continue;
        }
        out.push_back(r);
    }
    return out;
}

QString ConversationTranscript(const std::vector<MessageRecord>& messages, const QString& displayName)
{
    QString out;
    for (const MessageRecord& m : messages) {
        // The outgoing bit picks fixed text 340 as the sender; every other message is credited to
        // displayName.
        out += (m.Flags & kOutgoing) ? GetText(340) : displayName;
        // Lines end in CR LF on every platform; a message containing its own line breaks spans
        // several transcript lines.
        out += u'\t' + ConversationDateText(m.DateTime) + u'\t' + m.Text + u"\r\n"_s;
    }
    return out;
}

QString SmileyRichText(const QString& text, bool pictures)
{
    QString out;
    const QList<Smiley>& table = SmileyTable();
    for (qsizetype i = 0; i < text.size();) {
        bool matched = false;
        if (pictures)
            for (const Smiley& s : table)
                if (!s.code.isEmpty() && QStringView(text).mid(i).startsWith(s.code)) {
                    out += u"<img src=\""_s +
                           QUrl::fromLocalFile(SmileyPicturePath(s)).toString().toHtmlEscaped() +
                           u"\" width=\"20\" height=\"20\">"_s;
                    i += s.code.size();
                    matched = true;
                    break;
                }
        if (matched) continue;
        // Text outside codes is handled one character at a time: LF becomes <br>, CR is dropped so
        // CR LF yields one break, and anything else is HTML-escaped.
        const QChar c = text.at(i++);
        if (c == u'\n')
            out += u"<br>"_s;
        else if (c == u'\r')
            continue;
        else
            out += QString(c).toHtmlEscaped();
    }
    return out;
}

ConversationColours ConversationColoursOf(int look)
{
    switch (look) {
    case kLookBlack:
        // The six colours follow the field order of ConversationColours: empty text, chat name,
        // border, entry, selected entry, entry line.
        return {QColor(0xFFFFFF), QColor(Qt::black), QColor(0x4C535C),
                QColor(0xAAAAAA), QColor(0x646464),  QColor(0x4C535C)};
    case kLookSilver:
        return {QColor(0x6C7362), QColor(0x6C7362), QColor(0xACAFB7),
                QColor(0xCAD0D9), QColor(0xFFBE46), QColor(0xACAFB7)};
    case kLookAqua:
        return {QColor(0xFAFAFA), QColor(Qt::black), QColor(0x7C7C94),
                QColor(0x7B8296), QColor(0xFFBE46),  QColor(0xFFFFFF)};
    case 3210: // the plain, XP, native, 2003 and 2005 looks have no colours of their own
    case 3211:
    case 3212:
    case 3213:
    case 3214:
        return {QColor(0x15428C), QColor(0x15428C), QColor(0x15428C),
                QColor(0x15428C), QColor(0xFFBE46), QColor(0xFFFFFF)};
    default: // the blue look, and any other value, which the window shows with its default colours
        return {QColor(0x15428C), QColor(0x15428C), QColor(0x80A3D0),
                QColor(0xC1D8F0), QColor(0xFFBE46), QColor(0x80A3D0)};
    }
}

EntryTextColours CorrespondentTextColours(const QColor& entry)
{
    // lightness() runs from 0 to 255, so 128 splits dark entries from light ones.
    const QColor name = entry.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    // Moves 15% of the way from the name colour towards the entry colour, using integer division.
    // Entry 0xC1D8F0 (193,216,240) is light, so the name is black and the number becomes
    // (28,32,36). Entry 0x646464 is dark, so the name is white and the number becomes
    // (232,232,232).
    const auto towards = [&](int from, int to) { return from + (to - from) * 15 / 100; };
    const QColor number(towards(name.red(), entry.red()), towards(name.green(), entry.green()),
                        towards(name.blue(), entry.blue()));
    return {name, number};
}

bool SmileyPicturesWanted(int langCode, int systemLanguageId)
{
    constexpr int kFarsi = 1065;
    // Pictures go off if either language is Farsi.
    return langCode != kFarsi && systemLanguageId != kFarsi;
}

int PrintConversationTo(QPagedPaintDevice* device, const std::vector<MessageRecord>& messages,
                        const QString& displayName)
{
    // The margins are set before begin(), so they apply to every page drawn.
    device->setPageMargins(QMarginsF(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3), QPageLayout::Inch);
    QPainter p;
    // If the device cannot be opened, nothing is drawn and 0 pages are reported.
    if (!p.begin(device)) return 0;
    const double px = device->logicalDpiY() / 96.0; // screen pixels to device units
    const QRect page(QPoint(0, 0), QSize(device->width(), device->height()));
    QFont header(u"Arial"_s);
    header.setPointSize(12);
    QFont body(u"Arial"_s);
    body.setPointSize(10);
    QFont bold = body;
    bold.setBold(true);
    const QFontMetrics hm(header, device), bm(body, device), boldm(bold, device);
    const QString stamp = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    int pageNo = 0;
    int y = 0;
    // Draws the header of a new page and leaves y just below its rule: the title elided into the
    // left two thirds, then the print time and page number right-aligned across the full width.
    // The first call skips newPage() because begin() already opened page one.
    const auto startPage = [&] {
        if (pageNo > 0) device->newPage();
        ++pageNo;
        p.setFont(header);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, page.width() * 2 / 3, hm.height()), Qt::AlignLeft | Qt::AlignTop,
                   hm.elidedText(GetText(437) + u' ' + displayName, Qt::ElideRight, page.width() * 2 / 3));
        p.drawText(QRect(0, 0, page.width(), hm.height()), Qt::AlignRight | Qt::AlignTop,
                   u"%1  %2:%3"_s.arg(stamp, GetText(438)).arg(pageNo));
        // At 600 dpi px is 6.25, so this rule is int(31.25) = 31 units thick, and each message
        // rule below is 12.
        const int line = std::max(1, int(5 * px));
        p.fillRect(QRect(0, hm.height() + line, page.width(), line), Qt::black);
        y = hm.height() + 3 * line;
    };
    startPage();
    // Every header has the same height, so this is where the body starts on any page.
    const int headerBottom = y;
    for (const MessageRecord& m : messages) {
        QString text = m.Text;
        text.replace(u'\t', u"        "_s);
        // A height of 1<<20 leaves the wrapping unbounded, so textRect holds the message's full
        // wrapped height.
        const QRect textRect = bm.boundingRect(QRect(0, 0, page.width(), 1 << 20), Qt::TextWordWrap, text);
        const int rule = std::max(1, int(2 * px));
        const int need = boldm.height() + 3 * rule + textRect.height();
        // A page breaks only when something already sits below the header. A message too tall for
        // an empty page stays on it and is clipped, so one message never causes more than one
        // break.
        if (y + need > page.height() && y > headerBottom) startPage();
        const QString sender = (m.Flags & kOutgoing) ? GetText(340) : displayName;
        p.setFont(bold);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y, page.width(), boldm.height()), Qt::AlignLeft, sender);
        p.setFont(body);
        p.drawText(QRect(0, y, page.width(), boldm.height()), Qt::AlignRight,
                   ConversationDateText(m.DateTime));
        y += boldm.height() + rule;
        p.fillRect(QRect(0, y, page.width(), rule), QColor(0xA0A0A0));
        y += 2 * rule;
        // A message longer than a page is cut at the page's end rather than spilling over the margin.
        const QRect area(0, y, page.width(), std::min(textRect.height(), page.height() - y));
        p.save();
        p.setClipRect(area);
        p.drawText(QRect(0, y, page.width(), textRect.height()), Qt::TextWordWrap, text);
        p.restore();
        // Each message is followed by one and a half lines of space.
        y += area.height() + bm.lineSpacing() * 3 / 2;
    }
    p.end();
    // Counts the pages started, which is at least 1 once begin() has succeeded.
    return pageNo;
}

} // namespace tv
