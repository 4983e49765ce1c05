/*
 * Builds the status bar's five labels and runs the busy animation in pane 3. The labels are stored
 * by pane number 1 to 5: pane 1 is added as a stretching normal widget, panes 2 to 5 as permanent
 * widgets on the right. SetText and Text ignore any other number. SetBusy starts or stops a 500 ms
 * timer whose ticks call nextFrame, which paints the next of eight ring frames into pane 3.
 */
#include "app/window/StatusPanes.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Eight frames of 500 ms each, so the bright dot goes once round the ring every 4 seconds.
constexpr int kFrames = 8;
constexpr int kFrameMs = 500;
// Pane 3's text whenever the animation is stopped.
const QString kIdleBusyPane = u"     "_s;

// One frame of the busy animation: a ring with a bright segment that moves on by one eighth.
QPixmap busyFrame(int frame, qreal dpr, const QColor& colour)
{
    QPixmap pm(QSize(16, 16) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kFrames; ++i) {
        QColor c = colour;
        // Only the dot whose index equals `frame` is opaque; the other seven are drawn at a
        // quarter alpha.
        c.setAlphaF(i == frame ? 1.0 : 0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.save();
        p.translate(8, 8);
        // Dot i sits at i × 45 degrees around the centre (8, 8); frame 2, for example, lights the
        // dot at 90 degrees.
        p.rotate(360.0 * i / kFrames);
        p.drawEllipse(QPointF(0, -5.5), 1.6, 1.6);
        p.restore();
    }
    return pm;
}

} // namespace

StatusPanes::StatusPanes(QStatusBar* bar) : QObject(bar)
{
    // Slot 0 of m_panes stays null; every access first checks the number is within 1 to 5.
    m_panes[1] = new QLabel(bar);
    bar->addWidget(m_panes[1], 1);
    for (int pane = 2; pane <= 5; ++pane) {
        m_panes[pane] = new QLabel(bar);
        m_panes[pane]->setAlignment(Qt::AlignCenter);
        m_panes[pane]->setMinimumWidth(pane == 3 ? 24 : 60);
        bar->addPermanentWidget(m_panes[pane]);
    }
    m_panes[3]->setText(kIdleBusyPane);
    m_panes[4]->setText(u" - 0 - "_s); // the send counter's idle form
    m_panes[5]->setText(u" WIFI "_s);
    m_panes[1]->setObjectName(u"statusInfo"_s);
    m_panes[5]->setObjectName(u"statusLink"_s);
    m_animation.setInterval(kFrameMs);
    connect(&m_animation, &QTimer::timeout, this, &StatusPanes::nextFrame);
}

void StatusPanes::SetText(int pane, const QString& text)
{
    // A number outside 1 to 5 is ignored, and so is text equal to what the label already shows.
    if (pane < 1 || pane > 5 || m_panes[pane]->text() == text) return;
    m_panes[pane]->setText(text);
}

QString StatusPanes::Text(int pane) const
{
    return pane >= 1 && pane <= 5 ? m_panes[pane]->text() : QString();
}

void StatusPanes::SetBusy(bool busy)
{
    if (busy == m_animation.isActive()) return;
    if (busy) {
        // Starting over at frame 0 and drawing it at once means the ring appears immediately
        // instead of after the first 500 ms tick.
        m_frame = 0;
        nextFrame();
        m_animation.start();
    } else {
        m_animation.stop();
        // clear() drops the last frame's pixmap before the idle text is put back.
        m_panes[3]->clear();
        m_panes[3]->setText(kIdleBusyPane);
    }
}

void StatusPanes::nextFrame()
{
    QLabel* pane = m_panes[3];
    pane->setPixmap(
        busyFrame(m_frame, pane->devicePixelRatioF(), pane->palette().color(QPalette::Highlight)));
    // The index wraps from 7 back to 0.
    m_frame = (m_frame + 1) % kFrames;
}

} // namespace tv
