// A process that rewrites the whole store again and again until it is killed; the kill test runs
// it and checks that every list stays loadable with one whole generation of content.
//
// Usage: store_save_child DATA_FOLDER DEVICE_ID
// Generation g: inbox, sent, drafts, wastebasket, user and outbox hold RecordsOf(g) messages whose
// Text is "g=<g>"; the conversation list gets the inbox's and sent list's copies; the folder list
// holds the defaults and one folder named "g=<g>"; the templates hold RecordsOf(g) templates.
// Prints "ready" each time a generation is on disk.

#include "tests/store/SaveChild.h"

#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace tv;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    DataPaths p;
    p.dataFolder = args[1];
    p.dataFolderGiven = true;
    setPaths(p);
    Settings settings = currentSettings();
    settings.CurDeviceID = args[2];
    publishSettings(settings);

    Store& s = store();
    if (!s.LoadAll().isEmpty()) return 3;
    int generation = 0;
    // Continue from what is on disk, so that every run writes new generations.
    for (const TemplateRecord& t : s.templates.Records())
        generation = std::max(generation, t.Text.toInt());
    for (;;) {
        ++generation;
        const QString tag = test::GenerationTag(generation);
        for (MessageList* list : {&s.inbox, &s.sent, &s.drafts, &s.wastebasket, &s.user, &s.outbox, &s.conv})
            list->Clear();
        s.folders.Clear();
        s.folders.CreateDefaults();
        FolderRecord f;
        f.Name = tag;
        f.FolderId = -1;
        s.folders.Add(f);
        s.templates.Clear();
        const int n = test::RecordsOf(generation);
        for (int i = 0; i < n; ++i) {
            MessageRecord m;
            m.EntryId = QString::number(i);
            m.Number = QString::number(5550000 + i % 13);
            m.Text = tag;
            for (MessageList* list : {&s.inbox, &s.sent, &s.drafts, &s.wastebasket, &s.user, &s.outbox})
                list->Add(m);
            s.templates.Add({QString::number(i), QString::number(generation)});
        }
        if (!s.SaveAll().isEmpty()) return 4;
        std::puts("ready");
        std::fflush(stdout);
    }
}
