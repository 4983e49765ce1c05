#include "store/RecordFile.h"

#include "core/FindUnit.h"
#include "core/RecordText.h"
#include "platform/DataPaths.h"
#include "platform/ErrnoText.h"
#include "platform/ExclusiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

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

OleDate OleDate::FromLocal(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid() || !IsPlainLocalDay(date)) return FromDateTime(QDateTime(date, time));
    const qint64 days = kOleEpoch.daysTo(date);
    const double fraction = double(time.msecsSinceStartOfDay()) / kMsPerDay;
    return OleDate{days >= 0 ? double(days) + fraction : double(days) - fraction, Status::Valid};
}

bool IsPlainLocalDay(QDate day)
{
    // A day and a half either side of the day in UTC is wider than any local offset. The zone is
    // the system's, looked up again only when TZ changes (tests set it). Dates come in runs of the
    // same day (a synchronisation reads a folder in date order), so each thread keeps its last
    // answer and reaches the shared table only for a new day.
    const qint64 julian = day.toJulianDay();
    const char* set = std::getenv("TZ");
    const QByteArrayView variable(set ? set : "");
    thread_local struct {
        qint64 julian = 0;
        bool plain = false;
        bool known = false;
        QByteArray variable;
    } last;
    if (last.known && last.julian == julian && last.variable == variable) return last.plain;

    static std::mutex mutex;
    static QHash<qint64, bool> days;
    static QByteArray zoneVariable;
    static QTimeZone zone;
    bool plain;
    {
        std::lock_guard lock(mutex);
        if (variable != zoneVariable || !zone.isValid()) {
            days.clear();
            zoneVariable = variable.toByteArray();
            // TZ names the zone Qt's local time follows, even when it was set after the start.
            const QByteArray id = zoneVariable.startsWith(':') ? zoneVariable.mid(1) : zoneVariable;
            zone = id.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(id);
        }
        const auto known = days.constFind(julian);
        if (known != days.constEnd()) {
            plain = *known;
        } else {
            plain = zone.isValid(); // without a zone, every day takes Qt's conversion
            if (plain && zone.hasTransitions()) {
                const QDateTime from = QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(-36 * 3600);
                const QDateTime to = QDateTime(day.addDays(1), QTime(0, 0), Qt::UTC).addSecs(36 * 3600);
                const QTimeZone::OffsetData next = zone.nextTransition(from);
                plain = !next.atUtc.isValid() || next.atUtc > to;
            }
            days.insert(julian, plain);
        }
    }
    last.julian = julian;
    last.plain = plain;
    last.known = true;
    if (last.variable != variable) last.variable = variable.toByteArray();
    return plain;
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
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = begin + text.size();
    // A zero unit ends the text on disk: one inside it would cut it there and every field after it
    // would be read from the wrong place. Texts are made safe where they enter; this is the last
    // guard, so that nothing that slipped past can damage the file.
    if (FindUnit(begin, end, 0) != end) {
        QString safe = text;
        safe.replace(QChar(u'\0'), QChar(kReplacementCharacter));
        m_out.append(reinterpret_cast<const char*>(safe.utf16()), safe.size() * 2);
    } else {
        m_out.append(reinterpret_cast<const char*>(begin), text.size() * 2);
    }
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

void RecordReader::shortRead()
{
    if (m_state != State::Ok) return;
    m_state = remaining() == 0 ? State::End : State::Cut;
    m_pos = m_end;
}

QString RecordReader::Text()
{
    const QStringView text = TextView();
    return text.isEmpty() ? QString() : text.toString();
}

QStringView RecordReader::TextView()
{
    if (m_state != State::Ok) return {};
    if (m_pos == m_end) {
        m_state = State::End;
        return {};
    }
    // Find the zero unit; the text can be no longer than the bytes that are left, so a missing
    // terminator costs one scan of the data, never an allocation beyond it. Field offsets are even
    // (every field has an even size), so the units are aligned and the scan can take them whole.
    const auto* begin = reinterpret_cast<const char16_t*>(m_pos);
    const char16_t* end = begin + (m_end - m_pos) / 2;
    const char16_t* zero = FindUnit(begin, end, 0);
    if (zero != end) {
        m_pos = reinterpret_cast<const char*>(zero + 1);
        return QStringView(begin, zero);
    }
    m_state = State::Cut;
    m_pos = m_end;
    return {};
}

// ---------------------------------------------------------------------------------------------
// Identifier counters

void IdCounter::Reset(std::int32_t value)
{
    std::lock_guard lock(m_reserveMutex);
    m_last.store(value);
    m_reservedTop = 0;
}

void IdCounter::SetReserver(std::function<std::int32_t(std::int32_t from)> reserve, std::int32_t block)
{
    std::lock_guard lock(m_reserveMutex);
    m_reserve = std::move(reserve);
    m_block = block;
    m_reservedTop = 0;
    m_reserving = bool(m_reserve);
}

std::int32_t IdCounter::Next()
{
    if (m_reserving) {
        std::lock_guard lock(m_reserveMutex);
        if (m_reserve) {
            std::int32_t id = std::min(m_last.load(), kCeiling - 1) + 1;
            if (id > m_reservedTop) {
                const std::int32_t first = m_reserve(id);
                id = std::max(id, first);
                m_reservedTop = first + m_block - 1;
            }
            Raise(id);
            return id;
        }
    }
    std::int32_t cur = m_last.load();
    std::int32_t next;
    do {
        // Past the largest identifier there is no unused one above: start again from 1 (after a
        // billion new records), rather than overflow.
        next = cur >= std::numeric_limits<std::int32_t>::max() ? 1 : cur + 1;
    } while (!m_last.compare_exchange_weak(cur, next));
    return next;
}

void IdCounter::Raise(std::int32_t id)
{
    if (id > kCeiling) return;
    std::int32_t cur = m_last.load();
    while (id > cur && !m_last.compare_exchange_weak(cur, id)) {
    }
}

// ---------------------------------------------------------------------------------------------
// File access

namespace {

std::atomic<long long> g_retryWaitMs{500};
std::mutex g_observerMutex;
std::function<void(int)> g_observer;

OpenRetry retryOf(int attempts)
{
    std::lock_guard lock(g_observerMutex);
    return OpenRetry{attempts, sharingRetryWait(), g_observer};
}
constexpr int kCutErrno = -1; // our own code: the file ends inside a field
constexpr qint64 kFirstChunk = 1 << 20;

} // namespace

std::chrono::milliseconds sharingRetryWait()
{
    return std::chrono::milliseconds(g_retryWaitMs.load());
}

void setSharingRetryWait(std::chrono::milliseconds wait)
{
    g_retryWaitMs.store(wait.count());
}

void setSharingViolationObserver(std::function<void(int attempt)> observer)
{
    std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

QString SystemMessageText(int errnum)
{
    if (errnum == kCutErrno) return u"Reached the end of the file."_s;
    return ErrnoText(errnum);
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

namespace {

enum class ReadEnd { Clean, Cut, Failed };

// Reads the records from the file's current position (its start) a chunk at a time into `buffer`,
// which the caller keeps so that another pass reuses it. A record that runs past the buffered bytes
// is read again once more bytes are in; the chunks grow with what is held, so even one huge field
// costs linear time.
// `read` reads up to the bytes asked for, fewer only at the end of the file; -1 on failure.
template <typename Read>
ReadEnd readRecords(const Read& read, bool header, QByteArray& buffer,
                    const std::function<void(RecordReader&)>& readRecord)
{
    if (header) {
        // Skipped, never compared; a file shorter than the header is an empty list.
        char skipped[RecordFile::kHeaderSize];
        const qint64 got = read(skipped, RecordFile::kHeaderSize);
        if (got < 0) return ReadEnd::Failed;
        if (got < RecordFile::kHeaderSize) return ReadEnd::Clean;
    }
    qsizetype start = 0; // the first byte not yet read as a whole record
    qsizetype held = 0;
    bool atEnd = false;
    auto fill = [&]() -> bool {
        held -= start;
        if (start > 0 && held > 0) std::memmove(buffer.data(), buffer.constData() + start, size_t(held));
        start = 0;
        const qint64 chunk = std::max<qint64>(kFirstChunk, held);
        if (buffer.size() < held + chunk) buffer.resize(held + chunk);
        const qint64 got = read(buffer.data() + held, chunk);
        if (got < 0) return false;
        held += qsizetype(got);
        atEnd = got < chunk;
        return true;
    };
    if (!fill()) return ReadEnd::Failed;
    for (;;) {
        RecordReader reader(buffer.constData() + start, std::size_t(held - start));
        readRecord(reader);
        if (reader.Ok()) {
            start += qsizetype(reader.consumed());
            continue;
        }
        if (!atEnd) {
            if (!fill()) return ReadEnd::Failed;
            continue;
        }
        return reader.state() == RecordReader::State::End ? ReadEnd::Clean : ReadEnd::Cut;
    }
}

} // namespace

bool RecordFile::Load(const QString& listName, const std::function<void(RecordReader&)>& readRecord)
{
    if (!resolvePath(listName)) return false;
    ExclusiveFile file;
    const OpenRetry retry = retryOf(m_kind.attempts);
    const auto mode = m_kind.createWhenMissing ? ExclusiveFile::Mode::ReadWrite : ExclusiveFile::Mode::Read;
    if (!file.Open(m_path, mode, retry)) {
        if (file.IsNotFound()) {
            m_keepBeforeSave = false;
            return true;
        }
        setError(m_path, file.ErrorText());
        m_keepBeforeSave = true;
        return false;
    }
    // A large list never needs its whole file in memory beside the records.
    QByteArray buffer;
    const auto read = [&file](char* data, qint64 size) { return file.Read(data, size); };
    switch (readRecords(read, m_kind.header, buffer, readRecord)) {
    case ReadEnd::Clean:
        m_keepBeforeSave = false;
        return true;
    case ReadEnd::Failed:
        setError(m_path, file.ErrorText());
        break;
    case ReadEnd::Cut:
        setError(m_path, SystemMessageText(kCutErrno));
        break;
    }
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
    ExclusiveFile file;
    if (!file.Open(m_path, ExclusiveFile::Mode::ReadWrite, retryOf(m_kind.attempts))) {
        setError(m_path, file.ErrorText());
        return false;
    }
    if (m_keepBeforeSave && file.Size() > 0) {
        QFile::remove(KeptPath());
        if (!QFile::copy(m_path, KeptPath())) {
            // Without the copy the save would destroy what the load could not read.
            setError(KeptPath(), SystemMessageText(errno ? errno : EACCES));
            return false;
        }
    }
    if (!file.ReplaceContent(bytes)) {
        setError(m_path, file.ErrorText());
        return false;
    }
    m_keepBeforeSave = false;
    return true;
}

RecordScan::RecordScan(RecordFile& file, const QString& listName) : m_file(file)
{
    if (!file.resolvePath(listName)) {
        m_opened = false;
        return;
    }
    ExclusiveFile locked;
    const auto mode =
        file.m_kind.createWhenMissing ? ExclusiveFile::Mode::ReadWrite : ExclusiveFile::Mode::Read;
    if (!locked.Open(file.m_path, mode, retryOf(file.m_kind.attempts))) {
        if (locked.IsNotFound()) return;
        file.setError(file.m_path, locked.ErrorText());
        m_opened = false;
        return;
    }
    // A file that opens but cannot be read (a folder of that name) fails as Load fails on it.
    char probe = 0;
    if (locked.Read(&probe, 1) < 0) {
        file.setError(file.m_path, locked.ErrorText());
        m_opened = false;
        return;
    }
    // While the lock is held nobody replaces the file, so this opens the very file it locked.
    auto handle = std::make_unique<QFile>(file.m_path);
    if (!handle->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        file.setError(file.m_path, handle->errorString());
        m_opened = false;
        return;
    }
    m_handle = std::move(handle);
}

RecordScan::~RecordScan() = default;

bool RecordScan::Pass(const std::function<void(RecordReader&)>& readRecord)
{
    if (!m_handle) return true;
    QFile& file = *m_handle;
    const auto read = [&file](char* data, qint64 size) -> qint64 {
        qint64 done = 0;
        while (done < size) {
            const qint64 got = file.read(data + done, size - done);
            if (got < 0) return -1;
            if (got == 0) break;
            done += got;
        }
        return done;
    };
    ReadEnd end = ReadEnd::Failed;
    if (file.seek(0)) end = readRecords(read, m_file.m_kind.header, m_buffer, readRecord);
    switch (end) {
    case ReadEnd::Clean:
        return true;
    case ReadEnd::Failed:
        m_file.setError(m_file.m_path, file.errorString());
        return false;
    case ReadEnd::Cut:
        m_file.setError(m_file.m_path, SystemMessageText(kCutErrno));
        return false;
    }
    return false;
}

} // namespace tv
