// tellvane-phone as a program: the Wi-Fi announcement and acceptance, the Bluetooth frame over a
// local socket, and a clean stop.
#include "tests/support/TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv::test;

namespace {

class Program {
public:
    explicit Program(const QStringList& args)
    {
        m_process.start(binFolder() + u"/tellvane-phone"_s, QStringList{u"--port"_s, u"0"_s} + args);
        waitFor([&] {
            m_process.waitForReadyRead(50);
            output += QString::fromUtf8(m_process.readAllStandardOutput());
            return output.contains(u"ready"_s) || m_process.state() == QProcess::NotRunning;
        });
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    int Port(const QString& what) const
    {
        return QRegularExpression(what + u"[^\\n]*?(\\d+)\\n"_s).match(output).captured(1).toInt();
    }
    QProcess& process() { return m_process; }
    QString output;

private:
    QProcess m_process;
};

QByteArray ReadBluetoothFrame(QLocalSocket& socket)
{
    QByteArray data;
    waitFor([&] {
        socket.waitForReadyRead(50);
        data += socket.readAll();
        return data.size() >= 8 && data.size() >= data.left(8).toInt();
    });
    return data;
}

} // namespace

TEST(PhoneProgram, AnnouncesItselfAndTakesTheAcceptance)
{
    QUdpSocket pc;
    ASSERT_TRUE(pc.bind(QHostAddress::LocalHost, 0));
    Program phone({u"--wifi-code"_s, u"12345"_s, u"--announce"_s, u"127.0.0.1"_s, u"--pc-wifiport"_s,
                   QString::number(pc.localPort()), u"--wifiport"_s, u"0"_s, u"--control"_s, u"0"_s});
    ASSERT_TRUE(waitFor([&] { return pc.hasPendingDatagrams(); }));
    QByteArray datagram(int(pc.pendingDatagramSize()), '\0');
    pc.readDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(datagram, QByteArray("T\0V\0L\0001\0002\0003\0004\0005\0", 16));

    QTcpSocket accept;
    accept.connectToHost(u"127.0.0.1"_s, quint16(phone.Port(u"Wi-Fi acceptance on port "_s)));
    ASSERT_TRUE(accept.waitForConnected(5000));
    accept.write("TVL 1 1");
    accept.flush();
    ASSERT_TRUE(waitFor([&] {
        phone.process().waitForReadyRead(20);
        phone.output += QString::fromUtf8(phone.process().readAllStandardOutput());
        return phone.output.contains(u"accepted by"_s);
    }));

    QTcpSocket control;
    control.connectToHost(u"127.0.0.1"_s, quint16(phone.Port(u"control on 127.0.0.1:"_s)));
    ASSERT_TRUE(control.waitForConnected(5000));
    control.write("state\n");
    ASSERT_TRUE(waitFor([&] {
        control.waitForReadyRead(20);
        return control.canReadLine();
    }));
    EXPECT_TRUE(QString::fromUtf8(control.readLine()).contains(u"\"acceptances\":1"_s));
}

TEST(PhoneProgram, SpeaksTheBluetoothFrameToALocalService)
{
    TempFolder folder;
    QLocalServer service;
    ASSERT_TRUE(service.listen(folder.file(u"bt"_s)));
    Program phone({u"--bluetooth"_s, service.fullServerName(), u"--generate"_s, u"10"_s});
    ASSERT_TRUE(waitFor([&] {
        service.waitForNewConnection(20);
        return service.hasPendingConnections();
    }));
    QLocalSocket* link = service.nextPendingConnection();
    ASSERT_NE(link, nullptr);

    link->write("0000001096");
    EXPECT_EQ(ReadBluetoothFrame(*link), QByteArray("00000017OK\t31\t4.4"));
    // The body is UTF-8: "é" takes two of the 18 bytes.
    link->write("00000018160\tCaf\xC3\xA9s");
    const QByteArray created = ReadBluetoothFrame(*link);
    EXPECT_TRUE(QRegularExpression(u"^000000\\d\\dOK\\t\\d+$"_s).match(QString::fromUtf8(created)).hasMatch())
        << created.constData();
    // The file transfer sends the picture's bytes as they are.
    link->write("0000003230/contacts/photos/1.jpg");
    const QByteArray picture = ReadBluetoothFrame(*link);
    EXPECT_EQ(picture.left(8).toInt(), picture.size());
    EXPECT_TRUE(picture.mid(8).startsWith("\xFF\xD8") || picture.mid(8).startsWith("\x89PNG"));
}

TEST(PhoneProgram, StopsCleanlyOnTerminate)
{
    TempFolder folder;
    const QString dump = folder.file(u"dump.json"_s);
    Program phone({u"--generate"_s, u"5"_s, u"--dump"_s, dump});
    ASSERT_TRUE(phone.output.contains(u"ready"_s));
    phone.process().terminate();
    ASSERT_TRUE(phone.process().waitForFinished(5000));
    EXPECT_EQ(phone.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(phone.process().exitCode(), 0);
    EXPECT_TRUE(readFile(dump).contains("\"messages\""));

    // A broken description stops the start with a clear message.
    writeFile(folder.file(u"bad.json"_s), "{ not json");
    QProcess bad;
    bad.start(binFolder() + u"/tellvane-phone"_s,
              {u"--port"_s, u"0"_s, u"--load"_s, folder.file(u"bad.json"_s)});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("is not a phone description"));
}
