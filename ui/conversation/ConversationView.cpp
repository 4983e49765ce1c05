/*
 * Implements the conversation folder's widgets and helpers. They cover grouping records into
 * correspondents, formatting message dates and smiley text, the CBubbleWin message view, the
 * CSendChat reply strip, the list delegate, the ConversationPane that joins them, and printing.
 * Records come from a source function: BuildCorrespondents turns them into the pane's list rows,
 * and choosing a row calls CBubbleWin::ShowConversation, whose Rebuild, measure and paintEvent
 * steps lay out items and draw them upwards from the first matching record. paintEvent stores each
 * item's rectangle, and ClickAt uses those rectangles for hit testing, so clicks depend on the
 * last paint. CSendChat sends through a replaceable sender, marks the correspondent's unread
 * messages read and emits sent, on which the pane refills.
 */
#include "ui/conversation/ConversationView.h"

#include "ui/conversation/EmotionIcons.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "core/NumberMatch.h"
#include "contacts/Recipients.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "sync/Outbox.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageActions.h"
#include "ui/ribbon/Looks.h"
#include "view/Smileys.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

// Flags bits as tested below: read, replied, outgoing.
constexpr std::int32_t kRead = 1;
constexpr std::int32_t kReplied = 2;
constexpr std::int32_t kOutgoing = 4;

QString dateKey(const OleDate& date)
{
    const QDateTime dt = date.ToDateTime();
    // An invalid date gets a key starting with '-', which sorts below any key starting with a
    // digit. Under the descending sort in BuildCorrespondents, such correspondents therefore come
    // last.
    if (!dt.isValid()) return u"-001-1-1-1-1-1"_s;
    // Fourteen digits running from year to second compare as text in time order, as long as the
    // year has four digits.
    return dt.toString(u"yyyyMMddhhmmss"_s);
}

// Orders dates as their "yyyyMMddhhmmss" keys do, without turning each into a local time: invalid
// dates first, then by time. Before 1899-12-30 an OLE date's fraction counts forward from its day.
double chronological(const OleDate& date)
{
    // Invalid dates rank below every valid one.
    if (!date.IsValid()) return -std::numeric_limits<double>::infinity();
    // With -1.25, day is -1 and the fraction 0.25, giving -0.75. That ranks after -1.0, midnight
    // of the same day, as the time of day requires; the raw values would put -1.25 first.
    const double day = std::trunc(date.value);
    return day + std::fabs(date.value - day);
}

// NumbersMatch against one number, normalised once for a walk over a whole list.
class SameNumber {
public:
    explicit SameNumber(const QString& number) : m_given(number), m_normalised(NormaliseNumber(number)) {}
    // Normalised comparison when both numbers reach kMatchMinLength; otherwise only an identical,
    // non-empty given text matches.
    bool operator()(const QString& other) const
    {
        const QString n = NormaliseNumber(other);
        if (n.size() >= kMatchMinLength && m_normalised.size() >= kMatchMinLength)
            return NormalisedNumbersMatch(m_normalised, n);
        return other == m_given && !m_given.isEmpty();
    }

private:
    QString m_given;
    QString m_normalised;
};

using LookPalette = ConversationColours;

// Colour of background band k (0 at the top to 59 at the bottom) for a look. In the default branch
// k=0 gives (250,245,245) and k=59 gives (191,216,245); the aqua look uses one flat colour.
QColor gradientStep(int look, int k)
{
    switch (look) {
    case kLookBlack:
        // At k=59 the black look gives (171,181,186).
        return QColor(230 - k, 240 - k, 240 - k + k / 10);
    case kLookSilver:
        return QColor(238 - k / 2, 244 - k / 2, 244 - k / 2);
    case kLookAqua:
        return QColor(0xC3CBD9);
    default:
        return QColor(250 - k, 245 - k / 2, 245);
    }
}

int currentLook()
{
    // Falls back to kDefaultLook when the profile lacks the key.
    return openProfile()->value(u"Workspace/ApplicationLook"_s, kDefaultLook).toInt();
}

QString contactNameOf(const QString& number)
{
    Contact c;
    // Empty when no contact has the number.
    if (contactList().FindByNumber(number, &c)) return c.name;
    return {};
}

MainView* mainViewOf(QWidget* w)
{
    // Includes w itself; nullptr when w is null or no ancestor is a MainView.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* view = qobject_cast<MainView*>(p)) return view;
    return nullptr;
}

