// RunRules: the tests of a rule, the modes, the order and failures of the actions, the answer bound.
#include "rules/RuleEngine.h"

#include "core/Settings.h"
#include "rules/AnswerGuard.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

struct Sent {
    QString recipients;
    QString text;
    std::int32_t replyTo;
};

class RuleEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseInstallation(dir);
        ResetRuleActions();
        answerGuard().Clear();
        RuleActions& a = ruleActions();
        a.send = [this](const QString& r, const QString& t, std::int32_t id) {
            sent.push_back({r, t, id});
            return 1;
        };
        a.start = [this](const QString& p, const QStringList& args, QString*) {
            started.push_back(p + u' ' + args.join(u'|'));
            return true;
        };
        a.showFullScreen = [this](const QString& s, const QString&, int seconds) {
            fullScreen.push_back(s + u' ' + QString::number(seconds));
        };
        a.playSound = [this](const QString& p) {
            sounds.push_back(p);
            return !p.contains(u"missing"_s);
        };
        a.sendMail = [this](const QString& to, const QString&) { mails.push_back(to); };
        Settings s = currentSettings();
        s.PlaySound = false;
        publishSettings(s);
        store().inbox.Clear();
    }
    void TearDown() override { ResetRuleActions(); }

    Rule rule(const QString& name, std::int32_t flags, const QString& from = u"0151 234"_s)
    {
        Rule r;
        r.name = name;
        r.fromNumbers = from;
        r.flags = flags | ruleflag::Active;
        return r;
    }
    void run(std::vector<Rule> list, const RuleMessage& m, RuleMode mode = RuleMode::NewSms)
    {
        rules.Assign(std::move(list));
        engine.RunRules(m, mode);
    }
    QStringList adminTexts()
    {
        QStringList texts;
        for (const MessageRecord& m : store().inbox.Records())
            if (m.Flags & flags::Admin) texts << m.Text;
        return texts;
    }

    test::TempFolder dir;
    RuleStore rules;
    RuleEngine engine{rules};
    std::vector<Sent> sent;
    QStringList started, fullScreen, sounds, mails;
    const RuleMessage msg{u"0151234"_s, u"Anna"_s, u"Team MEETING at 10"_s, 7};
};

TEST_F(RuleEngineTest, TheTestsOfARule)
{
    struct Case {
        const char* what;
        Rule rule;
        RuleMode mode;
        bool matches;
    };
    Rule inactive = rule(u"r"_s, 0);
    inactive.flags = 0;
    Rule contains = rule(u"r"_s, 0);
    contains.contains = u"meeting"_s;
    Rule other = rule(u"r"_s, 0);
    other.contains = u"lunch"_s;
    Rule any = rule(u"r"_s, ruleflag::AnyNumber, {});
    const Case cases[] = {
        {"same digits written with a space", rule(u"r"_s, 0, u"0151 234<Anna>"_s), RuleMode::NewSms, true},
        {"one of several entries", rule(u"r"_s, 0, u"999,\"0151234<B, C>\""_s), RuleMode::NewSms, true},
        {"country prefix is another number", rule(u"r"_s, 0, u"+49151234"_s), RuleMode::NewSms, false},
        {"empty From matches no sender", rule(u"r"_s, 0, {}), RuleMode::NewSms, false},
        {"any number", any, RuleMode::NewSms, true},
        {"inactive", inactive, RuleMode::NewSms, false},
        {"contains ignores case", contains, RuleMode::NewSms, true},
        {"contains another word", other, RuleMode::NewSms, false},
        {"sent rule on a received SMS", rule(u"out***"_s, 0), RuleMode::NewSms, false},
        {"sent rule on a sent SMS", rule(u"out***"_s, 0), RuleMode::Sent, true},
        {"received rule on a sent SMS", rule(u"r"_s, 0), RuleMode::Sent, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleEngine::Matches(c.rule, msg, c.mode), c.matches) << c.what;
}

TEST_F(RuleEngineTest, ActionsRunInOrderAndOnlyOneRuleSoundPlays)
{
    Rule first = rule(u"a"_s, ruleflag::Forward | ruleflag::Reply | ruleflag::FullScreen | ruleflag::Sound);
    first.forwardTo = u"+4917011"_s;
    first.replyText = u"Busy"_s;
    first.fullScreenSeconds = kFullScreenUntilClosed;
    first.soundFile = u"/a.wav"_s;
    Rule second = rule(u"b"_s, ruleflag::Sound);
    second.soundFile = u"/b.wav"_s;
    run({first, second}, msg);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].recipients, u"+4917011"_s);
    EXPECT_EQ(sent[0].text, msg.text);
    EXPECT_EQ(sent[0].replyTo, -1);
    EXPECT_EQ(sent[1].recipients, u"0151234<Anna>"_s);
    EXPECT_EQ(sent[1].text, u"Busy"_s);
    EXPECT_EQ(sent[1].replyTo, 7);
    EXPECT_EQ(fullScreen, QStringList{u"0151234 <Anna> -1"_s});
    EXPECT_EQ(sounds, QStringList{u"/a.wav"_s});
}

TEST_F(RuleEngineTest, TheDefaultSoundPlaysOnlyWhenNoRuleSoundDid)
{
    Settings s = currentSettings();
    s.PlaySound = true;
    s.SoundFile = u"/default.wav"_s;
    publishSettings(s);
    run({rule(u"a"_s, 0)}, msg, RuleMode::Sync);
    EXPECT_EQ(sounds, QStringList{u"/default.wav"_s});
    sounds.clear();
    Rule withSound = rule(u"a"_s, ruleflag::Sound);
    withSound.soundFile = u"/a.wav"_s;
    run({withSound}, msg);
    EXPECT_EQ(sounds, QStringList{u"/a.wav"_s});
}

