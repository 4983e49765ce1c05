/*
 * A frameless, always-on-top card near the bottom-right of the work area shows a message's title,
 * body and optional picture, then fades in, holds and fades out. One counter drives both 100 ms
 * timers: the fade-in raises it to 300, then the fade-out lowers it from 100 to 0 and hides the
 * card. SetText stores the texts and starts the fade; SetPicture lays out, places and shows the
 * card. While the pointer is over the card it stays fully visible. A left click calls `action`
 * with the message id.
 */
#include "ui/notify/CoolMsg.h"

#include "ui/call/CallWindow.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kWidth = 230;
constexpr int kHeight = 80;
constexpr int kPicture = 48;

QFont popupFont(bool bold, bool underline)
{
    QFont f(u"Arial"_s);
    f.setPointSize(8);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

} // namespace

CCoolMsg::CCoolMsg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setFixedSize(kWidth, kHeight);
    m_fadeIn.setInterval(100);
    m_fadeOut.setInterval(100);
    connect(&m_fadeIn, &QTimer::timeout, this, &CCoolMsg::FadeInStep);
    connect(&m_fadeOut, &QTimer::timeout, this, &CCoolMsg::FadeOutStep);
    layoutTexts();
}

void CCoolMsg::SetPicture(const QString& path)
{
    m_picture = LoadFittedPicture(path, kPicture);
    layoutTexts();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // 25 pixels in from the right and bottom of the available area; the +1 turns the inclusive
        // right() and bottom() into outer edges.
        move(work.right() + 1 - width() - 25, work.bottom() + 1 - height() - 25);
    }
    // Shown at the opacity the counter gives, so a fresh popup (counter 0) starts invisible and
    // the fade-in brings it up.
    setWindowOpacity(m_counter / 100.0);
    show();
    raise();
}

void CCoolMsg::SetText(const QString& title, const QString& body, std::int32_t messageId)
{
    m_messageId = messageId;
    QString trimmed = title;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    m_title = trimmed;
    m_body = body;
    layoutTexts();
    m_fadeOut.stop();
    m_fadeIn.start();
    update();
}

void CCoolMsg::Reset()
{
    m_fadeIn.stop();
    m_fadeOut.stop();
    m_title.clear();
    m_body.clear();
    m_messageId = -1;
    m_zone = Zone::None;
    m_counter = 0;
    hide();
}

void CCoolMsg::layoutTexts()
{
    const QFontMetrics metrics(popupFont(false, true));
    const int line = metrics.height() > 0 ? metrics.height() : 15;
    // A picture takes the right 60 pixels; without one the text runs to 21 pixels from the edge.
    const int right = m_picture.isNull() ? width() - 21 : width() - 60;
    m_titleArea = QRect(QPoint(43, 10), QPoint(right, 10 + line + 1));
    // With a 14-pixel line the title spans y 10 to 25 and the body 29 to 70.
    m_bodyArea = QRect(QPoint(43, 10 + line + 5), QPoint(right, height() - 10));
}

void CCoolMsg::FadeInStep()
{
    // From 0, at 5 per tick, opacity reaches 1 after 20 ticks (2 s); the counter then climbs to
    // 300 over 40 more ticks, a 4 s hold at full opacity.
    if (m_counter < 300) {
        m_counter += 5;
        if (m_counter <= 100) setWindowOpacity(m_counter / 100.0);
    }
    if (m_counter >= 300) {
        m_fadeIn.stop();
        m_counter = 100;
        m_fadeOut.start();
    }
}

void CCoolMsg::FadeOutStep()
{
    if (m_pointerInside) return;
    if (m_counter > 0) {
        // Opacity is set before the step down, so it goes 1.0, 0.95 … 0.05 over 20 ticks, and the
        // card hides on the next tick without reaching 0.
        setWindowOpacity(m_counter / 100.0);
        m_counter -= 5;
        return;
    }
    m_fadeOut.stop();
    hide();
}

CCoolMsg::Zone CCoolMsg::zoneAt(const QPoint& at) const
{
    // The delete zone is tested first, so it wins where it overlaps the text areas.
    if (DeleteZone().contains(at)) return Zone::Delete;
    if (m_titleArea.contains(at)) return Zone::Title;
    if (m_bodyArea.contains(at)) return Zone::Body;
    return Zone::None;
}

