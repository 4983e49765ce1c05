// FindByNumber over a contact list of 5,000 for 100,000 numbers, half of them written differently
// from the stored number (country prefix, spaces) and half unknown. The linear walk beside it is
// the plain rule applied record by record, for comparison.

#include "contacts/ContactStore.h"
#include "core/NumberMatch.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kContacts = 5000;
constexpr int kLookups = 100000;

struct Fixture {
    tv::ContactStore store;
    std::vector<QString> lookups;

    Fixture()
    {
        std::mt19937 random(2024);
        auto digits = [&](int n) {
            QString s;
            for (int i = 0; i < n; ++i)
                s += QChar(u'0' + char16_t(random() % 10));
            return s;
        };
        std::vector<QString> national;
        for (int i = 0; i < kContacts; ++i) {
            const QString subscriber = u"15"_s + digits(9);
            national.push_back(subscriber);
            // Stored as the phone gives them: mostly national, some international, some spaced.
            QString stored = i % 3 == 0 ? u"+49"_s + subscriber : u"0"_s + subscriber;
            if (i % 5 == 0) stored.insert(4, u' ');
            store.Add(u"Contact %1"_s.arg(i), stored, {}, {}, tv::Mobile, true, false);
        }
        lookups.reserve(kLookups);
        for (int i = 0; i < kLookups; ++i) {
            if (i % 2 == 0)
                lookups.push_back(u"+49 "_s + national[random() % kContacts]);
            else
                lookups.push_back(u"0"_s + u"16"_s + digits(9));
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_FindByNumber(benchmark::State& state)
{
    Fixture& f = fixture();
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QString& n : f.lookups)
            found += f.store.FindByNumber(n) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.counters["per_lookup"] =
        benchmark::Counter(double(kLookups) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_FindByNumber)->Unit(benchmark::kMillisecond);

void BM_LinearWalk(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<tv::Contact> all = f.store.Contacts();
    std::vector<QString> normalised;
    for (const tv::Contact& c : all)
        normalised.push_back(tv::NormaliseNumber(c.number));
    // A tenth of the lookups keeps this run short; the rate is per lookup either way.
    const int lookups = kLookups / 10;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (int i = 0; i < lookups; ++i) {
            const QString key = tv::NormaliseNumber(f.lookups[std::size_t(i)]);
            for (const QString& n : normalised)
                if (tv::NormalisedNumbersMatch(n, key)) {
                    ++found;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_lookup"] =
        benchmark::Counter(double(lookups) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()) * lookups);
}
BENCHMARK(BM_LinearWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
