/*
 * Writes a crash report from a handler for fatal signals, using only calls that fit a signal
 * context: fixed buffers, write(2), open(2) and lock-free loader queries. Install saves the
 * earlier handlers, prepares an alternate stack, warms the unwinder and sets a first report path;
 * SetReportPath can move the path later by filling the unused half of a two-slot buffer and then
 * publishing it atomically. On a fault, OnFatalSignal prints the notice, drops a marker file next
 * to the report, appends the report, runs an optional hook and hands the signal on. On a later
 * run, TakePendingNotice finds a marker, removes it and returns the notice text.
 */
#include "core/CrashReporter.h"

#include "platform/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The signals that get a report; each one's earlier action is kept in g_previous under its own
// number.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathBytes = 4096;
// Size of each alternate signal stack, for the main thread and for each thread set up by
// PrepareThread.
constexpr std::size_t kStackBytes = 64 * 1024;
// Frames taken from backtrace; deeper calls are cut off.
constexpr int kMaxFrames = 64;

// Everything the handler needs about the report path, prepared outside of it. Two slots: the
// handler always reads a complete one while SetReportPath fills the other.
struct PathSlot {
    char reportPath[kPathBytes];
    char markerPath[kPathBytes + 16];
    char message[kPathBytes + 256];
    // Bytes of message to write, without a terminator.
    std::size_t messageLength;
    // Captured when the path is set, so the report's clock uses the offset in force then, not at
    // crash time.
    long utcOffsetSeconds;
};

PathSlot g_slots[2];
// Index of the published slot; -1 until the first SetReportPath succeeds, and the handler writes
// nothing while it is -1.
std::atomic<int> g_currentSlot{-1};
// Counts every entry into the handler and is never reset, so a nested fault knows it is nested.
std::atomic<int> g_entries{0};
std::atomic<bool> g_installed{false};
// Read and write ends of the non-blocking pipe Readable uses; both stay -1 if pipe2 failed, and
// then nothing counts as readable.
int g_probePipe[2] = {-1, -1};
struct sigaction g_previous[_NSIG];
std::atomic<void (*)(int)> g_afterReport{nullptr};
// The main thread's alternate stack: a fault from stack overflow can still run the handler on it.
alignas(16) char g_mainAltStack[kStackBytes];
// The loader names the program itself as it was started (often a relative path): the module that
// loaded at this base is named by the executable's full path instead.
char g_programPath[kPathBytes];

QMutex g_pathLock; // guards the slots' writers and the list below, never taken by the handler
QStringList g_usedReportPaths;

// "%1" is replaced by the report path in NoticeText.
const char kNoticeFormat[] = "Unexpected error occurred. We are sorry for the inconvenience. \n"
                             "Details can be found in '%1'.";

// ---- Pieces of the report: UTF-16LE text built in a fixed buffer, written with write(2). ----

