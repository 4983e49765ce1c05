/*
 * Draws the messages of one number, taken from m_source, into a custom-painted scroll area.
 * Rebuild filters the records by SameNumber and keeps the first m_more + 10. measure lays each one
 * out as a QTextDocument and sums the heights into m_total, which sizes the scroll bar in
 * updateScroll. paintEvent places the items upwards from the bottom in source order, so the first
 * record (taken as the newest) sits lowest. Each item's rect is stored while it is painted, and
 * ClickAt hit-tests against it. Selection is kept in Item::selected and is dropped whenever
 * Rebuild recreates the items.
 */
#include "ui/conversation/BubbleWin.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "store/Store.h"
#include "ui/conversation/ConversationCommon.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/mainview/MainView.h"
#include "ui/ribbon/Looks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tv {

using conversation::kOutgoing;
using conversation::kRead;
using conversation::kReplied;
using conversation::MainViewOf;
using conversation::SameNumber;

namespace {

// k runs from 0 at the top of the viewport to 59 at the bottom; for example, Black at k 30 gives
// (200, 210, 213), and Aqua stays one flat colour.
QColor gradientStep(int look, int k)
{
    switch (look) {
    case kLookBlack:
        return QColor(230 - k, 240 - k, 240 - k + k / 10);
    case kLookSilver:
        return QColor(238 - k / 2, 244 - k / 2, 244 - k / 2);
    case kLookAqua:
        return QColor(0xC3CBD9);
    default:
        return QColor(250 - k, 245 - k / 2, 245);
    }
}

} // namespace

CBubbleWin::CBubbleWin(QWidget* parent) : QAbstractScrollArea(parent), m_source(conversation::StoreConversation)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_syncNotice = false;
        viewport()->update();
    });
    // A stored ListStyle of 1 selects "Balloon"; every other value selects "Chat".
    m_style = currentSettings().ListStyle == 1 ? 1 : 2;
    updateFonts();
}

void CBubbleWin::SetStyle(int style)
{
    // Heights differ between the styles, so the items are measured again and the view returns to
    // the bottom.
    m_style = style == 1 ? 1 : 2;
    measure();
    updateScroll(true);
    viewport()->update();
}

void CBubbleWin::SetLook(int look)
{
    m_look = look;
    // The look changes only colours, not sizes, so a repaint is enough.
    viewport()->update();
}

void CBubbleWin::updateFonts()
{
    QFont base = QFontFromLogFont(currentSettings().ConversationFont, 96);
    // Every property counts as chosen, so that a painter does not fall back to the widget's size.
    base.setResolveMask(QFont::AllPropertiesResolved);
    m_normal = base;
    m_bold = base;
    m_bold.setBold(true);
    m_small = base;
    // A font set by pixel size reports no point size; 10 points is assumed then. The small font is
    // 2 points smaller only above 8 points, so 9 becomes 7 while 8 stays 8.
    const qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    if (points > 8) m_small.setPointSizeF(points - 2);
    const QFontMetrics fm(m_normal, viewport());
    // The line step is the text height plus 8 pixels but never below 30: a 16-pixel "Yy" box gives
    // 24, so 30 is used.
    m_lineStep = std::max(30, fm.boundingRect(u"Yy"_s).height() + 8);
}

void CBubbleWin::ShowConversation(const QString& number, const QString& contactName)
{
    m_number = number;
    m_name = contactName;
    // A new conversation starts again at the first batch and is scrolled to the bottom.
    m_more = 0;
    Rebuild();
    // A sync state of -1 shows the notice for 4 seconds; the timer's slot hides it again.
    if (linkState().syncState.load() == -1) {
        m_syncNotice = true;
        m_noticeTimer->start(4000);
    }
    viewport()->update();
    Q_EMIT selectionCleared();
}

void CBubbleWin::Rebuild(bool keepPosition)
{
    const bool wasAllShown = m_allShown;
    m_items.clear();
    m_newest = -1;
    // found keeps counting one record past the limit before the loop breaks, which is how
    // m_allShown learns that more exist: with 12 matches and m_more 0, 10 items are kept, found
    // reaches 11 and m_allShown becomes false; with exactly 10, it stays true.
    const int limit = m_more + 10;
    int found = 0;
    if (!m_number.isEmpty()) {
        // An empty source function yields no items, and so does an empty number.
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
            item.dateText = ConversationDateText(r.DateTime, now);
            m_items.push_back(std::move(item));
        }
    }
    // The source is read as newest first, so the front record gives the newest id.
    if (!m_items.empty()) m_newest = m_items.front().localId;
    m_allShown = found <= limit;
    measure();
    updateScroll(!keepPosition);
    viewport()->update();
    // Emitted only when the flag changes.
    if (wasAllShown != m_allShown) Q_EMIT allShownChanged(m_allShown);
}