std::vector<MessageRecord> storeConversation()
{
    return store().conv.Records();
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::vector<Correspondent> BuildCorrespondents(const std::vector<MessageRecord>& conversation,
                                               const std::function<QString(const QString&)>& nameOf)
{
    // Groups records by number in one pass. The first record of a number creates its
    // correspondent, keeping that record's raw number text; later matching records only raise its
    // newest date. normalised and newest run parallel to out by index, and the key used for
    // sorting is built only after the loop.
    std::vector<Correspondent> out;
    // Correspondents by the index key of their normalised number: every correspondent a number can
    // match lies under that number's key, in the order it was added, so the first match found there
    // is the first match of the whole list.
    std::vector<QString> normalised;
    std::vector<OleDate> newest;
    QHash<quint32, std::vector<std::size_t>> byKey;
    for (const MessageRecord& r : conversation) {
        const QString number = NormaliseNumber(r.Number);
        // operator[] creates an empty bucket the first time a key appears.
        std::vector<std::size_t>& candidates = byKey[NumberIndexCode(number)];
        const auto matches = [&](std::size_t i) {
            const QString& known = normalised[i];
            if (known.size() >= kMatchMinLength && number.size() >= kMatchMinLength)
                return NormalisedNumbersMatch(known, number);
            return out[i].number == r.Number && !r.Number.isEmpty(); // short numbers: the texts as given
        };
        const auto it = std::find_if(candidates.begin(), candidates.end(), matches);
        if (it != candidates.end()) {
            // Records at 10:00 and then 09:00 for the same number leave newest at 10:00, compared
            // with chronological() rather than by key text.
            if (chronological(r.DateTime) > chronological(newest[*it])) newest[*it] = r.DateTime;
            continue;
        }
        Correspondent c;
        c.number = r.Number;
        const QString known = nameOf ? nameOf(r.Number) : QString();
        // The contact name wins, then the name carried on the record, then the raw number; the
        // name is empty only when all three are.
        c.name = known.isEmpty() ? (r.Name.isEmpty() ? r.Number : r.Name) : known;
        c.recipient = FormatRecipientEntry(c.number, c.name);
        candidates.push_back(out.size());
        normalised.push_back(number);
        newest.push_back(r.DateTime);
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].dateKey = dateKey(newest[i]);
    // Descending key order puts the most recent conversation first; stable_sort keeps first-seen
    // order among equal keys.
    std::stable_sort(out.begin(), out.end(),
                     [](const Correspondent& a, const Correspondent& b) { return a.dateKey > b.dateKey; });
    return out;
}

QString ConversationDateText(const OleDate& date, const QDateTime& now, const QLocale& locale)
{
    const QDateTime dt = date.ToDateTime();
    if (!dt.isValid()) return {};
    // The user's time format with seconds but without the time zone; the seconds are cut below.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Drops the zone field: each 't' run together with its leading whitespace.
    timeFormat.remove(QRegularExpression(u"\\s*t+"_s));
    // Anything within 24 hours of now in either direction, rounded to whole seconds, gets text 176
    // before the time; this is an elapsed-time window, not the calendar day. A message of 23:58
    // seen at 00:01 is 180 s away and qualifies. A gap of 86399.6 s rounds to 86400 and shows the
    // date instead.
    const qint64 ms = dt.msecsTo(now);
    const qint64 secs = (ms + (ms >= 0 ? 500 : -500)) / 1000;
    QString text;
    if (std::llabs(secs) < 86400)
        text = GetText(176) + locale.toString(dt.time(), timeFormat);
    else
        text =
            locale.toString(dt.date(), QLocale::ShortFormat) + u' ' + locale.toString(dt.time(), timeFormat);
    // Seconds are cut at the last colon, which also cuts off the AM/PM marker, so the marker is
    // appended again: "3:04:05 PM" becomes "3:04 PM".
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
        // Input order is kept.
        if (!same(r.Number)) continue;
        if (from.isValid()) {
            const QDateTime dt = r.DateTime.ToDateTime();
            // A valid from drops records dated before that calendar day and records whose date
            // cannot be read.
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
        // Outgoing lines carry text 340 as their sender.
        out += (m.Flags & kOutgoing) ? GetText(340) : displayName;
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
        // LF becomes <br>, CR is dropped, and every other character is escaped one at a time.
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
        // The colours follow the order of ConversationColours: emptyText, chatName, border, entry,
        // selectedEntry, entryLine.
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
    // White on entries with lightness below 128, black otherwise.
    const QColor name = entry.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
    // The number moves 15% towards the entry with integer division: a black name on 0xCAD0D9 gives
    // a number of (30,31,32).
    const auto towards = [&](int from, int to) { return from + (to - from) * 15 / 100; };
    const QColor number(towards(name.red(), entry.red()), towards(name.green(), entry.green()),
                        towards(name.blue(), entry.blue()));
    return {name, number};
}

bool SmileyPicturesWanted(int langCode, int systemLanguageId)
{
    constexpr int kFarsi = 1065;
    // Pictures stay off if either language is Farsi.
    return langCode != kFarsi && systemLanguageId != kFarsi;
}

// ---------------------------------------------------------------------------------------------
// CBubbleWin

CBubbleWin::CBubbleWin(QWidget* parent) : QAbstractScrollArea(parent), m_source(storeConversation)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Clears the sync notice started by ShowConversation and repaints so it disappears.
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_syncNotice = false;
        viewport()->update();
    });
    // ListStyle 1 selects the bubble layout; any other value maps to 2, the layout with a header
    // line and a body for each message.
    m_style = currentSettings().ListStyle == 1 ? 1 : 2;
    updateFonts();
}

void CBubbleWin::SetStyle(int style)
{
    // Remeasures because the two styles give items different widths and heights, then jumps to the
    // bottom, where the first record is drawn.
    m_style = style == 1 ? 1 : 2;
    measure();
    updateScroll(true);
    viewport()->update();
}

void CBubbleWin::SetLook(int look)
{
    // Colours are read from m_look at paint time, so a repaint is enough; no size depends on the
    // look.
    m_look = look;
    viewport()->update();
}

void CBubbleWin::updateFonts()
{
    // The conversation font setting is converted at 96 dpi.
    QFont base = QFontFromLogFont(currentSettings().ConversationFont, 96);
    // Every property counts as chosen, so that a painter does not fall back to the widget's size.
    base.setResolveMask(QFont::AllPropertiesResolved);
    m_normal = base;
    m_bold = base;
    m_bold.setBold(true);
    m_small = base;
    // A font without a point size is treated as 10 pt. The date font is 2 pt smaller only above 8
    // pt: 11 pt gives 9 pt, while 8 pt stays 8 pt.
    const qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    if (points > 8) m_small.setPointSizeF(points - 2);
    const QFontMetrics fm(m_normal, viewport());
    // The line step sets the scroll step and, in the bubble style, the space above a bubble for
    // its date; it is at least 30 px.
    m_lineStep = std::max(30, fm.boundingRect(u"Yy"_s).height() + 8);
}

void CBubbleWin::ShowConversation(const QString& number, const QString& contactName)
{
    m_number = number;
    m_name = contactName;
    // A new correspondent starts again at the first ten messages.
    m_more = 0;
    Rebuild();
    // While syncState is -1, a notice is painted at the top right for four seconds.
    if (linkState().syncState.load() == -1) {
        m_syncNotice = true;
        m_noticeTimer->start(4000);
    }
    viewport()->update();
    // Rebuild left every item unselected, so listeners drop their selection too.
    Q_EMIT selectionCleared();
}

