// Opening the inbox of a 100,000-message store in the main view, and scrolling to its end: the
// list is a model over copies of the records, so neither may cost anything per row beyond the copy.
// Every correspondent is a contact: the name column looks the names up in the contact list.

#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "bench/bench_store_data.h"
#include "ui/conversation/ConversationView.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageModel.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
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
            m.Flags = i % 7 ? flags::Read : 0;
            s.inbox.Append(m);
        }
        contactList().Clear();
        for (int i = 0; i < bench::kCorrespondents; ++i)
            contactList().Add(QStringLiteral("Contact %1").arg(i), bench::CorrespondentNumber(i), {}, {}, 1,
                              true, false);
        settingsRecord().Folder = folder::Sent;
        view = std::make_unique<MainView>();
        view->resize(1000, 700);
        view->show();
        view->Initialise();
        QCoreApplication::processEvents();
    }
};

// Made on first use and destroyed before the application object: widgets must not outlive it.
std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_ShowInbox(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.view->ShowFolder(folder::Sent, true);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f.view->ShowFolder(folder::Inbox, true);
        f.view->repaint(); // the folder is shown once its first screen is painted
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = f.view->Model()->MessageCount();
}
BENCHMARK(BM_ShowInbox)->Unit(benchmark::kMillisecond);

void BM_ScrollInboxToEnd(benchmark::State& state)
{
    Fixture& f = fixture();
    f.view->ShowFolder(folder::Inbox, true);
    QScrollBar* bar = f.view->List()->verticalScrollBar();
    for (auto _ : state) {
        // Page by page from the top to the end, painting each page.
        bar->setValue(0);
        const int steps = 200;
        for (int i = 1; i <= steps; ++i) {
            bar->setValue(bar->maximum() * i / steps);
            f.view->List()->viewport()->repaint();
        }
    }
    state.counters["pages"] = 200;
}
BENCHMARK(BM_ScrollInboxToEnd)->Unit(benchmark::kMillisecond);

void BM_SortInboxByName(benchmark::State& state)
{
    Fixture& f = fixture();
    f.view->ShowFolder(folder::Inbox, true);
    int order = 0;
    for (auto _ : state) {
        f.view->Model()->sort(MessageModel::ColName, order++ % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        f.view->List()->viewport()->repaint();
    }
    state.counters["rows"] = f.view->Model()->MessageCount();
}
BENCHMARK(BM_SortInboxByName)->Unit(benchmark::kMillisecond);

// The correspondent list of the "Balloon" and "Chat" styles is rebuilt at every count change (a
// delete, an arrival): 50,000 conversation entries of 2,000 correspondents.
void BM_RefillCorrespondents(benchmark::State& state)
{
    std::vector<MessageRecord> conversation;
    std::mt19937 random(11);
    double date = 44000.0;
    for (int i = 0; i < 50000; ++i) {
        date += 1.0 / 1440.0;
        MessageRecord m = bench::MakeMessage(random, i, date);
        m.Number = bench::CorrespondentNumber(int(random() % 2000));
        m.LocalId = i + 1;
        conversation.push_back(std::move(m));
    }
    ConversationPane pane;
    pane.SetSource([&conversation] { return conversation; });
    for (auto _ : state)
        pane.Fill();
    state.counters["correspondents"] = pane.List()->count();
}
BENCHMARK(BM_RefillCorrespondents)->Unit(benchmark::kMillisecond);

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