TEST_F(RuleEngineTest, SyncModeOnlyMoves)
{
    MessageRecord m;
    m.Number = msg.number;
    m.Text = msg.text;
    m.EntryId = u"E1"_s;
    const std::int32_t id = store().inbox.Add(m);
    Rule both = rule(u"a"_s, ruleflag::Forward | ruleflag::MoveToFolder | ruleflag::Sound);
    both.forwardTo = u"+4917011"_s;
    both.soundFile = u"/a.wav"_s;
    both.folderId = folder::Drafts;
    RuleMessage inInbox = msg;
    inInbox.localId = id;
    run({both}, inInbox, RuleMode::Sync);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(store().inbox.FindById(id));
    ASSERT_EQ(store().drafts.Count(), 1);
    EXPECT_EQ(store().drafts.Records()[0].FolderId, folder::Drafts);
    store().drafts.Clear();
}

TEST_F(RuleEngineTest, AFailedActionIsReportedAndTheOtherActionsStillRun)
{
    Rule missingSound = rule(u"a"_s, ruleflag::Sound | ruleflag::Launch);
    missingSound.soundFile = u"/missing.wav"_s;
    missingSound.program = dir.file(u"no-such-program"_s);
    Rule noFolder = rule(u"b"_s, ruleflag::MoveToFolder | ruleflag::Reply);
    noFolder.folderId = 123456;
    noFolder.replyText = u"ok"_s;
    MessageRecord m;
    m.Number = msg.number;
    RuleMessage inInbox = msg;
    inInbox.localId = store().inbox.Add(m);
    run({missingSound, noFolder}, inInbox);
    EXPECT_EQ(sounds, QStringList{u"/missing.wav"_s}) << "a failed launch does not stop the rule's sound";
    EXPECT_EQ(sent.size(), 1u) << "the next rule runs";
    const QString admin = adminTexts().join(u'\n');
    EXPECT_EQ(adminTexts().size(), 3) << admin.toStdString();
    EXPECT_TRUE(admin.contains(missingSound.program + u"<br><br>Rule Error: Could not start program. "_s));
    EXPECT_TRUE(admin.contains(u"/missing.wav"_s));
    EXPECT_TRUE(store().inbox.FindById(inInbox.localId)) << "a folder that is gone moves nothing";
}

TEST_F(RuleEngineTest, TheSameFailureIsReportedOncePerInterval)
{
    auto now = std::chrono::steady_clock::now();
    RuleEngine clocked(rules, [&now] { return now; });
    Rule goneFolder = rule(u"b"_s, ruleflag::MoveToFolder, {});
    goneFolder.flags |= ruleflag::AnyNumber;
    goneFolder.folderId = 123456;
    rules.Assign({goneFolder});
    const auto arrive = [&] {
        MessageRecord m;
        m.Number = msg.number;
        RuleMessage inInbox = msg;
        inInbox.localId = store().inbox.Add(m);
        clocked.RunRules(inInbox, RuleMode::Sync);
    };
    for (int i = 0; i < 50; ++i)
        arrive();
    EXPECT_EQ(adminTexts().size(), 1) << "one notice for a synchronisation's worth of messages";
    goneFolder.folderId = 654321;
    rules.Assign({goneFolder});
    arrive();
    EXPECT_EQ(adminTexts().size(), 2) << "another failure is told";
    now += RuleEngine::kRepeatInterval;
    arrive();
    EXPECT_EQ(adminTexts().size(), 3) << "and the first again after the interval";
}

TEST_F(RuleEngineTest, RepliesAndForwardsAreBoundedPerSender)
{
    Rule reply = rule(u"a"_s, ruleflag::Reply | ruleflag::Forward);
    reply.replyText = u"Away"_s;
    reply.forwardTo = u"+4917011"_s;
    run({reply}, msg);
    run({reply}, msg);
    RuleMessage spaced = msg;
    spaced.number = u"0151 234"_s;
    run({reply}, spaced);
    EXPECT_EQ(sent.size(), 2u) << "one reply and one forward for the same sender";

    auto now = std::chrono::steady_clock::now();
    AnswerGuard guard([&now] { return now; });
    EXPECT_TRUE(guard.Allow(AnswerKind::RuleReply, u"1"_s));
    EXPECT_FALSE(guard.Allow(AnswerKind::RuleReply, u"1"_s));
    EXPECT_TRUE(guard.Allow(AnswerKind::AutoReplySms, u"1"_s));
    EXPECT_TRUE(guard.Allow(AnswerKind::RuleReply, u"2"_s));
    now += AnswerGuard::kInterval;
    EXPECT_TRUE(guard.Allow(AnswerKind::RuleReply, u"1"_s));
}

TEST_F(RuleEngineTest, MailBodyFromTheTemplateAndTheMissingTemplateError)
{
    const QString html = dir.file(u"html"_s);
    QDir().mkpath(html);
    test::writeFile(html + u"/rule.html"_s, "<p>$FROM$ $NAME$:\n$BODYTEXT$</p>$LABELMSG$\n");
    Rule r = rule(u"Work"_s, ruleflag::Mail);
    RuleMessage m = msg;
    m.text = u"<b>$NAME$</b>"_s;
    QString body, error;
    ASSERT_TRUE(BuildMailBody(html, r, m, &body, &error));
    EXPECT_EQ(body, u"<p>0151234 Anna:&lt;b&gt;$NAME$&lt;/b&gt;</p>"_s);

    QFile::remove(html + u"/rule.html"_s);
    EXPECT_FALSE(BuildMailBody(html, r, m, &body, &error));
    EXPECT_TRUE(error.startsWith(u"Rule Error: Could not send e-mail. "_s + html + u"/rule.html\n"_s))
        << error.toStdString();
}

} // namespace
} // namespace tv
