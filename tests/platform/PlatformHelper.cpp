// The second process of the platform tests: holds locks, opens files, waits on events, and plays the
// desktop's opener. It reports on stdout, one line per step, and waits for its stdin to close before
// it gives up what it holds, so the test decides when that happens.
//
//   lock <path>                          "held" or "busy"; holds until stdin closes
//   open <path> <attempts> <waitMs>      ReadWrite open: "open" or "fail <errno>"; holds until stdin closes
//   count <path> <times>                 adds 1 to the decimal number in the file, <times> times
//   wait <name> <scope> <timeoutMs> ticket|plain [readyFile]
//                                        "ready" (and creates readyFile), then "signalled" (exit 0)
//                                        or "timeout" (exit 1)
// With TELLVANE_HELPER_RECORD set, it only writes its arguments to that file, each followed by a
// zero byte, and exits.

#include "platform/ExclusiveFile.h"
#include "platform/LockFile.h"
#include "platform/NamedEvent.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void waitForStdinToClose()
{
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
}

int record(const QString& target, int argc, char** argv)
{
    QByteArray bytes;
    for (int i = 1; i < argc; ++i) {
        bytes += argv[i];
        bytes += '\0';
    }
    QSaveFile file(target); // the test sees the whole list or nothing
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return 3;
    return 0;
}

int count(const QString& path, int times)
{
    tv::OpenRetry retry;
    retry.attempts = 1000000;
    retry.wait = std::chrono::milliseconds(0);
    for (int i = 0; i < times; ++i) {
        tv::ExclusiveFile file;
        if (!file.Open(path, tv::ExclusiveFile::Mode::ReadWrite, retry)) return 2;
        const int value = file.ReadAll().trimmed().toInt();
        if (!file.ReplaceContent(QByteArray::number(value + 1))) return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString recordTo = qEnvironmentVariable("TELLVANE_HELPER_RECORD");
    if (!recordTo.isEmpty()) return record(recordTo, argc, argv);
    if (argc < 3) return 64;
    const QByteArray command = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);

    if (command == "lock") {
        tv::LockFile lock(path);
        if (!lock.Acquire()) {
            say("busy");
            return 1;
        }
        say("held");
        waitForStdinToClose();
        return 0;
    }
    if (command == "open" && argc == 5) {
        tv::OpenRetry retry;
        retry.attempts = std::atoi(argv[3]);
        retry.wait = std::chrono::milliseconds(std::atoi(argv[4]));
        tv::ExclusiveFile file;
        if (!file.Open(path, tv::ExclusiveFile::Mode::ReadWrite, retry)) {
            std::printf("fail %d\n", file.Error());
            std::fflush(stdout);
            return 1;
        }
        say("open");
        waitForStdinToClose();
        return 0;
    }
    if (command == "count" && argc == 4) return count(path, std::atoi(argv[3]));
    if (command == "wait" && (argc == 6 || argc == 7)) {
        tv::NamedEvent event(path, QString::fromLocal8Bit(argv[3]));
        if (!event.IsValid()) return 2;
        quint32 ticket = event.Generation();
        const bool withTicket = std::strcmp(argv[5], "ticket") == 0;
        say("ready");
        if (argc == 7) // for a detached helper, whose output nobody reads
            QFile(QString::fromLocal8Bit(argv[6])).open(QIODevice::WriteOnly);
        const auto result = event.Wait(std::atoi(argv[4]), withTicket ? &ticket : nullptr);
        say(result == tv::NamedEvent::Signalled ? "signalled" : "timeout");
        return result == tv::NamedEvent::Signalled ? 0 : 1;
    }
    return 64;
}
