#pragma once
// The control channel: one command per line, words separated by tabs, one reply line each
// ("OK", "OK\t<data>" or "ERR\t<reason>"). The commands are listed in README.md.

#include "phone/CommandHandler.h"
#include "phone/PhoneServer.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

namespace tv::phone {

class ControlChannel : public QObject {
    Q_OBJECT
public:
    ControlChannel(PhoneModel& model, CommandHandler& handler, PhoneServer& server,
                   std::function<void()> quit, QObject* parent = nullptr);

    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const { return m_server.serverPort(); }

    // One control line in, its reply out (the socket side only cuts lines).
    QString Execute(const QString& line);

private:
    PhoneModel& m_model;
    CommandHandler& m_handler;
    PhoneServer& m_phone;
    std::function<void()> m_quit;
    QTcpServer m_server;
};

} // namespace tv::phone
