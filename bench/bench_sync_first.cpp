// A first full synchronisation against tellvane-phone on loopback (generated phones of 2,000 and
// 20,000 messages with a tenth as many contacts, a quarter of them with a picture), against the same
// sequence of command round trips made by a bare socket client that does nothing with the replies.
// Prints:
//   - the ratio synchronisation / bare client for each size (goal: at most 1.5);
//   - the 20,000-message run against the 2,000-message run (goal: at most 11 times as long);
//   - a second synchronisation right after the first: its time and the phone's command count.
// Usage: bench_sync_first [rounds, default 3]
#include "bench/FreshStore.h"
#include "bench/LoopbackSocket.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Journal.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

class Phone {
public:
    explicit Phone(int messages)
    {
        const QString bin = QCoreApplication::applicationDirPath();
        m_process.setProgram(bin + u"/tellvane-phone"_s);
        m_process.setArguments({u"--port"_s, u"0"_s, u"--control"_s, u"0"_s, u"--generate"_s,
                                QString::number(messages), u"--seed"_s, u"7"_s});
        m_process.start();
        QString out;
        while (!out.contains(u"ready"_s) && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        port = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        const int control = QRegularExpression(u"control on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        m_control.connectToHost(u"127.0.0.1"_s, quint16(control));
        m_control.waitForConnected(5000);
    }
    ~Phone()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    int Commands()
    {
        m_control.write("state\n");
        m_control.flush();
        while (!m_control.canReadLine())
            m_control.waitForReadyRead(5000);
        const QByteArray line = m_control.readLine().trimmed();
        return QJsonDocument::fromJson(line.mid(3)).object().value(u"commands"_s).toInt();
    }
    int port = 0;

private:
    QProcess m_process;
    QTcpSocket m_control;
};

bool readAll(int fd, char* out, size_t n)
{
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// The round trips of a first synchronisation by hand: frames out, replies in, only as much looked at
// as it takes to know when a list ends and which pictures to fetch.
using tv::bench::OpenLoopbackSocket;

class BareClient {
public:
    explicit BareClient(int port) : m_fd(OpenLoopbackSocket(port)) {}
    ~BareClient() { ::close(m_fd); }

    // One exchange; the reply body stays in m_body.
    bool Exchange(const QString& command)
    {
        const QByteArray body(reinterpret_cast<const char*>(command.utf16()), command.size() * 2);
        QByteArray frame = "0" + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
        if (::send(m_fd, frame.constData(), size_t(frame.size()), 0) != frame.size()) return false;
        char header[8];
        if (!readAll(m_fd, header, 8)) return false;
        const int length = std::atoi(std::string(header + 1, 7).c_str());
        m_body.resize(std::max(0, length - 8));
        ++exchanges;
        return readAll(m_fd, m_body.data(), size_t(m_body.size()));
    }
    // The reply's text only where the client must read a field.
    QString Text() const
    {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(m_body.constData()), m_body.size() / 2);
    }

    // folder order of a fresh store: Inbox, Sent Items, Deleted, Drafts; a keep-alive after each but
    // the inbox; a keep-alive per 250 inbox and sent messages; the contacts with a keep-alive per 10
    // and one transfer per picture.
    void FirstSync()
    {
        int inboxAndSent = 0;
        for (const int folder : {1, 3, 2, 4}) {
            Exchange(u"5 "_s + QString::number(folder));
            while (m_body.size() > 4) { // "OK" alone ends the folder
                if (folder == 1 || folder == 3) ++inboxAndSent;
                Exchange(u"6 -1"_s);
            }
            if (folder != 1) Exchange(u"98"_s);
        }
        for (int i = 1; i <= inboxAndSent; ++i)
            if (i % 250 == 0) Exchange(u"98"_s);
        QStringList pictures;
        int counted = 0;
        for (Exchange(u"41"_s); m_body.size() > 8; Exchange(u"42"_s)) { // "OK\t\t" ends the list
            const QString picture = Text().section(u'\t', 3, 3);
            if (!picture.isEmpty() && !pictures.contains(picture)) {
                pictures << picture;
                const QByteArray keep = m_body;
                Exchange(u"30"_s + picture);
                m_body = keep;
            }
            if (++counted % 10 == 0) {
                const QByteArray keep = m_body;
                Exchange(u"98"_s);
                m_body = keep;
            }
        }
    }
    int exchanges = 0;

private:
    int m_fd = -1;
    QByteArray m_body;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: what the synchronisation itself costs, apart from the phone and the
// other loads of a shared machine.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Figures {
    double sync = 0, bare = 0, second = 0, syncCpu = 0, bareCpu = 0;
    int secondCommands = 0, bareExchanges = 0, messages = 0;
};

Figures measure(int messages, int rounds)
{
    Phone phone(messages);
    tv::Settings s = tv::currentSettings();
    s.Port = phone.port;
    tv::publishSettings(s);
    tv::DeviceLink link;
    link.SetUsbMode(true);
    link.Poll();
    QString id, name;
    link.GetDeviceID(id, name);
    tv::synchroniser().SetLink(&link);

    std::vector<double> syncTimes, bareTimes, secondTimes, syncCpu, bareCpu;
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        tv::bench::freshStore(dir.path());
        double c0 = threadCpu();
        auto t0 = Clock::now();
        tv::synchroniser().SyncAll();
        auto t1 = Clock::now();
        syncCpu.push_back(threadCpu() - c0);
        syncTimes.push_back(seconds(t1 - t0));
        f.messages = tv::store().inbox.Count() + tv::store().sent.Count() + tv::store().wastebasket.Count() +
                     tv::store().drafts.Count();

        const int before = phone.Commands();
        t0 = Clock::now();
        tv::synchroniser().SyncAll();
        t1 = Clock::now();
        secondTimes.push_back(seconds(t1 - t0));
        f.secondCommands = phone.Commands() - before;

        BareClient bare(phone.port);
        c0 = threadCpu();
        t0 = Clock::now();
        bare.FirstSync();
        t1 = Clock::now();
        bareCpu.push_back(threadCpu() - c0);
        bareTimes.push_back(seconds(t1 - t0));
        f.bareExchanges = bare.exchanges;
    }
    std::sort(syncTimes.begin(), syncTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    std::sort(secondTimes.begin(), secondTimes.end());
    std::sort(syncCpu.begin(), syncCpu.end());
    std::sort(bareCpu.begin(), bareCpu.end());
    f.syncCpu = syncCpu[syncCpu.size() / 2];
    f.bareCpu = bareCpu[bareCpu.size() / 2];
    f.sync = syncTimes[syncTimes.size() / 2];
    f.bare = bareTimes[bareTimes.size() / 2];
    f.second = secondTimes[secondTimes.size() / 2];
    tv::synchroniser().SetLink(nullptr);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    tv::LinkState& ls = tv::linkState();
    ls.connected = true;
    ls.runConnection = true;
    ls.syncState = -1;

    const Figures small = measure(2000, rounds);
    const Figures large = measure(20000, rounds);
    auto report = [](const char* label, const Figures& f) {
        std::printf("%s: %d messages stored\n", label, f.messages);
        std::printf("  first synchronisation  %.3f s (median)\n", f.sync);
        std::printf("  bare client            %.3f s, %d exchanges\n", f.bare, f.bareExchanges);
        std::printf("  ratio                  %.3f (goal: at most 1.5)\n", f.sync / f.bare);
        std::printf("  CPU of this process    %.3f s synchronising, %.3f s bare\n", f.syncCpu, f.bareCpu);
        std::printf("  second synchronisation %.3f s, %d commands\n", f.second, f.secondCommands);
    };
    std::printf("\n%d rounds per size, medians\n", rounds);
    report("2,000 messages, 200 contacts", small);
    report("20,000 messages, 2,000 contacts", large);
    std::printf("20,000 / 2,000 first synchronisation = %.2f (goal: at most 11); bare client %.2f; "
                "CPU of the synchronisation %.2f\n",
                large.sync / small.sync, large.bare / small.bare, large.syncCpu / small.syncCpu);
    return 0;
}
