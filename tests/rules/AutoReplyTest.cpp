// The automatic reply: its options, the idle switch, the reset on a lost link.
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "platform/IdleMonitor.h"
#include "rules/AnswerGuard.h"
#include "rules/AutoReply.h"
#include "rules/RuleEngine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tv {
namespace {

// Stands in for the platform idle monitor: IdleTime returns whatever the fixture's `idle` holds at
// the moment of the call, so a test changes the reported idle time by assigning to `idle`, and an
// empty optional stands for a system with no idle source.
class FakeIdle final : public IdleMonitor {
public:
    explicit FakeIdle(std::optional<std::chrono::milliseconds>& idle) : m_idle(idle) {}
    std::optional<std::chrono::milliseconds> IdleTime() override { return m_idle; }

private:
    // A reference to the fixture's member, so TearDown sets the monitor to null before the fixture
    // and its `idle` go away.
    std::optional<std::chrono::milliseconds>& m_idle;
};

class AutoReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRuleActions();
        answerGuard().Clear();
        // Records each send as "recipients|text|id", so one string comparison checks all three
        // values.
        ruleActions().send = [this](const QString& r, const QString& t, std::int32_t id) {
            sent << r + u'|' + t + u'|' + QString::number(id);
            return 1;
        };
        SetIdleMonitor(std::make_unique<FakeIdle>(idle));
        reply.onChanged = [this](bool on) { indicator << on; };
        contactList().Clear();
        linkState().autoReplyActive = false;
    }
    void TearDown() override
    {
        ResetRuleActions();
        SetIdleMonitor(nullptr);
        linkState().autoReplyActive = false;
    }
    // Publishes settings with fixed answer texts and flags built from the option bits and the idle
    // minutes (5 unless given), so each test sees which texts were used.
    void options(int bits, int minutes = 5)
    {
        Settings s = currentSettings();
        s.AutoReplySMS = u"Away"_s;
        s.AutoReplyPhone = u"Call later"_s;
        s.AutoReplyFlags = autoreply::MakeFlags(bits, minutes);
        publishSettings(s);
    }

    AutoReply reply;
    std::optional<std::chrono::milliseconds> idle;
    QStringList sent;
    QList<bool> indicator;
};

TEST_F(AutoReplyTest, AnswersWhatItsOptionsSayOnlyWhileActive)
{
    options(autoreply::AnswerSms);
    reply.ReplyToSms(u"0151234"_s, u"Anna"_s, 7);
    EXPECT_TRUE(sent.isEmpty()) << "off";
    reply.SetActive(true);
    reply.ReplyToSms(u"0151234"_s, u" Berg, Anna "_s, 7);
    reply.ReplyToMissedCall(u"0170999"_s, {});
    // Only the second SMS is answered, because the first came while the reply was off; the sender
    // is written as "number<name>" in quotes with the spaces around the name trimmed. The missed
    // call gets nothing, because AnswerCalls is not yet set.
    EXPECT_EQ(sent, QStringList{u"\"0151234<Berg, Anna>\"|Away|7"_s});

    options(autoreply::AnswerSms | autoreply::AnswerCalls);
    reply.ReplyToMissedCall(u"0170999"_s, {});
    EXPECT_EQ(sent.last(), u"0170999|Call later|-1"_s);
    reply.ReplyToMissedCall(u"0170999"_s, {});
    // The second missed call from the same number falls within the answer interval, so the count
    // stays at two.
    EXPECT_EQ(sent.size(), 2) << "one answer per sender within the interval";
}

TEST_F(AutoReplyTest, OnlyKnownContacts)
{
    options(autoreply::AnswerSms | autoreply::OnlyContacts);
    reply.SetActive(true);
    contactList().Add(u"Anna"_s, u"+49 151 2345678"_s, {}, {}, 0, true, false);
    // The stored contact is written "+49 151 2345678" and this sender "01512345678"; the test
    // expects that pair to count as a known contact, and the second number, which has no contact,
    // to get no answer.
    reply.ReplyToSms(u"01512345678"_s, {}, 1);
    reply.ReplyToSms(u"0170111222"_s, {}, 2);
    EXPECT_EQ(sent, QStringList{u"01512345678|Away|1"_s});
}

TEST_F(AutoReplyTest, IdleSwitchesOnAndInputOffAndALostLinkResets)
{
    options(autoreply::AnswerSms | autoreply::AutoActivate, 5);
    reply.OptionsAccepted();
    EXPECT_FALSE(reply.Active()) << "automatic activation waits for the idle time";
    idle = 4min;
    reply.ConnectedTick();
    EXPECT_FALSE(reply.Active());
    // The options set a five-minute threshold: four minutes stays off, and five minutes and one
    // second switches the reply on.
    idle = 5min + 1s;
    reply.ConnectedTick();
    EXPECT_TRUE(reply.Active());
    idle = 2s;
    reply.ConnectedTick();
    EXPECT_FALSE(reply.Active());
    idle = 6min;
    reply.ConnectedTick();
    reply.LinkLost();
    EXPECT_FALSE(reply.Active());
    // onChanged fires on each switch: on at 5 min 1 s, off at 2 s of idle, on again at 6 min, off
    // when the link is lost.
    EXPECT_EQ(indicator, (QList<bool>{true, false, true, false}));

    idle.reset();
    reply.ConnectedTick();
    EXPECT_FALSE(reply.Active()) << "no idle source: never switched on";
    // Without AutoActivate, accepting the options switches the reply on at once, even with no idle
    // source.
    options(autoreply::AnswerSms);
    reply.OptionsAccepted();
    EXPECT_TRUE(reply.Active());
}

} // namespace
} // namespace tv
