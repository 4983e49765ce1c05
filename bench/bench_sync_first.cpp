// A first full synchronisation against tellvane-phone on loopback (generated phones of 2,000 and
// 20,000 messages with a tenth as many contacts, a quarter of them with a picture), against the same
// sequence of command round trips made by a bare socket client that does nothing with the replies.
// Prints:
//   - minimum and median of the rounds of both sides, and their ratios synchronisation / bare
//     client, in wall time and in CPU time of the synchronising thread (goal: at most 1.2 each);
//   - the 20,000-message run against the 2,000-message run (goal: at most 11 times as long);
//   - a second synchronisation right after the first: its time and the phone's command count.
// Usage: bench_sync_first [rounds, default 5]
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
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// The phone program beside this one. A phone that does not start, or does not answer, ends the
// benchmark with a message instead of a wait that never ends.
class Phone {
public:
    explicit Phone(int messages)
    {
        const QString bin = QCoreApplication::applicationDirPath();
        const QString program = bin + u"/tellvane-phone"_s;
        if (!QFileInfo(program).isExecutable()) fail("no tellvane-phone beside this program (build it first)");
        m_process.setProgram(program);
        m_process.setArguments({u"--port"_s, u"0"_s, u"--control"_s, u"0"_s, u"--generate"_s,
                                QString::number(messages), u"--seed"_s, u"7"_s});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(kStartLimitMs)) fail("tellvane-phone did not start");
        QString out;
        QDeadlineTimer deadline(kStartLimitMs);
        while (!out.contains(u"ready"_s)) {
            if (m_process.state() == QProcess::NotRunning) fail("tellvane-phone stopped before it was ready");
            if (deadline.hasExpired()) fail("tellvane-phone was not ready in time");
            m_process.waitForReadyRead(100);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        port = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        const int control = QRegularExpression(u"control on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        if (port <= 0 || control <= 0) fail("tellvane-phone printed no ports");
        m_control.connectToHost(u"127.0.0.1"_s, quint16(control));
        if (!m_control.waitForConnected(kAnswerLimitMs)) fail("no control connection to tellvane-phone");
    }
    ~Phone()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
    int Commands()
    {
        m_control.write("state\n");
        m_control.flush();
        QDeadlineTimer deadline(kAnswerLimitMs);
        while (!m_control.canReadLine()) {
            if (deadline.hasExpired() || m_control.state() != QAbstractSocket::ConnectedState)
                fail("tellvane-phone did not answer on its control connection");
            m_control.waitForReadyRead(100);
        }
        const QByteArray line = m_control.readLine().trimmed();
        return QJsonDocument::fromJson(line.mid(3)).object().value(u"commands"_s).toInt();
    }
    int port = 0;

private:
    static constexpr int kStartLimitMs = 60000; // generating 20,000 messages on a loaded machine
    static constexpr int kAnswerLimitMs = 10000;
    [[noreturn]] void fail(const char* why)
    {
        std::fprintf(stderr, "bench_sync_first: %s\n", why);
        m_process.kill();
        m_process.waitForFinished(1000);
        std::exit(1);
    }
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

    // One exchange; the reply body stays in m_body. A failed one leaves the body empty, which ends
    // every loop below, and is counted.
    bool Exchange(const QString& command)
    {
        const QByteArray body(reinterpret_cast<const char*>(command.utf16()), command.size() * 2);
        QByteArray frame = "0" + QByteArray::number(8 + body.size()).rightJustified(7, '0') + body;
        char header[8];
        if (m_fd < 0 || ::send(m_fd, frame.constData(), size_t(frame.size()), 0) != frame.size() ||
            !readAll(m_fd, header, 8))
            return failed();
        const int length = std::atoi(std::string(header + 1, 7).c_str());
        m_body.resize(std::max(0, length - 8));
        ++exchanges;
        return readAll(m_fd, m_body.data(), size_t(m_body.size())) || failed();
    }
    // The reply's text only where the client must read a field.
    QString Text() const
    {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(m_body.constData()), m_body.size() / 2);
    }

