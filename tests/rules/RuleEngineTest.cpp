// RunRules: the tests of a rule, the modes, the order and failures of the actions, the answer bound.
#include "rules/RuleEngine.h"

#include "core/Settings.h"
#include "rules/AnswerGuard.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "sync/Sync.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// One call of the send action: recipients, text and the id of the message it answers (-1 for a
// forward).
struct Sent {
    QString recipients;
    QString text;
    std::int32_t replyTo;
};

class RuleEngineTest : public ::testing::Test {
protected:
    // Every action is replaced by a recorder. playSound fails for any path containing "missing",
    // so the tests can make a sound fail. The default sound is turned off and the inbox emptied,
    // so only a rule's own effects show.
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

    // Every rule made here is Active; the sender defaults to "0151 234", which matches msg's
    // "0151234" once the space is ignored.
    Rule rule(const QString& name, std::int32_t flags, const QString& from = u"0151 234"_s)
    {
        Rule r;
        r.name = name;
        r.fromNumbers = from;
        r.flags = flags | ruleflag::Active;
        return r;
    }
    // The engine reads `rules`, so assigning the list first is what makes RunRules see it.
    void run(std::vector<Rule> list, const RuleMessage& m, RuleMode mode = RuleMode::NewSms)
    {
        rules.Assign(std::move(list));
        engine.RunRules(m, mode);
    }
    // Failures are reported as inbox records carrying the Admin flag; this collects their texts.
    QStringList adminTexts()
    {
        QStringList texts;
        for (const MessageRecord& m : store().inbox.Records())
            if (m.Flags & flags::Admin) texts << m.Text;
        return texts;
    }

