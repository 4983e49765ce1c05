#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "tests/store/SaveChild.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// Every record of a list carries the same generation, and the list holds that generation's count.
void expectOneGeneration(const QString& what, const std::vector<QString>& tags, int perGeneration = 1)
{
    SCOPED_TRACE(what.toStdString());
    ASSERT_FALSE(tags.empty());
    const int generation = tags.front().mid(2).toInt();
    for (const QString& t : tags)
        ASSERT_EQ(t, tags.front());
    EXPECT_EQ(int(tags.size()), test::RecordsOf(generation) * perGeneration);
}

std::vector<QString> textsOf(const MessageList& list)
{
    std::vector<QString> out;
    for (const MessageRecord& r : list.Records())
        out.push_back(r.Text);
    return out;
}

} // namespace

TEST(SaveAllKilled, EveryListStaysLoadableWithOldOrNewContent)
{
    test::TempFolder dir;
    DataPaths p;
    p.dataFolder = dir.path();
    p.dataFolderGiven = true;
    setPaths(p);
    Settings settings = currentSettings();
    settings.CurDeviceID = u"ph"_s;
    publishSettings(settings);

    std::mt19937 random(std::random_device{}());
    const QString child = test::binFolder() + u"/store_save_child"_s;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess process;
        process.start(child, {dir.path(), u"ph"_s});
        ASSERT_TRUE(process.waitForStarted());
        // Two generations of this run are on disk; the time between them is one whole cycle (refill
        // the lists, backup step, every save), and the kill lands at a uniformly random point of
        // the next one.
        auto nextGeneration = [&process] {
            while (!process.canReadLine())
                if (!process.waitForReadyRead(30000)) return false;
            process.readLine();
            return true;
        };
        ASSERT_TRUE(nextGeneration()) << process.readAllStandardError().toStdString();
        QElapsedTimer cycle;
        cycle.start();
        ASSERT_TRUE(nextGeneration());
        std::uniform_int_distribution<qint64> delayUs(0, cycle.nsecsElapsed() / 1000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit)
            << "the child ended on its own: " << process.exitCode();

        Store s;
        const QStringList failures = s.LoadAll();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
        for (MessageList* list : {&s.inbox, &s.sent, &s.drafts, &s.wastebasket, &s.user, &s.outbox})
            expectOneGeneration(list->ListName(), textsOf(*list));
        // The conversation list holds one copy of every inbox and sent message.
        expectOneGeneration(u"conv"_s, textsOf(s.conv), 2);
        std::vector<QString> templates;
        for (const TemplateRecord& t : s.templates.Records())
            templates.push_back(u"g="_s + t.Text);
        expectOneGeneration(u"templates"_s, templates);
        FolderRecord userFolder;
        ASSERT_TRUE(s.folders.FindById(100000, &userFolder));
        EXPECT_TRUE(userFolder.Name.startsWith(u"g="_s));
    }
}
