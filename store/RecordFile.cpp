#include "store/RecordFile.h"

#include "platform/DataPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {

// ---------------------------------------------------------------------------------------------
// OLE dates

namespace {

const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// Years 100 to 9999, the range an OLE date may hold.
constexpr double kOleMin = -657434.0;
constexpr double kOleMax = 2958465.99999999;

} // namespace

OleDate OleDate::FromValue(double v)
{
    return OleDate{v, Status::Valid};
}

OleDate OleDate::FromDateTime(const QDateTime& local)
{
    if (!local.isValid()) return OleDate{0.0, Status::Invalid};
    const QDateTime t = local.toLocalTime();
    const qint64 days = kOleEpoch.daysTo(t.date());
    const double fraction = double(t.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the integer part counts days backwards but the fraction still runs forward.
    const double value = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return OleDate{value, Status::Valid};
}

OleDate OleDate::Now()
{
    return FromDateTime(QDateTime::currentDateTime());
}

bool OleDate::IsValid() const
{
    return status == Status::Valid && std::isfinite(value) && value >= kOleMin && value <= kOleMax;
}

QDateTime OleDate::ToDateTime() const
{
    if (!IsValid()) return {};
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(fraction * kMsPerDay));
    qint64 days = qint64(whole);
    if (ms >= qint64(kMsPerDay)) { // rounding reached midnight
        ms -= qint64(kMsPerDay);
        days += 1;
    }
    return QDateTime(kOleEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

// ---------------------------------------------------------------------------------------------
// Writers and readers

void RecordWriter::Text(const QString& text)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the record writer copies UTF-16 units as they are");
    m_out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    m_out.append("\0\0", 2);
}

void RecordWriter::Int(std::int32_t value)
{
    const std::uint32_t v = std::uint32_t(value);
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    m_out.append(b, 4);
}

void RecordWriter::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char((bits >> (8 * i)) & 0xFF);
    m_out.append(b, 8);
}

bool RecordReader::take(void* out, std::size_t n)
{
    if (m_state != State::Ok) return false;
    const std::size_t left = remaining();
    if (left < n) {
        m_state = left == 0 ? State::End : State::Cut;
        m_pos = m_end;
        return false;
    }
    std::memcpy(out, m_pos, n);
    m_pos += n;
    return true;
}

QString RecordReader::Text()
{
    if (m_state != State::Ok) return {};
    if (m_pos == m_end) {
        m_state = State::End;
        return {};
    }
    // Find the zero unit; the text can be no longer than the bytes that are left, so a missing
    // terminator costs one scan of the data, never an allocation beyond it.
    const char* p = m_pos;
    while (m_end - p >= 2) {
        if (p[0] == 0 && p[1] == 0) {
            const qsizetype units = (p - m_pos) / 2;
            QString text;
            if (units > 0) {
                text.resize(units);
                std::memcpy(text.data(), m_pos, std::size_t(units) * 2);
            }
            m_pos = p + 2;
            return text;
        }
        p += 2;
    }
    m_state = State::Cut;
    m_pos = m_end;
    return {};
}

std::int32_t RecordReader::Int()
{
    unsigned char b[4];
    if (!take(b, 4)) return 0;
    return std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                        (std::uint32_t(b[3]) << 24));
}

double RecordReader::Double()
{
    unsigned char b[8];
    if (!take(b, 8)) return 0.0;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

OleDate RecordReader::Date()
{
    const double v = Double();
    return Ok() ? OleDate::FromValue(v) : OleDate{};
}

// ---------------------------------------------------------------------------------------------
// Identifier counters

void IdCounter::Raise(std::int32_t id)
{
    std::int32_t cur = m_last.load();
    while (id > cur && !m_last.compare_exchange_weak(cur, id)) {
    }
}

// ---------------------------------------------------------------------------------------------
// Exclusive file access

namespace {

std::atomic<long long> g_retryWaitMs{500};

bool isSharingViolation(int err)
{
    return err == EWOULDBLOCK || err == EAGAIN;
}

void waitBeforeRetry()
{
    std::this_thread::sleep_for(sharingRetryWait());
}

// Opens `path` and takes its exclusive lock, making sure the locked file is still the one the
// path names (a writer may have renamed a new file over it meanwhile). -1 with errno set on failure;
// EWOULDBLOCK means another holder: the sharing violation.
int openExclusive(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
        ::close(fd);
        errno = EWOULDBLOCK; // replaced under us: treat as held and try again
        return -1;
    }
    return fd;
}

enum class OpenOutcome { Opened, Missing, Failed };

OpenOutcome openForRead(const QByteArray& path, int attempts, bool create, int& fd, int& err)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        fd = openExclusive(path, O_RDONLY | (create ? O_CREAT : 0));
        if (fd >= 0) return OpenOutcome::Opened;
        err = errno;
        if (err == ENOENT) return OpenOutcome::Missing;
        if (isSharingViolation(err) && attempt + 1 < attempts) waitBeforeRetry();
    }
    return OpenOutcome::Failed;
}

