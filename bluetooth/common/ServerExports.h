#pragma once
// The exports of a back end, over its server class: one server object per process, created by the
// first CreateServer and deleted by StopServer. A call that comes while StopServer runs on another
// thread keeps the object alive until it returns.

#include "bluetooth/common/DriverSide.h"
#include "bluetooth/include/BlueDriver.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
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

// The exports every back end answers alike. Returned texts live in a per-thread slot until the
// thread's next call of the same export.
template <class Server> const char16_t* SendCommandOf(ServerHolder<Server>& holder, const char16_t* command)
{
    thread_local QString slot;
    auto server = holder.Get();
    return Returned(slot, server ? server->SendText(FromWide(command)) : QString());
}

template <class Server>
const unsigned char* SendBinCommandOf(ServerHolder<Server>& holder, const char16_t* command, int32_t* length)
{
    thread_local QByteArray slot;
    auto server = holder.Get();
    slot = server ? server->SendBinary(FromWide(command)) : QByteArray();
    if (length) *length = int32_t(slot.size());
    return reinterpret_cast<const unsigned char*>(slot.constData());
}

template <class Server> int32_t IsConnectedOf(ServerHolder<Server>& holder)
{
    auto server = holder.Get();
    return server && server->IsConnected() ? 1 : 0;
}

template <class Server> const char16_t* ErrorMsgOf(ServerHolder<Server>& holder)
{
    thread_local QString slot;
    auto server = holder.Get();
    return Returned(slot, server ? server->LastError() : QString());
}

template <class Server> int32_t PortOf(ServerHolder<Server>& holder)
{
    auto server = holder.Get();
    return server ? server->Port() : -99;
}

// The back end's one holder: each back end library has its own server class, so its own instance.
template <class Server> ServerHolder<Server>& HolderOf()
{
    static ServerHolder<Server> instance;
    return instance;
}

} // namespace blue

// Defines the exports every back end answers alike over the holder of `Server`; a back end's
// Exports.cpp adds CreateServer, StopServer and ConnectedTo, which differ.
#define BLUE_SHARED_EXPORTS(Server)                                                                          \
    BLUE_EXPORT const char16_t* SendCommand(const char16_t* command)                                         \
    {                                                                                                        \
        return blue::SendCommandOf(blue::HolderOf<Server>(), command);                                       \
    }                                                                                                        \
    BLUE_EXPORT const unsigned char* SendBinCommand(const char16_t* command, int32_t* length)                \
    {                                                                                                        \
        return blue::SendBinCommandOf(blue::HolderOf<Server>(), command, length);                            \
    }                                                                                                        \
    BLUE_EXPORT int32_t IsConnected()                                                                        \
    {                                                                                                        \
        return blue::IsConnectedOf(blue::HolderOf<Server>());                                                \
    }                                                                                                        \
    BLUE_EXPORT const char16_t* GetErrorMsg()                                                                \
    {                                                                                                        \
        return blue::ErrorMsgOf(blue::HolderOf<Server>());                                                   \
    }                                                                                                        \
    BLUE_EXPORT int32_t GetPort()                                                                            \
    {                                                                                                        \
        return blue::PortOf(blue::HolderOf<Server>());                                                       \
    }
