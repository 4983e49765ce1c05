// tellvane-phone as a program: the Wi-Fi announcement and acceptance, the Bluetooth frame over a
// local socket, and a clean stop.
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv::test;

namespace {

// Runs tellvane-phone with "--port 0" ahead of the test's own arguments and gathers its standard
// output in output until "ready" appears or the process ends. The destructor kills a process that
// is still running.
class Program {
public:
    explicit Program(const QStringList& args)
    {
        m_process.start(binFolder() + u"/tellvane-phone"_s, QStringList{u"--port"_s, u"0"_s} + args);
        // Ending the wait when the process stops means a program that fails at start does not keep
        // the test waiting for "ready".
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
        // Finds the label, then takes the last run of digits before that line's end. The label is
        // used as a pattern, and a label missing from the output yields 0.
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
        // The eight-digit header gives the total length including itself, so reading stops once
        // that many bytes have arrived. A non-numeric header reads as 0 and ends the wait after
        // the first eight bytes.
        return data.size() >= 8 && data.size() >= data.left(8).toInt();
    });
    return data;
}

} // namespace

TEST(PhoneProgram, AnnouncesItselfAndTakesTheAcceptance)
{
    QUdpSocket pc;
    // Port 0 lets the system choose a port, and the phone learns the chosen one through
    // --pc-wifiport.
    ASSERT_TRUE(pc.bind(QHostAddress::LocalHost, 0));
    Program phone({u"--wifi-code"_s, u"12345"_s, u"--announce"_s, u"127.0.0.1"_s, u"--pc-wifiport"_s,
                   QString::number(pc.localPort()), u"--wifiport"_s, u"0"_s, u"--control"_s, u"0"_s});
    ASSERT_TRUE(waitFor([&] { return pc.hasPendingDatagrams(); }));
    QByteArray datagram(int(pc.pendingDatagramSize()), '\0');
    pc.readDatagram(datagram.data(), datagram.size());
    // The datagram is sixteen bytes: "TVL" followed by the Wi-Fi code 12345, each character as two
    // bytes with the high byte zero.
    EXPECT_EQ(datagram, QByteArray("T\0V\0L\0001\0002\0003\0004\0005\0", 16));
    // A phone repeats its announcement until the PC accepts it.
    ASSERT_TRUE(waitFor([&] { return pc.hasPendingDatagrams(); })) << "announced once only";

    QTcpSocket accept;
    accept.connectToHost(u"127.0.0.1"_s, quint16(phone.Port(u"Wi-Fi acceptance on port "_s)));
    ASSERT_TRUE(accept.waitForConnected(5000));
    accept.write("TVL 1 1");
    accept.flush();
    // The phone's later output keeps being added to output, so the acceptance shows up there.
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
    // The control port answers each "state" line with a single line of JSON.
    EXPECT_TRUE(QString::fromUtf8(control.readLine()).contains(u"\"acceptances\":1"_s));

    // Accepted: no more announcements, until the link is lost.
    QElapsedTimer quiet;
    quiet.start();
    // Datagrams are drained until 200 ms pass with none, because one sent just before the
    // acceptance may still arrive. readDatagram with a null buffer discards it.
    while (pc.hasPendingDatagrams() || quiet.elapsed() < 200) { // one may have been under way
        if (pc.hasPendingDatagrams()) quiet.restart();
        while (pc.hasPendingDatagrams()) pc.readDatagram(nullptr, 0);
        pc.waitForReadyRead(20);
    }
    // From here on, 1.5 s of silence is required.
    EXPECT_FALSE(pc.waitForReadyRead(1500)) << "announced after the acceptance";
    {
        QTcpSocket link;
        link.connectToHost(u"127.0.0.1"_s, quint16(phone.Port(u"commands on 127.0.0.1:"_s)));
        ASSERT_TRUE(link.waitForConnected(5000));
        // Polling until the phone reports the link as open ensures that closing it at the end of
        // the block is a lost open link, not one never made.
        ASSERT_TRUE(waitFor([&] {
            control.write("state\n");
            control.flush();
            control.waitForReadyRead(50);
            return control.readAll().contains("\"openConnections\":1");
        }));
    } // the link is lost
    EXPECT_TRUE(waitFor([&] { return pc.hasPendingDatagrams(); })) << "no announcement after a lost link";
}

TEST(PhoneProgram, ABluetoothAddressThatDoesNotAnswerDoesNotStallTheCommands)
{
    // A listener whose queue is full: further connection attempts get no answer at all.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 together with the two filler connections fills the queue. getsockname then
    // reads back the port the system picked for port 0.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const quint16 port = ntohs(address.sin_port);
    QTcpSocket fillers[2];
    for (QTcpSocket& f : fillers) {
        f.connectToHost(u"127.0.0.1"_s, port);
        f.waitForConnected(300);
    }

    // The phone tries to reach this listener over TCP as its Bluetooth link while the control port
    // is being asked for its state.
    Program phone({u"--control"_s, u"0"_s, u"--bluetooth"_s, u"tcp:127.0.0.1:"_s + QString::number(port)});
    QTcpSocket control;
    control.connectToHost(u"127.0.0.1"_s, quint16(phone.Port(u"control on 127.0.0.1:"_s)));
    ASSERT_TRUE(control.waitForConnected(5000));
    qint64 slowest = 0;
    // Eight requests 150 ms apart span more than a second of the hanging connection attempt, and
    // each reply must still arrive within 500 ms.
    for (int i = 0; i < 8; ++i) {
        QElapsedTimer clock;
        clock.start();
        control.write("state\n");
        control.flush();
        ASSERT_TRUE(waitFor([&] {
            control.waitForReadyRead(5);
            return control.canReadLine();
        }));
        control.readLine();
        slowest = std::max(slowest, clock.elapsed());
        QThread::msleep(150);
    }
    EXPECT_LT(slowest, 500) << "a reply waited for the Bluetooth connection attempt";
    ::close(listener);
}

TEST(PhoneProgram, SpeaksTheBluetoothFrameToALocalService)
{
    TempFolder folder;
    QLocalServer service;
    // The phone gets the local server's full name as its Bluetooth address and connects to it as a
    // client.
    ASSERT_TRUE(service.listen(folder.file(u"bt"_s)));
    Program phone({u"--bluetooth"_s, service.fullServerName(), u"--generate"_s, u"10"_s});
    ASSERT_TRUE(waitFor([&] {
        service.waitForNewConnection(20);
        return service.hasPendingConnections();
    }));
    QLocalSocket* link = service.nextPendingConnection();
    ASSERT_NE(link, nullptr);

    // The header 00000010 counts its own eight bytes plus the two body bytes "96".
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
    // terminate sends SIGTERM. A normal exit with code 0 and a dump that contains the messages
    // show the program stopped in an orderly way and wrote its state.
    phone.process().terminate();
    ASSERT_TRUE(phone.process().waitForFinished(5000));
    EXPECT_EQ(phone.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(phone.process().exitCode(), 0);
    EXPECT_TRUE(readFile(dump).contains("\"messages\""));

    // A broken description stops the start with a clear message.
    writeFile(folder.file(u"bad.json"_s), "{ not json");
    QProcess bad;
    // "--port 0" is given directly here because Program would wait for "ready", which a failed
    // start never prints.
    bad.start(binFolder() + u"/tellvane-phone"_s,
              {u"--port"_s, u"0"_s, u"--load"_s, folder.file(u"bad.json"_s)});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("is not a phone description"));
}
