// `tellvanectl --no-refresh messages 1` (the table) and `... --json` of a generated store of 100,000
// messages, 60,000 of them in the inbox, against reading the inbox file (cat). Each is a whole
// process, started in turn, so that both see the same machine load; the figures are the children's
// own accounting (wall time, user and system time, peak resident size).
// Prints minimum and median of the rounds and the ratios (goals: the table at most 20 times the
// time of reading the file, peak memory at most 3 times the file's size).
// Usage: bench_ctl_messages [rounds, default 7]
#include "bench/bench_store_data.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kInbox = 60000;

struct Run {
    double wall = 0, cpu = 0, peakMb = 0;
};

// Runs `argv` with its output thrown away; exits the benchmark when it cannot be run or fails.
Run runChild(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_ctl_messages: %s failed\n", argv[0].c_str());
        std::exit(1);
    }
    Run r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMb = double(usage.ru_maxrss) / 1024.0;
    return r;
}

struct Spread {
    std::vector<double> v;
    double min() const { return *std::min_element(v.begin(), v.end()); }
    double median() const
    {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
};

struct Side {
    Spread wall, cpu, peak;
    void add(const Run& r)
    {
        wall.v.push_back(r.wall);
        cpu.v.push_back(r.cpu);
        peak.v.push_back(r.peakMb);
    }
};

} // namespace

// The store is made by this program started again (as a child), so that the measuring process
// stays small: a child's peak resident size counts what it shared with its parent before exec.
int generate(const QString& folder)
{
    tv::Store s;
    tv::DataPaths p;
    p.dataFolder = folder;
    p.dataFolderGiven = true;
    tv::setPaths(p);
    QDir().mkpath(p.deviceFolder(u"bench"_s));
    s.Bind(u"bench"_s);
    s.folders.CreateDefaults();
    std::mt19937 random(7);
    double date = 44000.0;
    for (int i = 0; i < tv::bench::kMessages; ++i) {
        date += 1.0 / 1440.0;
        (i % 5 < 3 ? s.inbox : s.sent).Add(tv::bench::MakeMessage(random, i, date));
    }
    s.SaveAll();
    QFile ini(folder + u"/Tellvane.ini"_s);
    return ini.open(QIODevice::WriteOnly) && ini.write("[device]\nCurDeviceID=bench\n") > 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--generate") return generate(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const std::string bin = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string ctl = bin + "/tellvanectl";
    if (::access(ctl.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_ctl_messages: no tellvanectl beside this program (build it first)\n");
        return 1;
    }
    char folderTemplate[] = "/tmp/bench_ctl_messages.XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    runChild({self, "--generate", folder});
    const std::string inbox = folder + "/Folders/bench/inbox.dat";
    struct stat info {};
    if (::stat(inbox.c_str(), &info) != 0) return 1;
    const double fileMb = double(info.st_size) / (1024.0 * 1024.0);

    const std::vector<std::string> cat = {"/bin/cat", inbox};
    const std::vector<std::string> table = {ctl, "--no-refresh", "--data-dir", folder, "messages", "1"};
    std::vector<std::string> json = table;
    json.push_back("--json");
    runChild(table); // the files in the page cache, the program's libraries loaded
    Side read, listed, listedJson;
    for (int round = 0; round < rounds; ++round) {
        read.add(runChild(cat));
        listed.add(runChild(table));
        listedJson.add(runChild(json));
    }

    std::printf("\n%d messages in the inbox file of %.1f MiB; %d rounds, each command in turn\n", kInbox, fileMb,
                rounds);
    std::printf("                       wall min  median    CPU min  median    peak MiB (median)\n");
    auto row = [](const char* label, const Side& s) {
        std::printf("  %-19s %7.3f  %7.3f    %7.3f  %7.3f    %7.1f\n", label, s.wall.min(), s.wall.median(),
                    s.cpu.min(), s.cpu.median(), s.peak.median());
    };
    row("cat inbox.dat", read);
    row("messages 1", listed);
    row("messages 1 --json", listedJson);
    std::printf("  table / cat: wall %.1f (median), CPU %.1f (median) (goal: at most 20)\n",
                listed.wall.median() / read.wall.median(), listed.cpu.median() / std::max(read.cpu.median(), 1e-3));
    std::printf("  JSON / cat:  wall %.1f (median), CPU %.1f (median)\n", listedJson.wall.median() / read.wall.median(),
                listedJson.cpu.median() / std::max(read.cpu.median(), 1e-3));
    std::printf("  peak memory / file size: table %.2f, JSON %.2f (goal: at most 3)\n", listed.peak.median() / fileMb,
                listedJson.peak.median() / fileMb);
    runChild({"/bin/rm", "-rf", folder});
    return 0;
}