    test::TempFolder dir;
    RuleStore rules;
    // Built from `rules`, which is declared just above it and so is constructed first.
    RuleEngine engine{rules};
    std::vector<Sent> sent;
    QStringList started, fullScreen, sounds, mails;
    // Number, name, text and id 7; the id is what a reply refers to.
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
    // The helper always adds Active, so the flags are cleared afterwards to get an inactive rule.
    Rule inactive = rule(u"r"_s, 0);
    inactive.flags = 0;
    Rule contains = rule(u"r"_s, 0);
    contains.contains = u"meeting"_s;
    Rule other = rule(u"r"_s, 0);
    other.contains = u"lunch"_s;
    Rule any = rule(u"r"_s, ruleflag::AnyNumber, {});
    // A rule whose name begins "out***" applies only to sent SMS; any other rule applies only to
    // received ones.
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
    // The forward goes out before the reply. The full-screen text is "number <name>" with -1 for
    // kFullScreenUntilClosed. Only the first rule's sound plays, although the second rule matches
    // as well.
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

// One sound per new SMS: a rule's own, else the default; a rule sound that cannot play leaves the
// default to play. A synchronisation plays none per message, one for all it found.
TEST_F(RuleEngineTest, OneSoundPerNewSmsAndNonePerMessageOfASynchronisation)
{
    Settings s = currentSettings();
    s.PlaySound = true;
    s.SoundFile = u"/default.wav"_s;
    publishSettings(s);
    Rule withSound = rule(u"a"_s, ruleflag::Sound);
    withSound.soundFile = u"/a.wav"_s;
    Rule missing = rule(u"m"_s, ruleflag::Sound);
    missing.soundFile = u"/missing.wav"_s;
    struct Case {
        const char* what;
        std::vector<Rule> rules;
        RuleMode mode;
        QStringList played;
    };
    // With the default sound on, each case lists the sounds in the order they were tried.
    const Case cases[] = {
        {"no rule: the default", {rule(u"x"_s, 0)}, RuleMode::NewSms, {u"/default.wav"_s}},
        {"the rule's sound alone", {withSound}, RuleMode::NewSms, {u"/a.wav"_s}},
        {"a failed rule sound: the default still", {missing}, RuleMode::NewSms, {u"/missing.wav"_s, u"/default.wav"_s}},
        {"a failed rule sound, then the next rule's", {missing, withSound}, RuleMode::NewSms,
         {u"/missing.wav"_s, u"/a.wav"_s}},
        {"synchronisation: none per message", {rule(u"x"_s, 0)}, RuleMode::Sync, {}},
    };
    for (const Case& c : cases) {
        sounds.clear();
        run(c.rules, msg, c.mode);
        EXPECT_EQ(sounds, c.played) << c.what;
    }
    sounds.clear();
    // A synchronisation calls this once for all the messages it found.
    engine.PlayDefaultSound();
    EXPECT_EQ(sounds, QStringList{u"/default.wav"_s}) << "the one sound of a synchronisation";
    // With PlaySound off, neither a new SMS nor PlayDefaultSound plays anything.
    s.PlaySound = false;
    publishSettings(s);
    sounds.clear();
    run({rule(u"x"_s, 0)}, msg);
    engine.PlayDefaultSound();
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(RuleEngineTest, SyncModeOnlyMoves)
{
    MessageRecord m;
    m.Number = msg.number;
    m.Text = msg.text;
    m.EntryId = u"E1"_s;
    // The record's local id lets the rule find the message in the inbox and move it.
    const std::int32_t id = store().inbox.Add(m);
    Rule both = rule(u"a"_s, ruleflag::Forward | ruleflag::MoveToFolder | ruleflag::Sound);
    both.forwardTo = u"+4917011"_s;
    both.soundFile = u"/a.wav"_s;
    both.folderId = folder::Drafts;
    RuleMessage inInbox = msg;
    inInbox.localId = id;
    // In Sync mode the forward and the sound are skipped and only the move is done: the record
    // leaves the inbox and lands in the drafts with the drafts' folder id.
    run({both}, inInbox, RuleMode::Sync);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(store().inbox.FindById(id));
    ASSERT_EQ(store().drafts.Count(), 1);
    EXPECT_EQ(store().drafts.Records()[0].FolderId, folder::Drafts);
    // The store is shared by the tests, so the moved record is removed.
    store().drafts.Clear();
}

TEST_F(RuleEngineTest, AFailedActionIsReportedAndTheOtherActionsStillRun)
{
    // The sound fails because of its "missing" path, and the launch fails because the program does
    // not exist.
    Rule missingSound = rule(u"a"_s, ruleflag::Sound | ruleflag::Launch);
    missingSound.soundFile = u"/missing.wav"_s;
    missingSound.program = dir.file(u"no-such-program"_s);
    // No folder has the number 123456, so the move fails; the reply still has to go out.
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
    // One notice each for the launch, the sound and the folder.
    EXPECT_EQ(adminTexts().size(), 3) << admin.toStdString();
    EXPECT_TRUE(admin.contains(missingSound.program + u"<br><br>Rule Error: Could not start program. "_s));
    EXPECT_TRUE(admin.contains(u"/missing.wav"_s));
    EXPECT_TRUE(store().inbox.FindById(inInbox.localId)) << "a folder that is gone moves nothing";
}

TEST_F(RuleEngineTest, TheSameFailureIsReportedOncePerInterval)
{
    auto now = std::chrono::steady_clock::now();
    // The injected clock moves only when the test advances `now`, so the repeat interval is
    // crossed exactly when the test says.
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
    // Fifty messages with the same failure, as one synchronisation would bring.
    for (int i = 0; i < 50; ++i)
        arrive();
    EXPECT_EQ(adminTexts().size(), 1) << "one notice for a synchronisation's worth of messages";
    // Another folder number is another failure, reported at once.
    goneFolder.folderId = 654321;
    rules.Assign({goneFolder});
    arrive();
    EXPECT_EQ(adminTexts().size(), 2) << "another failure is told";
    // After kRepeatInterval the first failure is reported again.
    now += RuleEngine::kRepeatInterval;
    arrive();
    EXPECT_EQ(adminTexts().size(), 3) << "and the first again after the interval";
}

// Every matching SMS is forwarded and answered; only a burst from one sender (a loop) is held
// back, and the user is told once per burst.
TEST_F(RuleEngineTest, EverySmsIsForwardedAndOnlyABurstIsHeldBack)
{
    Rule both = rule(u"Relay"_s, ruleflag::Reply | ruleflag::Forward);
    both.replyText = u"Got it"_s;
    both.forwardTo = u"+4917011"_s;
    run({both}, msg);
    RuleMessage spaced = msg;
    // Written with a space, this is still the same sender as msg, so its answers count toward the
    // same burst.
    spaced.number = u"0151 234"_s;
    run({both}, spaced);
    EXPECT_EQ(sent.size(), 4u) << "two SMS from one sender: two forwards and two replies";
    EXPECT_TRUE(adminTexts().isEmpty());

    // Twelve more runs make 14 messages from one sender. Only kBurstLimit forwards and kBurstLimit
    // replies go out, and each kind is reported once.
    for (int i = 2; i < 14; ++i)
        run({both}, msg);
    EXPECT_EQ(sent.size(), std::size_t(2 * AnswerGuard::kBurstLimit));
    QStringList admin = adminTexts();
    admin.sort(); // "...Forward..." before "...Send Reply..."
    ASSERT_EQ(admin.size(), 2) << "once for the forward, once for the reply: " << admin.join(u'\n').toStdString();
    EXPECT_TRUE(admin[0].startsWith(u"\"Relay\": Forward to:+4917011 held back for the SMS from 0151234: "_s))
        << admin[0].toStdString();
    EXPECT_TRUE(admin[1].contains(u"Send Reply held back"_s)) << admin[1].toStdString();
    RuleMessage other = msg;
    other.number = u"0170999"_s;
    Rule anyone = both;
    anyone.flags |= ruleflag::AnyNumber;
    const std::size_t before = sent.size();
    run({anyone}, other);
    EXPECT_EQ(sent.size(), before + 2) << "another sender is not held";
}

TEST(AnswerGuardTest, BurstsForRulesOncePerIntervalForTheAutomaticReply)
{
    auto now = std::chrono::steady_clock::now();
    // The guard reads time only from the injected clock.
    AnswerGuard guard([&now] { return now; });
    // kBurstLimit checks one second apart are allowed. The next check is Held, the one to report;
    // later ones are HeldAgain, which are not reported again.
    for (int i = 0; i < AnswerGuard::kBurstLimit; ++i) {
        EXPECT_EQ(guard.Check(AnswerKind::RuleForward, u"1"_s), AnswerVerdict::Allowed) << i;
        now += std::chrono::seconds(1);
    }
    EXPECT_EQ(guard.Check(AnswerKind::RuleForward, u"1"_s), AnswerVerdict::Held);
    EXPECT_EQ(guard.Check(AnswerKind::RuleForward, u"1"_s), AnswerVerdict::HeldAgain);
    EXPECT_EQ(guard.Check(AnswerKind::RuleReply, u"1"_s), AnswerVerdict::Allowed) << "each kind counts alone";
    EXPECT_EQ(guard.Check(AnswerKind::RuleForward, u"2"_s), AnswerVerdict::Allowed);
    // A loop that goes on stays held: the held ones count too.
    for (int i = 0; i < 30; ++i) {
        // Checks every 5 s stay held, because each held check also counts, so the window never
        // empties while the loop goes on.
        now += std::chrono::seconds(5);
        EXPECT_NE(guard.Check(AnswerKind::RuleForward, u"1"_s), AnswerVerdict::Allowed) << i;
    }
    // After a full kBurstWindow with no checks, the sender is allowed again.
    now += AnswerGuard::kBurstWindow;
    EXPECT_EQ(guard.Check(AnswerKind::RuleForward, u"1"_s), AnswerVerdict::Allowed) << "quiet for a minute";

    // The automatic reply allows one answer per kind and sender within kInterval; an SMS answer
    // and a call answer count separately.
    EXPECT_TRUE(guard.Allow(AnswerKind::AutoReplySms, u"1"_s));
    EXPECT_FALSE(guard.Allow(AnswerKind::AutoReplySms, u"1"_s));
    EXPECT_TRUE(guard.Allow(AnswerKind::AutoReplyCall, u"1"_s));
    now += AnswerGuard::kInterval;
    EXPECT_TRUE(guard.Allow(AnswerKind::AutoReplySms, u"1"_s));
}

// A phone's own folder keeps the phone's number (1001): a rule moves there. A folder made here and
// created at the phone gets the phone's number: the rule follows it, in "rules.dat" too.
TEST_F(RuleEngineTest, MovesToAPhoneFolderAndFollowsItsRenumbering)
{
    // The folder list is rebuilt in the test folder: the defaults plus a phone folder that carries
    // the phone's number 1001.
    Store& s = store();
    s.folders.Clear();
    s.folders.SetPath(dir.file(u"folders.dat"_s));
    s.folders.CreateDefaults();
    s.user.Clear();
    s.folders.Add(FolderRecord{u"Archive"_s, 0, 1001, 0});
    const auto arrive = [&] {
        MessageRecord m;
        m.Number = msg.number;
        m.Text = msg.text;
        RuleMessage inInbox = msg;
        inInbox.localId = s.inbox.Add(m);
        return inInbox;
    };
    Rule archive = rule(u"a"_s, ruleflag::MoveToFolder);
    archive.folderId = 1001;
    run({archive}, arrive());
    EXPECT_EQ(s.user.Records(1001).size(), 1u);
    EXPECT_TRUE(adminTexts().isEmpty()) << adminTexts().join(u'\n').toStdString();

    // A folder made here gets a local number at or above FirstUser.
    const std::int32_t made = s.folders.Add(FolderRecord{u"Trips"_s, 0, -1, 0});
    ASSERT_GE(made, folder::FirstUser);
    Rule trips = rule(u"t"_s, ruleflag::MoveToFolder);
    trips.folderId = made;
    RuleStore& evaluation = evaluationRules();
    evaluation.SetPath(dir.file(u"rules.dat"_s));
    evaluation.Assign({trips, archive});
    ASSERT_TRUE(evaluation.Save());
    // Only the renumbering hook is set, and the hooks are cleared again afterwards, so no other
    // test runs FollowRenumberedFolder.
    syncHooks() = SyncHooks{};
    syncHooks().folderRenumbered = [](int oldId, int newId) { FollowRenumberedFolder(oldId, newId); };
    // Gives the locally made folder the phone's number 1005; the hook then updates the rules that
    // named the old number and saves them.
    ASSERT_TRUE(synchroniser().RenumberFolder(1005, made));
    syncHooks() = SyncHooks{};

    EXPECT_EQ(evaluation.Rules()[0].folderId, 1005);
    EXPECT_EQ(evaluation.Rules()[1].folderId, 1001) << "only the rules that named the old number";
    RuleStore reread;
    reread.SetPath(dir.file(u"rules.dat"_s));
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.Rules()[0].folderId, 1005) << "saved, so the next start knows it too";
    // An engine on the updated rules moves the message into folder 1005 without a failure notice.
    RuleEngine following(evaluation);
    following.RunRules(arrive(), RuleMode::Sync);
    EXPECT_EQ(s.user.Records(1005).size(), 1u);
    EXPECT_TRUE(adminTexts().isEmpty()) << adminTexts().join(u'\n').toStdString();

    // The rules dialog read its copy before the renumbering: it follows too when it saves.
    RuleStore editing;
    editing.Assign({trips});
    // Returns how many rules it changed: here the one naming the old number.
    EXPECT_EQ(FollowRenumberedFolders(editing), 1);
    EXPECT_EQ(editing.Rules()[0].folderId, 1005);
    // Clears the shared rule store and user folders for later tests.
    evaluation.Clear();
    s.user.Clear();
}

TEST_F(RuleEngineTest, MailBodyFromTheTemplateAndTheMissingTemplateError)
{
    const QString html = dir.file(u"html"_s);
    QDir().mkpath(html);
    // The template holds the placeholders that BuildMailBody fills in.
    test::writeFile(html + u"/rule.html"_s, "<p>$FROM$ $NAME$:\n$BODYTEXT$</p>$LABELMSG$\n");
    Rule r = rule(u"Work"_s, ruleflag::Mail);
    RuleMessage m = msg;
    m.text = u"<b>$NAME$</b>"_s;
    QString body, error;
    ASSERT_TRUE(BuildMailBody(html, r, m, &body, &error));
    // $FROM$ and $NAME$ are filled in, and the message text is HTML-escaped with its own "$NAME$"
    // left as written. As expected here, the newlines and $LABELMSG$ yield nothing.
    EXPECT_EQ(body, u"<p>0151234 Anna:&lt;b&gt;$NAME$&lt;/b&gt;</p>"_s);

    QFile::remove(html + u"/rule.html"_s);
    EXPECT_FALSE(BuildMailBody(html, r, m, &body, &error));
    // The error names the template path it could not read, followed by a newline.
    EXPECT_TRUE(error.startsWith(u"Rule Error: Could not send e-mail. "_s + html + u"/rule.html\n"_s))
        << error.toStdString();
}

} // namespace
} // namespace tv
