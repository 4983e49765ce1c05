#include "app/shell/EventThread.h"

#include "core/CrashReporter.h"
#include "core/LogWriter.h"
#include "platform/NamedEvent.h"

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// How often a waiting thread looks at its stop flag. Signals are never missed in between: the
// wait continues from the event's generation ticket.
constexpr int kStopCheckMs = 200;

} // namespace

EventThread::EventThread(QString eventName, std::function<void(NamedEvent&)> action)
    : m_name(std::move(eventName)), m_action(std::move(action))
{
}

EventThread::~EventThread() { Stop(); }

bool EventThread::Start()
{
    if (m_thread.joinable())
        return true;
    m_stop = false;
    m_ready = std::promise<bool>();
    std::future<bool> ready = m_ready.get_future();
    m_thread = std::thread([this] {
        CrashReporter::PrepareThread();
        run();
    });
    return ready.get();
}

void EventThread::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void EventThread::run()
{
    NamedEvent event(m_name);
    if (!event.IsValid()) {
        Log().Write(u"Cannot open event "_s + m_name + u": "_s + event.ErrorText());
        m_ready.set_value(false);
        return;
    }
    quint32 ticket = event.Generation();
    m_ready.set_value(true);
    while (!m_stop) {
        if (event.Wait(kStopCheckMs, &ticket) != NamedEvent::Signalled || m_stop)
            continue;
        m_action(event);
        ticket = event.Generation();
    }
}

} // namespace tv