void CBubbleWin::ShowMore()
{
    m_more += 5;
    Rebuild(true);
    // Older messages are drawn above, so after loading more the view goes to the top, where they
    // appear.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

QRect CBubbleWin::textRange(const Item& item) const
{
    const int w = viewport()->width();
    const int mid = w / 2;
    // Outgoing text gets the right part from 50 pixels left of the middle, incoming text the left
    // part up to 50 past it, each then inset by 50 on both sides: at width 600 the outgoing range
    // is x 300 to 550 and the incoming one 50 to 300, each 251 wide.
    QRect range = (item.flags & kOutgoing) ? QRect(QPoint(mid - 50, 0), QPoint(w, 0))
                                           : QRect(QPoint(0, 0), QPoint(mid + 50, 0));
    range.adjust(50, 0, -50, 0);
    if (range.width() < 40) range.setWidth(40);
    return range;
}

QString CBubbleWin::senderName(const Item& item) const
{
    if (item.flags & kOutgoing) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty()) return GetText(340);
        // The login name from USER with its first letter upper-cased; text 340 when USER is empty.
        return user.left(1).toUpper() + user.mid(1);
    }
    return m_name.isEmpty() ? m_number : m_name;
}

std::shared_ptr<QTextDocument> CBubbleWin::layoutText(const Item& item, const QFont& font, int width,
                                                      bool pictures) const
{
    auto doc = std::make_shared<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    // pre-wrap keeps the message's spaces and line breaks while still wrapping at the text width.
    doc->setHtml(u"<p style=\"margin:0; white-space:pre-wrap\">"_s + SmileyRichText(item.text, pictures) +
                 u"</p>"_s);
    doc->setTextWidth(width);
    // Shrink to the widest line so that short messages get narrow bubbles.
    const qreal ideal = doc->idealWidth();
    // Rounded up plus one pixel, so the narrowed width never falls below the ideal width.
    if (ideal < width) doc->setTextWidth(std::ceil(ideal) + 1);
    return doc;
}

namespace {
// Draws the document with its top-left at `at`; the palette colour applies to text without a
// colour of its own, and save/restore undo the translation.
void drawDocument(QPainter& p, QTextDocument& doc, QPoint at, const QColor& colour)
{
    p.save();
    p.translate(at);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour);
    doc.documentLayout()->draw(&p, context);
    p.restore();
}

bool smileyPictures()
{
    return SmileyPicturesWanted(currentSettings().LangCode, SystemLanguageId());
}
} // namespace

void CBubbleWin::measure()
{
    m_total = 0;
    const int w = viewport()->width();
    const QFontMetrics small(m_small, viewport());
    for (Item& item : m_items) {
        // Unread incoming messages are laid out in bold, so the bold font's wider text is measured
        // too.
        const QFont& font = (!(item.flags & kRead) && !(item.flags & kOutgoing)) ? m_bold : m_normal;
        if (m_style == 1) {
            const QRect range = textRange(item);
            item.doc = layoutText(item, font, range.width(), smileyPictures());
            // Balloon slot: the text, two line steps of room for the bubble padding and date, and
            // one small-font line.
            item.height = int(std::ceil(item.doc->size().height())) + 2 * m_lineStep + small.height();
        } else {
            const int width = std::max(40, w * 3 / 4 - 50);
            item.doc = layoutText(item, font, width, smileyPictures());
            // layoutText may have narrowed the document; Chat blocks are reset to the full column
            // width so that all bodies share one width and wrap alike.
            item.doc->setTextWidth(width);
            // Chat slot: a header line as high as the taller of the two fonts, 6 pixels, the body,
            // then 8 pixels of spacing.
            item.height = std::max(small.height(), QFontMetrics(m_normal, viewport()).height()) + 6 +
                          int(std::ceil(item.doc->size().height())) + 8;
        }
        m_total += item.height;
    }
    // Bottom margin under the lowest item; paintEvent subtracts the same amount to find where the
    // first item ends.
    m_total += m_style == 1 ? 25 : 10;
}

