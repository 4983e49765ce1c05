#pragma once
// What the server of every back end keeps alike: the connected flag, the port, the last error, the
// phone's address and the driver's log with its switch.
//
// Threads: the flag and the port are atomic. The last error and the phone's address are guarded by
// m_lock, which a server also takes for its own state that changes together with them (the reply
// of an exchange, for one).

#include "bluetooth/common/DriverLog.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

namespace blue {

class ServerBase {
public:
    ServerBase(const ServerBase&) = delete;
    ServerBase& operator=(const ServerBase&) = delete;

    // One command for one reply: the reply's text, empty when there is none or it is no UTF-8
    // text (LastError then says why); or its bytes.
    QString SendText(const QString& command);
    QByteArray SendBinary(const QString& command);
    bool IsConnected() const { return m_connected; }
    // The phone's address; empty when none is connected or the stack does not say.
    QString ConnectedTo() const;
    QString LastError() const;
    int Port() const { return m_port; }

protected:
    explicit ServerBase(QString logName) : m_log(std::move(logName)) {}
    ~ServerBase() = default;

    // Writes the command's frame and waits for the reply's body; false when there is none.
    virtual bool exchange(const QString& command, QByteArray& payload) = 0;

    // Places the log ("<folder>/<log name>", the library's "logs" folder when empty) and switches
    // it on or off.
    void openLog(bool logging, const QString& logFolder, const void* libraryFunction);
    void setError(const QString& text);
    // Writes a line while logging is on; `now` false holds it until the exchange ends.
    void log(const QString& text, bool now = true);

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_port{0};
    bool m_logging = false;
    DriverLog m_log;

    mutable std::mutex m_lock;
    QString m_peer;
    QString m_lastError;
};

} // namespace blue
