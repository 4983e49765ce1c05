// What the encrypted link costs: the same first synchronisation of 20,000 messages (2,000 contacts)
// from two tellvane-phones of the same generated phone, one that takes the offer of encryption and
// one that speaks only the plain protocol (--plain), rounds alternating; and the time to open a
// connection and get the first reply ("98") with and without the TLS handshake.
// Prints minimum and median of each, and:
//   - encrypted / plain first synchronisation (goal: at most 1.15, medians);
//   - what the handshake adds to a connection (goal: at most 50 ms, medians).
// Usage: bench_link_encryption [rounds, default 3] [connections, default 40]
#include "bench/FreshStore.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "store/Store.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// Starts two tellvane-phone child processes over the same generated data, one given a key folder
// and one run with --plain, and drives one DeviceLink against each. Neither link is told its port:
// pointAt publishes the port in the shared settings, so it must run before every Poll that opens a
// connection. Connection rounds come first. The sync rounds then each rebuild the global store in
// a new temporary folder and hand the link to the shared synchroniser only for the timed SyncAll.
[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "bench_link_encryption: %s\n", why);
    std::exit(1);
}

class Phone {
public:
    // With port 0 the phone's port is unknown until it prints it, so standard output is gathered
    // in 100 ms waits until "ready" appears; an exited process or 60 s without it ends the
    // benchmark.
    Phone(int messages, bool plain)
    {
        const QString program = QCoreApplication::applicationDirPath() + u"/tellvane-phone"_s;
        if (!QFileInfo(program).isExecutable()) fail("no tellvane-phone beside this program (build it first)");
        QStringList args{u"--port"_s, u"0"_s, u"--generate"_s, QString::number(messages), u"--seed"_s, u"7"_s};
        // The encrypted phone gets the temporary key folder this object owns; the plain one gets
        // none.
        args << (plain ? QStringList{u"--plain"_s} : QStringList{u"--key-dir"_s, m_keys.path()});
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(60000)) fail("tellvane-phone did not start");
        QString out;
        QDeadlineTimer deadline(60000);
        while (!out.contains(u"ready"_s)) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                fail("tellvane-phone was not ready in time");
            m_process.waitForReadyRead(100);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        port = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
        if (port <= 0) fail("tellvane-phone printed no port");
    }
    // Asks the phone to stop, gives it 5 s, then kills it.
    ~Phone()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
    int port = 0;

private:
    // Declared before m_process, so it exists before the constructor passes its path and is
    // removed only after the process object is destroyed.
    QTemporaryDir m_keys;
    QProcess m_process;
};

struct Spread {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    // For an even count the two middle values are averaged: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and
    // gives 2.5.
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void pointAt(int port)
{
    tv::Settings s = tv::currentSettings();
    s.Port = port;
    tv::publishSettings(s);
}

// One first synchronisation into a fresh store over `link`; the messages stored.
int syncRound(tv::DeviceLink& link, int port, Spread& times)
{
    // A new folder and store each round keep every synchronisation a first one; the folder goes
    // when the function returns.
    QTemporaryDir dir;
    tv::bench::freshStore(dir.path());
    pointAt(port);
    // Poll connects before the clock starts, so the timed span holds the synchronisation alone.
    if (link.Poll() != 0) fail("the device link could not reach tellvane-phone");
    tv::synchroniser().SetLink(&link);
    const auto t0 = Clock::now();
    tv::synchroniser().SyncAll();
    times.add(seconds(Clock::now() - t0));
    // The link is detached so the synchroniser holds no pointer to it between rounds.
    tv::synchroniser().SetLink(nullptr);
    const tv::Store& s = tv::store();
    return s.inbox.Count() + s.sent.Count() + s.wastebasket.Count() + s.drafts.Count();
}

// A new connection up to the first reply: TCP, the offer, the handshake when there is one, "98".
void connectRound(tv::DeviceLink& link, int port, Spread& times)
{
    // Closing first makes Poll open a new connection, so each figure includes TCP, the offer and
    // any handshake; it is kept in milliseconds.
    link.Close();
    pointAt(port);
    const auto t0 = Clock::now();
    if (link.Poll() != 0) fail("a connection failed");
    times.add(seconds(Clock::now() - t0) * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    tv::LinkState& ls = tv::linkState();
    // The shared link state is set once, before either link is used.
    ls.connected = true;
    ls.runConnection = true;
    ls.syncState = -1;

    Phone encryptedPhone(20000, false);
    Phone plainPhone(20000, true);
    tv::DeviceLink encrypted;
    tv::DeviceLink plain;
    encrypted.SetUsbMode(true);
    plain.SetUsbMode(true);

    Spread encryptedConnect, plainConnect;
    // Each iteration times the encrypted link and then the plain one.
    for (int i = 0; i < connections; ++i) {
        connectRound(encrypted, encryptedPhone.port, encryptedConnect);
        connectRound(plain, plainPhone.port, plainConnect);
    }
    pointAt(encryptedPhone.port);
    // Peer() describes each link's last connection; without this check an encrypted link that fell
    // back to plain would make the comparison meaningless.
    if (!encrypted.Peer().encrypted || plain.Peer().encrypted) fail("the links are not what they should be");

    Spread encryptedSync, plainSync;
    int encryptedCount = 0, plainCount = 0;
    for (int round = 0; round < rounds; ++round) {
        // Odd rounds start with the plain link; with the default 3 rounds the encrypted one goes
        // first twice.
        if (round % 2) {
            plainCount = syncRound(plain, plainPhone.port, plainSync);
            encryptedCount = syncRound(encrypted, encryptedPhone.port, encryptedSync);
        } else {
            encryptedCount = syncRound(encrypted, encryptedPhone.port, encryptedSync);
            plainCount = syncRound(plain, plainPhone.port, plainSync);
        }
    }
    // Only the counts of the last round are compared.
    if (encryptedCount != plainCount) fail("the two synchronisations stored different numbers of messages");

    std::printf("\n%d rounds, links alternating; %d messages stored each\n", rounds, encryptedCount);
    std::printf("                                 minimum    median\n");
    std::printf("  first sync, encrypted          %.3f s    %.3f s\n", encryptedSync.min(), encryptedSync.median());
    std::printf("  first sync, plain              %.3f s    %.3f s\n", plainSync.min(), plainSync.median());
    std::printf("  ratio encrypted / plain        %.3f      %.3f      (goal: at most 1.15)\n",
                encryptedSync.min() / plainSync.min(), encryptedSync.median() / plainSync.median());
    std::printf("\n%d connections each, up to the first reply\n", connections);
    std::printf("  encrypted (TCP, offer, TLS)    %.2f ms   %.2f ms\n", encryptedConnect.min(), encryptedConnect.median());
    std::printf("  plain (TCP, refused offer)     %.2f ms   %.2f ms\n", plainConnect.min(), plainConnect.median());
    // The handshake cost is a difference, not a ratio: minimum minus minimum, median minus median.
    std::printf("  the handshake adds             %.2f ms   %.2f ms   (goal: at most 50 ms)\n",
                encryptedConnect.min() - plainConnect.min(), encryptedConnect.median() - plainConnect.median());
    return 0;
}