class Piece {
public:
    // Each byte becomes one UTF-16 unit, so only 7-bit text comes out right.
    void Ascii(const char* text)
    {
        while (*text)
            Unit(static_cast<unsigned char>(*text++));
    }
    // Writes exactly `digits` hex digits, zero-padded. If the value needs more, the recursion
    // prints the higher digits first: Hex(0x12345, 4) fills "2345", recurses to print "1", and
    // gives "12345".
    void Hex(std::uint64_t value, int digits)
    {
        char buf[17];
        for (int i = digits - 1; i >= 0; --i) {
            buf[i] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        }
        buf[digits] = 0;
        // Wider values keep all their digits, as printf does.
        if (value != 0) {
            Hex(value, 1);
        }
        Ascii(buf);
    }
    // Always two digits; values of 100 or more lose their hundreds.
    void Decimal2(int value)
    {
        Unit(u'0' + (value / 10) % 10);
        Unit(u'0' + value % 10);
    }
    // A file path as the system gives it: UTF-8, with invalid bytes shown as U+FFFD.
    void Utf8(const char* text)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p) {
            std::uint32_t cp = *p;
            // The lead byte gives the count of continuation bytes; a continuation byte or any
            // other invalid lead becomes one U+FFFD and decoding moves on one byte.
            int extra = cp < 0x80           ? 0
                        : (cp >> 5) == 0x6  ? 1
                        : (cp >> 4) == 0xE  ? 2
                        : (cp >> 3) == 0x1E ? 3
                                            : -1;
            if (extra < 0) {
                Unit(0xFFFD);
                ++p;
                continue;
            }
            // Keeps the lead byte's payload bits: for C3 A9, extra is 1 and the mask 0x1F leaves
            // 0x03; with A9 this builds 0xE9.
            cp &= extra == 0 ? 0x7F : (0x3F >> extra);
            ++p;
            bool ok = true;
            for (int i = 0; i < extra; ++i, ++p) {
                if ((*p & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (*p & 0x3F);
            }
            if (!ok || cp > 0x10FFFF) {
                Unit(0xFFFD);
            } else if (cp >= 0x10000) {
                // Above the BMP the value is split into a surrogate pair: 0x1F600 becomes 0xF600,
                // giving D83D then DE00.
                cp -= 0x10000;
                Unit(0xD800 + (cp >> 10));
                Unit(0xDC00 + (cp & 0x3FF));
            } else {
                Unit(cp);
            }
        }
    }
    // Retries on EINTR, gives up on an error or a zero write, and always empties the buffer so the
    // next piece starts fresh.
    void Flush(int fd)
    {
        std::size_t done = 0;
        while (done < m_length) {
            const ssize_t n = ::write(fd, m_bytes + done, m_length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
        m_length = 0;
    }

private:
    void Unit(std::uint32_t unit)
    {
        // A piece is at most 1024 characters; the rest is cut.
        if (m_length + 2 > sizeof(m_bytes)) return;
        // Little-endian byte order, one unit per call.
        m_bytes[m_length++] = char(unit & 0xFF);
        m_bytes[m_length++] = char((unit >> 8) & 0xFF);
    }

    // 2048 bytes hold 1024 UTF-16 units.
    char m_bytes[2048];
    std::size_t m_length = 0;
};

// True when `length` bytes at `address` can be read: the kernel reports EFAULT instead of faulting.
bool Readable(const void* address, std::size_t length)
{
    // Only short reads are probed, so the drain buffer always has room for what was written.
    if (g_probePipe[1] < 0 || length > 64) return false;
    const ssize_t n = ::write(g_probePipe[1], address, length);
    if (n <= 0) return false;
    char drain[64];
    // Empties the pipe so the next probe has room; the read end is non-blocking, so this ends once
    // it is empty.
    while (::read(g_probePipe[0], drain, sizeof(drain)) > 0) {
    }
    return std::size_t(n) == length;
}

struct ModuleAddress {
    const char* path = "";
    unsigned segment = 0;
    std::uint64_t offset = 0;
};

// The module that holds a code address, the 1-based number of its load segment and the address as
// the module is linked (what addr2line takes). _dl_find_object reads the loader's table without
// its lock and is safe in a signal handler; dladdr takes the lock that a thread loading a library
// may hold at the moment of the fault, and would hang the handler.
ModuleAddress LocateModule(std::uintptr_t address)
{
    ModuleAddress result;
    dl_find_object found{};
    // An address outside every loaded module leaves an empty path, segment 0 and offset 0.
    if (address == 0 || _dl_find_object(reinterpret_cast<void*>(address), &found) != 0 || !found.dlfo_link_map)
        return result;
    const char* name = found.dlfo_link_map->l_name;
    // Without a readable ELF header the path is still returned, with segment and offset 0.
    result.path = name && name[0] ? name : g_programPath; // the program's own entry has no name
    const auto base = reinterpret_cast<std::uintptr_t>(found.dlfo_map_start);
    const auto* header = static_cast<const ElfW(Ehdr)*>(found.dlfo_map_start);
    if (!Readable(header, sizeof(ElfW(Ehdr))) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0)
        return result;
    const auto* programHeaders = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
    // l_addr is the load bias: adding it to a link-time p_vaddr gives the run-time address, and
    // subtracting it gives the link-time address.
    const std::uintptr_t bias = found.dlfo_link_map->l_addr;
    unsigned loadIndex = 0;
    // Every program header is probed before it is read, and at most 64 are looked at.
    for (unsigned i = 0; i < header->e_phnum && i < 64; ++i) {
        const ElfW(Phdr)* ph = programHeaders + i;
        if (!Readable(ph, sizeof(*ph))) break;
        if (ph->p_type != PT_LOAD) continue;
        // Only PT_LOAD entries are counted, so the first loadable segment is number 1.
        ++loadIndex;
        const std::uintptr_t start = bias + ph->p_vaddr;
        if (address >= start && address <= start + ph->p_memsz) {
            result.segment = loadIndex;
            result.offset = address - bias;
            return result;
        }
    }
    // No load segment holds the address: the offset falls back to the distance from the mapping's
    // start.
    result.offset = address - base;
    return result;
}

// Chooses a fixed label from the signal and its si_code; codes not listed fall to a general label
// for their signal.
const char* SignalName(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return "ACCESS_VIOLATION";
    case SIGBUS:
        return code == BUS_ADRALN ? "DATATYPE_MISALIGNMENT" : "IN_PAGE_ERROR";
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? "PRIV_INSTRUCTION" : "ILLEGAL_INSTRUCTION";
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return "INT_DIVIDE_BY_ZERO";
        case FPE_INTOVF:
            return "INT_OVERFLOW";
        case FPE_FLTDIV:
            return "FLT_DIVIDE_BY_ZERO";
        case FPE_FLTOVF:
            return "FLT_OVERFLOW";
        case FPE_FLTUND:
            return "FLT_UNDERFLOW";
        case FPE_FLTRES:
            return "FLT_INEXACT_RESULT";
        case FPE_FLTINV:
            return "FLT_INVALID_OPERATION";
        case FPE_FLTSUB:
            return "ARRAY_BOUNDS_EXCEEDED";
        default:
            return "Floating point exception";
        }
    case SIGABRT:
        return "Aborted";
    default:
        return "Unknown signal";
    }
}

