// The search bar of the main view over a 100,000-message inbox: each keystroke filters the list to
// the messages whose text, name or number hold the typed text, and repaints the list. Goal: at most
// 50 ms per keystroke. Every correspondent is a contact, so names come from the contact list.
//
// Arguments of the keystroke benchmarks: the keystroke measured. The text is typed up to the
// keystroke before, then the keystroke is timed. What a search looks through (every message's text,
// name and number, case-folded) is made once the bar is open and the list stands, before the first
// keystroke: BM_OpenSearchBar times that.

#include "bench/bench_store_data.h"
#include "contacts/ContactStore.h"
#include "core/Settings.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace tv;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<MainView> view;
    Fixture()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        p.programFolder = dir.path() + QStringLiteral("/");
        p.dataFolderGiven = true;
        setPaths(p);
        Store& s = store();
        s.inbox.SetPath(dir.filePath(QStringLiteral("inbox.dat")));
        s.folders.CreateDefaults();
        std::mt19937 random(7);
        double date = 44000.0;
        for (int i = 0; i < bench::kMessages; ++i) {
            date += 1.0 / 1440.0;
            MessageRecord m = bench::MakeMessage(random, i, date);
            m.LocalId = i + 1;
            s.inbox.Append(m);
        }
        contactList().Clear();
        for (int i = 0; i < bench::kCorrespondents; ++i)
            contactList().Add(QStringLiteral("Person %1").arg(i), bench::CorrespondentNumber(i), {}, {}, 1, true,
                              false);
        settingsRecord().Folder = folder::Inbox;
        view = std::make_unique<MainView>();
        view->resize(1000, 700);
        view->show();
        view->Initialise();
        view->ToggleSearchBar();
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void typeKeystroke(benchmark::State& state, const QString& text, bool allFolders)
{
    Fixture& f = fixture();
    f.view->SearchAllFolders()->setChecked(allFolders);
    const int keystroke = int(state.range(0));
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.view->ClearSearch(); // the whole folder again: the next first keystroke starts afresh
        for (int k = 1; k < keystroke; ++k)
            f.view->SearchField()->setText(text.left(k));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f.view->SearchField()->setText(text.left(keystroke)); // as one typed character does
        f.view->List()->viewport()->repaint();                // the list is updated once painted
        QCoreApplication::processEvents();
        shown = f.view->Model()->MessageCount();
    }
    state.counters["shown"] = shown;
    state.SetLabel(text.left(keystroke).toStdString());
}

// Opening the bar: the bar shown, then the search's source made for the 100,000 messages.
void BM_OpenSearchBar(benchmark::State& state)
{
    Fixture& f = fixture();
    f.view->SearchAllFolders()->setChecked(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        f.view->ToggleSearchBar(); // hidden
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f.view->ToggleSearchBar();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OpenSearchBar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A word of the texts: the first keystrokes match nearly every message.
void BM_SearchTextKeystroke(benchmark::State& state)
{
    typeKeystroke(state, QStringLiteral("tomorrow"), false);
}
BENCHMARK(BM_SearchTextKeystroke)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

// A contact's name: matched in the name the contact list gives.
void BM_SearchNameKeystroke(benchmark::State& state)
{
    typeKeystroke(state, QStringLiteral("person 4711"), false);
}
BENCHMARK(BM_SearchNameKeystroke)->Arg(1)->Arg(7)->Arg(11)->Unit(benchmark::kMillisecond);

// Every folder at once: the lists of all folders, merged newest first at the first keystroke.
void BM_SearchAllFoldersKeystroke(benchmark::State& state)
{
    typeKeystroke(state, QStringLiteral("tomorrow"), true);
}
BENCHMARK(BM_SearchAllFoldersKeystroke)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
