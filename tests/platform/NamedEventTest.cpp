/*
 * Checks the named events that processes of one installation use to signal each other:
 * manual-reset Set and Reset, and Pulse with its generation counter. It also checks that each
 * event is a private shared-memory object per user and installation folder, and that the last user
 * removes it. The fixture gives each test its own folder as the scope. Helper processes wait on an
 * event and report ready, then signalled or timeout.
 */
#include "platform/NamedEvent.h"

#include "tests/platform/HelperProcess.h"
#include "tests/platform/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Every test gets an installation of its own (the scope) and removes its events afterwards.
class NamedEventTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Every name a test may use is removed, so a failed test leaves no event behind for the
        // next one.
        for (QStringView name : {kSaveListsEventName, kWakeEventName, kCallEventName})
            NamedEvent::Remove(name, scope());
    }
    QString scope() const { return m_folder.path(); }
    // Builds the helper's wait command on the save-lists event; a timeout of -1 waits forever, and
    // form is ticket or plain.
    QStringList waitArguments(int timeoutMs, const char* form) const
    {
        return {u"wait"_s, kSaveListsEventName.toString(), scope(), QString::number(timeoutMs),
                QString::fromLatin1(form)};
    }

private:
    test::TempFolder m_folder;
};

TEST_F(NamedEventTest, ManualResetSetStaysSetUntilReset)
{
    NamedEvent event(kWakeEventName, scope());
    ASSERT_TRUE(event.IsValid()) << event.ErrorText().toStdString();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), NamedEvent::TimedOut);

    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(event.Wait(0), NamedEvent::Signalled);
    // While the event is set, even an endless wait returns at once.
    EXPECT_EQ(event.Wait(-1), NamedEvent::Signalled) << "a set event releases every wait, not just one";

    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(1), NamedEvent::TimedOut);
}

TEST_F(NamedEventTest, PulseWithoutWaiterLeavesItResetButTicketHoldersSeeIt)
{
    NamedEvent event(kSaveListsEventName, scope());
    ASSERT_TRUE(event.IsValid());
    event.Set();
    quint32 ticket = event.Generation();
    // Pulse returns the new generation, while the ticket taken before it still holds the old one.
    const quint32 after = event.Pulse();
    EXPECT_FALSE(event.IsSet()) << "a set-and-reset ends reset, also when the event was set before";
    EXPECT_EQ(event.Wait(0), NamedEvent::TimedOut);
    EXPECT_NE(after, ticket);

    // A worker that looped with short time-outs does not miss the pulse that fell between two waits,
    // and sees it once.
    EXPECT_EQ(event.Wait(0, &ticket), NamedEvent::Signalled);
    EXPECT_EQ(ticket, after);
    EXPECT_EQ(event.Wait(0, &ticket), NamedEvent::TimedOut);
}

TEST_F(NamedEventTest, EventsMeetByNameWithinAnInstallationOnly)
{
    test::TempFolder otherInstallation;
    NamedEvent mine(kCallEventName, scope());
    NamedEvent sameAgain(kCallEventName, scope());
    NamedEvent otherName(kWakeEventName, scope());
    NamedEvent otherScope(kCallEventName, otherInstallation.path());
    mine.Set();
    EXPECT_TRUE(sameAgain.IsSet());
    EXPECT_FALSE(otherName.IsSet());
    EXPECT_FALSE(otherScope.IsSet());
    NamedEvent::Remove(kCallEventName, otherInstallation.path());

    // The same folder written another way is the same installation.
    NamedEvent viaDots(kCallEventName, scope() + u"/./"_s);
    EXPECT_TRUE(viaDots.IsSet());
}