void CBubbleWin::Rebuild(bool keepPosition)
{
    const bool wasAllShown = m_allShown;
    m_items.clear();
    m_newest = -1;
    // Keeps the first m_more + 10 matching records in source order. The loop stops at the first
    // match past the limit, which is enough to know that more exist. With a limit of 10, 11
    // matches give found 11 and m_allShown false; exactly 10 matches give true.
    const int limit = m_more + 10;
    int found = 0;
    if (!m_number.isEmpty()) {
        // The source is read afresh on every rebuild.
        const std::vector<MessageRecord> conv = m_source ? m_source() : std::vector<MessageRecord>{};
        const QDateTime now = QDateTime::currentDateTime();
        const SameNumber same(m_number);
        for (const MessageRecord& r : conv) {
            if (!same(r.Number)) continue;
            ++found;
            if (int(m_items.size()) >= limit) break;
            Item item;
            item.text = r.Text;
            item.localId = r.LocalId;
            item.flags = r.Flags;
            // One now for every item, so all of them are judged against the same moment.
            item.dateText = ConversationDateText(r.DateTime, now);
            m_items.push_back(std::move(item));
        }
    }
    // The first kept record, the one drawn lowest, becomes m_newest; the pane uses it to find the
    // reply reference.
    if (!m_items.empty()) m_newest = m_items.front().localId;
    m_allShown = found <= limit;
    measure();
    // Without keepPosition the view scrolls to the bottom. With it, the scroll bar keeps its
    // value, clamped to the new range.
    updateScroll(!keepPosition);
    viewport()->update();
    // Emitted only on a change, so the pane's button toggles once.
    if (wasAllShown != m_allShown) Q_EMIT allShownChanged(m_allShown);
}

void CBubbleWin::ShowMore()
{
    // Adds five more messages each time. Items beyond the earlier ones are drawn above them, so
    // the view is scrolled to the top, where the new ones appear.
    m_more += 5;
    Rebuild(true);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

QRect CBubbleWin::textRange(const Item& item) const
{
    // The text column for a message: outgoing messages use the right part and incoming ones the
    // left, each reaching 50 px past the middle, inset by 50 at both ends and never narrower than
    // 40. With w=600, outgoing text spans 300..550 and incoming text 50..300, each 251 px wide.
    const int w = viewport()->width();
    const int mid = w / 2;
    QRect range = (item.flags & kOutgoing) ? QRect(QPoint(mid - 50, 0), QPoint(w, 0))
                                           : QRect(QPoint(0, 0), QPoint(mid + 50, 0));
    range.adjust(50, 0, -50, 0);
    if (range.width() < 40) range.setWidth(40);
    return range;
}

QString CBubbleWin::senderName(const Item& item) const
{
    if (item.flags & kOutgoing) {
        // The user's own name comes from the USER environment variable, first letter upper-cased;
        // text 340 is used when the variable is unset or empty.
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty()) return GetText(340);
        return user.left(1).toUpper() + user.mid(1);
    }
    // Incoming messages show the contact name, or else the number.
    return m_name.isEmpty() ? m_number : m_name;
}

std::shared_ptr<QTextDocument> CBubbleWin::layoutText(const Item& item, const QFont& font, int width,
                                                      bool pictures) const
{
    auto doc = std::make_shared<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    // pre-wrap keeps runs of spaces, and SmileyRichText supplies <br> for line breaks.
    doc->setHtml(u"<p style=\"margin:0; white-space:pre-wrap\">"_s + SmileyRichText(item.text, pictures) +
                 u"</p>"_s);
    doc->setTextWidth(width);
    // Shrink to the widest line so that short messages get narrow bubbles.
    const qreal ideal = doc->idealWidth();
    // A 251 px column holding a message whose ideal width is 60.3 shrinks to 62, so the bubble
    // hugs the text.
    if (ideal < width) doc->setTextWidth(std::ceil(ideal) + 1);
    // Returned as a shared pointer, so copies of an item share one layout.
    return doc;
}

namespace {
void drawDocument(QPainter& p, QTextDocument& doc, QPoint at, const QColor& colour)
{
    p.save();
    p.translate(at);
    // The document's default text colour comes from the palette in the paint context; that is how
    // callers choose black or white text.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour);
    doc.documentLayout()->draw(&p, context);
    p.restore();
}

bool smileyPictures()
{
    // Read on every measure, so a language change shows at the next layout.
    return SmileyPicturesWanted(currentSettings().LangCode, SystemLanguageId());
}
} // namespace

void CBubbleWin::measure()
{
    // Lays out every item at the current viewport width and sums the heights into m_total, which
    // updateScroll and paintEvent rely on. It must run again whenever the width, style, fonts or
    // items change.
    m_total = 0;
    const int w = viewport()->width();
    const QFontMetrics small(m_small, viewport());
    for (Item& item : m_items) {
        // Unread incoming messages are laid out in bold, the same font paintEvent draws them with.
        const QFont& font = (!(item.flags & kRead) && !(item.flags & kOutgoing)) ? m_bold : m_normal;
        if (m_style == 1) {
            const QRect range = textRange(item);
            item.doc = layoutText(item, font, range.width(), smileyPictures());
            // Bubble style: the text height plus two line steps (room for the date above and the
            // gap below) plus the date font's height.
            item.height = int(std::ceil(item.doc->size().height())) + 2 * m_lineStep + small.height();
        } else {
            const int width = std::max(40, w * 3 / 4 - 50);
            item.doc = layoutText(item, font, width, smileyPictures());
            // The chat style restores the width that layoutText shrank, so every body spans the
            // full column.
            item.doc->setTextWidth(width);
            // The height is the header line (the taller of the date and normal fonts), a 6 px gap,
            // the body and another 8 px.
            item.height = std::max(small.height(), QFontMetrics(m_normal, viewport()).height()) + 6 +
                          int(std::ceil(item.doc->size().height())) + 8;
        }
        m_total += item.height;
    }
    // Bottom padding. paintEvent subtracts the same 25 or 10 when it places the lowest item, so
    // the two values must stay equal.
    m_total += m_style == 1 ? 25 : 10;
}

int CBubbleWin::contentHeight() const
{
    // Never less than the viewport's height, so a short conversation is drawn against the bottom
    // edge.
    return std::max(m_total, viewport()->height());
}

void CBubbleWin::updateScroll(bool toBottom)
{
    QScrollBar* bar = verticalScrollBar();
    // An m_total of 900 in a viewport 400 high allows values 0 to 500; content shorter than the
    // viewport gives a range of 0 to 0.
    bar->setRange(0, std::max(0, m_total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_lineStep);
    if (toBottom) bar->setValue(bar->maximum());
}

void CBubbleWin::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read before remeasuring, so a view that was at the bottom stays there even when the new
    // wrapping changes the total height.
    const bool atBottom = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    measure();
    updateScroll(atBottom);
}

