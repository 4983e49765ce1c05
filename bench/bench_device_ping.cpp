// Ping exchanges through DeviceLink against the same round trips of a bare socket client, both
// with one loopback peer that answers every frame with "OK". Prints the ratio of the two (goal:
// at most 1.3): what the link adds to a round trip (framing, reply reader, per-caller state,
// the exchange lock) must stay small beside the round trip itself.
#include "bench/LoopbackSocket.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool readAll(int fd, char* out, size_t n)
{
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// Answers every command frame with the 12-byte frame of "OK", one thread per connection.
class LoopbackPhone {
public:
    LoopbackPhone()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        socklen_t size = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0) return;
                std::thread([fd] { serve(fd); }).detach();
            }
        }).detach();
    }
    int port = 0;

private:
    static void serve(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        static const char reply[] = {'0', '0', '0', '0', '0', '0', '1', '2', 'O', 0, 'K', 0};
        std::vector<char> body(1 << 16);
        for (;;) {
            char header[8];
            if (!readAll(fd, header, 8)) break;
            const int length = std::atoi(std::string(header + 1, 7).c_str());
            if (length > 8 &&
                (length - 8 > int(body.size()) || !readAll(fd, body.data(), size_t(length - 8))))
                break;
            if (::send(fd, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
        }
        ::close(fd);
    }
    int m_listen = -1;
};

LoopbackPhone& phone()
{
    static LoopbackPhone p;
    return p;
}

// The same exchange by hand: the 22-byte ping frame out, header and body of the reply in.
using tv::bench::OpenLoopbackSocket;

class BareClient {
public:
    explicit BareClient(int port) : m_fd(OpenLoopbackSocket(port)) {}
    ~BareClient() { ::close(m_fd); }
    bool Ping()
    {
        static const char frame[] = {'0', '0', '0', '0', '0', '0', '2', '2', '4', 0,   ' ',
                                     0,   'N', 0,   'r', 0,   ':', 0,   '1', 0,   '2', 0};
        if (::send(m_fd, frame, sizeof frame, 0) != sizeof frame) return false;
        char header[8];
        char body[64];
        return readAll(m_fd, header, 8) && readAll(m_fd, body, size_t(std::atoi(header + 1) - 8));
    }

private:
    int m_fd = -1;
};

tv::DeviceLink& link()
{
    static tv::DeviceLink* l = [] {
        tv::Settings s = tv::currentSettings();
        s.Port = phone().port;
        tv::publishSettings(s);
        auto* created = new tv::DeviceLink;
        created->SetHost(u"127.0.0.1"_s);
        return created;
    }();
    return *l;
}

void BM_DeviceLinkPing(benchmark::State& state)
{
    for (auto _ : state)
        if (link().Ping() != 12) state.SkipWithError("ping failed");
}
BENCHMARK(BM_DeviceLinkPing);

void BM_BareSocketPing(benchmark::State& state)
{
    BareClient client(phone().port);
    for (auto _ : state)
        if (!client.Ping()) state.SkipWithError("ping failed");
}
BENCHMARK(BM_BareSocketPing);

// N round trips each way, alternating so that both see the same machine load; the medians of
// the rounds give the ratio.
void PrintRatio()
{
    constexpr int kN = 4000;
    constexpr int kRounds = 9;
    BareClient client(phone().port);
    std::vector<double> linkTimes, bareTimes;
    int failures = 0;
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < kN; ++i)
            failures += link().Ping() != 12;
        auto t1 = Clock::now();
        for (int i = 0; i < kN; ++i)
            failures += !client.Ping();
        auto t2 = Clock::now();
        linkTimes.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kN);
        bareTimes.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kN);
    }
    std::sort(linkTimes.begin(), linkTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    const double linkMedian = linkTimes[kRounds / 2];
    const double bareMedian = bareTimes[kRounds / 2];
    std::printf("\n%d ping round trips x %d rounds on loopback, %d failed\n", kN, kRounds, failures);
    std::printf("  DeviceLink   %.2f us per exchange (median)\n", linkMedian);
    std::printf("  bare socket  %.2f us per exchange (median)\n", bareMedian);
    std::printf("  ratio DeviceLink / bare socket = %.3f (goal: at most 1.3)\n", linkMedian / bareMedian);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio();
    return 0;
}
