#pragma once
// Shared set-up of the link tests: a DeviceLink pointed at a phone on loopback, a program log in a
// temporary folder, and the notices the link posts.

#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace tv::test {

// Collects the notices that reach the main window.
class NoticeRecorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& notice) override
    {
        std::lock_guard lock(m_lock);
        m_notices.append(notice);
        return 0;
    }
    QList<Notice> Take()
    {
        QCoreApplication::processEvents();
        std::lock_guard lock(m_lock);
        return std::exchange(m_notices, {});
    }

private:
    std::mutex m_lock;
    QList<Notice> m_notices;
};

// The program log of the whole test program lives in one temporary folder.
inline QString LogText()
{
    return QString::fromLatin1(readFile(Log().Path()));
}

inline void StartLog()
{
    static TempFolder folder;
    Log().SetBaseFolder(folder.path());
    Log().SetEnabled(true);
}

class LinkFixture : public ::testing::Test {
protected:
    void PointAt(int port)
    {
        Settings s = currentSettings();
        s.Port = port;
        publishSettings(s);
        link = std::make_unique<DeviceLink>();
        link->SetHost(QStringLiteral("127.0.0.1"));
    }
    void SetUp() override
    {
        StartLog();
        notices().SetHandler(&recorder, &owner);
    }
    void TearDown() override
    {
        link.reset();
        notices().ClearHandler();
    }

    QObject owner;
    NoticeRecorder recorder;
    std::unique_ptr<DeviceLink> link;
};

} // namespace tv::test
