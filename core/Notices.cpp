/*
 * Carries notices to the single handler registered with SetHandler and runs it on the owner
 * object's thread. Send calls the handler directly when the caller is already on that thread. From
 * any other thread it blocks the caller through a blocking queued call until the handler has
 * returned its result. Post queues a copy and returns at once. The shorthand overloads only fill a
 * Notice and forward it.
 */
#include "core/Notices.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tv {

void NoticeBus::SetHandler(NoticeHandler* handler, QObject* owner)
{
    m_handler = handler;
    m_owner = owner;
}

void NoticeBus::ClearHandler()
{
    m_handler = nullptr;
    m_owner = nullptr;
}

std::intptr_t NoticeBus::deliver(Notice& notice)
{
    // A queued notice that runs after ClearHandler finds no handler here and is dropped with
    // result 0.
    return m_handler ? m_handler->HandleNotice(notice) : 0;
}

std::intptr_t NoticeBus::Send(Notice notice)
{
    QObject* owner = m_owner.data();
    // The owner is held by QPointer, so an owner that has been destroyed reads as null and the
    // notice is dropped.
    if (!m_handler || !owner)
        return 0;
    // A blocking queued call to the caller's own thread would never return, so this case runs the
    // handler inline.
    if (QThread::currentThread() == owner->thread())
        return deliver(notice);
    std::intptr_t result = 0;
    // Capturing notice and result by reference is sound only because the caller waits here until
    // the lambda has finished.
    QMetaObject::invokeMethod(
        owner, [this, &notice, &result] { result = deliver(notice); }, Qt::BlockingQueuedConnection);
    return result;
}

void NoticeBus::Post(Notice notice)
{
    QObject* owner = m_owner.data();
    if (!m_handler || !owner)
        return;
    // The notice is captured by value because the caller returns before delivery. The lambda is
    // mutable because deliver takes a non-const reference.
    QMetaObject::invokeMethod(
        owner, [this, notice]() mutable { deliver(notice); }, Qt::QueuedConnection);
}

std::intptr_t NoticeBus::Send(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    Notice n;
    n.message = message;
    n.wParam = wParam;
    n.lParam = lParam;
    return Send(std::move(n));
}

void NoticeBus::Post(int message, std::intptr_t wParam, std::intptr_t lParam)
{
    Notice n;
    n.message = message;
    n.wParam = wParam;
    n.lParam = lParam;
    Post(std::move(n));
}

std::intptr_t NoticeBus::SendStatus(int code, const QString& text)
{
    Notice n;
    n.message = UM_STATUS;
    n.wParam = code;
    n.text = text;
    return Send(std::move(n));
}

void NoticeBus::PostStatus(int code, std::intptr_t lParam, const QString& text)
{
    Notice n;
    n.message = UM_STATUS;
    n.wParam = code;
    n.lParam = lParam;
    n.text = text;
    Post(std::move(n));
}

NoticeBus& notices()
{
    static NoticeBus bus;
    return bus;
}


} // namespace tv
