#include "rules/RuleEngine.h"

#include "contacts/Recipients.h"
#include "core/Language.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/NumberMatch.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/Launcher.h"
#include "platform/SoundPlayer.h"
#include "rules/AnswerGuard.h"
#include "rules/LaunchCommand.h"
#include "rules/RuleMail.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "sync/Journal.h"
#include "sync/Outbox.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

RuleActions defaultActions()
{
    RuleActions a;
    a.send = [](const QString& recipients, const QString& text, std::int32_t replyToId) {
        return SendToRecipients(recipients, text, false, replyToId);
    };
    a.start = [](const QString& program, const QStringList& arguments, QString* error) {
        return StartProgram(program, arguments, error);
    };
    a.open = [](const QString& path, QString* error) { return OpenWithDefaultHandler(path, error); };
    a.sendMail = [](const QString& address, const QString& body) { StartRuleMail(address, body); };
    a.showFullScreen = [](const QString& senderLine, const QString&, int) {
        // Without a window (headless) the action is only logged.
        Log().Write(u"Rule: full screen for "_s + senderLine);
    };
    // A file that is not there is the rule's failure; a desktop without a sound service is not.
    // An empty path is the desktop's own sound for a new message (the default with no file set).
    a.playSound = [](const QString& path) {
        if (!path.isEmpty() && !QFileInfo(path).isReadable()) return false;
        QString why;
        if (soundPlayer().Play(path, &why) == SoundPlayer::Result::Failed)
            Log().Write(u"Sound "_s + (path.isEmpty() ? u"(desktop sound)"_s : path) + u" cannot be played: "_s + why);
        return true;
    };
    return a;
}

// A recipient entry for the sender: the bare number when the name is empty after trimming.
QString senderEntry(const RuleMessage& m)
{
    const QString name = m.name.trimmed();
    return name.isEmpty() ? m.number : FormatRecipientEntry(m.number, name);
}

bool senderMatches(const Rule& rule, const QString& sender)
{
    if (rule.fromNumbers.isEmpty()) return false;
    for (const QString& piece : rule.fromNumbers.split(u','))
        if (NormaliseNumber(SplitRecipientEntry(piece).number) == sender) return true;
    return false;
}

} // namespace

bool RuleFolderExists(std::int32_t folderId)
{
    switch (folderId) {
    case folder::Inbox:
    case folder::Deleted:
    case folder::Sent:
    case folder::Drafts:
        return true;
    case folder::Outbox:        // moving there would send the message back out
    case folder::Conversations: // a view, not a place
        return false;
    default:
        // A user folder keeps the phone's identifier (an "Archive" of the phone may be 1001), or
        // one from 100000 up for a folder made here: the folder list decides, not the number.
        return folderId > folder::Conversations && store().folders.FindById(folderId);
    }
}

RuleActions& ruleActions()
{
    static RuleActions actions = defaultActions();
    return actions;
}

void ResetRuleActions()
{
    ruleActions() = defaultActions();
}

RuleEngine& ruleEngine()
{
    static RuleEngine engine(evaluationRules());
    return engine;
}

QString RuleEngine::LastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

RuleEngine::RuleEngine(RuleStore& rules, Clock clock)
    : m_rules(rules), m_clock(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); })
{}

void RuleEngine::fail(const QString& error)
{
    bool repeated = false;
    {
        std::lock_guard lock(m_errorMutex);
        m_lastError = error;
        const auto now = m_clock();
        m_reported.removeIf([&now](const auto& it) { return now - it.value() >= kRepeatInterval; });
        repeated = m_reported.contains(error);
        if (!repeated) m_reported.insert(error, now);
    }
    if (repeated)
        Log().Write(u"Rule error (reported already): "_s + error.left(200));
    else
        ReportRuleError(error);
}

bool RuleEngine::Matches(const Rule& rule, const RuleMessage& message, RuleMode mode)
{
    return matches(rule, message, NormaliseNumber(message.number), mode);
}

