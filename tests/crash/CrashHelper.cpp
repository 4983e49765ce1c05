// A program that installs the crash reporter and then fails in the way its first argument names.
//   crash_helper <mode> <report path>
// Modes: segv, abort, fpe, ill, overflow (stack overflow), thread (SIGSEGV in a second thread),
// nested (a fault inside the handler), nested3 (a fault at every entry of the handler).

#include "core/CrashReporter.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

volatile int* g_nowhere = nullptr;
volatile int g_depthLimit = 1 << 30; // far beyond any stack; keeps the recursion from looking endless

void Fault()
{
    *g_nowhere = 1;
}

int Recurse(int depth)
{
    volatile char block[4096];
    block[0] = char(depth);
    if (depth > g_depthLimit) return 0;
    return Recurse(depth + 1) + block[0];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    // No core files from the crashes these tests cause.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);

    tv::CrashReporter::Install(QString::fromLocal8Bit(argv[0]));
    tv::CrashReporter::SetReportPath(QString::fromLocal8Bit(argv[2]));
    const char* mode = argv[1];

    if (std::strcmp(mode, "segv") == 0)
        Fault();
    else if (std::strcmp(mode, "abort") == 0)
        std::abort();
    else if (std::strcmp(mode, "fpe") == 0) {
        // Both operands unknown to the compiler, so a real division runs.
        volatile int seven = 7;
        volatile int zero = 0;
        volatile int result = seven / zero;
        (void)result;
    } else if (std::strcmp(mode, "ill") == 0)
        __builtin_trap();
    else if (std::strcmp(mode, "overflow") == 0)
        return Recurse(0);
    else if (std::strcmp(mode, "thread") == 0) {
        std::thread worker([] {
            tv::CrashReporter::PrepareThread();
            Fault();
        });
        worker.join();
    } else if (std::strcmp(mode, "nested") == 0) {
        tv::CrashReporter::SetAfterReportHook([](int entry) {
            if (entry == 0) Fault();
        });
        Fault();
    } else if (std::strcmp(mode, "nested3") == 0) {
        tv::CrashReporter::SetAfterReportHook([](int) { Fault(); });
        Fault();
    }
    std::puts("no crash");
    return 0;
}