void CBubbleWin::scrollContentsBy(int, int)
{
    // paintEvent computes every position from the scroll bar value, so a full repaint takes the
    // place of scrolling pixels.
    viewport()->update();
}

void CBubbleWin::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int w = viewport()->width();
    const int h = viewport()->height();
    // Background: a 60-step gradient over the visible height, the 2-pixel border on the left.
    for (int y = 0; y < h; ++y) {
        // Sixty bands over the visible height, regardless of scrolling. With h=300, rows 0 to 4
        // fall in band 0 and y=150 falls in band 30.
        const int k = std::min(59, y * 60 / std::max(1, h));
        p.setPen(gradientStep(m_look, k));
        p.drawLine(0, y, w, y);
    }
    const LookPalette pal = ConversationColoursOf(m_look);
    p.fillRect(0, 0, 2, h, pal.border);

    if (m_items.empty()) {
        p.setFont(m_normal);
        p.setPen(pal.emptyText);
        const QString text = GetText(434);
        const QRect textRect = QFontMetrics(m_normal, viewport()).boundingRect(text);
        // The text is centred in the viewport, and the bubble picture sits 44 px to its left.
        const QRect box(QPoint((w - textRect.width()) / 2, (h - textRect.height()) / 2), textRect.size());
        // The empty-view picture: a speech bubble to the left of the text.
        const QRect bubble(box.left() - 44, box.center().y() - 14, 34, 24);
        QPainterPath path;
        path.addRoundedRect(bubble, 8, 8);
        path.moveTo(bubble.left() + 8, bubble.bottom());
        path.lineTo(bubble.left() + 4, bubble.bottom() + 8);
        path.lineTo(bubble.left() + 16, bubble.bottom());
        p.fillPath(path.simplified(), QColor(0x92D844));
        p.drawText(box, Qt::AlignCenter, text);
    } else {
        const int offset = verticalScrollBar()->value();
        // The first item is drawn lowest and each following one above it; the padding matches
        // measure().
        int bottom = contentHeight() - offset - (m_style == 1 ? 25 : 10);
        const QFontMetrics small(m_small, viewport());
        for (Item& item : m_items) {
            const bool unreadIn = !(item.flags & kRead) && !(item.flags & kOutgoing);
            const QFont& font = unreadIn ? m_bold : m_normal;
            // Lays out all items if this one has no document yet.
            if (!item.doc) measure();
            const QSizeF docSize = item.doc->size();
            if (m_style == 1) {
                const QRect range = textRange(item);
                QRect text(0, 0, int(std::ceil(docSize.width())), int(std::ceil(docSize.height())));
                const bool out = item.flags & kOutgoing;
                // Centred in the text range, then moved 50 px towards the middle of the view (left
                // for outgoing, right for incoming), and kept at least 14 px from both edges.
                int x = range.left() + (range.width() - text.width()) / 2 + (out ? -50 : 50);
                x = std::clamp(x, 14, std::max(14, w - text.width() - 14));
                text.moveTo(x, bottom - text.height());
                // Stored for ClickAt's hit test.
                item.rect = text;
                // Drawn only when it can touch the viewport; the 20 px below and 40 px above cover
                // the bubble padding and the date line.
                if (text.bottom() + 20 >= 0 && text.top() - 40 <= h) {
                    // Incoming bubbles get more padding (10 by 12) than outgoing ones (8 by 5).
                    const QRect bubble = out ? text.adjusted(-8, -5, 8, 5) : text.adjusted(-10, -12, 10, 12);
                    QColor fill = out ? QColor(item.selected ? 0x4E8CF1 : 0x92D844)
                                      : QColor(item.selected ? 0x4277FF : 0xD3D3D3);
                    QPainterPath path;
                    path.addRoundedRect(QRectF(bubble), 10, 10);
                    QPainterPath tail;
                    // The tail starts 14 px above the bubble's bottom on the sender's side and
                    // curves outwards; dir mirrors it for incoming messages.
                    const QPointF base = out ? QPointF(bubble.right() - 4, bubble.bottom() - 14)
                                             : QPointF(bubble.left() + 4, bubble.bottom() - 14);
                    const qreal dir = out ? 1 : -1;
                    tail.moveTo(base);
                    tail.quadTo(base + QPointF(dir * 6, 10), base + QPointF(dir * 12, 14));
                    tail.quadTo(base + QPointF(dir * 2, 14), base + QPointF(-dir * 6, 10));
                    tail.closeSubpath();
                    // Uniting the tail with the rounded rectangle gives one outline for the pen.
                    path = path.united(tail);
                    QLinearGradient g(bubble.topLeft(), bubble.bottomLeft());
                    g.setColorAt(0, fill.lighter(125));
                    g.setColorAt(0.5, fill);
                    g.setColorAt(1, fill.darker(108));
                    p.setPen(QPen(fill.darker(135), 1));
                    p.setBrush(g);
                    p.drawPath(path);
                    drawDocument(p, *item.doc, text.topLeft(), item.selected ? Qt::white : Qt::black);
                    p.setFont(m_small);
                    p.setPen(QColor(0x555555));
                    // The date is centred across the whole view, one line step above the text.
                    const int dateTop = text.top() - m_lineStep;
                    p.drawText(QRect(0, dateTop, w, small.height()), Qt::AlignHCenter | Qt::AlignTop,
                               item.dateText);
                }
            } else {
                const int width = std::max(40, w * 3 / 4 - 50);
                const QRect text(0, 0, width, int(std::ceil(docSize.height())));
                const int headerH = std::max(small.height(), QFontMetrics(m_normal, viewport()).height());
                // The +4 leaves a gap between entries; item.rect runs from x 25 to three quarters
                // of the width.
                const int top = bottom - item.height + 4;
                item.rect = QRect(25, top, w * 3 / 4 - 25, item.height - 4);
                if (item.rect.bottom() >= 0 && item.rect.top() <= h) {
                    // State icon: outgoing, read and replied, read, replied, unread.
                    const QRect icon(25, top + (headerH - 12) / 2, 12, 12);
                    // Outgoing messages get a blue icon, read incoming ones grey and unread
                    // incoming ones orange; a white bar across the icon marks a replied message.
                    QColor iconColour = (item.flags & kOutgoing) ? QColor(0x4E8CF1)
                                        : (item.flags & kRead)   ? QColor(0xA0A0A0)
                                                                 : QColor(0xFFBE46);
                    p.setPen(iconColour.darker(140));
                    p.setBrush(iconColour);
                    p.drawRoundedRect(icon, 2, 2);
                    if (item.flags & kReplied) {
                        p.setPen(QPen(Qt::white, 1.5));
                        p.drawLine(icon.left() + 3, icon.center().y(), icon.right() - 3, icon.center().y());
                    }
                    const QFontMetrics sm(m_small, viewport());
                    const int dateW = sm.horizontalAdvance(item.dateText);
                    const int nameLeft = 25 + 18;
                    // The name gets the room left of the date, at least 10 px, and is elided to
                    // fit.
                    const int nameW = std::max(10, item.rect.right() - dateW - 8 - nameLeft);
                    p.setFont(m_bold);
                    p.setPen(pal.chatName);
                    p.drawText(QRect(nameLeft, top, nameW, headerH), Qt::AlignLeft | Qt::AlignVCenter,
                               QFontMetrics(m_bold, viewport())
                                   .elidedText(senderName(item) + u':', Qt::ElideRight, nameW));
                    p.setFont(m_small);
                    p.setPen(QColor(0x606060));
                    p.drawText(QRect(item.rect.left(), top, item.rect.width(), headerH),
                               Qt::AlignRight | Qt::AlignVCenter, item.dateText);
                    const QRect body(50, top + headerH + 6, width, text.height());
                    if (item.selected) {
                        // Selected: plain text, light yellow on light blue.
                        p.fillRect(body.adjusted(-3, -1, 3, 1), QColor(0x88C3FF));
                        p.setPen(QColor(0xFFFF80));
                        p.setFont(font);
                        // Drawn as plain text, so smiley codes show as typed while a message is
                        // selected.
                        p.drawText(body, Qt::TextWordWrap, item.text);
                    } else {
                        drawDocument(p, *item.doc, body.topLeft(), Qt::black);
                    }
                }
            }
            // Moves up by the measured height, the same height summed into m_total.
            bottom -= item.height;
        }
    }

    if (m_syncNotice) {
        // Falls back to a built-in English sentence when text 12501 is empty.
        QString text = GetText(12501);
        if (text.isEmpty()) text = u"The conversations folder is not updated during synchronization"_s;
        p.setFont(m_normal);
        const QRect t = QFontMetrics(m_normal, viewport()).boundingRect(text);
        QRect box(0, 10, t.width() + 10, t.height() + 10);
        // The box's right edge sits 25 px from the view's right side, 10 px from the top, drawn
        // over the messages.
        box.moveRight(w - 25);
        p.setPen(QColor(0x000080));
        p.setBrush(QColor(0xFFFF80));
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

void CBubbleWin::ClickAt(QPoint point, bool ctrl, bool right)
{
    // Every click ends the main view's context message and clears the new-message state.
    if (MainView* view = mainViewOf(this)) view->SetContextMessage(-1);
    linkState().newMessageArrived = false;
    // A plain click or a right click starts a new selection; Ctrl with the left button adds to the
    // current one.
    if (!ctrl || right) {
        bool any = false;
        for (Item& item : m_items) {
            any = any || item.selected;
            item.selected = false;
        }
        if (any) Q_EMIT selectionCleared();
    }
    Item* hit = nullptr;
    for (Item& item : m_items)
        if (item.rect.adjusted(-10, -10, 10, 10).contains(point)) {
            hit = &item;
            break;
        }
    if (!hit) {
        // A click on empty space rebuilds the items, which repaints them unselected and keeps the
        // scroll position.
        Rebuild(true);
        return;
    }
    // Ctrl-clicking a selected message leaves it selected; messageSelected fires only for a newly
    // selected message.
    if (!hit->selected) {
        hit->selected = true;
        Q_EMIT messageSelected(hit->localId, false);
    }
    if (right) {
        // A right click also makes the message the context message and asks for a menu at the
        // global position, with unread meaning the read bit is clear.
        Q_EMIT messageSelected(hit->localId, true);
        Q_EMIT contextMenuRequested(hit->localId, !(hit->flags & kRead), viewport()->mapToGlobal(point));
    }
    viewport()->update();
}

void CBubbleWin::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, using the Ctrl state and the button that was released.
    ClickAt(event->position().toPoint(), event->modifiers() & Qt::ControlModifier,
            event->button() == Qt::RightButton);
}