bool RuleEngine::matches(const Rule& rule, const RuleMessage& message, const QString& sender, RuleMode mode)
{
    if (rule.ForSentMessages() != (mode == RuleMode::Sent)) return false;
    if (!rule.Has(ruleflag::Active)) return false;
    if (!rule.contains.isEmpty() && !message.text.contains(rule.contains, Qt::CaseInsensitive)) return false;
    if (!rule.Has(ruleflag::AnyNumber) && !senderMatches(rule, sender)) return false;
    return true;
}

void RuleEngine::RunRules(const RuleMessage& message, RuleMode mode)
{
    bool soundPlayed = false;
    const QString sender = NormaliseNumber(message.number);
    const auto rules = m_rules.Snapshot();
    for (const Rule& rule : *rules) {
        // A synchronisation only moves: a rule that does not move has nothing to do there.
        if (mode == RuleMode::Sync && !rule.Has(ruleflag::MoveToFolder)) continue;
        if (!matches(rule, message, sender, mode)) continue;
        runActions(rule, message, mode, soundPlayed);
    }
    // A synchronisation plays one sound for all the messages it found (PlayDefaultSound after its
    // rules pass), not one for each.
    if (!soundPlayed && mode != RuleMode::Sync) PlayDefaultSound();
}

void RuleEngine::PlayDefaultSound()
{
    const Settings settings = currentSettings();
    if (settings.PlaySound && ruleActions().playSound) ruleActions().playSound(settings.SoundFile);
}

// A forward or reply passes unless its sender's SMS come in a burst; the first one held back of a
// burst is told in the Inbox, the rest only in the log.
bool RuleEngine::answerAllowed(const Rule& rule, AnswerKind kind, const RuleMessage& message)
{
    const AnswerVerdict verdict = answerGuard().Check(kind, message.number);
    if (verdict == AnswerVerdict::Allowed) return true;
    const QString action = kind == AnswerKind::RuleForward ? GetText(148) + u':' + rule.forwardTo : GetText(149);
    const QString what = rule.name.isEmpty() ? action : u"\""_s + rule.name + u"\": "_s + action;
    Log().Write(u"Rule: held back "_s + what + u" for the SMS from "_s + message.number);
    if (verdict == AnswerVerdict::Held)
        ReportRuleError(FormatInserts(GetText(32802), {what, message.number, QString::number(AnswerGuard::kBurstLimit)}));
    return false;
}

bool RuleEngine::runActions(const Rule& rule, const RuleMessage& message, RuleMode mode, bool& soundPlayed)
{
    // A failed action is reported and the rule's other actions still run: a missing sound file
    // must not keep a message out of its folder.
    const RuleActions& actions = ruleActions();
    bool ok = true;
    if (mode != RuleMode::Sync) {
        if (rule.Has(ruleflag::Forward) && answerAllowed(rule, AnswerKind::RuleForward, message))
            actions.send(rule.forwardTo, message.text, -1);
        if (rule.Has(ruleflag::Reply) && answerAllowed(rule, AnswerKind::RuleReply, message))
            actions.send(senderEntry(message), rule.replyText, message.localId);
        if (rule.Has(ruleflag::Launch)) ok = launch(rule, message) && ok;
        if (rule.Has(ruleflag::Mail)) ok = mail(rule, message) && ok;
        if (rule.Has(ruleflag::FullScreen) &&
            (rule.fullScreenSeconds > 0 || rule.fullScreenSeconds == kFullScreenUntilClosed)) {
            const QString senderLine = message.name.trimmed().isEmpty()
                                           ? message.number
                                           : message.number + u" <"_s + message.name + u'>';
            actions.showFullScreen(senderLine, message.text, rule.fullScreenSeconds);
        }
        // A rule sound that cannot play leaves the message to the next rule's sound, or the default.
        if (rule.Has(ruleflag::Sound) && !soundPlayed) {
            if (actions.playSound(rule.soundFile)) {
                soundPlayed = true;
            } else {
                fail(GetText(153) + u": "_s + rule.soundFile + u"<br><br>"_s + SystemMessageText(ENOENT));
                ok = false;
            }
        }
    }
    if (rule.Has(ruleflag::MoveToFolder)) ok = moveToFolder(rule, message) && ok;
    return ok;
}

