// tellvane-phone: plays the phone-side app for tests, benchmarks and the demo.
#include "phone/CommandHandler.h"
#include "phone/ControlChannel.h"
#include "phone/PhoneIdentity.h"
#include "phone/PhoneModel.h"
#include "phone/PhoneServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv::phone;

namespace {

// Socket pair for waking the event loop from a signal: the handler writes to slot 1, the loop
// watches slot 0; both stay -1 if socketpair fails.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte with write, which a handler may call; a
// failed write is ignored.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// Prints the reason to stderr and returns 2, which main returns as the exit status of every
// start-up or dump failure.
int fail(const QString& text)
{
    std::fprintf(stderr, "tellvane-phone: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tellvane-phone"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Plays the phone-side app of Tellvane on this machine."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(
        u"port"_s, u"TCP port of the command connection (0 = any free one)."_s, u"port"_s, u"21654"_s);
    const QCommandLineOption listenOption(u"listen"_s, u"Address to listen on."_s, u"address"_s,
                                          u"127.0.0.1"_s);
    const QCommandLineOption loadOption(u"load"_s, u"Load the phone from a JSON file."_s, u"file"_s);
    const QCommandLineOption generateOption(u"generate"_s, u"Generate a phone with this many messages."_s,
                                            u"n"_s);
    const QCommandLineOption seedOption(u"seed"_s, u"Seed of --generate."_s, u"seed"_s, u"1"_s);
    const QCommandLineOption dumpOption(u"dump"_s, u"Write the phone as JSON to this file when stopping."_s,
                                        u"file"_s);
    const QCommandLineOption controlOption(
        u"control"_s, u"TCP port of the control channel (0 = any free one)."_s, u"port"_s);
    const QCommandLineOption batchOption(u"batch"_s, u"Records per reply of the contact and message lists."_s,
                                         u"n"_s, u"1"_s);
    const QCommandLineOption wifiCodeOption(u"wifi-code"_s, u"Announce this connection code to the PC."_s,
                                            u"code"_s);
    const QCommandLineOption announceOption(u"announce"_s, u"The PC's address for the announcement."_s,
                                            u"address"_s, u"127.0.0.1"_s);
    const QCommandLineOption pcWifiPortOption(u"pc-wifiport"_s, u"The PC's wifiport (announcement)."_s,
                                              u"port"_s, u"21754"_s);
    const QCommandLineOption announceEveryOption(u"announce-every"_s,
                                                 u"Repeat the announcement this often until accepted (ms)."_s,
                                                 u"ms"_s, u"2000"_s);
    const QCommandLineOption wifiPortOption(
        u"wifiport"_s, u"This phone's wifiport (acceptance listener; 0 = any free one)."_s, u"port"_s);
    const QCommandLineOption bluetoothOption(
        u"bluetooth"_s, u"Speak the Bluetooth frame to this service (local socket path or tcp:HOST:PORT)."_s,
        u"address"_s);
    const QCommandLineOption appVersionOption(u"app-version"_s, u"App version the phone reports."_s,
                                              u"text"_s);
    const QCommandLineOption protocolOption(u"protocol-version"_s, u"Protocol version the phone reports."_s,
                                            u"text"_s);
    const QCommandLineOption plainOption(
        u"plain"_s, u"Speak only the plain protocol: refuse the PC's offer of encryption (an old phone)."_s);
    const QCommandLineOption keyDirOption(
        u"key-dir"_s, u"Folder of the phone's key and certificate (made at the first start)."_s, u"folder"_s);
    parser.addOptions({portOption, listenOption, loadOption, generateOption, seedOption, dumpOption,
                       controlOption, batchOption, wifiCodeOption, announceOption, pcWifiPortOption,
                       announceEveryOption, wifiPortOption, bluetoothOption, appVersionOption,
                       protocolOption, plainOption, keyDirOption});
    parser.process(app);

    PhoneModel model;
    QString error;
    // --load is applied first and --generate after it, both before the version overrides and
    // before the handler is built on the model.
    if (parser.isSet(loadOption) && !model.Load(parser.value(loadOption), &error)) return fail(error);
    if (parser.isSet(generateOption)) {
        bool ok = false;
        const int n = parser.value(generateOption).toInt(&ok);
        // A count that does not parse or is below zero stops start-up, while zero is accepted; a
        // seed that does not parse becomes 0.
        if (!ok || n < 0) return fail(u"--generate needs a count"_s);
        model.Generate(n, parser.value(seedOption).toUInt());
    }
    if (parser.isSet(appVersionOption)) model.appVersion = parser.value(appVersionOption);
    if (parser.isSet(protocolOption)) model.protocolVersion = parser.value(protocolOption);

    CommandHandler handler(model);
    // --batch defaults to 1; a value that does not parse becomes 0 and is passed on as is.
    handler.SetBatchSize(parser.value(batchOption).toInt());
    PhoneServer server(handler);
    // Without --plain the phone needs a usable key: the identity is loaded from the folder (the
    // app's local data location by default) or made there, and SetIdentity must leave
    // Security().enabled set, or start-up stops.
    if (!parser.isSet(plainOption)) {
        const QString keyFolder =
            parser.isSet(keyDirOption) ? parser.value(keyDirOption)
                                       : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        const PhoneIdentity identity = PhoneIdentity::LoadOrCreate(keyFolder);
        if (!identity.IsValid()) return fail(u"no key for the encrypted link: "_s + identity.error);
        server.SetIdentity(identity);
        if (!server.Security().enabled) return fail(u"TLS is not available (OpenSSL does not take the key)"_s);
        std::printf("tellvane-phone: key fingerprint %s\n", qPrintable(PhoneKeyFingerprint(identity.publicKeyDer)));
    } else {
        std::printf("tellvane-phone: plain protocol only (an old phone)\n");
    }
    // An address that does not parse is null and stops start-up; a port that does not parse
    // becomes 0, which picks a free port, printed on the next line.
    const QHostAddress address(parser.value(listenOption));
    if (address.isNull()) return fail(u"not an address: "_s + parser.value(listenOption));
    if (!server.Listen(address, parser.value(portOption).toUShort(), &error))
        return fail(u"cannot listen for commands: "_s + error);
    std::printf("tellvane-phone: commands on %s:%u\n", qPrintable(address.toString()), server.CommandPort());

    // The quit is posted as a queued call, so whatever handler asks for it returns before the
    // event loop stops.
    const auto quit = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    ControlChannel control(model, handler, server, quit);
    // The control channel listens on loopback only, and only when --control is given.
    if (parser.isSet(controlOption)) {
        if (!control.Listen(QHostAddress::LocalHost, parser.value(controlOption).toUShort(), &error))
            return fail(u"cannot listen for control: "_s + error);
        std::printf("tellvane-phone: control on 127.0.0.1:%u\n", control.Port());
    }
    // The acceptance listener takes connections on every interface, unlike the command port, which
    // uses --listen.
    if (parser.isSet(wifiPortOption)) {
        if (!server.ListenForAcceptance(QHostAddress::Any, parser.value(wifiPortOption).toUShort(), &error))
            return fail(u"cannot listen for the Wi-Fi acceptance: "_s + error);
        std::printf("tellvane-phone: Wi-Fi acceptance on port %u\n", server.AcceptancePort());
    }
    if (parser.isSet(wifiCodeOption)) {
        const QHostAddress pc(parser.value(announceOption));
        // An unparsable --announce address or a failed StartAnnouncing stops start-up; the repeat
        // interval defaults to 2000 ms.
        if (pc.isNull() || !server.StartAnnouncing(pc, parser.value(pcWifiPortOption).toUShort(),
                                                   parser.value(wifiCodeOption),
                                                   parser.value(announceEveryOption).toInt(), &error))
            return fail(u"cannot announce: "_s + error);
        std::printf("tellvane-phone: announced to %s:%s\n", qPrintable(pc.toString()),
                    qPrintable(parser.value(pcWifiPortOption)));
    }
    // Bluetooth prints nothing at start; PhoneServer keeps reconnecting while the service is not
    // there.
    if (parser.isSet(bluetoothOption)) server.StartBluetooth(parser.value(bluetoothOption));

    // Stop cleanly on SIGTERM and SIGINT: the handler only wakes the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        // The byte is read in the event loop, which then exits with 0; the notifier is switched
        // off after the first signal. If socketpair fails, no handlers are installed and the
        // signals keep their default action.
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
            char byte;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            notifier->setEnabled(false);
            QCoreApplication::exit(0);
        });
        // The handlers go in only after the notifier is connected, so a signal never writes to a
        // socket nobody watches.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    // Flushed because stdout to a pipe is fully buffered, and the ready line would otherwise stay
    // in the buffer.
    std::printf("tellvane-phone: %lld messages, %lld contacts; ready\n", qlonglong(model.messages.size()),
                qlonglong(model.contacts.size()));
    std::fflush(stdout);

    const int result = app.exec();
    // The dump is written after the loop ends, by a signal or by the quit call; a failed save
    // makes the exit status 2.
    if (parser.isSet(dumpOption) && !model.Save(parser.value(dumpOption), &error)) return fail(error);
    std::printf("tellvane-phone: stopped\n");
    return result;
}
