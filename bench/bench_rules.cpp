// The rule engine: RunRules over 200 rules for one incoming SMS, and the synchronisation mode over
// 10,000 new inbox messages with 50 rules (one of which files every message holding "meeting",
// about one in twenty, into Drafts). The actions outside the engine (queue, sound) are counted,
// not performed; moves go through the real inbox, drafts list and journal.
#include "bench/bench_rules_data.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "rules/RuleEngine.h"
#include "rules/RuleStore.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

using bench::makeRules;
using bench::quietActions;

void BM_RunRules200(benchmark::State& state)
{
    quietActions();
    RuleStore rules;
    rules.Assign(makeRules(200, false));
    RuleEngine engine(rules);
    const RuleMessage sms{u"+4915112345678"_s, u"Anna Berg"_s,
                          u"Hello, see you tomorrow at the station for the word7 meeting"_s, -1};
    for (auto _ : state)
        engine.RunRules(sms, RuleMode::NewSms);
}
BENCHMARK(BM_RunRules200)->Unit(benchmark::kMicrosecond);

void BM_SyncMode10000With50Rules(benchmark::State& state)
{
    quietActions();
    RuleStore rules;
    rules.Assign(makeRules(50, true));
    RuleEngine engine(rules);
    for (auto _ : state) {
        state.PauseTiming();
        Store& s = store();
        s.inbox.Clear();
        s.drafts.Clear();
        std::vector<RuleMessage> arrived;
        for (int i = 0; i < 10000; ++i) {
            MessageRecord m;
            m.Number = u"0151 %1"_s.arg(200000 + i % 500);
            m.Name = u"Sender %1"_s.arg(i % 500);
            m.Text = i % 20 == 0 ? u"Team meeting moved to %1"_s.arg(i) : u"Message number %1, ok"_s.arg(i);
            m.EntryId = u"{E%1}"_s.arg(i);
            const std::int32_t id = s.inbox.Add(m);
            arrived.push_back({m.Number, m.Name, m.Text, id});
        }
        state.ResumeTiming();
        for (const RuleMessage& m : arrived)
            engine.RunRules(m, RuleMode::Sync);
        benchmark::DoNotOptimize(s.drafts.Count());
    }
}
BENCHMARK(BM_SyncMode10000With50Rules)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tv

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    tv::DataPaths paths;
    paths.dataFolder = dir.path();
    paths.dataFolderGiven = true;
    tv::setPaths(paths);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
