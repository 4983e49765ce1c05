#pragma once
// tellvane-phone as a child process for the connection tests: started on free ports, driven through
// its control channel, stopped with SIGTERM. Its key lives in a temporary folder of its own, so
// every phone of a test run is a new phone to the PC: TrustIn pairs it with an installation the way
// an earlier "Pair" would have, and the program's own handshake and key check then admit it.

#include "tests/support/TestSupport.h"

#include <QJsonArray>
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
        QStringList keyOptions;
        if (!options.contains(QStringLiteral("--key-dir")) && !options.contains(QStringLiteral("--plain")))
            keyOptions = {QStringLiteral("--key-dir"), m_keys.path()};
        m_process.start(binFolder() + QStringLiteral("/tellvane-phone"),
                        QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--control"), QStringLiteral("0")} +
                            keyOptions + options);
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
    // Everything the phone printed so far.
    QString Output()
    {
        m_process.waitForReadyRead(20);
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }
    QJsonObject State()
    {
        const QString reply = Control(QStringLiteral("state"));
        return QJsonDocument::fromJson(reply.mid(3).toUtf8()).object();
    }

    // Pairs this phone with the installation in `dataFolder`: its identifier and key fingerprint go
    // into "pairings.json" there (an old phone, --plain, is allowed without encryption).
    void TrustIn(const QString& dataFolder)
    {
        const QJsonObject state = State();
        const bool encrypted = state.value(QStringLiteral("encryption")).toBool();
        QJsonObject phone{{QStringLiteral("id"), state.value(QStringLiteral("deviceId")).toString()},
                          {QStringLiteral("name"), QStringLiteral("Simulated phone")},
                          {QStringLiteral("key"), state.value(QStringLiteral("keyFingerprint")).toString()}};
        if (!encrypted) phone.insert(QStringLiteral("unencrypted"), true);
        const QString path = dataFolder + QStringLiteral("/pairings.json");
        QJsonArray phones = QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("phones")).toArray();
        phones.append(phone);
        writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("phones"), phones}}).toJson());
    }

private:
    int portAfter(const QString& marker) const
    {
        const QRegularExpression re(QRegularExpression::escape(marker) + QStringLiteral("(\\d+)"));
        const auto m = re.match(m_output);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    TempFolder m_keys;
    QProcess m_process;
    QString m_output;
    QTcpSocket m_control;
    int m_port = -1;
};

} // namespace tv::test
