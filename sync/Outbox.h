#pragma once
// The outgoing queue: every SMS the program sends is first stored in the outbox (a MessageList in
// the store folder, shared by every phone) and handed to the phone later, one at a time, by the
// connection thread (SendNext, sync/Sending.h).
//
// A second queue file, "outboxapi.dat" in the store folder, lets another process (tellvanectl, the
// automation methods) add messages; the running program merges it into the outbox. Both sides take
// the lock file "outboxapi.lck" around their whole read-change-write of that file, so a message
// queued while the program merges is neither lost nor merged twice.
//
// Queuing saves the queue list at once: a message typed on the PC must survive a crash of the
// program, not wait for the next SaveAll.

#include "contacts/Recipients.h"
#include "store/MessageList.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace tv {

// Set at start-up when this process serves automation: queued messages go to the outbox-API list
// and the outbox watcher does not run.
void SetAutomationMode(bool on);
bool AutomationMode();

inline constexpr QStringView kOutboxApiFileName = u"outboxapi.dat";
inline constexpr QStringView kMergeFileName = u"outbox.$$$";
inline constexpr QStringView kOutboxApiLockName = u"outboxapi.lck";

// Holds "outboxapi.lck" of a store folder for its lifetime (retrying while another process holds
// it, up to `limitMs`).
class OutboxApiLock {
public:
    explicit OutboxApiLock(const QString& storeFolder, int limitMs = 10000);
    ~OutboxApiLock();
    bool Held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Adds one outgoing message to `queue` (flags kept, folder 5), saves `queue`, and tells the main
// window that folder 5 changed when `notify` is set. Returns the new LocalId; `saved` tells whether
// the save succeeded (the message stays queued in memory either way).
std::int32_t QueueMessage(MessageList& queue, const MessageRecord& record, bool notify = true,
                          bool* saved = nullptr);

// The result of queuing a text longer than kMaxSmsTextLength (core/MessageLimits.h).
inline constexpr int kTextTooLong = -3;

// Queues one message per recipient of `recipientText` into `queue`, in the order of the text (the
// newest is sent first, so they leave in reverse order). A recipient text that cannot be used (a
// number longer than kMaxRecipientNumberLength among its faults) queues nothing: the result is -1
// and `why` says what is wrong; a message text longer than kMaxSmsTextLength queues nothing either:
// kTextTooLong, with `why`. Otherwise the LocalId of the last message queued. What a record cannot
// hold in the text becomes U+FFFD. `allSaved` is cleared when a save of the queue failed.
int QueueToRecipients(MessageList& queue, const QString& recipientText, const QString& text,
                      bool deliveryReport, std::int32_t replyToId, const NameLookup& lookup,
                      QString* why = nullptr, bool notify = true, bool* allSaved = nullptr);

// The program's own producer: the outbox of the local store (the outbox-API list in automation
// mode), names of bare numbers from the contact list.
int SendToRecipients(const QString& recipientText, const QString& text, bool deliveryReport,
                     std::int32_t replyToId, QString* why = nullptr);

// Moves the messages of `apiPath` ("outboxapi.dat") into `outbox`: the file is renamed to
// "outbox.$$$" beside it (so a writer that saves again meanwhile creates a new file), its records
// are appended after the outbox's with their LocalIds, the outbox is saved, and only then is the
// merge file deleted. A merge file left by an earlier run is taken over first; records whose
// LocalId the outbox already holds are not added twice. Texts are made record-safe; a message
// longer than an SMS or with a number longer than any phone number is not queued but moved to
// Drafts, with an administrator message. A file that does not load whole gives up
// the records before the damage and is kept as "outboxapi.dat.kept" (".kept.1", ... when that
// exists), with an administrator message in the inbox. Returns false when something could not be
// written (what is on disk stays for the next try).
bool MergeFile(MessageList& outbox, const QString& apiPath);

// Watches the store folder and merges "outboxapi.dat" into the outbox whenever it appears or
// changes. Not started in automation mode.
class OutboxWatcher {
public:
    explicit OutboxWatcher(MessageList& outbox, QString storeFolder);
    ~OutboxWatcher();
    bool Start();
    void Stop();
    // Merges done since the start (for tests and the log).
    int Merges() const { return m_merges; }

private:
    void run();
    // Drains the pending change notifications; true when one was about the queue file.
    bool queueFileChanged();

    MessageList& m_outbox;
    QString m_storeFolder;
    std::thread m_thread;
    int m_inotify = -1;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_merges{0};
};

} // namespace tv
