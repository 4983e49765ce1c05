/*
 * Shows incoming messages in a frameless, always-on-top black window that covers the primary
 * screen. A single process-wide instance, held by a QPointer, is created by ShowFullScreen and
 * deletes itself when closed. The pointer then turns null, so the next message builds a new
 * window. Three parallel lists hold each message's sender line, text and arrival time, indexed
 * through the 1-based m_position. AddMessage jumps to the newest entry, keys and clicks step
 * through the entries, and a one-second timer counts down to closing.
 */
#include "ui/rules/FullScreen.h"

#include "core/Language.h"
#include "core/LogWriter.h"
#include "ui/Translate.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// At one tick per second, 2,000,000,000 ticks are about 63 years, so in practice this countdown
// never reaches zero.
constexpr int kUntilClosed = 2000000000;
constexpr int kMargin = 25;

QPointer<CFullScreen>& window()
{
    // QPointer resets itself to null when WA_DeleteOnClose deletes the window, which is how
    // window() notices a closed window.
    static QPointer<CFullScreen> w;
    return w;
}

QFont arialBold(int points)
{
    QFont f(u"Arial"_s);
    f.setBold(true);
    f.setPointSize(points);
    return f;
}

// Integer proportions place the 60 slices, so together they cover the full width without gaps even
// when the width is not a multiple of 60. Red stays at 230 while green and blue rise; slice 0 is
// (230, 0, 0) and slice 59 is (230, 177, 118), so the 255 cap is never reached.
void gradientLine(QPainter& p, int y, int width)
{
    // 60 pens from dark red to orange across the width.
    const int steps = 60;
    for (int i = 0; i < steps; ++i) {
        const int x0 = width * i / steps;
        const int x1 = width * (i + 1) / steps;
        p.fillRect(x0, y, x1 - x0, 3, QColor(230, std::min(255, 3 * i), std::min(255, 2 * i)));
    }
}

} // namespace

CFullScreen::CFullScreen()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(GetText(kRulesWindowTexts + 200));
    setCursor(Qt::ArrowCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
    m_tick.setInterval(1000);
    // Every tick counts down one second, and the window closes once the count reaches zero or goes
    // below it.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (--m_countdown <= 0) close();
    });
}

void CFullScreen::AddMessage(const QString& senderLine, const QString& text, int seconds)
{
    m_senders << senderLine;
    m_texts << text;
    m_dates << QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    // The newest message is shown even if the user was viewing an earlier one, and its seconds
    // replace the countdown that was running.
    m_position = int(m_texts.size());
    m_countdown = seconds == -1 ? kUntilClosed : seconds;
    m_tick.start();
    show();
    raise();
    activateWindow();
    setFocus();
    update();
}

QString CFullScreen::FooterRight() const
{
    return GetText(156).arg(m_position).arg(m_texts.size());
}

int CFullScreen::lowerSeparatorY() const
{
    // The footer band at the bottom is the height of one 10-point bold line plus 50 pixels.
    return height() - QFontMetrics(arialBold(10)).height() - 50;
}

void CFullScreen::paintEvent(QPaintEvent*)
{
    // Nothing is drawn before the first message or after closeEvent has reset the position to 0.
    if (m_position < 1) return;
    QPainter p(this);
    const int i = m_position - 1;
    const QPixmap picture = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64);
    p.drawPixmap(width() - picture.width() - 5, 5, picture);

    p.setFont(arialBold(26));
    p.setPen(QColor(255, 128, 0));
    const QRect senderArea(kMargin, kMargin, width() - picture.width() - 2 * kMargin, height() / 3);
    const QRect sender = p.boundingRect(senderArea, Qt::TextWordWrap, m_senders[i]);
    p.drawText(senderArea, Qt::TextWordWrap, m_senders[i]);
    // The upper separator sits a margin below whichever is taller, the icon or the wrapped sender
    // text.
    const int upper = std::max(picture.height(), sender.height()) + kMargin;
    gradientLine(p, upper, width());

    const int lower = lowerSeparatorY();
    const QRect textArea(kMargin, upper + 3 + kMargin, width() - 50 - kMargin, lower - upper - 3 - 2 * kMargin);
    // Tries sizes from 150 points down in steps of 2 until the wrapped text fits the area. If 4
    // points still fails, the loop ends with the 4-point font still set, and the text is drawn at
    // that size.
    int points = 150;
    for (; points > 2; points -= 2) {
        p.setFont(arialBold(points));
        const QRect need = p.boundingRect(textArea, Qt::TextWordWrap, m_texts[i]);
        if (need.width() <= textArea.width() && need.height() <= textArea.height()) break;
    }
    p.setPen(Qt::white);
    p.drawText(textArea, Qt::TextWordWrap, m_texts[i]);
    gradientLine(p, lower, width());

    p.setFont(arialBold(10));
    const QRect footer(kMargin, lower + 10, width() - 2 * kMargin, 40);
    // The three footer texts share one rectangle and are told apart only by their alignment.
    p.drawText(footer, Qt::AlignLeft, m_dates[i]);
    p.drawText(footer, Qt::AlignHCenter, GetText(155));
    p.drawText(footer, Qt::AlignRight, FooterRight());
}

void CFullScreen::step(int delta)
{
    const int next = m_position + delta;
    // Moves beyond the first or last message are ignored, so there is no wrap-around.
    if (next < 1 || next > m_texts.size()) return;
    m_position = next;
    update();
}

void CFullScreen::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Left:
        step(-1);
        break;
    case Qt::Key_Right:
        step(1);
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void CFullScreen::mousePressEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // A left click in the footer strip, between x 125 and 250 pixels from the right edge,
        // closes the window; a left click anywhere else steps back.
        if (at.y() > lowerSeparatorY() && at.x() >= 125 && at.x() <= width() - 250)
            close();
        else
            step(-1);
    } else if (e->button() == Qt::RightButton) {
        step(1);
    }
}

void CFullScreen::closeEvent(QCloseEvent* e)
{
    // The lists are cleared and the timer is stopped. Because of WA_DeleteOnClose the widget is
    // then deleted, so none of this state carries over to the next window.
    m_tick.stop();
    m_senders.clear();
    m_texts.clear();
    m_dates.clear();
    m_position = 0;
    QWidget::closeEvent(e);
}

void ShowFullScreen(const QString& senderLine, const QString& text, int seconds)
{
    // A new window is created only when none exists, so later messages are appended to the open
    // one.
    if (!window()) window() = new CFullScreen;
    window()->AddMessage(senderLine, text, seconds);
    Log().Write(u"Rule: full screen for "_s + senderLine);
}

CFullScreen* fullScreenWindow()
{
    return window().data();
}

} // namespace tv
