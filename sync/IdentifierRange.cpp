/*
 * Shares message identifiers between processes through the highest identifier recorded in
 * idrange.dat, which is read and written only while RangeLock holds idrange.lck. The running
 * program's counter gets a reserver that claims kBlock identifiers above the recorded value.
 * HandOutIdentifiers instead lifts the counter to the recorded value, runs the caller's code and
 * records the counter if it rose. When the lock is not had, reserve returns `from` unrecorded and
 * HandOutIdentifiers returns false.
 */
#include "sync/IdentifierRange.h"

#include "core/LogWriter.h"
#include "platform/LockFile.h"
#include "store/MessageList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr std::int32_t kBlock = 1000;
constexpr int kLockLimitMs = 10000;
constexpr int kLockRetryMs = 20;

// Holds "idrange.lck" for its lifetime, retrying while another process holds it.
class RangeLock {
public:
    explicit RangeLock(const QString& storeFolder) : m_file(storeFolder + u'/' + kIdRangeLockName.toString())
    {
        QDir().mkpath(storeFolder);
        const QDeadlineTimer deadline(kLockLimitMs);
        while (!m_file.Acquire()) {
            // Only contention is retried, every kLockRetryMs until kLockLimitMs pass; any other
            // error gives up at once and leaves Held() false.
            if (m_file.LastError() != EWOULDBLOCK || deadline.hasExpired()) {
                Log().Write(kIdRangeLockName.toString() + u": "_s + m_file.LastErrorText());
                return;
            }
            QThread::msleep(kLockRetryMs);
        }
    }
    bool Held() const { return m_file.IsHeld(); }

private:
    LockFile m_file;
};

QString rangePath(const QString& storeFolder)
{
    return storeFolder + u'/' + kIdRangeFileName.toString();
}

std::int32_t readRange(const QString& storeFolder)
{
    QFile file(rangePath(storeFolder));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const std::int32_t top = QString::fromLatin1(file.read(32)).trimmed().toInt(&ok);
    // A missing, non-numeric or out-of-range file counts as 0, so the next block starts at `from`.
    return ok && top > 0 && top <= IdCounter::kCeiling ? top : 0;
}

bool writeRange(const QString& storeFolder, std::int32_t top)
{
    QSaveFile file(rangePath(storeFolder));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(top)) < 0 || !file.commit()) {
        Log().Write(kIdRangeFileName.toString() + u": "_s + file.errorString());
        return false;
    }
    return true;
}

// The first identifier of a block of `count` at or above `from` and above every reservation.
std::int32_t reserve(const QString& storeFolder, std::int32_t from, std::int32_t count)
{
    const RangeLock lock(storeFolder);
    if (!lock.Held()) return from;
    // Example: from 500 and a recorded 2999 give first 3000 and record 3999; a failed write is
    // only logged and the block is still returned.
    const std::int32_t first = std::max(from, readRange(storeFolder) + 1);
    writeRange(storeFolder, std::min(IdCounter::kCeiling, first + count - 1));
    return first;
}

} // namespace

void UseIdentifierRange(const QString& storeFolder)
{
    if (storeFolder.isEmpty()) {
        messageIds().SetReserver({}, 0);
        return;
    }
    messageIds().SetReserver([storeFolder](std::int32_t from) { return reserve(storeFolder, from, kBlock); },
                             kBlock);
}

bool HandOutIdentifiers(const QString& storeFolder, const std::function<void()>& handOut)
{
    const RangeLock lock(storeFolder);
    if (!lock.Held()) return false;
    const std::int32_t top = readRange(storeFolder);
    messageIds().Raise(top);
    handOut();
    const std::int32_t handed = messageIds().Current();
    // The file is rewritten only when handOut took the counter past the recorded top.
    return handed <= top || writeRange(storeFolder, handed);
}

} // namespace tv