// Local time from the real-time clock and a fixed UTC offset: localtime takes locks.
void AppendTime(Piece& piece, long utcOffsetSeconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t seconds = std::int64_t(now.tv_sec) + utcOffsetSeconds;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Integer division truncates toward zero, so before the epoch the remainder goes negative and
    // is moved into range with one day less.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    days += 719468;
    // The shift counts days from a year that starts in March, so a leap day is the last day of its
    // year; eras are 400-year blocks of 146097 days, floored for negative counts.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month index from March. Tracing second 0: days 719468, era 4, dayOfEra 135080, yearOfEra
    // 369, dayOfYear 306, mp 10, so month 1 and day 1, and the year moves up by one because
    // January and February belong to the March-based year before.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Only the last two digits of the year are written.
    piece.Decimal2(int(year % 100));
    piece.Ascii("-");
    piece.Decimal2(month);
    piece.Ascii("-");
    piece.Decimal2(day);
    piece.Ascii(" ");
    piece.Decimal2(int(rest / 3600));
    piece.Ascii(":");
    piece.Decimal2(int(rest / 60 % 60));
    piece.Ascii(":");
    piece.Decimal2(int(rest % 60));
}

std::uintptr_t InstructionAddress(const ucontext_t* uc, const siginfo_t* info)
{
#if defined(__x86_64__)
    // The saved context's program counter is the faulting instruction itself.
    if (uc) return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (uc) return std::uintptr_t(uc->uc_mcontext.pc);
#endif
    // Without a context this is si_addr, which for a memory fault names the data touched rather
    // than the instruction.
    return info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
}

