// Store benchmarks on a generated store of 100,000 messages (see bench_store_data.h). Each prints
// its ratio as a counter:
// Times are CPU times of the measuring thread (see Clock).
//   BM_LoadEveryList      ratio = time of LoadAll / time of reading the same files' bytes (goal <= 3);
//                         ratio_indexed adds the first lookups of every list (by LocalId and by
//                         entry id), which build its indexes (goal <= 4); records_ratio is the floor
//                         under both: reading every message list's file into plain records, with
//                         their texts as the lists hold them, and no list around them
//   BM_AddIncoming        ratio = time to add 10,000 incoming messages to the full store / to an
//                         empty store (goal <= 2: adding does not slow down with the store's size)
//   BM_PeakMemory         ratio = peak memory growth while loading (and building every index) / total
//                         size of the files (goal <= 3)

#include "core/Settings.h"
#include "bench/bench_store_data.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace tv;

// The machine these run on is shared: both sides of every ratio are measured in CPU time of the
// measuring thread (user and system, which includes copying from the page cache), which other
// processes disturb far less than wall time.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

namespace {

struct Generated {
    QTemporaryDir dir;
    qint64 fileBytes = 0;
    Generated()
    {
        Store s;
        fileBytes = bench::GenerateStore(s, dir.path());
        Settings settings = currentSettings();
        settings.CurDeviceID = QStringLiteral("bench");
        publishSettings(settings);
    }
};

Generated& generated()
{
    static Generated g;
    return g;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_LoadEveryList(benchmark::State& state)
{
    Generated& g = generated();
    const QStringList files = bench::StoreFiles(g.dir.path());
    double loadTime = 0, readTime = 0, indexTime = 0, recordsTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        qint64 read = 0;
        for (const QString& path : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            read += bytes.size();
            benchmark::DoNotOptimize(bytes.constData());
        }
        auto t1 = Clock::now();
        auto s = std::make_unique<Store>();
        const QStringList failures = s->LoadAll();
        auto t2 = Clock::now();
        if (!failures.isEmpty() || s->conv.Count() != bench::kMessages) state.SkipWithError("load failed");
        // The indexes are built by the first lookup of each kind (by LocalId, by entry id) of each
        // list; measured apart, so that the one-off cost the first incoming message pays is on
        // record too.
        for (MessageList* list :
             {&s->inbox, &s->sent, &s->conv, &s->drafts, &s->wastebasket, &s->user, &s->outbox}) {
            list->FindById(-12345);
            list->FindByEntryId(QStringLiteral("-"));
        }
        auto t3 = Clock::now();
        readTime += seconds(t1 - t0);
        loadTime += seconds(t2 - t1);
        indexTime += seconds(t3 - t2);
        state.PauseTiming();
        QStringList messageFiles;
        for (MessageList* list :
             {&s->inbox, &s->sent, &s->conv, &s->drafts, &s->wastebasket, &s->user, &s->outbox})
            messageFiles << list->Path();
        s.reset();
        state.ResumeTiming();
        // After the store is freed, so that these records find the heap as the next load does.
        auto t4 = Clock::now();
        std::vector<MessageRecord> records;
        records.reserve(std::size_t(2 * bench::kMessages));
        for (const QString& path : messageFiles) {
            RecordFile file({.header = true});
            file.SetPath(path);
            file.Load(QString(), [&records](RecordReader& r) {
                MessageRecord rec{MessageRecord::NoDate{}};
                ReadMessageRecord(r, rec);
                if (r.Ok()) records.push_back(std::move(rec));
            });
        }
        auto t5 = Clock::now();
        if (records.size() != std::size_t(2 * bench::kMessages)) state.SkipWithError("records not read");
        recordsTime += seconds(t5 - t4);
        state.PauseTiming();
        records = {};
        state.ResumeTiming();
        benchmark::DoNotOptimize(read);
    }
    state.counters["file_MB"] = double(g.fileBytes) / 1e6;
    state.counters["read_ms"] = 1000 * readTime / double(state.iterations());
    state.counters["load_ms"] = 1000 * loadTime / double(state.iterations());
    state.counters["index_ms"] = 1000 * indexTime / double(state.iterations());
    state.counters["ratio"] = loadTime / readTime;
    state.counters["ratio_indexed"] = (loadTime + indexTime) / readTime;
    state.counters["records_ms"] = 1000 * recordsTime / double(state.iterations());
    state.counters["records_ratio"] = recordsTime / readTime;
}
BENCHMARK(BM_LoadEveryList)->Unit(benchmark::kMillisecond)->Iterations(3);

// Adds `count` new incoming messages (newer than everything stored) and removes them again
// untimed; returns the seconds the adding took.
double addIncoming(Store& s, int count, std::mt19937& random)
{
    std::vector<std::int32_t> added;
    added.reserve(std::size_t(count));
    double date = 50000.0;
    auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        date += 1.0 / 86400.0;
        added.push_back(s.inbox.Add(bench::MakeMessage(random, 2000000 + i, date), 0));
    }
    auto t1 = Clock::now();
    for (const std::int32_t id : added)
        s.inbox.DeleteById(id);
    return seconds(t1 - t0);
}

