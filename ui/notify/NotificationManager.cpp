/*
 * Runs the stacked notification window. AddNotification creates a CNotificationPanel per new SMS
 * or per number with missed calls, restack lays the entries out and sizes the window, and place
 * puts it on a screen's work area. Each entry reports its commands to RunCommand, which removes
 * the entry before calling reply, call or popupAction. A drag the user starts on the band sets
 * m_userPlace; other moves while the window is shown are undone by placing it again.
 */
#include "ui/notify/NotificationManager.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "store/Store.h"
#include "ui/notify/AlertLook.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Entries are 65 high and stacked 66 apart, leaving one-pixel lines between them; the window is
// 222 wide around 220-wide entries.
constexpr int kEntryHeight = 66;
constexpr int kWidth = 222;
constexpr int kClose = 16;

} // namespace

CNotificationManager::CNotificationManager(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(GetText(422));
    setMouseTracking(true);
    QFont title = font();
    title.setPointSize(8);
    title.setWeight(QFont::Black);
    m_titleHeight = QFontMetrics(title).height() + 11;
    resize(kWidth, m_titleHeight);
    m_fade.setInterval(100);
    // Opacity rises 5 percent every 100 ms and is full after 20 ticks (2 s); the timer stops on
    // the tick after that, when the counter reaches 105.
    connect(&m_fade, &QTimer::timeout, this, [this] {
        m_fadeCounter += 5;
        setWindowOpacity(std::min(m_fadeCounter, 100) / 100.0);
        if (m_fadeCounter > 100) m_fade.stop();
    });
}

QRect CNotificationManager::CloseArea() const
{
    // A 16 × 16 box, 5 pixels in from the right edge and centred in the band; at width 222 its
    // left is 201.
    return QRect(width() - kClose - 5, (m_titleHeight - kClose) / 2, kClose, kClose);
}

void CNotificationManager::AddNotification(int kind, const QString& number, std::int32_t localId)
{
    // A further missed call from a number already listed only raises that entry's count; the
    // window is neither shown again nor faded.
    if (kind == CNotificationPanel::MissedCall) {
        for (CNotificationPanel* entry : m_entries) {
            if (entry->Kind() == CNotificationPanel::MissedCall && entry->Number() == number) {
                entry->AddMissedCall();
                return;
            }
        }
    }
    auto* entry = new CNotificationPanel(kind, number, localId, m_look, this);
    entry->command = [this](CNotificationPanel* e, int c) { RunCommand(e, c); };
    // Read before restack and show, since whether the window was hidden decides whether it is
    // placed anew.
    const bool appearing = !isVisible();
    m_entries.append(entry);
    restack();
    // Placed anew each time it appears: emptied and refilled it is back in its corner, not where
    // a window manager would put a new window.
    if (appearing) place();
    if (m_entries.size() == 1) {
        m_fadeCounter = 0;
        setWindowOpacity(0.0);
        m_fade.start();
    }
    show();
    raise();
}

void CNotificationManager::restack()
{
    // With a 25-pixel band and two entries, the entries start at y 24 and 90 and the window is 25
    // + 132 + 1 = 158 high.
    int y = m_titleHeight - 1;
    for (CNotificationPanel* entry : m_entries) {
        entry->setGeometry(1, y, 220, kEntryHeight - 1);
        entry->show();
        y += kEntryHeight;
    }
    setFixedSize(kWidth, m_titleHeight + int(m_entries.size()) * kEntryHeight + 1);
    // When the last entry is gone the window hides and the drag state ends, so the next appearance
    // is placed fresh by AddNotification.
    if (m_entries.isEmpty()) {
        hide();
        m_dragging = false;
    } else if (isVisible()) {
        place(); // grown: still whole on the work area
    }
    update();
}

QPoint CNotificationManager::PlaceIn(const QRect& workArea, const QSize& size, const std::optional<QPoint>& userPlace)
{
    // For a 1920 × 1040 work area at 0,0 and a 222 × 158 window, the default is (1688, 100); any
    // point is clamped to x 0..1698 and y 0..882, and a window taller than the area keeps its top
    // on the area's top.
    QPoint at = userPlace.value_or(QPoint(workArea.right() + 1 - size.width() - 10, workArea.top() + 100));
    at.setX(std::max(workArea.left(), std::min(at.x(), workArea.right() + 1 - size.width())));
    at.setY(std::max(workArea.top(), std::min(at.y(), workArea.bottom() + 1 - size.height())));
    return at;
}

