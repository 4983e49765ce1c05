#pragma once
// A manual-reset event: set stays set until reset; Wait returns at once while it is set.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace blue {

class ManualEvent {
public:
    void Set()
    {
        {
            std::lock_guard lock(m_lock);
            m_set = true;
        }
        // Outside the lock: a waiter woken while we still hold it would only block on it again.
        m_changed.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(m_lock);
        m_set = false;
    }
    void Wait()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_set; });
    }
    // True when it was set within `limit`.
    bool WaitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [this] { return m_set; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

} // namespace blue
