// A first synchronisation of 2,000 messages over the Bluetooth frame (bluemux, bluetide and the
// simulated kit to tellvane-phone --bluetooth) against the same over the TCP link (the same phone,
// loopback). Prints both medians and their ratio (goal: at most 1.5).
// Usage: bench_bluetooth_sync [rounds, default 3]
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

// Median seconds of `rounds` first synchronisations over `link`.
double measure(tv::DeviceLink& link, int rounds)
{
    tv::synchroniser().SetLink(&link);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        tv::bench::freshStore(dir.path());
        const auto t0 = Clock::now();
        tv::synchroniser().SyncAll();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    tv::synchroniser().SetLink(nullptr);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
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

    const double overTcp = measure(tcp, rounds);
    const double overBluetooth = measure(bluetooth, rounds);
    const int stored = tv::store().inbox.Count() + tv::store().sent.Count() +
                       tv::store().wastebasket.Count() + tv::store().drafts.Count();
    std::printf("\n%d rounds, medians; %d messages stored\n", rounds, stored);
    std::printf("  first synchronisation over TCP        %.3f s\n", overTcp);
    std::printf("  first synchronisation over Bluetooth  %.3f s\n", overBluetooth);
    std::printf("  ratio                                 %.3f (goal: at most 1.5)\n",
                overBluetooth / overTcp);

    driver->StopServer();
    phone.terminate();
    phone.waitForFinished(5000);
    return 0;
}
