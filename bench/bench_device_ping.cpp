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
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Answers every command frame with the 12-byte frame of "OK". One thread serves every connection
// (poll), so that the device link and the bare client talk to the very same peer thread: with a
// thread per connection, one client's peer may share its processor while the other's wakes an idle
// one, and the two figures then measure the scheduler (seen: 6 against 51 us on a quiet machine).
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
        std::thread([this] { serve(); }).detach();
    }
    int port = 0;

private:
    struct Peer {
        int fd;
        std::string in;
    };

    void serve()
    {
        std::vector<Peer> peers;
        std::vector<pollfd> watched;
        char chunk[4096];
        for (;;) {
            watched.assign(1, pollfd{m_listen, POLLIN, 0});
            for (const Peer& p : peers)
                watched.push_back(pollfd{p.fd, POLLIN, 0});
            if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0) continue;
            if (watched[0].revents & POLLIN) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0) {
                    const int on = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    peers.push_back(Peer{fd, {}});
                }
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!watched[i].revents) continue;
                Peer& p = peers[i - 1];
                const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n <= 0) {
                    ::close(p.fd);
                    p.fd = -1;
                    continue;
                }
                p.in.append(chunk, size_t(n));
                if (!answer(p)) {
                    ::close(p.fd);
                    p.fd = -1;
                }
            }
            std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
        }
    }

    // Answers every whole frame received so far; the offer of encryption ("TL") with an error, as a
    // phone of the plain protocol does, so that both sides measure the same plain round trip.
    static bool answer(Peer& p)
    {
        static const char reply[] = {'0', '0', '0', '0', '0', '0', '1', '2', 'O', 0, 'K', 0};
        static const char refusal[] = {'0', '0', '0', '0', '0', '0', '1', '4', 'E', 0, 'R', 0, 'R', 0};
        while (p.in.size() >= 8) {
            const size_t length = size_t(std::atoi(p.in.substr(1, 7).c_str()));
            if (length < 8 || length > (1u << 16)) return false;
            if (p.in.size() < length) break;
            const bool offer = length >= 12 && p.in.compare(8, 4, std::string("T\0L\0", 4)) == 0;
            p.in.erase(0, length);
            const char* out = offer ? refusal : reply;
            const size_t size = offer ? sizeof refusal : sizeof reply;
            if (::send(p.fd, out, size, MSG_NOSIGNAL) != ssize_t(size)) return false;
        }
        return true;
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
    // The frame out in one send, the reply in as few receives as it comes in (one, as a rule).
    bool Ping()
    {
        static const char frame[] = {'0', '0', '0', '0', '0', '0', '2', '2', '4', 0,   ' ',
                                     0,   'N', 0,   'r', 0,   ':', 0,   '1', 0,   '2', 0};
        if (::send(m_fd, frame, sizeof frame, MSG_NOSIGNAL) != sizeof frame) return false;
        char reply[64];
        size_t got = 0;
        size_t length = sizeof reply;
        while (got < length) {
            const ssize_t r = ::recv(m_fd, reply + got, sizeof reply - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
            if (got >= 8 && length == sizeof reply) {
                length = size_t(std::atoi(std::string(reply + 1, 7).c_str()));
                if (length < 8 || length > sizeof reply) return false;
            }
        }
        return true;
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

// N round trips each way per round, the side that goes first alternating, so that both see the
// same machine load; minimum and median of the rounds give the ratio.
void PrintRatio()
{
    constexpr int kN = 4000;
    constexpr int kRounds = 9;
    BareClient client(phone().port);
    std::vector<double> linkTimes, bareTimes;
    int failures = 0;
    using Clock = std::chrono::steady_clock;
    auto perExchange = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / kN; };
    auto linkRound = [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kN; ++i)
            failures += link().Ping() != 12;
        linkTimes.push_back(perExchange(Clock::now() - t0));
    };
    auto bareRound = [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kN; ++i)
            failures += !client.Ping();
        bareTimes.push_back(perExchange(Clock::now() - t0));
    };
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2) {
            bareRound();
            linkRound();
        } else {
            linkRound();
            bareRound();
        }
    }
    std::sort(linkTimes.begin(), linkTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    const double linkMedian = linkTimes[kRounds / 2];
    const double bareMedian = bareTimes[kRounds / 2];
    std::printf("\n%d ping round trips x %d rounds on loopback, one peer thread for both, %d failed\n", kN, kRounds,
                failures);
    std::printf("               minimum   median (us per exchange)\n");
    std::printf("  DeviceLink   %7.2f  %7.2f\n", linkTimes.front(), linkMedian);
    std::printf("  bare socket  %7.2f  %7.2f\n", bareTimes.front(), bareMedian);
    std::printf("  ratio DeviceLink / bare socket = %.3f minimum, %.3f median (goal: at most 1.3)\n",
                linkTimes.front() / bareTimes.front(), linkMedian / bareMedian);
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