void CBubbleWin::mouseMoveEvent(QMouseEvent* event)
{
    // In the chat style only, the pointer changes over the left 20 px of the view.
    if (m_style == 2 && event->position().x() < 20)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CBubbleWin::keyPressEvent(QKeyEvent* event)
{
    // The platform's copy shortcut copies the selected texts; every other key keeps the scroll
    // area's handling.
    if (event->matches(QKeySequence::Copy)) {
        CopySelected();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

int CBubbleWin::SelectedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
}

QList<std::int32_t> CBubbleWin::SelectedIds() const
{
    QList<std::int32_t> ids;
    for (const Item& i : m_items)
        if (i.selected) ids.append(i.localId);
    return ids;
}

QString CBubbleWin::SelectedText() const
{
    QStringList texts;
    for (const Item& i : m_items)
        if (i.selected) texts.append(i.text);
    // Texts of the selected items in item order, joined with CR LF.
    return texts.join(u"\r\n"_s);
}

bool CBubbleWin::CopySelected() const
{
    // Returns false when nothing is selected or there is no clipboard, leaving the clipboard
    // untouched.
    if (SelectedCount() == 0) return false;
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return false;
    clip->setText(SelectedText());
    return true;
}

// ---------------------------------------------------------------------------------------------
// CSendChat

CSendChat::Sender& CSendChat::sender()
{
    // A function-local static created on the first call. Because a reference is returned, callers
    // can assign a different sender for later sends; by default it forwards to SendToRecipients.
    static Sender s = [](const QString& recipients, const QString& text, bool report, std::int32_t replyTo) {
        return SendToRecipients(recipients, text, report, replyTo);
    };
    return s;
}

CSendChat::CSendChat(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_smiley = new QPushButton(this);
    // Uses the icon of the first picker smiley, and a text face when there is none or the icon
    // cannot be loaded.
    if (!PickerSmileys().isEmpty()) m_smiley->setIcon(QIcon(SmileyPicturePath(PickerSmileys().first())));
    if (m_smiley->icon().isNull()) m_smiley->setText(u":-)"_s);
    m_smiley->setToolTip(u"Tellvane - "_s + GetText(433));
    m_smiley->setFixedWidth(m_smiley->sizeHint().height() + 8);
    m_field = new QTextEdit(this);
    m_field->setAcceptRichText(false);
    m_field->setObjectName(u"quickReplyField"_s);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Three lines plus 12 px, measured with the font the field has at this point.
    m_field->setFixedHeight(QFontMetrics(m_field->font()).lineSpacing() * 3 + 12);
    m_field->setFont(QFontFromLogFont(currentSettings().ConversationFont, 96));
    m_field->installEventFilter(this);
    auto* right = new QVBoxLayout;
    m_send = new QPushButton(GetText(197), this);
    m_send->setToolTip(GetText(436));
    m_send->setEnabled(false);
    m_report = new QCheckBox(GetText(305), this);
    // The report box starts at the DLR setting and returns to it after each send.
    m_report->setChecked(currentSettings().DLR);
    right->addWidget(m_send);
    right->addWidget(m_report);
    right->addStretch();
    layout->addWidget(m_smiley, 0, Qt::AlignTop);
    layout->addWidget(m_field, 1);
    layout->addLayout(right);
    connect(m_field, &QTextEdit::textChanged, this,
            [this] { m_send->setEnabled(isEnabled() && !m_field->toPlainText().isEmpty()); });
    connect(m_send, &QPushButton::clicked, this, [this] { Send(); });
    connect(m_smiley, &QPushButton::clicked, this, [this] {
        // Creates a new picker on each click, placed so its bottom edge meets the button's top.
        auto* picker = new CEmotionIcons(currentLook(), this);
        connect(picker, &CEmotionIcons::chosen, this, [this, picker](const QString& code) {
            // An empty code closes the picker without inserting anything.
            if (!code.isEmpty()) InsertSmiley(code);
            picker->close();
        });
        picker->move(m_smiley->mapToGlobal(QPoint(0, -picker->height())));
        picker->show();
    });
    m_sizeTimer = new QTimer(this);
    // Polls the field about three times a second to refresh the counter in the status bar.
    m_sizeTimer->setInterval(330);
    connect(m_sizeTimer, &QTimer::timeout, this, &CSendChat::updateSize);
    m_sizeTimer->start();
}

void CSendChat::InsertSmiley(const QString& code)
{
    m_field->insertPlainText(code);
    m_field->setFocus();
}

void CSendChat::updateSize()
{
    // A hidden strip leaves the status counter alone.
    if (!isVisible()) return;
    const QString text = m_field->toPlainText();
    QString shown;
    int parts = 0;
    if (!text.isEmpty()) {
        Notice n;
        n.message = UM_COUNT_TARGET;
        n.text = text;
        // The parts count comes back from whoever handles UM_COUNT_TARGET; empty text is never
        // sent for counting.
        parts = int(notices().Send(n));
    }
    // 120 characters in 1 part show " 120/1 ". With no parts reported, 42 characters show " - 42 -
    // " and 150 show " 150 ".
    if (parts > 0)
        shown = u" %1/%2 "_s.arg(text.size()).arg(parts);
    else if (text.size() < 100)
        shown = u" - %1 - "_s.arg(text.size());
    else
        shown = u" %1 "_s.arg(text.size());
    notices().PostStatus(status::CounterPane, 0, shown);
}

void CSendChat::SetNumber(const QString& number, std::int32_t referenceId)
{
    m_number = number;
    m_reference = referenceId;
}

bool CSendChat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab leaves the field instead of inserting a tab: it goes to the conversation when the
        // field is empty, and to the Send button otherwise.
        if (key->key() == Qt::Key_Tab) {
            if (m_field->toPlainText().isEmpty())
                Q_EMIT focusListRequested();
            else
                m_send->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            // ReverseEnter swaps the keys. Normally Ctrl+Enter sends and Enter breaks the line;
            // reversed, Enter sends and Ctrl+Enter breaks it.
            const bool sendKey = currentSettings().ReverseEnter ? !ctrl : ctrl;
            if (sendKey) {
                // The send key is consumed even while Send is disabled, so it never adds a line
                // break.
                if (m_send->isEnabled()) Send();
                return true;
            }
            // The line break is inserted here and the key consumed, so the field's own Enter
            // handling never runs.
            m_field->insertPlainText(u"\n"_s);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CSendChat::Send()
{
    // Leading and trailing whitespace is dropped; a blank message, or no correspondent, only
    // beeps.
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || m_number.isEmpty()) {
        QApplication::beep();
        return false;
    }
    // The number is wrapped in double quotes to form the recipients string.
    const QString recipients = u'"' + m_number + u'"';
    // m_reference is the message behind the newest entry, or -1 when none was found.
    sender()(recipients, text, m_report->isChecked(), m_reference);
    // The answered message and every unread incoming message of this correspondent count as read.
    int marked = 0;
    for (const MessageRecord& r : store().conv.Records()) {
        // At most 100 records are marked read per send.
        if (marked >= 100) break;
        if (!NumbersMatch(r.Number, m_number)) continue;
        // The answered message is the newest of the conversation, so it is among these when unread.
        if (!(r.Flags & kRead) && !(r.Flags & kOutgoing)) {
            SetReadState(folder::Conversations, r.LocalId, true);
            ++marked;
        }
    }
    linkState().newMessageArrived = false;
    m_report->setChecked(currentSettings().DLR);
    m_field->clear();
    m_send->setEnabled(false);
    // The strip is back in its starting state; the pane refills on this signal.
    Q_EMIT sent();
    return true;
}

// ---------------------------------------------------------------------------------------------
// ConversationPane

namespace {

// Paints a correspondent row from its tab-separated data: the background and a top line in the
// look's colours, a round badge with the initial, the name in the upper half and the number in the
// lower half.
class CorrespondentDelegate : public QStyledItemDelegate {
public:
    // Keeps a pointer to the pane's look value, so it follows later changes without being
    // replaced.
    CorrespondentDelegate(int* look, QObject* parent) : QStyledItemDelegate(parent), m_look(look) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int text = option.fontMetrics.height();
        // Rows are at least 65 px high, or two text lines plus 10 if that is taller.
        return {100, std::max(65, 2 * text + 10)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LookPalette pal = ConversationColoursOf(*m_look);
        const bool selected = option.state & QStyle::State_Selected;
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, selected ? pal.selectedEntry : pal.entry);
        p->fillRect(QRect(r.left(), r.top(), r.width(), 2), pal.entryLine);
        const QStringList fields = index.data(Qt::UserRole).toString().split(u'\t');
        const QString name = fields.value(1);
        const QString number = fields.value(2);
        // A round badge with the initial stands in for a picture.
        const int d = std::min(40, r.height() - 20);
        const QRect badge(r.left() + 10, r.top() + (r.height() - d) / 2 + 1, d, d);
        // The placeholder row (kind -1) gets no badge.
        if (fields.value(0) != u"-1"_s) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 170));
            p->drawEllipse(badge);
            QFont big = option.font;
            big.setBold(true);
            big.setPointSizeF(big.pointSizeF() * 1.3);
            p->setFont(big);
            p->setPen(QColor(0x15428C));
            p->drawText(badge, Qt::AlignCenter,
                        !name.isEmpty() && name.at(0).isLetter() ? name.left(1).toUpper() : u"#"_s);
        }
        const QRect text = r.adjusted(badge.right() - r.left() + 10, 6, -6, -4);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        // Light text on a dark entry (the black look's selected one, the dark blue of no look).
        const EntryTextColours ink = CorrespondentTextColours(selected ? pal.selectedEntry : pal.entry);
        p->setPen(ink.name);
        const QFontMetrics fm(bold);
        p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2),
                    Qt::AlignLeft | Qt::AlignBottom, fm.elidedText(name, Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(ink.number);
        // The number line is skipped when the name is the number itself.
        if (number != name)
            p->drawText(
                QRect(text.left(), text.top() + text.height() / 2 + 2, text.width(), text.height() / 2),
                Qt::AlignLeft | Qt::AlignTop,
                option.fontMetrics.elidedText(number, Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    int* m_look;
};

} // namespace

ConversationPane::ConversationPane(QWidget* parent) : QWidget(parent), m_source(storeConversation)
{
    setObjectName(u"conversationPane"_s);
    m_look = currentLook();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);
    m_list = new QListWidget(split);
    m_list->setObjectName(u"correspondentList"_s);
    // The delegate reads m_look through a pointer, so the update in Fill recolours the rows.
    m_list->setItemDelegate(new CorrespondentDelegate(&m_look, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumWidth(150);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    m_more = new QPushButton(GetText(341), right);
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_bubbles = new CBubbleWin(right);
    m_bubbles->SetLook(m_look);
    m_strip = new CSendChat(right);
    rl->addWidget(m_more);
    rl->addWidget(m_bubbles, 1);
    rl->addWidget(m_strip);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600});
    // Shown only after the bubble view reports more messages than it shows.
    m_more->setVisible(false);

    connect(m_list, &QListWidget::currentRowChanged, this, &ConversationPane::onRowChanged);
    connect(m_more, &QPushButton::clicked, m_bubbles, &CBubbleWin::ShowMore);
    connect(m_bubbles, &CBubbleWin::allShownChanged, this, [this](bool all) { m_more->setVisible(!all); });
    connect(m_strip, &CSendChat::sent, this, [this] {
        notices().Post(UM_RELOAD_FOLDER, folder::Conversations, 0);
        Fill();
    });
    connect(m_strip, &CSendChat::focusListRequested, this, [this] { m_bubbles->setFocus(); });
    connect(m_bubbles, &CBubbleWin::messageSelected, this, [this](std::int32_t id, bool context) {
        MainView* view = mainViewOf(this);
        if (!view) return;
        if (context)
            view->SetContextMessage(id);
        else
            view->SelectLocalId(id, true);
    });
    // The main view reloads the folder after moves, deletions and arrivals: refill with it, once
    // per burst of reloads.
    if (MainView* view = mainViewOf(parent)) {
        auto* refill = new QTimer(this);
        refill->setSingleShot(true);
        // A zero-interval single shot: repeated countChanged signals before the event loop runs
        // end in a single Fill.
        refill->setInterval(0);
        connect(refill, &QTimer::timeout, this, &ConversationPane::Fill);
        connect(view, &MainView::countChanged, refill, qOverload<>(&QTimer::start));
    }
    connect(m_bubbles, &CBubbleWin::selectionCleared, this, [this] {
        if (MainView* view = mainViewOf(this)) view->List()->clearSelection();
    });
    connect(m_bubbles, &CBubbleWin::contextMenuRequested, this,
            [this](std::int32_t id, bool unread, QPoint pos) {
                MainView* view = mainViewOf(this);
                if (view) Q_EMIT view->listMenuRequested(id, unread, pos);
                // Rebuild drops the right-clicked selection, and the context message is reset
                // afterwards.
                m_bubbles->Rebuild(true);
                if (view) view->SetContextMessage(-1);
            });
}