void BM_AddIncoming(benchmark::State& state)
{
    generated();
    auto full = std::make_unique<Store>();
    full->LoadAll();
    Store empty;
    // Steady state: the indexes the first lookups build are in place before the clock runs.
    for (Store* s : {full.get(), &empty})
        for (MessageList* list : {&s->inbox, &s->conv}) {
            list->FindById(-1);
            list->FindByEntryId(QStringLiteral("-"));
        }
    std::mt19937 random(11);
    double fullTime = 0, emptyTime = 0;
    for (auto _ : state) {
        fullTime += addIncoming(*full, 10000, random);
        emptyTime += addIncoming(empty, 10000, random);
    }
    state.counters["full_ms"] = 1000 * fullTime / double(state.iterations());
    state.counters["empty_ms"] = 1000 * emptyTime / double(state.iterations());
    state.counters["ratio"] = fullTime / emptyTime;
}
BENCHMARK(BM_AddIncoming)->Unit(benchmark::kMillisecond)->Iterations(3);

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

constexpr const char* kPeakChildVariable = "TV_BENCH_STORE_PEAK_DIR";

// Runs in a fresh process (this program started again with the variable set), so that no memory
// freed by the generator hides the growth: prints the growth of the peak resident size in KiB.
int peakChild(const char* dataFolder)
{
    DataPaths p;
    p.dataFolder = QString::fromLocal8Bit(dataFolder);
    p.dataFolderGiven = true;
    setPaths(p);
    Settings settings = currentSettings();
    settings.CurDeviceID = QStringLiteral("bench");
    publishSettings(settings);
    const long before = statusKb("VmRSS");
    auto* s = new Store;
    if (!s->LoadAll().isEmpty() || s->conv.Count() != bench::kMessages) return 1;
    for (MessageList* list :
         {&s->inbox, &s->sent, &s->conv, &s->drafts, &s->wastebasket, &s->user, &s->outbox}) {
        list->FindById(-12345); // with every index built
        list->FindByEntryId(QStringLiteral("-"));
    }
    std::printf("%ld\n", statusKb("VmHWM") - before);
    return 0;
}

void BM_PeakMemory(benchmark::State& state)
{
    Generated& g = generated();
    double ratio = 0, peakMb = 0;
    for (auto _ : state) {
        const std::string command = std::string(kPeakChildVariable) + "='" + g.dir.path().toStdString() +
                                    "' /proc/" + std::to_string(getpid()) + "/exe";
        FILE* child = popen(command.c_str(), "r");
        long grownKb = -1;
        if (!child || std::fscanf(child, "%ld", &grownKb) != 1) state.SkipWithError("peak child failed");
        if (child) pclose(child);
        peakMb = double(grownKb) * 1024 / 1e6;
        ratio = double(grownKb) * 1024 / double(g.fileBytes);
    }
    state.counters["file_MB"] = double(g.fileBytes) / 1e6;
    state.counters["peak_MB"] = peakMb;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (const char* dir = std::getenv(kPeakChildVariable)) return peakChild(dir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
