// What the rules add to a first synchronisation: a first full synchronisation of a generated phone
// of 10,000 messages (tellvane-phone on loopback), once without rules and once with 50 rules
// (bench_rules_data.h) on every new inbox message, the rounds taking turns on fresh stores. The rule
// step is the program's own (`SyncHooks::applyRules` running `RunRules` in the synchronisation mode
// over the evaluation rules); its actions are counted, not performed, and the moves are real.
// Prints the medians of wall-clock and CPU time of both, and the median of the ratios with / without
// of the rounds' pairs (goal: at most 1.10).
// Usage: bench_rules_sync [rounds, default 5] [messages, default 10000]
#include "bench/FreshStore.h"
#include "bench/bench_rules_data.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "rules/RuleEngine.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// tellvane-phone with a generated phone on a free port; stopped with the object.
class Phone {
public:
    explicit Phone(int messages)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + u"/tellvane-phone"_s);
        m_process.setArguments(
            {u"--port"_s, u"0"_s, u"--generate"_s, QString::number(messages), u"--seed"_s, u"7"_s});
        m_process.start();
        QString out;
        while (!out.contains(u"ready"_s) && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        port = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();
    }
    ~Phone()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    int port = 0;

private:
    QProcess m_process;
};

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Round {
    double wall = 0, cpu = 0;
    int inbox = 0, moved = 0;
};

Round firstSync(bool withRules)
{
    QTemporaryDir dir;
    tv::bench::freshStore(dir.path());
    tv::SyncHooks& hooks = tv::syncHooks();
    if (withRules)
        hooks.applyRules = [](const tv::MessageRecord& m) {
            tv::ruleEngine().RunRules(tv::RuleMessage{m.Number, m.Name, m.Text, m.LocalId},
                                      tv::RuleMode::Sync);
        };
    else
        hooks.applyRules = {};
    Round r;
    const double c0 = threadCpu();
    const auto t0 = Clock::now();
    tv::synchroniser().SyncAll();
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = threadCpu() - c0;
    r.inbox = tv::store().inbox.Count();
    r.moved = tv::store().drafts.Count();
    hooks.applyRules = {};
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int messages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    tv::LinkState& ls = tv::linkState();
    ls.connected = true;
    ls.runConnection = true;
    ls.syncState = -1;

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
    tv::bench::quietActions();
    tv::evaluationRules().Assign(tv::bench::makeRules(50, true));

    std::vector<double> wallWithout, wallWith, cpuWithout, cpuWith, wallRatio, cpuRatio;
    Round without, with;
    firstSync(false); // warms the phone's and the system's caches for both
    for (int i = 0; i < rounds; ++i) {
        // Taking turns spreads a slow spell of the shared machine over both.
        for (const bool rules : i % 2 ? std::vector{true, false} : std::vector{false, true}) {
            const Round r = firstSync(rules);
            (rules ? wallWith : wallWithout).push_back(r.wall);
            (rules ? cpuWith : cpuWithout).push_back(r.cpu);
            (rules ? with : without) = r;
        }
        wallRatio.push_back(wallWith.back() / wallWithout.back());
        cpuRatio.push_back(cpuWith.back() / cpuWithout.back());
    }
    tv::synchroniser().SetLink(nullptr);

    std::printf("\nfirst synchronisation of %d generated messages, %d rounds each, medians\n", messages,
                rounds);
    std::printf("  inbox after it: %d without rules; %d with rules, %d of them filed into Drafts by a rule\n",
                without.inbox, with.inbox, with.moved - without.moved);
    std::printf("  without rules   %.3f s wall, %.3f s CPU\n", median(wallWithout), median(cpuWithout));
    std::printf("  with 50 rules   %.3f s wall, %.3f s CPU\n", median(wallWith), median(cpuWith));
    std::printf("  with / without  %.3f wall, %.3f CPU (median of the rounds' pairs; goal: at most 1.10)\n",
                median(wallRatio), median(cpuRatio));
    return 0;
}