std::uintptr_t FramePointer(const ucontext_t* uc)
{
#if defined(__x86_64__)
    if (uc) return std::uintptr_t(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    // X29 is the frame pointer register in the AArch64 calling convention.
    if (uc) return std::uintptr_t(uc->uc_mcontext.regs[29]);
#endif
    return 0;
}

void WriteRegisters(int fd, const ucontext_t* uc)
{
    // Each line is flushed on its own, so no piece nears the 1024-unit cut.
    Piece piece;
#if defined(__x86_64__)
    if (!uc) return;
    const greg_t* r = uc->uc_mcontext.gregs;
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX:", REG_RAX}, {"RBX:", REG_RBX}, {"RCX:", REG_RCX}, {"RDX:", REG_RDX},
                   {"RSI:", REG_RSI}, {"RDI:", REG_RDI}, {"R8:", REG_R8},   {"R9:", REG_R9},
                   {"R10:", REG_R10}, {"R11:", REG_R11}, {"R12:", REG_R12}, {"R13:", REG_R13},
                   {"R14:", REG_R14}, {"R15:", REG_R15}};
    for (const auto& g : general) {
        piece.Ascii(g.name);
        piece.Hex(std::uint64_t(r[g.index]), 16);
        piece.Ascii("\r\r\n");
    }
    piece.Flush(fd);
    // cs, gs, fs and (on kernels that save it) ss, 16 bits each.
    const auto segments = std::uint64_t(r[REG_CSGSFS]);
    piece.Ascii("CS:RIP:");
    piece.Hex(segments & 0xFFFF, 4);
    piece.Ascii(":");
    piece.Hex(std::uint64_t(r[REG_RIP]), 16);
    piece.Ascii("\r\r\n");
    piece.Flush(fd);
    piece.Ascii("SS:RSP:");
    piece.Hex((segments >> 48) & 0xFFFF, 4);
    piece.Ascii(":");
    piece.Hex(std::uint64_t(r[REG_RSP]), 16);
    piece.Ascii("  RBP:");
    piece.Hex(std::uint64_t(r[REG_RBP]), 16);
    piece.Ascii("\r\r\n");
    piece.Flush(fd);
    piece.Ascii("DS:0000  ES:0000  FS:");
    piece.Hex((segments >> 32) & 0xFFFF, 4);
    piece.Ascii("  GS:");
    piece.Hex((segments >> 16) & 0xFFFF, 4);
    piece.Ascii("\r\n");
    piece.Flush(fd);
    piece.Ascii("Flags:");
    // Only the low 32 bits of the flags register are shown.
    piece.Hex(std::uint64_t(r[REG_EFL]) & 0xFFFFFFFF, 8);
    piece.Ascii("\r\n");
    piece.Flush(fd);
#elif defined(__aarch64__)
    if (!uc) return;
    for (int i = 0; i < 31; ++i) {
        piece.Ascii("X");
        // Register numbers below ten take one digit, the rest two.
        if (i >= 10)
            piece.Decimal2(i);
        else {
            const char digit[2] = {char('0' + i), 0};
            piece.Ascii(digit);
        }
        piece.Ascii(":");
        piece.Hex(uc->uc_mcontext.regs[i], 16);
        piece.Ascii("\r\r\n");
        piece.Flush(fd);
    }
    piece.Ascii("SP:");
    piece.Hex(uc->uc_mcontext.sp, 16);
    piece.Ascii("\r\r\nPC:");
    piece.Hex(uc->uc_mcontext.pc, 16);
    piece.Ascii("\r\r\nPSTATE:");
    piece.Hex(uc->uc_mcontext.pstate & 0xFFFFFFFF, 8);
    piece.Ascii("\r\n");
    piece.Flush(fd);
#else
    (void)uc;
    piece.Ascii("(not available on this processor)\r\n");
    piece.Flush(fd);
#endif
}

