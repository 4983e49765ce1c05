/*
 * Draws and handles one notification entry. The constructor looks the message up in the inbox and
 * the number in the contacts once, fixing the name, text, picture and time shown. commandAt maps a
 * point to a command using fixed button boxes and the text line. The cursor, tooltips and clicks
 * all go through commandAt, so what is clickable follows one set of rules, and a click hands the
 * command to the command callback.
 */
#include "ui/notify/NotificationPanel.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "store/Store.h"
#include "ui/call/CallWindow.h"
#include "ui/notify/AlertLook.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kPicture = 50;
constexpr int kButton = 16;

QFont entryFont(const QFont& base, int weight)
{
    QFont f = base;
    f.setPointSize(8);
    f.setWeight(QFont::Weight(weight));
    return f;
}

int lineHeight(const QFont& base)
{
    // One line is the bold font's height plus 4; the title and text lines both use it, so TextArea
    // and paintEvent agree.
    return QFontMetrics(entryFont(base, 700)).height() + 4;
}

void paintReply(QPainter& p, const QRect& r, const QColor& ink)
{
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(r.left() + 6, r.top() + 3);
    arrow.lineTo(r.left() + 2, r.top() + 7);
    arrow.lineTo(r.left() + 6, r.top() + 11);
    arrow.moveTo(r.left() + 2, r.top() + 7);
    arrow.cubicTo(r.left() + 10, r.top() + 7, r.right() - 1, r.top() + 9, r.right() - 1, r.bottom() - 1);
    p.drawPath(arrow);
}

} // namespace

CNotificationPanel::CNotificationPanel(int kind, const QString& number, std::int32_t localId, int look,
                                       QWidget* parent)
    : QWidget(parent), m_kind(kind), m_number(number), m_look(look)
{
    // 65 high, so that entries stacked 66 apart by the window leave a one-pixel line between them.
    setFixedSize(220, 65);
    setMouseTracking(true);
    // Hours and minutes only, in the user's notation.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // A short format such as "HH:mm:ss" becomes "HH:mm"; the time is taken once, when the entry is
    // made.
    format.remove(u":ss"_s).remove(u".ss"_s);
    m_time = QLocale::system().toString(QTime::currentTime(), format);
    // The buttons sit in a row at the bottom right, 20 pixels apart: call at x 160, reply at 180
    // and delete at 200, all from y 46.
    m_deleteArea = QRect(200, 46, kButton, kButton);
    m_replyArea = QRect(180, 46, kButton, kButton);
    m_callArea = QRect(160, 46, kButton, kButton);

    MessageRecord message;
    // The id stays -1 unless the message is found, so an entry for a missing message is skipped by
    // the window's removal by id and by its pruning.
    if (localId != -1 && store().inbox.FindById(localId, &message)) {
        m_localId = message.LocalId;
        m_text = message.Text;
        m_administrator = (message.Flags & flags::Admin) != 0;
    }
    Contact contact;
    if (!number.isEmpty() && contactList().FindByNumber(number, &contact)) {
        m_contactKnown = true;
        m_displayName = contact.name.isEmpty() ? number : contact.name;
        m_picture = LoadFittedPicture(ContactPicturePath(contact.id), kPicture);
    } else {
        m_displayName = number;
    }
    // Unknown numbers get the default picture with an empty name; known contacts get it only when
    // no picture file loaded.
    if (m_picture.isNull()) m_picture = DefaultPicture(m_contactKnown ? m_displayName : QString(), kPicture);
    if (kind == MissedCall) m_text = GetText(427);
}

void CNotificationPanel::AddMissedCall()
{
    ++m_count;
    update();
}

QString CNotificationPanel::TitleText() const
{
    // With a count of 3 the title is the name followed by " (3)".
    return m_count == 1 ? m_displayName : u"%1 (%2)"_s.arg(m_displayName).arg(m_count);
}

QString CNotificationPanel::TextTip() const
{
    return m_text.size() > 60 ? m_text.left(60) + u"..."_s : m_text;
}

QRect CNotificationPanel::TextArea() const
{
    const int line = lineHeight(font());
    // The second line starts at x 66, clear of the 50-pixel picture at x 6, begins 3 pixels below
    // the title line and stops 2 pixels short of the right edge.
    return QRect(66, 6 + line + 3, width() - 2 - 66, line);
}

int CNotificationPanel::commandAt(const QPoint& at) const
{
    // Delete exists only for SMS, and reply and call never for administrator notices; the text
    // line gives Open for an SMS and Dismiss for missed calls, and 0 means no command.
    if (m_kind == NewSms && m_deleteArea.contains(at)) return Delete;
    if (!m_administrator && m_replyArea.contains(at)) return Reply;
    if (!m_administrator && m_callArea.contains(at)) return Call;
    if (TextArea().contains(at)) return m_kind == NewSms ? Open : Dismiss;
    return 0;
}

void CNotificationPanel::mouseMoveEvent(QMouseEvent* event)
{
    const int c = commandAt(event->position().toPoint());
    // Over the text, Dismiss shows the hand only for known contacts.
    const bool hand = c == Reply || c == Call || c == Delete || c == Open || (c == Dismiss && m_contactKnown);
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CNotificationPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int c = commandAt(event->position().toPoint());
    if (c && command) command(this, c);
}

bool CNotificationPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        switch (commandAt(help->pos())) {
        case Delete:
            tip = GetText(423);
            break;
        case Reply:
            tip = GetText(425);
            break;
        case Call:
            tip = GetText(424);
            break;
        case Open:
        case Dismiss:
            tip = TextTip();
            break;
        default:
            break;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The tooltip event is always consumed; an empty tip, over no command or an empty text,
        // hides any tip still shown.
        return true;
    }
    return QWidget::event(event);
}

void CNotificationPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AlertColours colours = AlertColoursOf(m_look);
    p.fillRect(rect(), colours.entry);
    p.drawImage(6, 6, m_picture);

    const int line = lineHeight(font());
    const QRect titleLine(66, 6, width() - 2 - 66, line);
    const QFont normal = entryFont(font(), 400);
    const QFont bold = entryFont(font(), 700);
    p.setPen(colours.entryText);
    p.setFont(normal);
    // The time is right-aligned and its width plus 4 is kept free, with the name elided into what
    // is left.
    const int timeWidth = QFontMetrics(normal).horizontalAdvance(m_time) + 4;
    p.drawText(titleLine, Qt::AlignRight | Qt::AlignVCenter, m_time);
    p.setFont(bold);
    p.drawText(titleLine.adjusted(0, 0, -timeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(TitleText(), Qt::ElideRight, titleLine.width() - timeWidth));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(titleLine.left(), titleLine.bottom() + 1, titleLine.right(), titleLine.bottom() + 1);

    p.setPen(colours.entryText);
    p.setFont(normal);
    const QRect text = TextArea();
    p.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(normal).elidedText(m_text.left(300).replace(u'\n', u' '), Qt::ElideRight, text.width()));

    if (!m_administrator) {
        paintReply(p, m_replyArea, colours.entryText);
        PaintHandset(p, QRectF(m_callArea).adjusted(1, 1, -1, -1), colours.entryText, false);
    }
    if (m_kind == NewSms) PaintCloseMark(p, m_deleteArea, colours.entryText);
}

} // namespace tv
