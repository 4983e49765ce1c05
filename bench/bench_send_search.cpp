// The send window over a contact list of 5,000: one keystroke in the To field (filter the contacts,
// refill the pop-up, paint it) should fit well inside a frame; opening a window and showing all
// contacts (mode 1) should feel immediate.

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Outbox.h"
#include "ui/send/ContactFilter.h"
#include "ui/send/SearchContacts.h"
#include "ui/send/SendSms.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

using namespace tv;

constexpr int kContacts = 5000;

// Points the data paths at a temporary folder, then fills the contact list with generated
// contacts.
struct Fixture {
    QTemporaryDir dir;
    Fixture()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.programFolder = dir.path() + u"/"_s;
        p.dataFolderGiven = true;
        setPaths(p);
        // The 12 first names and 10 last names give only 120 distinct full names, so across 5,000
        // contacts most names repeat and a prefix such as "an" matches many rows.
        const QStringList first = {u"Anna"_s, u"Andreas"_s, u"Bob"_s, u"Maria"_s, u"Mark"_s, u"Tom"_s,
                                   u"Sven"_s, u"Chloé"_s, u"Jürgen"_s, u"Priya"_s, u"Ahmed"_s, u"(Dr.)"_s};
        const QStringList last = {u"Berg"_s, u"Anders"_s, u"Smith"_s, u"Müller"_s, u"Nowak"_s, u"Rossi"_s,
                                  u"Dubois"_s, u"Andersson"_s, u"Yılmaz"_s, u"O'Brien"_s};
        // A fixed seed gives every run the same contacts and numbers.
        std::mt19937 random(5);
        contactList().Clear();
        for (int i = 0; i < kContacts; ++i) {
            const QString name = first[random() % first.size()] + u' ' + last[random() % last.size()];
            const QString number = u"+4915"_s + QString::number(100000000 + random() % 900000000);
            // The company, group and last argument follow i: i = 0 gets "ACME", "Friends" and
            // true, i = 12 gets "ACME" and "Friends" with false, and i = 1 gets neither text and
            // false.
            contactList().Add(name, number, i % 4 ? QString() : u"ACME"_s,
                              i % 3 ? QString() : u"Friends"_s, Mobile, true, i % 50 == 0);
        }
        // Runs only after the loop, so it sees the whole list.
        BuildCategoryGroups();
    }
};

Fixture& fixture()
{
    // Built on first use and shared by every benchmark, so the temporary folder lives until the
    // program exits.
    static Fixture f;
    return f;
}

// Each keystroke benchmark cycles through these texts in turn.
const QStringList kKeystrokes = {u"a"_s, u"an"_s, u"and"_s, u"m"_s, u"ma"_s, u"+49151"_s, u"s"_s, u"sm"_s};

void BM_FilterOnly(benchmark::State& state)
{
    fixture();
    // The counter runs across iterations, so i++ % 8 picks each text in order: the ninth iteration
    // (i = 8) uses "a" again, and the tenth uses "an".
    int i = 0;
    for (auto _ : state) {
        SearchResult r = FilterContacts(contactList(), kKeystrokes[i++ % kKeystrokes.size()], false,
                                        CSearchContacs::kMaxPopupRows);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FilterOnly)->Unit(benchmark::kMicrosecond);

// What one keystroke costs: the edit line's change runs the filter and refills the pop-up, which
// is then painted.
void BM_KeystrokeFilterAndPaint(benchmark::State& state)
{
    fixture();
    CSearchContacs field;
    field.resize(500, 30);
    field.show();
    // Lets the show events be handled before the first timed keystroke.
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        field.Edit()->setText(kKeystrokes[i++ % kKeystrokes.size()]);
        // A direct repaint paints at once instead of waiting for the event loop, so the painting
        // falls inside the timed iteration.
        field.Popup()->viewport()->repaint();
    }
    // Reports the row count after the last keystroke only.
    state.counters["rows"] = double(field.Popup()->Rows().size());
    field.Popup()->hide();
}
BENCHMARK(BM_KeystrokeFilterAndPaint)->Unit(benchmark::kMicrosecond);

void BM_OpenSendWindowInContactsMode(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        auto* w = new CSendSms;
        w->show();
        w->SetMode(CSendSms::ContactsMode);
        w->repaint();
        // Deleting the window and handling the events it leaves stay out of the timing.
        state.PauseTiming();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSendWindowInContactsMode)->Unit(benchmark::kMillisecond);

// A recipient text of thousands of entries: everything is queued, or nothing.
void BM_QueueManyRecipients(benchmark::State& state)
{
    Fixture& f = fixture();
    MessageList& outbox = store().outbox;
    outbox.SetPath(f.dir.filePath(u"outbox.dat"_s));
    QStringList entries;
    // Numbers count up from "+491701000000" for i = 0, so every entry is different.
    for (int i = 0; i < state.range(0); ++i)
        entries << u"+49170%1"_s.arg(1000000 + i);
    const QString recipients = entries.join(u',');
    for (auto _ : state) {
        // Emptied before each run, so every run queues into an empty outbox.
        outbox.Clear();
        const int r = SendToRecipients(recipients, u"Meeting at eight"_s, false, -1);
        benchmark::DoNotOptimize(r);
    }
    state.counters["queued"] = outbox.Count();
    outbox.Clear();
}
BENCHMARK(BM_QueueManyRecipients)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