// One call-stack line: run-time address, frame pointer (0 when not known), load segment and
// link-time offset, then the module path.
void WriteFrame(int fd, std::uintptr_t address, std::uintptr_t frame)
{
    const ModuleAddress module = LocateModule(address);
    Piece piece;
    piece.Hex(address, 16);
    piece.Ascii("  ");
    piece.Hex(frame, 16);
    piece.Ascii("  ");
    piece.Hex(module.segment, 4);
    piece.Ascii(":");
    piece.Hex(module.offset, 8);
    piece.Ascii(" ");
    piece.Utf8(module.path);
    piece.Ascii("\r\n");
    piece.Flush(fd);
}

void WriteCallStack(int fd, std::uintptr_t faultAddress, std::uintptr_t framePointer)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // The unwinder starts in this handler; the report starts at the faulting instruction.
    int first = -1;
    for (int i = 0; i < count; ++i) {
        // Only an exact match counts; the faulting instruction shows up in the unwound list when
        // the unwinder goes through the signal frame.
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == faultAddress) {
            first = i;
            break;
        }
    }
    // The fault frame is always written first, from the saved context, whether or not it was found
    // among the frames.
    WriteFrame(fd, faultAddress, framePointer);
    // Without the faulting instruction among the frames, all of them, handler frames included.
    for (int i = first + 1; i < count; ++i)
        WriteFrame(fd, reinterpret_cast<std::uintptr_t>(frames[i]), 0);
}

// Every piece is flushed before the next begins, so a fault partway through leaves what came
// before already in the file.
void WriteReport(int fd, int signal, const siginfo_t* info, const ucontext_t* uc, long utcOffset)
{
    Piece piece;
    piece.Ascii("//=====================================================\r\r\n");
    piece.Flush(fd);
    AppendTime(piece, utcOffset);
    piece.Ascii("\r\r\n");
    piece.Flush(fd);
    piece.Ascii("Exception code: ");
    // The signal number, as eight hex digits.
    piece.Hex(std::uint64_t(signal), 8);
    piece.Ascii(" ");
    piece.Ascii(SignalName(signal, info ? info->si_code : 0));
    piece.Ascii("\r\r\n");
    piece.Flush(fd);

    const std::uintptr_t address = InstructionAddress(uc, info);
    const ModuleAddress module = LocateModule(address);
    piece.Ascii("Fault address:  ");
    piece.Hex(address, 16);
    piece.Ascii(" ");
    // Two digits here, four in the call stack lines.
    piece.Hex(module.segment, 2);
    piece.Ascii(":");
    piece.Hex(module.offset, 8);
    piece.Ascii(" ");
    piece.Utf8(module.path);
    piece.Ascii("\r\r\n");
    piece.Flush(fd);
    // Only these two signals carry the data address that was touched in si_addr.
    if (info && (signal == SIGSEGV || signal == SIGBUS)) {
        piece.Ascii("Data address:   ");
        piece.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
        piece.Ascii("\r\r\n");
        piece.Flush(fd);
    }

    piece.Ascii("\r\r\nRegisters:\r\r\n");
    piece.Flush(fd);
    WriteRegisters(fd, uc);

    piece.Ascii("\r\nCall stack:\r\n");
    piece.Ascii("Address           Frame             Logical addr  Module\r\n");
    piece.Flush(fd);
    WriteCallStack(fd, address, FramePointer(uc));
    piece.Ascii("\r\n");
    piece.Flush(fd);
}

// Used for the notice and the marker; stops on an error or a zero write, and EINTR retries.
void WriteAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= std::size_t(n);
    }
}