    // folder order of a fresh store: Inbox, Sent Items, Deleted, Drafts; a keep-alive after each but
    // the inbox; the contacts with a keep-alive per 10 and one transfer per picture. (The pruning
    // pass keeps the link alive only while it walks records the phone did not report: none here.)
    void FirstSync()
    {
        for (const int folder : {1, 3, 2, 4}) {
            Exchange(u"5 "_s + QString::number(folder));
            while (m_body.size() > 4) // "OK" alone ends the folder
                Exchange(u"6 -1"_s);
            if (folder != 1) Exchange(u"98"_s);
        }
        QSet<QString> pictures;
        int counted = 0;
        for (Exchange(u"41"_s); m_body.size() > 8; Exchange(u"42"_s)) { // "OK\t\t" ends the list
            const QString picture = Text().section(u'\t', 3, 3);
            if (!picture.isEmpty() && !pictures.contains(picture)) {
                pictures.insert(picture);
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
    int failures = 0;

private:
    bool failed()
    {
        m_body.clear();
        ++failures;
        return false;
    }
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

// The part of it spent in the kernel (system calls), to tell the engine's own work from the
// network's.
double threadSystemCpu()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6;
}

// The rounds of one figure: minimum and median.
struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

struct Figures {
    Spread sync, bare, second, syncCpu, bareCpu, syncSystem, bareSystem;
    int secondCommands = 0, bareExchanges = 0, messages = 0, failures = 0;
};

// One round of the engine's first synchronisation into a fresh store, then a second one.
void engineRound(Phone& phone, Figures& f)
{
    QTemporaryDir dir;
    tv::bench::freshStore(dir.path());
    const double c0 = threadCpu(), s0 = threadSystemCpu();
    auto t0 = Clock::now();
    tv::synchroniser().SyncAll();
    auto t1 = Clock::now();
    f.syncCpu.add(threadCpu() - c0);
    f.syncSystem.add(threadSystemCpu() - s0);
    f.sync.add(seconds(t1 - t0));
    f.messages = tv::store().inbox.Count() + tv::store().sent.Count() + tv::store().wastebasket.Count() +
                 tv::store().drafts.Count();

    const int before = phone.Commands();
    t0 = Clock::now();
    tv::synchroniser().SyncAll();
    t1 = Clock::now();
    f.second.add(seconds(t1 - t0));
    f.secondCommands = phone.Commands() - before;
}

void bareRound(Phone& phone, Figures& f)
{
    BareClient bare(phone.port);
    const double c0 = threadCpu(), s0 = threadSystemCpu();
    const auto t0 = Clock::now();
    bare.FirstSync();
    const auto t1 = Clock::now();
    f.bareCpu.add(threadCpu() - c0);
    f.bareSystem.add(threadSystemCpu() - s0);
    f.bare.add(seconds(t1 - t0));
    f.bareExchanges = bare.exchanges;
    f.failures += bare.failures;
}

// The rounds alternate between the engine and the bare client, each going first every other
// round, so that both sides see the same drift of a shared machine's load.
Figures measure(int messages, int rounds)
{
    Phone phone(messages);
    tv::Settings s = tv::currentSettings();
    s.Port = phone.port;
    tv::publishSettings(s);
    tv::DeviceLink link;
    link.SetUsbMode(true);
    if (link.Poll() != 0) {
        std::fprintf(stderr, "bench_sync_first: the device link could not reach tellvane-phone\n");
        std::exit(1);
    }
    QString id, name;
    link.GetDeviceID(id, name);
    tv::synchroniser().SetLink(&link);

    Figures f;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            bareRound(phone, f);
            engineRound(phone, f);
        } else {
            engineRound(phone, f);
            bareRound(phone, f);
        }
    }
    tv::synchroniser().SetLink(nullptr);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tv::LinkState& ls = tv::linkState();
    ls.connected = true;
    ls.runConnection = true;
    ls.syncState = -1;

    const Figures small = measure(2000, rounds);
    const Figures large = measure(20000, rounds);
    auto report = [](const char* label, const Figures& f) {
        std::printf("%s: %d messages stored\n", label, f.messages);
        std::printf("                          minimum   median\n");
        std::printf("  first synchronisation   %.3f s   %.3f s\n", f.sync.min(), f.sync.median());
        std::printf("  bare client             %.3f s   %.3f s   (%d exchanges, %d failed)\n", f.bare.min(),
                    f.bare.median(), f.bareExchanges, f.failures);
        std::printf("  ratio                   %.3f     %.3f     (goal: at most 1.2)\n", f.sync.min() / f.bare.min(),
                    f.sync.median() / f.bare.median());
        std::printf("  CPU synchronising       %.3f s   %.3f s\n", f.syncCpu.min(), f.syncCpu.median());
        std::printf("  CPU bare client         %.3f s   %.3f s\n", f.bareCpu.min(), f.bareCpu.median());
        std::printf("  CPU ratio               %.3f     %.3f     (goal: at most 1.2)\n",
                    f.syncCpu.min() / f.bareCpu.min(), f.syncCpu.median() / f.bareCpu.median());
        std::printf("  of it in the kernel     %.3f s   %.3f s   (bare client %.3f s, %.3f s)\n",
                    f.syncSystem.min(), f.syncSystem.median(), f.bareSystem.min(), f.bareSystem.median());
        std::printf("  second synchronisation  %.3f s   %.3f s   (%d commands)\n", f.second.min(),
                    f.second.median(), f.secondCommands);
    };
    std::printf("\n%d rounds per size, engine and bare client alternating\n", rounds);
    report("2,000 messages, 200 contacts", small);
    report("20,000 messages, 2,000 contacts", large);
    std::printf("20,000 / 2,000 first synchronisation = %.2f (goal: at most 11); bare client %.2f; "
                "CPU of the synchronisation %.2f (medians)\n",
                large.sync.median() / small.sync.median(), large.bare.median() / small.bare.median(),
                large.syncCpu.median() / small.syncCpu.median());
    return 0;
}
