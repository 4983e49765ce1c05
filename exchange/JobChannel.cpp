/*
 * Runs every notice on the application's thread and hands it to whichever dialog is attached then.
 * Send waits for delivery; Post queues a copy and returns at once.
 */
#include "exchange/JobChannel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tv {

JobChannel& jobChannel()
{
    static JobChannel channel;
    return channel;
}

void JobChannel::deliver(Notice& notice)
{
    if (m_dialog) m_dialog->HandleNotice(notice);
}

void JobChannel::Send(Notice notice)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to deliver on, so the notice is dropped.
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
        deliver(notice);
        return;
    }
    // Capturing the notice by reference holds only because the blocking call keeps this frame
    // alive until delivery; from the application thread itself it would deadlock, hence the direct
    // path above.
    QMetaObject::invokeMethod(
        app, [this, &notice] { deliver(notice); }, Qt::BlockingQueuedConnection);
}

void JobChannel::Post(Notice notice)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [this, notice]() mutable { deliver(notice); }, Qt::QueuedConnection);
}

void JobChannel::Send(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    Send(Notice{message, wParam, lParam});
}

void JobChannel::Post(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    Post(Notice{message, wParam, lParam});
}

} // namespace tv
