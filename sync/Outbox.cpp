#include "sync/Outbox.h"

#include "core/CrashReporter.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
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

// Appends the records of a merge file the outbox does not hold yet, saves the outbox, and only then
// deletes the file: a crash at any point leaves the messages on disk in one place or the other.
bool takeOver(MessageList& outbox, const QString& mergePath)
{
    MessageList incoming(u"outboxapi"_s, 0);
    incoming.SetPath(mergePath);
    if (!incoming.Load()) {
        Log().Write(u"MergeFile: "_s + QString(incoming.LastError()).replace(u'\n', u' ').trimmed());
        return false;
    }
    for (const MessageRecord& record : incoming.Records()) {
        if (record.LocalId >= 0 && outbox.FindById(record.LocalId)) continue;
        outbox.Append(record);
    }
    if (!outbox.Save()) {
        logSaveFailure(outbox);
        return false;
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
    const RecipientList parsed = ParseRecipients(recipientText, lookup);
    if (!parsed.Ok()) {
        if (why) *why = parsed.error;
        return -1;
    }
    if (allSaved) *allSaved = true;
    int result = -1;
    for (const Recipient& r : parsed.recipients) {
        MessageRecord record;
        record.Number = r.number;
        record.Name = r.name;
        record.RecipientText = r.Entry();
        record.Text = text;
        record.DeliveryReport = deliveryReport;
        record.ReplyToId = replyToId;
        bool saved = true;
        result = QueueMessage(queue, record, notify, &saved);
        if (!saved && allSaved) *allSaved = false;
    }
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
    if (QFileInfo::exists(mergePath) && !takeOver(outbox, mergePath)) return false;
    if (!QFileInfo::exists(apiPath)) return true;
    if (::rename(QFile::encodeName(apiPath).constData(), QFile::encodeName(mergePath).constData()) != 0) {
        Log().Write(u"MergeFile: rename "_s + apiPath + u": "_s + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    syncFolder(folder);
    return takeOver(outbox, mergePath);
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
            char buffer[4096];
            while (::read(m_inotify, buffer, sizeof buffer) > 0) {
            }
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