bool readAll(int fd, QByteArray& bytes, int& err)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = errno;
        return false;
    }
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        if (n == 0) break; // shrank meanwhile: what we have is the file
        got += n;
    }
    bytes.truncate(got);
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size, int& err)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, while holding the
// exclusive lock of the current file. The old file stays whole until the rename.
bool replaceFile(const QByteArray& path, const QByteArray& bytes, int attempts, int& err)
{
    int lockFd = -1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        lockFd = openExclusive(path, O_RDWR | O_CREAT);
        if (lockFd >= 0) break;
        err = errno;
        if (isSharingViolation(err) && attempt + 1 < attempts) waitBeforeRetry();
    }
    if (lockFd < 0) return false;

    const QByteArray tmp = path + ".tmp";
    bool ok = false;
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
    } else {
        ok = writeAll(fd, bytes.constData(), std::size_t(bytes.size()), err);
        if (ok && ::fdatasync(fd) != 0) {
            err = errno;
            ok = false;
        }
        if (::close(fd) != 0 && ok) {
            err = errno;
            ok = false;
        }
        if (ok && ::rename(tmp.constData(), path.constData()) != 0) {
            err = errno;
            ok = false;
        }
        if (!ok) ::unlink(tmp.constData());
    }
    ::close(lockFd);
    return ok;
}

constexpr int kCutErrno = -1; // our own code: the file ends inside a field

} // namespace

std::chrono::milliseconds sharingRetryWait()
{
    return std::chrono::milliseconds(g_retryWaitMs.load());
}

void setSharingRetryWait(std::chrono::milliseconds wait)
{
    g_retryWaitMs.store(wait.count());
}

QString SystemMessageText(int errnum)
{
    if (errnum == kCutErrno) return u"Reached the end of the file."_s;
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// ---------------------------------------------------------------------------------------------
// The container

const QByteArray& RecordFile::HeaderBytes()
{
    static const QByteArray header = [] {
        QByteArray b;
        for (const char c : QByteArrayView("WARNING: DO NOT EDIT!\n")) {
            b.append(c);
            b.append('\0');
        }
        return b;
    }();
    return header;
}

void RecordFile::SetLocation(const QString& deviceId, const QString& listName)
{
    if (deviceId.isEmpty()) return;
    m_path = paths().deviceFolder(deviceId) + u'/' + listName + u".dat"_s;
}

void RecordFile::setError(const QString& path, const QString& systemText)
{
    m_lastError = u"\n"_s + path + u"\n"_s + systemText;
}

bool RecordFile::resolvePath(const QString& listName)
{
    if (!m_path.isEmpty()) return true;
    if (m_kind.place == ListPlace::DataFolder) {
        m_path = paths().dataFolder + u'/' + listName + u".dat"_s;
        return true;
    }
    const QString folder = paths().storeFolder();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            setError(folder, SystemMessageText(errno ? errno : EACCES));
            return false;
        }
        m_createdStoreFolder = true;
    }
    m_path = folder + u'/' + listName + u".dat"_s;
    return true;
}

bool RecordFile::Load(const QString& listName, const std::function<void(RecordReader&)>& readRecord)
{
    if (!resolvePath(listName)) return false;
    const QByteArray path = QFile::encodeName(m_path);
    int fd = -1;
    int err = 0;
    switch (openForRead(path, m_kind.attempts, m_kind.createWhenMissing, fd, err)) {
    case OpenOutcome::Missing:
        m_keepBeforeSave = false;
        return true;
    case OpenOutcome::Failed:
        setError(m_path, SystemMessageText(err));
        m_keepBeforeSave = true;
        return false;
    case OpenOutcome::Opened:
        break;
    }
    QByteArray bytes;
    const bool readOk = readAll(fd, bytes, err);
    ::close(fd);
    if (!readOk) {
        setError(m_path, SystemMessageText(err));
        m_keepBeforeSave = true;
        return false;
    }
    m_keepBeforeSave = false;

    if (Parse(bytes, m_kind.header, readRecord) == RecordReader::State::End) return true;
    setError(m_path, SystemMessageText(kCutErrno));
    m_keepBeforeSave = true;
    return false;
}

RecordReader::State RecordFile::Parse(const QByteArray& fileBytes, bool header,
                                      const std::function<void(RecordReader&)>& readRecord)
{
    qsizetype start = 0;
    if (header) {
        // An empty file counts as a header; a shorter one as an empty list. Never compared.
        if (fileBytes.size() < kHeaderSize) return RecordReader::State::End;
        start = kHeaderSize;
    }
    RecordReader reader(fileBytes.constData() + start, std::size_t(fileBytes.size() - start));
    while (reader.Ok())
        readRecord(reader);
    return reader.state();
}

QByteArray RecordFile::Encode(const std::function<void(RecordWriter&)>& writeRecords) const
{
    QByteArray bytes;
    if (m_kind.header) bytes = HeaderBytes();
    RecordWriter writer(bytes);
    writeRecords(writer);
    return bytes;
}

bool RecordFile::Save(const std::function<void(RecordWriter&)>& writeRecords)
{
    if (m_path.isEmpty()) {
        setError(m_path, SystemMessageText(ENOENT));
        return false;
    }
    const QByteArray bytes = Encode(writeRecords);
    int err = 0;
    if (m_keepBeforeSave && QFileInfo::exists(m_path)) {
        QFile::remove(KeptPath());
        if (!QFile::copy(m_path, KeptPath())) {
            // Without the copy the save would destroy what the load could not read.
            setError(KeptPath(), SystemMessageText(errno ? errno : EACCES));
            return false;
        }
    }
    if (!replaceFile(QFile::encodeName(m_path), bytes, m_kind.attempts, err)) {
        setError(m_path, SystemMessageText(err));
        return false;
    }
    m_keepBeforeSave = false;
    return true;
}

} // namespace tv