TEST_F(NamedEventTest, PrivateToTheUserAndRefusesAnObjectOthersCouldOpen)
{
    const QString systemName = NamedEvent::SystemName(kWakeEventName, scope());
    EXPECT_TRUE(systemName.startsWith(u"/tellvane-%1-"_s.arg(::geteuid())));
    EXPECT_TRUE(systemName.endsWith(u"-TELLVANEWAKE"_s));
    {
        NamedEvent event(kWakeEventName, scope());
        ASSERT_TRUE(event.IsValid());
        struct stat info = {};
        // On Linux, POSIX shared memory objects appear under /dev/shm, so the object can be
        // checked as a file.
        ASSERT_EQ(::stat(("/dev/shm" + systemName.toUtf8()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    NamedEvent::Remove(kWakeEventName, scope());

    // Planted with rights for everyone: whoever planted it could fake or swallow our events.
    const int fd = ::shm_open(systemName.toUtf8().constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0666);
    ::close(fd);
    NamedEvent planted(kWakeEventName, scope());
    EXPECT_FALSE(planted.IsValid());
    EXPECT_EQ(planted.Error(), EACCES);
    // Waits on an event that failed to open report Failed.
    EXPECT_EQ(planted.Wait(0), NamedEvent::Failed);
}

TEST_F(NamedEventTest, TheLastUserToEndRemovesTheObject)
{
    const QString object = u"/dev/shm"_s + NamedEvent::SystemName(kCallEventName, scope());
    auto first = std::make_unique<NamedEvent>(kCallEventName, scope());
    auto second = std::make_unique<NamedEvent>(kCallEventName, scope());
    ASSERT_TRUE(first->IsValid() && second->IsValid());
    EXPECT_TRUE(QFile::exists(object));
    first->Set();
    first.reset();
    EXPECT_TRUE(QFile::exists(object));
    EXPECT_TRUE(second->IsSet()); // still the same event for those who use it
    second.reset();
    // The object is gone once its last user ended, so a later open starts reset.
    EXPECT_FALSE(QFile::exists(object));

    // Opened again, it is a new event, and events of other processes still meet.
    NamedEvent again(kCallEventName, scope());
    EXPECT_FALSE(again.IsSet());
    NamedEvent other(kCallEventName, scope());
    again.Set();
    EXPECT_TRUE(other.IsSet());
}

TEST_F(NamedEventTest, PulseReleasesEveryProcessWaitingAtThatMoment)
{
    std::vector<std::unique_ptr<test::HelperProcess>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_unique<test::HelperProcess>(waitArguments(-1, "ticket")));
        // The helper reads its ticket before it says ready. A pulse sent after every ready is
        // therefore seen, even by a helper whose wait has not begun yet.
        ASSERT_EQ(waiters.back()->line(), "ready");
    }
    NamedEvent event(kSaveListsEventName, scope());
    event.Pulse();
    for (auto& waiter : waiters) {
        EXPECT_EQ(waiter->line(), "signalled");
        EXPECT_EQ(waiter->exitCode(), 0);
    }
    EXPECT_FALSE(event.IsSet());
}

TEST_F(NamedEventTest, SetReleasesAPlainWaiterAndATimeOutIsReported)
{
    NamedEvent event(kSaveListsEventName, scope());
    {
        test::HelperProcess waiter(waitArguments(-1, "plain"));
        ASSERT_EQ(waiter.line(), "ready");
        event.Set(); // may come before the helper's wait began: a set event still releases it
        EXPECT_EQ(waiter.line(), "signalled");
        EXPECT_EQ(waiter.exitCode(), 0);
    }
    event.Reset();
    test::HelperProcess waiter(waitArguments(1, "plain"));
    EXPECT_EQ(waiter.line(), "ready");
    // The event was reset, so Wait(1) gives up after a millisecond; the helper reports timeout and
    // exits 1.
    EXPECT_EQ(waiter.line(), "timeout");
    EXPECT_EQ(waiter.exitCode(), 1);
}

TEST_F(NamedEventTest, AWaiterKilledWhileWaitingBlocksNobody)
{
    NamedEvent event(kSaveListsEventName, scope());
    {
        test::HelperProcess doomed(waitArguments(-1, "ticket"));
        ASSERT_EQ(doomed.line(), "ready");
        doomed.kill();
    }
    test::HelperProcess waiter(waitArguments(-1, "ticket"));
    ASSERT_EQ(waiter.line(), "ready");
    // The killed waiter left nothing behind that holds up the pulse for the live one.
    event.Pulse();
    EXPECT_EQ(waiter.line(), "signalled");
    EXPECT_EQ(waiter.exitCode(), 0);
}

} // namespace
} // namespace tv
