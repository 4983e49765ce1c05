#include "app/window/SplashWindow.h"

#include "app/window/AppIcons.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"splashWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // A program ended before the splash closed (a termination request at start) deletes it too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.8);
    m_picture = Picture(devicePixelRatioF());
    setFixedSize(m_picture.deviceIndependentSize().toSize());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QTimer::singleShot(kShowAfterMs, this, &QWidget::show);
    QTimer::singleShot(kShowAfterMs + kShownForMs, this, &QWidget::close);
}

QPixmap SplashWindow::Picture(qreal devicePixelRatio)
{
    const QSize size(420, 220);
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(0x2b, 0x6c, 0xc4));
    fill.setColorAt(1, QColor(0x15, 0x42, 0x8c));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 14, 14);
    const QRect icon(36, (size.height() - 96) / 2, 96, 96);
    appIcon(AppIcon::Program).paint(&p, icon);
    QFont title(u"Sans Serif"_s);
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(152, 0, size.width() - 170, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               u"Tellvane"_s);
    return pm;
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

namespace {
QDeadlineTimer g_startWait;
}

void ShowSplashDuringStart()
{
    new SplashWindow; // deletes itself once closed
    // The wait runs in the main loop (timers of the caller), not in a loop of its own, so that a
    // termination request during it ends the program as at any other time.
    g_startWait = QDeadlineTimer(SplashWindow::kStartWaitMs);
}

int StartWaitLeftMs()
{
    return g_startWait.isForever() ? 0 : int(std::max<qint64>(0, g_startWait.remainingTime()));
}

} // namespace tv
