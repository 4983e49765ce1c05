#pragma once
// The exports of a back end, over its server class: one server object per process, created by the
// first CreateServer and deleted by StopServer. A call that comes while StopServer runs on another
// thread keeps the object alive until it returns.

#include "bluetooth/common/DriverSide.h"

#include <QString>
#include <memory>
#include <mutex>

namespace blue {

template <class Server> class ServerHolder {
public:
    std::shared_ptr<Server> Get()
    {
        std::lock_guard lock(m_lock);
        return m_server;
    }
    std::shared_ptr<Server> GetOrCreate(const std::function<std::shared_ptr<Server>()>& make)
    {
        std::lock_guard lock(m_lock);
        if (!m_server) m_server = make();
        return m_server;
    }
    std::shared_ptr<Server> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_server, nullptr);
    }

private:
    std::mutex m_lock;
    std::shared_ptr<Server> m_server;
};

} // namespace blue