void CCoolMsg::enterEvent(QEnterEvent* event)
{
    m_pointerInside = true;
    // Entering cancels any fade: the card goes fully opaque, and the fade-out waits in FadeOutStep
    // until the pointer leaves, then fades from full with no hold.
    m_counter = 100;
    setWindowOpacity(1.0);
    m_fadeIn.stop();
    m_fadeOut.start();
    QWidget::enterEvent(event);
}

void CCoolMsg::leaveEvent(QEvent* event)
{
    m_pointerInside = false;
    m_zone = Zone::None;
    update();
    QWidget::leaveEvent(event);
}

void CCoolMsg::mouseMoveEvent(QMouseEvent* event)
{
    const Zone zone = zoneAt(event->position().toPoint());
    setCursor(zone == Zone::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (zone != m_zone) {
        m_zone = zone;
        update();
    }
}

void CCoolMsg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !action) return;
    const Zone zone = zoneAt(event->position().toPoint());
    if (zone == Zone::Delete)
        action(99, m_messageId);
    else if (zone != Zone::None)
        action(-1, m_messageId);
}

void CCoolMsg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background: a light card with a mail mark at the left and the delete mark under it.
    QLinearGradient back(0, 0, 0, height());
    back.setColorAt(0, QColor(0xFD, 0xFE, 0xFF));
    back.setColorAt(1, QColor(0xE3, 0xEC, 0xF7));
    p.fillRect(rect(), back);
    p.setPen(QColor(0x7A, 0x96, 0xBE));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect envelope(10, 12, 24, 17);
    p.setBrush(QColor(0xFF, 0xF4, 0xD6));
    p.setPen(QPen(QColor(0xC0, 0x90, 0x30), 1.2));
    p.drawRoundedRect(envelope, 2, 2);
    p.drawPolyline(QPolygon(
        {envelope.topLeft(), QPoint(envelope.center().x(), envelope.center().y() + 2), envelope.topRight()}));

    const QRect del = DeleteZone();
    p.setBrush(m_zone == Zone::Delete ? QColor(0xD9, 0x30, 0x25) : QColor(0xB0, 0xB8, 0xC4));
    p.setPen(Qt::NoPen);
    p.drawEllipse(del);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(del.center() + QPoint(-4, -4), del.center() + QPoint(4, 4));
    p.drawLine(del.center() + QPoint(4, -4), del.center() + QPoint(-4, 4));

    if (!m_picture.isNull()) {
        // The picture is centred on x = width - 34; one 48 pixels wide spans x 172 to 219 of the
        // 230-pixel card.
        const QRect box(width() - 34 - m_picture.width() / 2, 10, m_picture.width(), m_picture.height());
        p.drawImage(box, m_picture);
        p.setPen(QColor(0x2F, 0x32, 0x35));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(-1, -1, 0, 0));
    }

    p.setPen(Qt::black);
    const QFont titleFont = popupFont(true, false);
    p.setFont(titleFont);
    p.drawText(m_titleArea, Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, m_titleArea.width()));
    const QFont bodyFont = popupFont(false, m_zone == Zone::Body);
    p.setFont(bodyFont);
    // Wrapped at words; what does not fit ends with an ellipsis on its last visible line.
    const QFontMetrics bm(bodyFont);
    const int lines = std::max(1, m_bodyArea.height() / bm.lineSpacing());
    QStringList out;
    // simplified() folds line breaks and runs of blanks into single spaces, so the body wraps as
    // one paragraph.
    QString rest = m_body.simplified();
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        if (i == lines - 1) {
            out << bm.elidedText(rest, Qt::ElideRight, m_bodyArea.width());
            break;
        }
        int cut = std::min<int>(rest.size(), 400); // a line never holds more; keeps a huge text cheap
        // Each pass steps back to the last blank before the cut, or drops one character when there
        // is none, so a word wider than the line is broken inside. For "hello world again", too
        // wide at 17, the cut falls to 11, then to 5 if still too wide.
        while (cut > 0 && bm.horizontalAdvance(rest.left(cut)) > m_bodyArea.width()) {
            const int blank = rest.lastIndexOf(u' ', cut - 1);
            cut = blank > 0 ? blank : cut - 1;
        }
        // At least one character is taken, so the loop advances even when one character is wider
        // than the area.
        if (cut == 0) cut = 1;
        out << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    p.drawText(m_bodyArea, Qt::AlignLeft | Qt::AlignTop, out.join(u'\n'));
}

} // namespace tv