int CBubbleWin::contentHeight() const
{
    // Never less than the viewport, so a short conversation is drawn against the bottom edge
    // rather than the top.
    return std::max(m_total, viewport()->height());
}

void CBubbleWin::updateScroll(bool toBottom)
{
    QScrollBar* bar = verticalScrollBar();
    // With content shorter than the viewport the range is 0 to 0 and no scrolling happens.
    bar->setRange(0, std::max(0, m_total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_lineStep);
    if (toBottom) bar->setValue(bar->maximum());
}

void CBubbleWin::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Checked before measuring, because the new width changes the heights; the view stays pinned
    // to the bottom only if it was there.
    const bool atBottom = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    measure();
    updateScroll(atBottom);
}

void CBubbleWin::scrollContentsBy(int, int)
{
    // Every pixel is painted from the scroll value, so a repaint replaces the base class's pixel
    // scrolling.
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
        // At height 300, row 150 gives k 30; the cap at 59 and the max(1, h) keep k in range for
        // any height, including 0.
        const int k = std::min(59, y * 60 / std::max(1, h));
        p.setPen(gradientStep(m_look, k));
        p.drawLine(0, y, w, y);
    }
    const ConversationColours pal = ConversationColoursOf(m_look);
    p.fillRect(0, 0, 2, h, pal.border);

    if (m_items.empty()) {
        p.setFont(m_normal);
        p.setPen(pal.emptyText);
        const QString text = GetText(434);
        const QRect textRect = QFontMetrics(m_normal, viewport()).boundingRect(text);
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
        // The lowest item's bottom edge in viewport coordinates; each item is placed above the
        // previous one.
        int bottom = contentHeight() - offset - (m_style == 1 ? 25 : 10);
        const QFontMetrics small(m_small, viewport());
        for (Item& item : m_items) {
            const bool unreadIn = !(item.flags & kRead) && !(item.flags & kOutgoing);
            const QFont& font = unreadIn ? m_bold : m_normal;
            // Any item without a layout makes all items be measured again, so the heights and
            // m_total stay consistent.
            if (!item.doc) measure();
            const QSizeF docSize = item.doc->size();
            if (m_style == 1) {
                const QRect range = textRange(item);
                QRect text(0, 0, int(std::ceil(docSize.width())), int(std::ceil(docSize.height())));
                const bool out = item.flags & kOutgoing;
                // The text is centred in its range and then moved 50 pixels towards the middle,
                // then clamped to keep 14 pixels from both edges; text wider than the viewport
                // minus 28 starts at x 14.
                int x = range.left() + (range.width() - text.width()) / 2 + (out ? -50 : 50);
                x = std::clamp(x, 14, std::max(14, w - text.width() - 14));
                text.moveTo(x, bottom - text.height());
                // Stored even for items that are off screen, so hit-testing matches where the item
                // would be drawn.
                item.rect = text;
                // The margins allow for the bubble padding below and the date line above, so
                // partly visible bubbles are still drawn.
                if (text.bottom() + 20 >= 0 && text.top() - 40 <= h) {
                    const QRect bubble = out ? text.adjusted(-8, -5, 8, 5) : text.adjusted(-10, -12, 10, 12);
                    QColor fill = out ? QColor(item.selected ? 0x4E8CF1 : 0x92D844)
                                      : QColor(item.selected ? 0x4277FF : 0xD3D3D3);
                    QPainterPath path;
                    path.addRoundedRect(QRectF(bubble), 10, 10);
                    QPainterPath tail;
                    // The tail starts 14 pixels above the bubble's bottom on the sender's side and
                    // curves outwards and down.
                    const QPointF base = out ? QPointF(bubble.right() - 4, bubble.bottom() - 14)
                                             : QPointF(bubble.left() + 4, bubble.bottom() - 14);
                    const qreal dir = out ? 1 : -1;
                    tail.moveTo(base);
                    tail.quadTo(base + QPointF(dir * 6, 10), base + QPointF(dir * 12, 14));
                    tail.quadTo(base + QPointF(dir * 2, 14), base + QPointF(-dir * 6, 10));
                    tail.closeSubpath();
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
                    // The date sits one line step above the text, centred across the whole width.
                    const int dateTop = text.top() - m_lineStep;
                    p.drawText(QRect(0, dateTop, w, small.height()), Qt::AlignHCenter | Qt::AlignTop,
                               item.dateText);
                }
            } else {
                const int width = std::max(40, w * 3 / 4 - 50);
                const QRect text(0, 0, width, int(std::ceil(docSize.height())));
                const int headerH = std::max(small.height(), QFontMetrics(m_normal, viewport()).height());
                const int top = bottom - item.height + 4;
                // In Chat the hit rectangle covers the header and body, 25 pixels in from the left
                // and three quarters of the width wide.
                item.rect = QRect(25, top, w * 3 / 4 - 25, item.height - 4);
                if (item.rect.bottom() >= 0 && item.rect.top() <= h) {
                    // State icon: outgoing, read and replied, read, replied, unread.
                    const QRect icon(25, top + (headerH - 12) / 2, 12, 12);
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
                    // The name gets the room between the icon and the date, at least 10 pixels,
                    // and is elided to fit.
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
                    // The selected body is drawn as plain text, so smiley pictures and rich
                    // formatting are not shown while it is selected.
                    if (item.selected) {
                        // Selected: plain text, light yellow on light blue.
                        p.fillRect(body.adjusted(-3, -1, 3, 1), QColor(0x88C3FF));
                        p.setPen(QColor(0xFFFF80));
                        p.setFont(font);
                        p.drawText(body, Qt::TextWordWrap, item.text);
                    } else {
                        drawDocument(p, *item.doc, body.topLeft(), Qt::black);
                    }
                }
            }
            // Each item takes its full measured height, matching the sums in measure.
            bottom -= item.height;
        }
    }

    if (m_syncNotice) {
        QString text = GetText(12501);
        // An English fallback is used when text 12501 is empty.
        if (text.isEmpty()) text = u"The conversations folder is not updated during synchronization"_s;
        p.setFont(m_normal);
        const QRect t = QFontMetrics(m_normal, viewport()).boundingRect(text);
        QRect box(0, 10, t.width() + 10, t.height() + 10);
        // The notice box sits 10 pixels from the top with its right edge 25 pixels from the right.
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
    if (MainView* view = MainViewOf(this)) view->SetContextMessage(-1);
    linkState().newMessageArrived = false;
    // A plain or right click drops the existing selection; Ctrl with the left button keeps it, and
    // an item that is already selected stays selected.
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
        // A click on empty space reloads the messages in place, which also drops any selection
        // left by a Ctrl-click.
        Rebuild(true);
        return;
    }
    if (!hit->selected) {
        hit->selected = true;
        // Emitted only when the item was not selected before.
        Q_EMIT messageSelected(hit->localId, false);
    }
    if (right) {
        // A right click also reports the item for the context and asks for a menu at the screen
        // point, with whether the message is unread.
        Q_EMIT messageSelected(hit->localId, true);
        Q_EMIT contextMenuRequested(hit->localId, !(hit->flags & kRead), viewport()->mapToGlobal(point));
    }
    viewport()->update();
}

void CBubbleWin::mouseReleaseEvent(QMouseEvent* event)
{
    // Selection acts on release, with the release position used as a viewport point.
    ClickAt(event->position().toPoint(), event->modifiers() & Qt::ControlModifier,
            event->button() == Qt::RightButton);
}

void CBubbleWin::mouseMoveEvent(QMouseEvent* event)
{
    // In Chat, the cursor becomes a pointing hand over the left 20 pixels; elsewhere the default
    // cursor is restored.
    if (m_style == 2 && event->position().x() < 20)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CBubbleWin::keyPressEvent(QKeyEvent* event)
{
    // The Copy shortcut copies the selection; all other keys go to the scroll area, for example to
    // scroll.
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
    // Texts are joined in item order, the same order as the source records.
    return texts.join(u"\r\n"_s);
}

bool CBubbleWin::CopySelected() const
{
    if (SelectedCount() == 0) return false;
    QClipboard* clip = QGuiApplication::clipboard();
    // Nothing is copied when there is no selection or no clipboard; true means the text was handed
    // to the clipboard.
    if (!clip) return false;
    clip->setText(SelectedText());
    return true;
}

} // namespace tv