bool RuleEngine::launch(const Rule& rule, const RuleMessage& message)
{
    const QString& program = rule.program;
    const QFileInfo info(program);
    QString error;
    bool started = false;
    if (!info.exists()) {
        error = SystemMessageText(ENOENT);
    } else if (info.isFile() && info.isExecutable()) {
        const LaunchValues values{message.number, message.name, message.text};
        started = ruleActions().start(program, LaunchArguments(rule.arguments, values), &error);
    } else {
        // A document: its own program opens it; the rule's arguments belong to programs only.
        started = ruleActions().open(program, &error);
    }
    if (started) return true;
    fail(program + u"<br><br>"_s + GetText(157) + error);
    return false;
}

bool RuleEngine::mail(const Rule& rule, const RuleMessage& message)
{
    QString body;
    QString error;
    if (!BuildMailBody(paths().programFolder + u"html"_s, rule, message, &body, &error)) {
        fail(error);
        return false;
    }
    ruleActions().sendMail(rule.mailTo, body);
    return true;
}

bool RuleEngine::moveToFolder(const Rule& rule, const RuleMessage& message)
{
    Store& s = store();
    MessageRecord m;
    if (message.localId < 0 || !s.inbox.FindById(message.localId, &m)) return true;
    if (rule.folderId == folder::Inbox) return true;
    if (!RuleFolderExists(rule.folderId)) {
        fail(GetText(328) + u": "_s + QString::number(rule.folderId) + u"<br><br>"_s +
             SystemMessageText(ENOENT));
        return false;
    }
    MessageRecord copy = m;
    copy.LocalId = -1;
    copy.FolderId = rule.folderId;
    const std::int32_t newId = s.ListOf(rule.folderId).Add(copy);
    s.inbox.DeleteById(m.LocalId);
    RecordMove(m.EntryId, folder::Inbox, rule.folderId, MoveMessage);
    notices().Send(UM_RECORD_CHANGED, rule.folderId, newId);
    notices().Send(UM_LIST_CHANGED, folder::Inbox, 0);
    return true;
}

void ReportRuleError(const QString& text)
{
    Log().Write(u"Rule error: "_s + text.left(200));
    MessageRecord notice;
    notice.Name = u"Administrator"_s;
    notice.Text = text;
    const std::int32_t id = store().inbox.Add(notice, flags::Admin);
    // Posted: a mail worker reports from its own thread, also while the program shuts down and
    // the main thread waits for it.
    notices().Post(UM_LIST_CHANGED, folder::Inbox, id);
}

bool BuildMailBody(const QString& htmlFolder, const Rule& rule, const RuleMessage& message, QString* body,
                   QString* error)
{
    QFile file;
    for (const QString& name : {rule.name, u"rule"_s}) {
        if (name.isEmpty() || name.contains(u'/')) continue; // a rule name is no path
        file.setFileName(htmlFolder + u'/' + name + u".html"_s);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) break;
    }
    if (!file.isOpen()) {
        *error = GetText(158) + file.fileName() + u'\n' + file.errorString();
        return false;
    }
    QTextStream in(&file);
    QString text;
    while (!in.atEnd())
        text += in.readLine();
    // One pass, so that a message text holding "$NAME$" stays as written; the texts come from
    // outside and are escaped, so they cannot add markup to the mail.
    const QString date = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const std::pair<QStringView, QString> values[] = {{u"$BODYTEXT$", message.text.toHtmlEscaped()},
                                                      {u"$DATE$", date},
                                                      {u"$FROM$", message.number.toHtmlEscaped()},
                                                      {u"$NAME$", message.name.toHtmlEscaped()},
                                                      {u"$LABELMSG$", {}},
                                                      {u"$LABELDATE$", {}},
                                                      {u"$LABELFROM$", {}}};
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        bool replaced = false;
        for (const auto& [key, value] : values) {
            if (!QStringView(text).mid(pos).startsWith(key)) continue;
            out += value;
            pos += key.size();
            replaced = true;
            break;
        }
        if (!replaced) out += text[pos++];
    }
    *body = out;
    return true;
}

} // namespace tv
