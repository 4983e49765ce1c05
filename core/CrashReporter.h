#pragma once
// The crash report: a handler for the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) that
// tells the user the program failed and where the details are, and appends a report with the
// signal, the registers and the call stack to the report file.
//
// Report file: UTF-16LE without byte-order mark, appended, never truncated; one report per crash:
//   "//=====================================================" CR CR LF
//   "yy-MM-dd hh:mm:ss" CR CR LF                        local time (UTC offset of the last
//                                                       SetReportPath: no time-zone lookup in a handler)
//   "Exception code: %08X %s" CR CR LF                  signal number; name (below)
//   "Fault address:  %016X %02X:%08X %s" CR CR LF       instruction address; load segment of its module
//                                                       (1-based) : address as the module is linked
//                                                       (what addr2line takes); module path
//   "Data address:   %016X" CR CR LF                    SIGSEGV and SIGBUS only: the address touched
//   CR CR LF "Registers:" CR CR LF
//   x86_64 (EAX... of a 32-bit report become RAX..., with R8-R15 added):
//     "RAX:%016X" ... "RDI:%016X", "R8:%016X" ... "R15:%016X"   each CR CR LF
//     "CS:RIP:%04X:%016X" CR CR LF
//     "SS:RSP:%04X:%016X  RBP:%016X" CR CR LF
//     "DS:%04X  ES:%04X  FS:%04X  GS:%04X" CR LF        DS and ES are 0 in 64-bit user mode
//     "Flags:%08X" CR LF                                 EFLAGS
//   aarch64: "X0:%016X" ... "X30:%016X", "SP:%016X", "PC:%016X" CR CR LF each, "PSTATE:%08X" CR LF
//   CR LF "Call stack:" CR LF
//   "Address           Frame             Logical addr  Module" CR LF
//   "%016X  %016X  %04X:%08X %s" CR LF per frame: address; frame pointer (the faulting frame's
//                                       only: the stack is unwound from unwind tables, which works
//                                       without frame pointers); segment:address in module; module
//   CR LF
// Names: SIGSEGV "ACCESS_VIOLATION"; SIGBUS "DATATYPE_MISALIGNMENT" (misaligned) or "IN_PAGE_ERROR";
// SIGILL "ILLEGAL_INSTRUCTION" or "PRIV_INSTRUCTION"; SIGFPE by its code: "INT_DIVIDE_BY_ZERO",
// "INT_OVERFLOW", "FLT_DIVIDE_BY_ZERO", "FLT_OVERFLOW", "FLT_UNDERFLOW", "FLT_INEXACT_RESULT",
// "FLT_INVALID_OPERATION", "ARRAY_BOUNDS_EXCEEDED"; anything else the signal's description
// ("Aborted" for SIGABRT).
//
// The first entry writes the message "Unexpected error occurred. ... Details can be found in '<path>'."
// to standard error at once and leaves the marker "<report path>.pending"; the next start shows the
// message through TakePendingNotice. A nested fault (raised while the report is written) writes a
// second report without the message; a third entry gives up at once. Then the previously installed
// handler runs, if any, and the signal is raised again with its default action, so the process ends
// as it would have without the reporter.
//
// The handler runs on an alternate signal stack (so a stack overflow is reported too) and only
// makes system calls on buffers prepared by SetReportPath: no allocation and no lock. Modules are
// found with _dl_find_object, which takes no lock; the unwinder (backtrace) is loaded by Install
// and finds its tables the same way. Every thread the program starts calls PrepareThread first.

#include <QString>

namespace tv {

class CrashReporter {
public:
    // Installs the handler for the process and the alternate stack for the calling thread, and sets
    // the initial report path from the program's path: its extension (3 or more characters after
    // the last "." of the file name) replaced by "RPT", else ".RPT" appended. An empty or relative
    // path is replaced by the running executable's path.
    static void Install(const QString& programPath);
    // Gives the calling thread an alternate signal stack of its own, so that a stack overflow in a
    // worker thread is reported too. Threads without one still get reports for other faults.
    static void PrepareThread();

    static void SetReportPath(const QString& path);
    static QString ReportPath();

    // The message of a crash of an earlier run, once: looks for the marker beside every report path
    // this run has used and beside the data folder's report paths, removes the marker it takes and
    // returns the message naming that report. Empty when there is none.
    static QString TakePendingNotice();

    // The report path beside a program file: "Tellvane.exe" gives "Tellvane.RPT", "Tellvane" gives
    // "Tellvane.RPT".
    static QString InitialReportPath(const QString& programPath);

    // The message shown for a crash with the report at `reportPath`.
    static QString NoticeText(const QString& reportPath);

    // For tests of nested faults: called inside the handler after each report is written, with the
    // entry number (0 for the first).
    static void SetAfterReportHook(void (*hook)(int entry));
};

} // namespace tv
