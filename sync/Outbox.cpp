#include "sync/Outbox.h"

#include "core/CrashReporter.h"
#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "platform/LockFile.h"
#include "store/Store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

std::atomic<bool> g_automationMode{false};

constexpr int kLockRetryMs = 20;
constexpr int kSettleMs = 100;         // let a burst of changes end before reading the file
constexpr int kWatchFallbackMs = 2000; // a merge that failed is tried again even without a change

void logSaveFailure(const MessageList& list)
{
    Log().Write(u"Failed to save folder.  "_s + QString(list.LastError()).replace(u'\n', u' ').trimmed());
}

// A free name beside the queue file for a damaged copy: an earlier one is never replaced.
QString keptPathFor(const QString& apiPath)
{
    const QString first = apiPath + u".kept"_s;
    QString path = first;
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = first + u'.' + QString::number(n);
    return path;
}

// The user learns of a damaged queue file from an administrator message in the inbox: the
// messages that could not be read are in the kept file, and nobody else will ever look there.
void reportDamagedQueue(const QString& keptPath, const QString& why)
{
    MessageRecord notice;
    notice.Name = u"Administrator"_s;
    notice.Text = u"Messages queued by another program could not all be read (%1). What could be read "
                  u"was queued; the file was kept as \"%2\"."_s.arg(why, QDir::toNativeSeparators(keptPath));
    const std::int32_t id = store().inbox.Add(notice, flags::Admin);
    notices().Post(UM_LIST_CHANGED, folder::Inbox, id);
}

// Why a message from outside cannot be queued; empty when it can.
QString whyUnsendable(const MessageRecord& record)
{
    if (!SmsTextFits(record.Text))
        return u"its text is longer than %1 characters, the most one SMS can carry"_s.arg(kMaxSmsTextLength);
    if (!RecipientNumberFits(record.Number))
        return u"its number is longer than %1 characters"_s.arg(kMaxRecipientNumberLength);
    return {};
}

// A queue file is written by another program: its texts are made fit for the record files as they
// come in, as the texts of every other producer are.
MessageRecord recordSafe(MessageRecord record)
{
    for (QString* text : {&record.EntryId, &record.Number, &record.Name, &record.RecipientText, &record.Text,
                          &record.RepliedText})
        *text = RecordSafeText(*text);
    return record;
}

// A queued message no phone can send goes to Drafts instead, where nothing is lost, and the user
// learns why from an administrator message.
void refuseQueued(const MessageRecord& record, const QString& why)
{
    MessageRecord draft = record;
    draft.FolderId = folder::Drafts;
    Store& local = store();
    local.drafts.Add(draft);
    if (!local.drafts.Save()) logSaveFailure(local.drafts);
    Log().Write(u"MergeFile: not queued, "_s + why);
    MessageRecord notice;
    notice.Name = u"Administrator"_s;
    notice.Text = u"A message to %1 queued by another program was not queued: %2. It was moved to Drafts."_s.arg(
        LogExcerpt(record.Number, kMaxRecipientNumberLength), why);
    const std::int32_t id = local.inbox.Add(notice, flags::Admin);
    notices().Post(UM_LIST_CHANGED, folder::Drafts, record.LocalId);
    notices().Post(UM_LIST_CHANGED, folder::Inbox, id);
}