void ConversationPane::SetSource(std::function<std::vector<MessageRecord>()> source)
{
    m_source = source;
    // Copied first and then moved, so the pane and the bubble view share one source.
    m_bubbles->SetSource(std::move(source));
}

void ConversationPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fill always leaves at least one row, so this fills once, at the first show.
    if (m_list->count() == 0) Fill();
}

void ConversationPane::Fill()
{
    // The style and the look may have changed with the settings since the last fill.
    m_look = currentLook();
    m_bubbles->SetLook(m_look);
    // Compared in the 1-or-2 form the bubble view stores, so an unchanged style causes no
    // remeasuring.
    if (m_bubbles->Style() != (currentSettings().ListStyle == 1 ? 1 : 2))
        m_bubbles->SetStyle(currentSettings().ListStyle);
    // Read before the list is cleared, so the same correspondent can be chosen again.
    const QString remembered = m_bubbles->Number();
    m_list->setUpdatesEnabled(false);
    {
        // No currentRowChanged fires while rows are rebuilt.
        const QSignalBlocker block(m_list);
        m_list->clear();
        const auto list =
            BuildCorrespondents(m_source ? m_source() : std::vector<MessageRecord>{}, contactNameOf);
        for (const Correspondent& c : list) {
            auto* item = new QListWidgetItem(c.name, m_list);
            // Fields: kind 0, name, number and recipient; kind -1 marks the placeholder row.
            item->setData(Qt::UserRole, u"0\t%1\t%2\t%3"_s.arg(c.name, c.number, c.recipient));
        }
        if (list.empty()) {
            auto* item = new QListWidgetItem(GetText(435), m_list);
            item->setData(Qt::UserRole, u"-1\t%1\t%2\t"_s.arg(GetText(435), GetText(435)));
        }
    }
    m_list->setUpdatesEnabled(true);
    int row = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        const QStringList f = m_list->item(i)->data(Qt::UserRole).toString().split(u'\t');
        // The remembered correspondent is chosen again if still listed; otherwise the first row
        // is.
        if (!remembered.isEmpty() && f.value(0) == u"0"_s && NumbersMatch(f.value(2), remembered)) {
            row = i;
            break;
        }
    }
    m_list->setCurrentRow(row);
    onRowChanged(row);
}

