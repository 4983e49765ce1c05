#include "platform/NamedEvent.h"

#include "platform/DataPaths.h"
#include "platform/ErrnoText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The shared word: bit 0 = set, bits 1..31 = generation (wraps; only inequality is ever asked).
// A fresh object is all zero bytes, which is a valid state (reset, generation 0): creators need no
// initialisation step that others would have to wait for.
constexpr quint32 kSetBit = 1;
constexpr size_t kSharedSize = 64;

quint32 generationOf(quint32 word)
{
    return word >> 1;
}

std::atomic_ref<quint32> atomicWord(quint32* word)
{
    return std::atomic_ref<quint32>(*word);
}

QString canonicalScope(const QString& scope)
{
    if (scope.isEmpty()) return scope;
    const QFileInfo info(scope);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString shortName(QStringView name)
{
    // The Windows namespace prefixes say nothing here: events are always per user.
    for (QStringView prefix : {QStringView(u"Global\\"), QStringView(u"Local\\")}) {
        if (name.startsWith(prefix)) {
            name = name.mid(prefix.size());
            break;
        }
    }
    QString out;
    for (QChar c : name.left(64))
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : u'_';
    return out;
}

// Sleeps while the word still holds `expected`; false when the deadline passed. Spurious returns are
// fine: the caller looks at the word again.
bool futexWait(quint32* word, quint32 expected, const timespec* deadline)
{
    timespec remaining = {};
    if (deadline) {
        timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        qint64 ns = (deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
        if (ns <= 0) return false;
        remaining.tv_sec = ns / 1000000000LL;
        remaining.tv_nsec = ns % 1000000000LL;
    }
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, deadline ? &remaining : nullptr, nullptr, 0);
    return true;
}

void futexWakeAll(quint32* word)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

QString NamedEvent::SystemName(QStringView name, const QString& scope)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalScope(scope).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return u"/tellvane-%1-%2-%3"_s.arg(::geteuid()).arg(QString::fromLatin1(hash), shortName(name));
}

NamedEvent::NamedEvent(QStringView name) : NamedEvent(name, paths().dataFolder) {}

NamedEvent::NamedEvent(QStringView name, const QString& scope)
    : m_systemName(SystemName(name, scope).toUtf8())
{
    const QByteArray& systemName = m_systemName;
    // Every user holds a shared lock on the object; the last one to end removes it (see the
    // destructor). One that opened the name just before it was removed finds it gone, or another
    // object under the name, once it has its lock, and opens again.
    int fd = -1;
    struct stat info = {};
    for (int attempt = 0;; ++attempt) {
        fd = ::shm_open(systemName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = errno;
            return;
        }
        if (::flock(fd, LOCK_SH) != 0 || ::fstat(fd, &info) != 0) {
            m_error = errno;
            ::close(fd);
            return;
        }
        const int again = ::shm_open(systemName.constData(), O_RDONLY | O_CLOEXEC, 0);
        struct stat named = {};
        const bool same = again >= 0 && ::fstat(again, &named) == 0 && named.st_ino == info.st_ino &&
                          named.st_dev == info.st_dev;
        if (again >= 0) ::close(again);
        if (same || attempt == 100) break;
        ::close(fd);
    }
    // Someone else's object, or one that others may open: not ours to trust.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        m_error = EACCES;
        ::close(fd);
        return;
    }
    if (info.st_size < off_t(kSharedSize) && ::ftruncate(fd, kSharedSize) != 0) {
        m_error = errno;
        ::close(fd);
        return;
    }
    void* memory = ::mmap(nullptr, kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        m_error = errno;
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_word = static_cast<quint32*>(memory);
}

NamedEvent::~NamedEvent()
{
    if (m_word) ::munmap(m_word, kSharedSize);
    if (m_fd < 0) return;
    // The last user removes the object, so that events do not stay behind once nobody uses the
    // installation. A holder killed with its lock lets it go all the same: the kernel drops it.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(m_systemName.constData());
    ::close(m_fd);
}

QString NamedEvent::ErrorText() const
{
    return ErrnoText(m_error);
}

quint32 NamedEvent::Set()
{
    if (!m_word) return 0;
    auto word = atomicWord(m_word);
    quint32 old = word.load();
    quint32 next;
    do {
        next = ((generationOf(old) + 1) << 1) | kSetBit;
    } while (!word.compare_exchange_weak(old, next));
    futexWakeAll(m_word);
    return generationOf(next);
}

quint32 NamedEvent::Pulse()
{
    if (!m_word) return 0;
    auto word = atomicWord(m_word);
    quint32 old = word.load();
    quint32 next;
    do {
        next = (generationOf(old) + 1) << 1;
    } while (!word.compare_exchange_weak(old, next));
    futexWakeAll(m_word);
    return generationOf(next);
}

void NamedEvent::Reset()
{
    if (m_word) atomicWord(m_word).fetch_and(~kSetBit);
}

bool NamedEvent::IsSet() const
{
    return m_word && (atomicWord(m_word).load() & kSetBit);
}

quint32 NamedEvent::Generation() const
{
    return m_word ? generationOf(atomicWord(m_word).load()) : 0;
}

NamedEvent::WaitResult NamedEvent::Wait(int timeoutMs, quint32* ticket)
{
    if (!m_word) return Failed;
    timespec deadline = {};
    if (timeoutMs >= 0) {
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += (timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    auto word = atomicWord(m_word);
    quint32 current = word.load();
    const quint32 since = ticket ? *ticket : generationOf(current);
    for (;;) {
        if ((current & kSetBit) || generationOf(current) != since) {
            if (ticket) *ticket = generationOf(current);
            return Signalled;
        }
        if (!futexWait(m_word, current, timeoutMs >= 0 ? &deadline : nullptr)) return TimedOut;
        current = word.load();
    }
}

bool NamedEvent::Remove(QStringView name, const QString& scope)
{
    return ::shm_unlink(SystemName(name, scope).toUtf8().constData()) == 0;
}

} // namespace tv
