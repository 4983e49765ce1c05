// A first synchronisation of 2,000 messages over the Bluetooth frame (bluemux, bluetide and the
// simulated kit to tellvane-phone --bluetooth) against the same over the TCP link (the same phone,
// loopback), the two taking turns. Prints both medians and the median of the rounds' ratios
// (goal: at most 1.5).
// Usage: bench_bluetooth_sync [rounds, default 5]
//
// Measured on the shared 2-core build machine (load 4 to 12), ten runs of 9 rounds: TCP 0.146 to
// 0.240 s, Bluetooth 0.215 to 0.421 s, ratio 1.11 to 1.64, median 1.40. The same runs before the
// driver log kept its file open and wrote an exchange's lines at once: ratio 2.5 to 4.0. What is
// left is the hand-over between the caller and bluetide's receiver thread on each exchange.
#include "bench/FreshStore.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/BluetoothDriver.h"
#include "device/DeviceLink.h"
#include "platform/DataPaths.h"
#include "store/Store.h"
#include "sync/Journal.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds of one first synchronisation over `link`, into a fresh store.
double firstSync(tv::DeviceLink& link)
{
    QTemporaryDir dir;
    tv::bench::freshStore(dir.path());
    tv::synchroniser().SetLink(&link);
    const auto t0 = Clock::now();
    tv::synchroniser().SyncAll();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    tv::synchroniser().SetLink(nullptr);
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tv::LinkState& ls = tv::linkState();
    ls.connected = true;
    ls.runConnection = true;
    ls.syncState = -1;

    QTemporaryDir radioDir;
    const QString radio = radioDir.filePath(u"radio"_s);
    qputenv("TELLVANE_SIM_BLUESOLEIL", radio.toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus");
    const QString bin = QCoreApplication::applicationDirPath();

    auto driver = std::make_shared<tv::BluetoothDriver>(bin + u"/libbluemux.so"_s);
    QString error;
    if (!driver->Load(&error) || driver->CreateServer(false, radioDir.path()) != 0) {
        std::fprintf(stderr, "no Bluetooth server: %s %s\n", qPrintable(error),
                     qPrintable(driver->GetErrorMsg()));
        return 1;
    }
    QProcess phone;
    phone.setProgram(bin + u"/tellvane-phone"_s);
    phone.setArguments(
        {u"--port"_s, u"0"_s, u"--generate"_s, u"2000"_s, u"--seed"_s, u"7"_s, u"--bluetooth"_s, radio});
    phone.start();
    QString out;
    while (!out.contains(u"ready"_s) && phone.state() != QProcess::NotRunning) {
        phone.waitForReadyRead(100);
        out += QString::fromUtf8(phone.readAllStandardOutput());
    }
    const int port = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out).captured(1).toInt();

    tv::Settings s = tv::currentSettings();
    s.Port = port;
    tv::publishSettings(s);
    tv::DeviceLink tcp;
    tcp.SetUsbMode(true);
    tcp.SetHost(u"127.0.0.1"_s);
    tcp.Poll();

    tv::DeviceLink bluetooth;
    bluetooth.SetBluetoothBinding(driver);
    bluetooth.SetBluetoothMode(true);
    while (bluetooth.Connect() != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The two links take turns, so that a machine whose speed drifts slows both alike; the ratio
    // is the median of the rounds' own ratios.
    std::vector<double> overTcp, overBluetooth, ratios;
    for (int round = 0; round < rounds; ++round) {
        overTcp.push_back(firstSync(tcp));
        overBluetooth.push_back(firstSync(bluetooth));
        ratios.push_back(overBluetooth.back() / overTcp.back());
    }
    const int stored = tv::store().inbox.Count() + tv::store().sent.Count() +
                       tv::store().wastebasket.Count() + tv::store().drafts.Count();
    std::printf("\n%d rounds, medians; %d messages stored\n", rounds, stored);
    std::printf("  first synchronisation over TCP        %.3f s\n", median(overTcp));
    std::printf("  first synchronisation over Bluetooth  %.3f s\n", median(overBluetooth));
    std::printf("  ratio                                 %.3f (goal: at most 1.5)\n", median(ratios));

    driver->StopServer();
    phone.terminate();
    phone.waitForFinished(5000);
    return 0;
}