void ConversationPane::SelectCorrespondent(int row)
{
    m_list->setCurrentRow(row);
}

void ConversationPane::onRowChanged(int row)
{
    QListWidgetItem* item = m_list->item(row);
    const QStringList f = item ? item->data(Qt::UserRole).toString().split(u'\t') : QStringList();
    // No current row, or the placeholder: an empty conversation and a disabled strip.
    if (!item || f.value(0) == u"-1"_s) {
        m_bubbles->ShowConversation({}, {});
        m_strip->SetNumber({}, -1);
        m_strip->setEnabled(false);
        return;
    }
    m_strip->setEnabled(true);
    m_bubbles->ShowConversation(f.value(2), f.value(1));
    // The reply records the message itself (inbox or sent list) as answered, not the conversation
    // entry, whose LocalId no other list knows.
    std::int32_t reference = -1;
    // The reply reference is the stored message behind the newest shown entry, or -1.
    for (const MessageRecord& r : m_source ? m_source() : std::vector<MessageRecord>{})
        if (r.LocalId == m_bubbles->NewestLocalId()) {
            int folderId = 0;
            MessageRecord behind;
            if (MessageBehindEntry(r, &folderId, &behind)) reference = behind.LocalId;
            break;
        }
    m_strip->SetNumber(f.value(2), reference);
    // Arrow keys walk the list; a click hands the focus to the conversation.
    if (!m_list->hasFocus() || QApplication::mouseButtons() != Qt::NoButton) m_bubbles->setFocus();
}