// Hands the signal on: to the handler that was installed before, then to the default action, so
// that the process ends as it would have without the reporter (core dump included).
void PassOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previous[signal];
    // The earlier handler gets the same arguments, in the form it was installed with.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
        previous.sa_handler(signal);
    }
    // Any earlier handler that returns falls through to here: the default action is put back and
    // the signal raised again, which ends the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    // errno is restored before passing on, so the earlier handler sees it as the fault left it.
    const int savedErrno = errno;
    const int entry = g_entries.fetch_add(1);
    // Entries 0 and 1 write a report; the second is the nested report of a fault inside the
    // handler, and later entries only pass the signal on.
    if (entry < 2) {
        const int slotIndex = g_currentSlot.load();
        if (slotIndex >= 0) {
            // The slot stays complete while it is read, because SetReportPath only fills the other
            // one.
            const PathSlot& slot = g_slots[slotIndex];
            // Only the first entry prints the notice and creates the marker that TakePendingNotice
            // looks for on a later run.
            if (entry == 0) {
                WriteAll(STDERR_FILENO, slot.message, slot.messageLength);
                const int marker = ::open(slot.markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (marker >= 0) {
                    WriteAll(marker, "1", 1);
                    ::close(marker);
                }
            }
            // O_APPEND adds each report after the earlier ones in the same file; O_SYNC puts the
            // bytes on disk before the process ends.
            const int fd = ::open(slot.reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_SYNC, 0600);
            if (fd >= 0) {
                WriteReport(fd, signal, info, static_cast<const ucontext_t*>(context), slot.utcOffsetSeconds);
                ::close(fd);
            }
        }
        // The hook runs inside the signal handler and gets the entry number, 0 or 1.
        if (auto hook = g_afterReport.load()) hook(entry);
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

bool CopyBytes(char* target, std::size_t capacity, const QByteArray& bytes)
{
    // Needs room for the terminator too; on failure the target is left as it was.
    if (std::size_t(bytes.size()) + 1 > capacity) return false;
    std::memcpy(target, bytes.constData(), std::size_t(bytes.size()));
    target[bytes.size()] = 0;
    return true;
}

long CurrentUtcOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

} // namespace

// Replaces an extension of three or more characters with "RPT", else appends ".RPT": "app.exe"
// gives "app.RPT", "app" and "a.b" give "app.RPT" and "a.b.RPT", and ".profile" (dot at 0) gives
// ".profile.RPT".
QString CrashReporter::InitialReportPath(const QString& programPath)
{
    const QFileInfo info(programPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    QString reportName;
    if (dot > 0 && name.size() - dot - 1 >= 3)
        reportName = name.left(dot + 1) + u"RPT"_s;
    else
        reportName = name + u".RPT"_s;
    return QDir(info.path()).filePath(reportName);
}

namespace {

QString RunningExecutable()
{
    char buf[kPathBytes];
    // readlink does not write a terminator, so the length it returns bounds the text.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    return QFile::decodeName(QByteArray(buf, n));
}

void InstallAltStack(void* memory, std::size_t size)
{
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    stack.ss_flags = 0;
    // Applies to the calling thread only.
    sigaltstack(&stack, nullptr);
}

QString MarkerPath(const QString& reportPath)
{
    return reportPath + u".pending"_s;
}

} // namespace

void CrashReporter::Install(const QString& programPath)
{
    bool expected = false;
    // Only the first call installs; later calls return at once, even with another path.
    if (!g_installed.compare_exchange_strong(expected, true)) return;
    QString program = programPath;
    // A relative or empty path is replaced by the running executable, or else made absolute
    // against the current folder.
    if (program.isEmpty() || QFileInfo(program).isRelative()) {
        const QString running = RunningExecutable();
        program = running.isEmpty() ? QFileInfo(program).absoluteFilePath() : running;
    }
    if (::pipe2(g_probePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_probePipe[0] = g_probePipe[1] = -1;
    // The first backtrace loads the unwinder: done here, where loading and allocating are allowed.
    // From then on the unwinder finds its tables through _dl_find_object, without the loader's lock.
    void* warm[4];
    backtrace(warm, 4);
    const QByteArray running = QFile::encodeName(RunningExecutable());
    if (!running.isEmpty()) CopyBytes(g_programPath, sizeof(g_programPath), running);
    // A path set by SetReportPath before Install is kept.
    if (g_currentSlot.load() < 0) SetReportPath(InitialReportPath(program));

    InstallAltStack(g_mainAltStack, sizeof(g_mainAltStack));
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER lets a fault inside the handler enter it again (the nested report).
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int signal : kSignals)
        sigaction(signal, &action, &g_previous[signal]);
}

// Each thread other than the main one needs its own alternate stack for SA_ONSTACK; calling this
// again on the same thread does nothing more.
void CrashReporter::PrepareThread()
{
    struct ThreadStack {
        std::unique_ptr<char[]> memory{new char[kStackBytes]};
        ThreadStack() { InstallAltStack(memory.get(), kStackBytes); }
        // The destructor body runs before the memory member is freed, so the stack is switched off
        // before its memory goes away.
        ~ThreadStack()
        {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
    };
    // Built on each thread's first call and destroyed when that thread exits.
    thread_local ThreadStack stack;
    (void)stack;
}

void CrashReporter::SetReportPath(const QString& path)
{
    QMutexLocker lock(&g_pathLock);
    // The slot not published: the handler may be reading the other at this very moment.
    const int next = g_currentSlot.load() == 0 ? 1 : 0;
    PathSlot& slot = g_slots[next];
    const QByteArray native = QFile::encodeName(path);
    const QByteArray marker = QFile::encodeName(MarkerPath(path));
    const QByteArray message = NoticeText(path).toUtf8() + '\n';
    if (!CopyBytes(slot.reportPath, sizeof(slot.reportPath), native) ||
        !CopyBytes(slot.markerPath, sizeof(slot.markerPath), marker) ||
        !CopyBytes(slot.message, sizeof(slot.message), message))
        return; // a path this long keeps the previous one
    slot.messageLength = std::size_t(message.size());
    slot.utcOffsetSeconds = CurrentUtcOffset();
    // Publishing comes last, after every field of the slot is written.
    g_currentSlot.store(next);
    // Each path appears once in the list, moved to its end when set again.
    g_usedReportPaths.removeAll(path);
    g_usedReportPaths.append(path);
}

QString CrashReporter::ReportPath()
{
    QMutexLocker lock(&g_pathLock);
    const int slot = g_currentSlot.load();
    return slot < 0 ? QString() : QFile::decodeName(g_slots[slot].reportPath);
}

QString CrashReporter::NoticeText(const QString& reportPath)
{
    return QString::fromUtf8(kNoticeFormat).replace(u"%1"_s, reportPath);
}

QString CrashReporter::TakePendingNotice()
{
    QStringList candidates;
    {
        QMutexLocker lock(&g_pathLock);
        // The list is copied under the lock, and the file checks run without it.
        candidates = g_usedReportPaths;
    }
    // Two fixed report names in the data folder are checked too, after the paths used in this run.
    if (!paths().dataFolder.isEmpty()) {
        candidates.append(paths().logsFolder() + u"/Tellvane.Rpt"_s);
        candidates.append(paths().dataFile(u"Tellvane.Rpt"_s));
    }
    for (const QString& report : std::as_const(candidates)) {
        QFile marker(MarkerPath(report));
        // Only the first marker that exists and can be removed gives a notice; any others are left
        // for later calls.
        if (marker.exists() && marker.remove()) return NoticeText(report);
    }
    return {};
}

void CrashReporter::SetAfterReportHook(void (*hook)(int entry))
{
    // Stored atomically, so the handler sees either the old hook or the new one.
    g_afterReport.store(hook);
}

} // namespace tv