void CNotificationManager::place()
{
    // Uses the screen under the user's place, else the primary screen; with no screen the window
    // stays where it is.
    const QScreen* screen = m_userPlace ? QGuiApplication::screenAt(*m_userPlace) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QPoint at = PlaceIn(screen->availableGeometry(), size(), m_userPlace);
    // Moving only on a change ends the loop with moveEvent: the queued place finds the window
    // already where it belongs.
    if (at != pos()) move(at);
}

void CNotificationManager::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!isVisible()) return;
    // Only a move the user started counts. A window manager that moves the window by itself (one
    // that keeps the program's tool windows with its main window when that one is restored) is
    // undone: the window stays at its place.
    if (m_dragging)
        m_userPlace = pos();
    else
        QMetaObject::invokeMethod(this, &CNotificationManager::place, Qt::QueuedConnection);
}

void CNotificationManager::remove(CNotificationPanel* entry)
{
    if (!m_entries.removeOne(entry)) return;
    entry->hide();
    // Deleted later because remove runs from within the entry's own mouse release, through
    // RunCommand.
    entry->deleteLater();
    restack();
    linkState().newMessageArrived = false;
}

void CNotificationManager::RemoveNotificationsFor(std::int32_t localId)
{
    // Entries without an inbox id never match; only the first entry with the id is removed.
    if (localId == -1) return;
    for (CNotificationPanel* entry : m_entries) {
        if (entry->LocalId() == localId) {
            remove(entry);
            return;
        }
    }
}

void CNotificationManager::PruneHandled()
{
    const QList<CNotificationPanel*> entries = m_entries;
    for (CNotificationPanel* entry : entries) {
        if (entry->Kind() != CNotificationPanel::NewSms || entry->LocalId() == -1) continue;
        MessageRecord message;
        if (!store().inbox.FindById(entry->LocalId(), &message) || (message.Flags & flags::Read))
            remove(entry);
    }
}

void CNotificationManager::CloseAll()
{
    for (CNotificationPanel* entry : m_entries)
        entry->deleteLater();
    m_entries.clear();
    m_fade.stop();
    hide();
    m_dragging = false;
}

void CNotificationManager::RunCommand(CNotificationPanel* entry, int command)
{
    const QString number = entry->Number();
    const std::int32_t id = entry->LocalId();
    // Number and id are read first; remove takes the entry out of the list and schedules its
    // deletion. Dismiss and unknown commands only remove the entry.
    remove(entry);
    switch (command) {
    case CNotificationPanel::Reply:
        if (!number.isEmpty() && reply) reply(number, id);
        break;
    case CNotificationPanel::Call:
        if (call) call(number);
        break;
    case CNotificationPanel::Delete:
        // The entry's own message: another SMS may have arrived since this one.
        if (id != -1 && popupAction) popupAction(99, id);
        break;
    case CNotificationPanel::Open:
        if (popupAction) popupAction(1, id);
        break;
    default:
        break;
    }
}

void CNotificationManager::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AlertColours colours = AlertColoursOf(m_look);
    p.fillRect(rect(), QColor(0x3C, 0x46, 0x3C));
    PaintAlertBand(p, QRect(0, 0, width(), m_titleHeight), m_look, GetText(422));
    p.setPen(QPen(colours.frame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(colours.frame);
    p.drawLine(0, m_titleHeight - 1, width(), m_titleHeight - 1);
    const QRect close = CloseArea();
    p.setPen(QPen(colours.title, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(close.topLeft() + QPoint(4, 4), close.bottomRight() - QPoint(3, 3));
    p.drawLine(QPoint(close.right() - 3, close.top() + 4), QPoint(close.left() + 4, close.bottom() - 3));
}

void CNotificationManager::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (CloseArea().contains(event->position().toPoint())) {
        CloseAll();
        return;
    }
    // m_dragging holds whether the platform started a move and stays set until the window hides,
    // so every later move counts as the user's place.
    if (windowHandle()) m_dragging = windowHandle()->startSystemMove();
}

void CNotificationManager::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(CloseArea().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace tv
