#pragma once
// The rule engine: evaluates the rules of the evaluation store for one message and runs their
// actions.
//
// Modes: a new SMS (every action), a synchronisation (only "move to folder", for the inbox
// messages it found), a message just sent from the outbox (only rules whose name holds "***").
// Per rule, in store order: the "***" marker, Active, the body test (`contains`, case-insensitive),
// the sender test (unless AnyNumber: one of the `fromNumbers` entries normalises to exactly the
// sender's normalised number), then the actions Forward, Reply, Launch, Mail, FullScreen, Sound,
// MoveToFolder. A failing action is reported as an "Administrator" message in the Inbox; the
// rule's other actions and the next rules run all the same. One evaluation plays at most one
// rule sound, and the default sound (settings PlaySound, SoundFile) only when no rule sound played
// (one that failed does not count): one sound per new SMS, which the incoming alert leaves to the
// rules. A synchronisation plays none per message; it calls PlayDefaultSound once for all it found.
//
// Forward and reply go through the outgoing queue for every match; the answer guard
// (AnswerGuard.h) holds them back only in a burst from one sender, and says so in the Inbox.
//
// Threads: RunRules runs on the main thread (new SMS) and on the connection thread
// (synchronisation, outbox). It walks a copy of the rules. The actions that need a screen (the
// full-screen window) are handed to the main thread by their own setter.

#include "rules/AnswerGuard.h"
#include "rules/Rule.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tv {

class RuleStore;

struct RuleMessage {
    QString number;
    QString name;
    QString text;
    std::int32_t localId = -1; // the inbox record; -1 for a sent message
};

enum class RuleMode { NewSms, Sync, Sent };

// What the actions do outside the engine. Each entry has its production default (see
// ResetRuleActions); the window replaces showFullScreen, tests replace what they watch.
struct RuleActions {
    // Queues `text` to the recipient text; returns the number of messages queued.
    std::function<int(const QString& recipients, const QString& text, std::int32_t replyToId)> send;
    // Starts a program with its arguments (never through a shell).
    std::function<bool(const QString& program, const QStringList& arguments, QString* error)> start;
    // Opens a document with the desktop's default handler.
    std::function<bool(const QString& path, QString* error)> open;
    // Sends the mail request on a thread of its own; returns at once.
    std::function<void(const QString& address, const QString& body)> sendMail;
    // Shows the message full screen for `seconds` (-1: until closed).
    std::function<void(const QString& senderLine, const QString& text, int seconds)> showFullScreen;
    // Plays a sound file without waiting; false when it cannot be played.
    std::function<bool(const QString& path)> playSound;
};

RuleActions& ruleActions();
void ResetRuleActions();

class RuleEngine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The same failure (the same text) is reported once within this time and only logged after:
    // a rule whose folder is gone would otherwise leave a notice for every message of a
    // synchronisation, and a missing sound file one for every SMS.
    static constexpr std::chrono::minutes kRepeatInterval{10};

    explicit RuleEngine(RuleStore& rules, Clock clock = {});

    void RunRules(const RuleMessage& message, RuleMode mode);
    // The new-message sound of the settings (PlaySound; SoundFile, or the desktop's sound).
    void PlayDefaultSound();

    // The error text of the last failed action.
    QString LastError() const;

    // Does `rule` apply to `message` (marker, Active, body and sender tests)?
    static bool Matches(const Rule& rule, const RuleMessage& message, RuleMode mode);

private:
    static bool matches(const Rule& rule, const RuleMessage& message, const QString& normalisedSender,
                        RuleMode mode);
    bool answerAllowed(const Rule& rule, AnswerKind kind, const RuleMessage& message);
    bool runActions(const Rule& rule, const RuleMessage& message, RuleMode mode, bool& soundPlayed);
    bool launch(const Rule& rule, const RuleMessage& message);
    bool mail(const Rule& rule, const RuleMessage& message);
    bool moveToFolder(const Rule& rule, const RuleMessage& message);
    void fail(const QString& error);

    RuleStore& m_rules;
    Clock m_clock;
    mutable std::mutex m_errorMutex;
    QString m_lastError;
    QHash<QString, std::chrono::steady_clock::time_point> m_reported;
};

// The process-wide engine over the evaluation store.
RuleEngine& ruleEngine();

// Is `folderId` a place a rule can move to: Inbox, Deleted, Sent, Drafts, or a folder of the folder
// list (made here, or the phone's own with the phone's number)?
bool RuleFolderExists(std::int32_t folderId);

// The "Administrator" message in the Inbox that reports a failed action (or a failed mail request).
void ReportRuleError(const QString& text);

// The mail body: the template "<html folder>/<rule name>.html", else "rule.html", with the
// placeholders replaced. False (and *error set) when neither file opens.
bool BuildMailBody(const QString& htmlFolder, const Rule& rule, const RuleMessage& message, QString* body,
                   QString* error);

} // namespace tv
