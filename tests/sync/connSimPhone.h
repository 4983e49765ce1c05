#pragma once
// tellvane-phone as a child process for the connection tests: started on free ports, driven through
// its control channel, stopped with SIGTERM.

#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

namespace tv::test {

class SimPhone {
public:
    // Extra options, e.g. {"--generate", "20"} or {"--load", file}.
    explicit SimPhone(const QStringList& options = {})
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binFolder() + QStringLiteral("/tellvane-phone"),
                        QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--control"), QStringLiteral("0")} +
                            options);
        waitFor([&] {
            m_process.waitForReadyRead(50);
            m_output += QString::fromUtf8(m_process.readAll());
            return m_output.contains(QStringLiteral("ready")) || m_process.state() == QProcess::NotRunning;
        });
        m_port = portAfter(QStringLiteral("commands on 127.0.0.1:"));
        const int control = portAfter(QStringLiteral("control on 127.0.0.1:"));
        if (control > 0) {
            m_control.connectToHost(QStringLiteral("127.0.0.1"), quint16(control));
            m_control.waitForConnected(5000);
        }
    }
    ~SimPhone()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool Ready() const { return m_port > 0 && m_control.state() == QAbstractSocket::ConnectedState; }
    int Port() const { return m_port; }

    // One control line; the reply line without its end.
    QString Control(const QString& line)
    {
        m_control.write((line + QLatin1Char('\n')).toUtf8());
        m_control.flush();
        waitFor([&] {
            if (!m_control.canReadLine()) m_control.waitForReadyRead(20);
            return m_control.canReadLine();
        });
        return QString::fromUtf8(m_control.readLine()).trimmed();
    }
    QJsonObject Dump()
    {
        const QString reply = Control(QStringLiteral("dump"));
        const QString json = reply.startsWith(QStringLiteral("OK\t")) ? reply.mid(3) : reply;
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }
    QProcess& Process() { return m_process; }

private:
    int portAfter(const QString& marker) const
    {
        const QRegularExpression re(QRegularExpression::escape(marker) + QStringLiteral("(\\d+)"));
        const auto m = re.match(m_output);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QProcess m_process;
    QString m_output;
    QTcpSocket m_control;
    int m_port = -1;
};

} // namespace tv::test