int ConversationPane::PrintConversation(bool preview, bool copyInstead, bool ask)
{
    const QString number = m_bubbles->Number();
    // Nothing is handled without a chosen correspondent.
    if (number.isEmpty()) return 0;
    QDate from;
    bool copy = copyInstead;
    if (ask) {
        PrintOptionsDialog options(this);
        if (options.exec() != QDialog::Accepted) return 0;
        from = options.FromDate();
        // The dialog's clipboard choice overrides copyInstead.
        copy = options.CopyToClipboard();
    }
    const std::vector<MessageRecord> messages =
        ConversationMessages(m_source ? m_source() : std::vector<MessageRecord>{}, number, from);
    const QString name = m_bubbles->ContactName().isEmpty() ? number : m_bubbles->ContactName();
    if (copy) {
        QGuiApplication::clipboard()->setText(ConversationTranscript(messages, name));
        if (ask)
            QMessageBox::information(this, u"Tellvane"_s,
                                     GetText(439).replace(u"%i"_s, QString::number(messages.size())));
        return int(messages.size());
    }
    QPrinter printer;
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        // messages and name are captured by reference; exec() is modal, so they outlive every
        // paint request.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [&](QPrinter* p) { PrintConversationTo(p, messages, name); });
        dialog.exec();
    } else {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return 0;
        PrintConversationTo(&printer, messages, name);
    }
    // Returned for a preview as well.
    return int(messages.size());
}

int PrintConversationTo(QPagedPaintDevice* device, const std::vector<MessageRecord>& messages,
                        const QString& displayName)
{
    device->setPageMargins(QMarginsF(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3), QPageLayout::Inch);
    QPainter p;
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
    const auto startPage = [&] {
        // begin() already opened page one, so only later pages call newPage().
        if (pageNo > 0) device->newPage();
        ++pageNo;
        p.setFont(header);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, page.width() * 2 / 3, hm.height()), Qt::AlignLeft | Qt::AlignTop,
                   hm.elidedText(GetText(437) + u' ' + displayName, Qt::ElideRight, page.width() * 2 / 3));
        p.drawText(QRect(0, 0, page.width(), hm.height()), Qt::AlignRight | Qt::AlignTop,
                   u"%1  %2:%3"_s.arg(stamp, GetText(438)).arg(pageNo));
        // At 600 dpi px is 6.25, giving a header rule of 31 units and message rules of 12.
        const int line = std::max(1, int(5 * px));
        p.fillRect(QRect(0, hm.height() + line, page.width(), line), Qt::black);
        y = hm.height() + 3 * line;
    };
    startPage();
    const int headerBottom = y;
    for (const MessageRecord& m : messages) {
        QString text = m.Text;
        text.replace(u'\t', u"        "_s);
        // A height of 1<<20 leaves the wrapping unbounded, giving the full text height.
        const QRect textRect = bm.boundingRect(QRect(0, 0, page.width(), 1 << 20), Qt::TextWordWrap, text);
        const int rule = std::max(1, int(2 * px));
        const int need = boldm.height() + 3 * rule + textRect.height();
        // Breaks only when the page already holds a message, so a message too tall for a page is
        // clipped rather than pushed onto page after page.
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
        y += area.height() + bm.lineSpacing() * 3 / 2;
    }
    p.end();
    // The number of pages started.
    return pageNo;
}

void InstallConversationView()
{
    // Only conversation views created after this call use the pane.
    MainView::conversationViewFactory() = [](QWidget* parent) -> QWidget* {
        return new ConversationPane(parent);
    };
}

} // namespace tv