// Appends the records of a merge file the outbox does not hold yet, saves the outbox, and only then
// deletes the file: a crash at any point leaves the messages on disk in one place or the other.
// A file that does not load whole gives up the records before the damage; the file itself is moved
// aside as "outboxapi.dat.kept", so that it neither blocks later merges nor is lost.
bool takeOver(MessageList& outbox, const QString& mergePath, const QString& apiPath)
{
    MessageList incoming(u"outboxapi"_s, 0);
    incoming.SetPath(mergePath);
    const bool whole = incoming.Load();
    const QString why = QString(incoming.LastError()).replace(u'\n', u' ').trimmed();
    if (!whole) Log().Write(u"MergeFile: "_s + why);
    for (const MessageRecord& loaded : incoming.Records()) {
        if (loaded.LocalId >= 0 && outbox.FindById(loaded.LocalId)) continue;
        const MessageRecord record = recordSafe(loaded);
        if (const QString refusal = whyUnsendable(record); !refusal.isEmpty()) {
            // A merge file left by an earlier run may already have given this one to Drafts.
            if (record.LocalId < 0 || !store().drafts.FindById(record.LocalId)) refuseQueued(record, refusal);
            continue;
        }
        outbox.Append(record);
    }
    if (!outbox.Save()) {
        logSaveFailure(outbox);
        return false;
    }
    if (!whole) {
        const QString keptPath = keptPathFor(apiPath);
        if (::rename(QFile::encodeName(mergePath).constData(), QFile::encodeName(keptPath).constData()) !=
            0) {
            Log().Write(u"MergeFile: rename "_s + mergePath + u": "_s +
                        QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        Log().Write(u"MergeFile: kept "_s + keptPath);
        reportDamagedQueue(keptPath, why);
        return true;
    }
    if (!QFile::remove(mergePath) && QFileInfo::exists(mergePath)) {
        Log().Write(u"MergeFile: cannot delete "_s + mergePath);
        return false;
    }
    return true;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void SetAutomationMode(bool on)
{
    g_automationMode = on;
}

bool AutomationMode()
{
    return g_automationMode;
}

struct OutboxApiLock::Impl {
    explicit Impl(const QString& path) : file(path) {}
    LockFile file;
    bool held = false;
};

OutboxApiLock::OutboxApiLock(const QString& storeFolder, int limitMs)
{
    QDir().mkpath(storeFolder);
    m_impl = std::make_unique<Impl>(storeFolder + u'/' + kOutboxApiLockName.toString());
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        if (m_impl->file.Acquire()) {
            m_impl->held = true;
            return;
        }
        if (m_impl->file.LastError() != EWOULDBLOCK || deadline.hasExpired()) {
            Log().Write(u"outboxapi.lck: "_s + m_impl->file.LastErrorText());
            return;
        }
        QThread::msleep(kLockRetryMs); // another process holds the queue file for a moment
    }
}

OutboxApiLock::~OutboxApiLock() = default;

bool OutboxApiLock::Held() const
{
    return m_impl->held;
}

std::int32_t QueueMessage(MessageList& queue, const MessageRecord& record, bool notify, bool* saved)
{
    MessageRecord copy = record;
    copy.FolderId = folder::Outbox;
    copy.EntryId.clear();
    const std::int32_t id = queue.Add(copy);
    const bool ok = queue.Save();
    if (!ok) logSaveFailure(queue);
    if (saved) *saved = ok;
    if (notify) notices().Send(UM_LIST_CHANGED, folder::Outbox, 0);
    return id;
}

int QueueToRecipients(MessageList& queue, const QString& recipientText, const QString& text,
                      bool deliveryReport, std::int32_t replyToId, const NameLookup& lookup, QString* why,
                      bool notify, bool* allSaved)
{
    // Refused at the door: a text no phone sends as one SMS would only fail at the phone later.
    if (!SmsTextFits(text)) {
        if (why)
            *why = u"the text is longer than %1 characters, the most one SMS can carry"_s.arg(kMaxSmsTextLength);
        return kTextTooLong;
    }
    const RecipientList parsed = ParseRecipients(recipientText, lookup);
    if (!parsed.Ok()) {
        if (why) *why = parsed.error;
        return -1;
    }
    // One save and one notice for the whole list: saving after every recipient made a text of a
    // few thousand entries rewrite the growing file thousands of times.
    int result = -1;
    for (const Recipient& r : parsed.recipients) {
        MessageRecord record;
        record.Number = RecordSafeText(r.number);
        record.Name = RecordSafeText(r.name);
        record.RecipientText = RecordSafeText(r.Entry());
        record.Text = RecordSafeText(text);
        record.DeliveryReport = deliveryReport;
        record.ReplyToId = replyToId;
        record.FolderId = folder::Outbox;
        result = queue.Add(record);
    }
    const bool ok = queue.Save();
    if (!ok) logSaveFailure(queue);
    if (allSaved) *allSaved = ok;
    if (notify) notices().Send(UM_LIST_CHANGED, folder::Outbox, 0);
    return result;
}

int SendToRecipients(const QString& recipientText, const QString& text, bool deliveryReport,
                     std::int32_t replyToId, QString* why)
{
    Store& local = store();
    MessageList& queue = AutomationMode() ? local.outboxApi : local.outbox;
    return QueueToRecipients(queue, recipientText, text, deliveryReport, replyToId, ContactNameLookup(), why);
}

bool MergeFile(MessageList& outbox, const QString& apiPath)
{
    const QString folder = QFileInfo(apiPath).absolutePath();
    const QString mergePath = folder + u'/' + kMergeFileName.toString();
    OutboxApiLock lock(folder);
    if (!lock.Held()) return false;
    if (QFileInfo::exists(mergePath) && !takeOver(outbox, mergePath, apiPath)) return false;
    if (!QFileInfo::exists(apiPath)) return true;
    if (::rename(QFile::encodeName(apiPath).constData(), QFile::encodeName(mergePath).constData()) != 0) {
        Log().Write(u"MergeFile: rename "_s + apiPath + u": "_s + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    syncFolder(folder);
    return takeOver(outbox, mergePath, apiPath);
}

OutboxWatcher::OutboxWatcher(MessageList& outbox, QString storeFolder)
    : m_outbox(outbox), m_storeFolder(std::move(storeFolder))
{}

OutboxWatcher::~OutboxWatcher()
{
    Stop();
}

bool OutboxWatcher::Start()
{
    if (m_thread.joinable()) return true;
    QDir().mkpath(m_storeFolder);
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) return false;
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify < 0 || ::inotify_add_watch(m_inotify, QFile::encodeName(m_storeFolder).constData(),
                                             IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB) < 0) {
        Log().Write(u"Outbox watcher: "_s + QString::fromLocal8Bit(strerror(errno)));
        // Without notifications the fallback interval still finds the file.
    }
    m_thread = std::thread([this] {
        CrashReporter::PrepareThread();
        run();
    });
    return true;
}

void OutboxWatcher::Stop()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    for (int* fd : {&m_inotify, &m_stopPipe[0], &m_stopPipe[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool OutboxWatcher::queueFileChanged()
{
    const QByteArray apiName = kOutboxApiFileName.toString().toUtf8();
    const QByteArray mergeName = kMergeFileName.toString().toUtf8();
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0) return changed;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                const QByteArray name(event->name);
                if (name == apiName || name == mergeName) changed = true;
            }
            if (event->mask & IN_Q_OVERFLOW) changed = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

void OutboxWatcher::run()
{
    const QString apiPath = m_storeFolder + u'/' + kOutboxApiFileName.toString();
    const QString mergePath = m_storeFolder + u'/' + kMergeFileName.toString();
    for (;;) {
        pollfd fds[2] = {{m_stopPipe[0], POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int nfds = m_inotify >= 0 ? 2 : 1;
        const int ready = ::poll(fds, nfds, kWatchFallbackMs);
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (nfds == 2 && (fds[1].revents & POLLIN)) {
            // Only a change of the queue file counts: the merge itself touches the lock file and the
            // outbox, and waking on those would merge again and again.
            if (!queueFileChanged()) continue;
            // A writer may still be busy: wait a moment (or for the stop) before reading.
            pollfd stop = {m_stopPipe[0], POLLIN, 0};
            if (::poll(&stop, 1, kSettleMs) > 0) break;
        }
        if (!QFileInfo::exists(apiPath) && !QFileInfo::exists(mergePath)) continue;
        if (MergeFile(m_outbox, apiPath)) {
            ++m_merges;
            notices().Post(UM_LIST_CHANGED, folder::Outbox, 0);
        }
    }
}

} // namespace tv
