#pragma once
// A fixture for the main view and the main window: a fresh data folder, the default settings,
// an empty store bound to files of that folder, and the journal seam recording what it is told.

#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"
#include "ui/mainview/ViewSeams.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv::test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        tv::test::UseInstallation(dir);
        static_cast<Settings&>(settingsRecord()) = Settings();
        publishSettings(Settings());
        Store& s = store();
        for (MessageList* l : {&s.inbox, &s.sent, &s.drafts, &s.wastebasket, &s.user, &s.conv, &s.outbox}) {
            l->Clear();
            l->SetPath(dir.file(l->ListName() + u".dat"_s));
        }
        s.folders.Clear();
        s.folders.SetPath(dir.file(u"folders.dat"_s));
        s.folders.CreateDefaults();
        saved = journalSeam();
        journalSeam().RecordMove = [this](const QString& e, int from, int to, int kind) {
            moves << QStringLiteral("%1:%2>%3:%4").arg(e).arg(from).arg(to).arg(kind);
        };
        journalSeam().RecordReadState = [this](const QString& e, int folderId, int read) {
            reads << QStringLiteral("%1:%2:%3").arg(e).arg(folderId).arg(read);
        };
        journalSeam().AddSeen = [this](const QString& e, int folderId, int read) {
            seen << QStringLiteral("%1:%2:%3").arg(e).arg(folderId).arg(read);
        };
    }
    void TearDown() override { journalSeam() = saved; }

    // Adds a message to a folder's list; `minute` orders the dates.
    std::int32_t add(int folderId, const QString& entryId, const QString& number, const QString& name,
                     const QString& text, int minute, std::int32_t flags = 0)
    {
        MessageRecord m{MessageRecord::NoDate{}};
        m.EntryId = entryId;
        m.Number = number;
        m.Name = name;
        m.Text = text;
        m.DateTime = OleDate::FromValue(45000.0 + minute / 1440.0);
        m.FolderId = folderId;
        return store().ListOf(folderId).Add(m, flags);
    }
    std::int32_t addUserFolder(const QString& name, int parent = 0)
    {
        FolderRecord f;
        f.Name = name;
        f.FolderId = -1;
        f.ParentId = parent;
        f.Level = parent ? 1 : 0;
        return store().folders.Add(f);
    }

    TempFolder dir;
    JournalSeam saved;
    QStringList moves;
    QStringList reads;
    QStringList seen; // the read-mark list: what a synchronisation must not undo
};

} // namespace tv::test
