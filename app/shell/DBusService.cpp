/*
 * Offers the running program on the session bus. Register exports this object and claims the
 * service name; its slots then answer other programs of the same user, and its signals relay the
 * controller's incoming messages, call states and connection changes. Send, call and status
 * requests are answered later from a pool of one thread, so they run one after another while each
 * bus call stays pending. Imports go through a single ScriptedImport created on first use, and
 * pairing calls answer at once. Stop gives the name back and waits for the worker.
 */
#include "app/shell/DBusService.h"

#include "app/shell/MainController.h"
#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "core/RecordText.h"
#include "core/Settings.h"
#include "device/Pairings.h"
#include "exchange/ImportJob.h"
#include "exchange/ScriptedImport.h"
#include "platform/DataPaths.h"
#include "sync/OutboxAutomation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Below warning level this category is off unless logging rules enable it, so the missing-bus
// message is silent by default.
Q_LOGGING_CATEGORY(lcDBus, "tellvane.app.dbus", QtWarningMsg)

AutomationFiles automationFiles()
{
    // Read on the calling thread when the request arrives, then captured by value, so a later
    // settings change does not affect queued work.
    return AutomationFiles{paths().dataFolder, currentSettings().CurDeviceID};
}

} // namespace

DBusService::DBusService(MainController& controller, QObject* parent) : QObject(parent)
{
    // One call at a time, as one automation client after the other would run.
    m_workers.setMaxThreadCount(1);
    connect(&controller, &MainController::incomingSms, this, &DBusService::IncomingSMS);
    connect(&controller, &MainController::callStateChanged, this, &DBusService::CallStateChanged);
    connect(&controller, &MainController::connectedChanged, this, &DBusService::ConnectionStateChanged);
}

DBusService::~DBusService()
{
    // Stop also runs on destruction, so the name is released and queued work finishes before the
    // service goes.
    Stop();
}

bool DBusService::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcDBus) << "no session bus:" << bus.lastError().message();
        return false;
    }
    // The object is exported first and withdrawn again if the name cannot be claimed; m_registered
    // then stays false, so Stop leaves the bus alone.
    if (!bus.registerObject(kDBusObjectPath.toString(), this,
                            QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllSignals)) {
        Log().Write(u"D-Bus: cannot offer "_s + kDBusObjectPath.toString());
        return false;
    }
    if (!bus.registerService(kDBusServiceName.toString())) {
        // Another installation (--data-dir) of the same user holds the name: it stays theirs.
        Log().Write(u"D-Bus: the name "_s + kDBusServiceName.toString() + u" is taken: "_s +
                    bus.lastError().message());
        bus.unregisterObject(kDBusObjectPath.toString());
        return false;
    }
    m_registered = true;
    return true;
}

void DBusService::Stop()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(kDBusServiceName.toString());
        bus.unregisterObject(kDBusObjectPath.toString());
        m_registered = false;
    }
    // Waits even when never registered: queued work holds its own copies of the call and
    // connection and still sends its reply.
    m_workers.waitForDone();
}

bool DBusService::callerIsOurUser()
{
    // A session bus is the user's own by default, but a bus set up to let others in must not hand
    // them our phone.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // A failed lookup counts as a foreign caller: only a valid uid equal to this process's real
    // user id passes.
    if (uid.isValid() && uid.value() == ::getuid()) return true;
    // sendErrorReply marks the reply as delayed, so the value the slot returns is dropped and the
    // caller gets only this error.
    sendErrorReply(QDBusError::AccessDenied, u"Only the user running Tellvane may use it"_s);
    return false;
}

template <typename Work> void DBusService::replyLater(Work work)
{
    // With the reply delayed, the slot's return value is discarded; the copied message and
    // connection let the worker reply after the slot has returned.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // work() runs on the pool's single thread, and its result, for example -1 from
    // AutomationSendSMS, becomes the only value of the reply.
    m_workers.start([call, bus, work]() mutable { bus.send(call.createReply(QVariant::fromValue(work()))); });
}

int DBusService::SendSMS(const QString& numbers, const QString& text, bool deliveryReport)
{
    if (!callerIsOurUser()) return 0;
    // Refused at once, before any file is touched: a caller must learn it from the call itself.
    if (!SmsTextFits(text)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       u"The text is longer than %1 characters, the most one SMS can carry; nothing was queued"_s
                           .arg(kMaxSmsTextLength));
        return 0;
    }
    const AutomationFiles files = automationFiles();
    replyLater([files, numbers, text, deliveryReport] {
        QString why;
        const int r = AutomationSendSMS(files, numbers, text, deliveryReport, &why);
        // -1 means the receiver text could not be parsed; the reason is logged through LogExcerpt,
        // and the caller still receives -1.
        if (r == -1) Log().Write(u"D-Bus SendSMS: Error parsing receivers. "_s + LogExcerpt(why));
        return r;
    });
    // The caller never sees this 0; it receives the work's result.
    return 0;
}

int DBusService::MakeCall(const QString& number)
{
    if (!callerIsOurUser()) return 0;
    // A number made only of blanks is refused at once, like an overlong text, rather than queued.
    if (number.trimmed().isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, u"No number to call"_s);
        return 0;
    }
    const AutomationFiles files = automationFiles();
    replyLater([files, number] { return AutomationMakeCall(files, number); });
    return 0;
}

short DBusService::QueryStatus(int id)
{
    if (!callerIsOurUser()) return 0;
    const AutomationFiles files = automationFiles();
    // The status is narrowed to short, the return type the method declares.
    replyLater([files, id] { return short(AutomationQueryStatus(files, id)); });
    return 0;
}

int DBusService::Import(const QString& path, int& count, QString& text)
{
    // The out-arguments are set before the caller check so that they hold defined values even when
    // an error reply is sent.
    count = 0;
    if (!callerIsOurUser()) return 0;
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    startImport(path, [call, bus](int result, const ImportReport& report, const QString& why) mutable {
        // The reply carries the result, the imported count, and the report's text on success or
        // the failure reason otherwise.
        bus.send(call.createReply({result, report.imported, result == 0 ? report.Text() : why}));
    });
    return 0;
}

int DBusService::ImportWithReport(const QString& path, int& imported, int& alreadyThere, int& skipped,
                                  QStringList& reasons, QString& error)
{
    imported = alreadyThere = skipped = 0;
    if (!callerIsOurUser()) return 0;
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    startImport(path, [call, bus](int result, const ImportReport& report, const QString& why) mutable {
        QStringList lines;
        for (const auto& [reason, n] : report.reasons)
            lines << QString::number(n) + u" \u00D7 "_s + reason;
        bus.send(call.createReply({result, report.imported, report.alreadyThere, report.skipped, lines,
                                   result == 0 ? QString() : why}));
    });
    return 0;
}

void DBusService::startImport(const QString& path, const std::function<void(int, const ImportReport&, const QString&)>& answer)
{
    // One ScriptedImport serves every import call; it is created on the first call and kept for
    // the service's life.
    if (!m_import) m_import = std::make_unique<ScriptedImport>(importJob());
    m_import->Start(path, answer);
}

} // namespace tv

namespace tv {

QStringList DBusService::WaitingPairings()
{
    if (!callerIsOurUser()) return {};
    QStringList lines;
    for (const WaitingPhone& phone : pairings().Waiting()) {
        // The fields are the phone's own words: a tab or a line break would shift or split a line.
        auto field = [](QString text) { return text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' '); };
        // Each line holds the id, name, code and "encrypted" or "unencrypted", separated by tabs.
        lines << field(phone.id) + u'\t' + field(phone.name) + u'\t' + phone.code + u'\t' +
                     (phone.encrypted ? u"encrypted"_s : u"unencrypted"_s);
    }
    return lines;
}

int DBusService::AcceptPairing(const QString& id, QString& text)
{
    // Pairing calls answer at once and return 1 for any failure, including a foreign caller;
    // Accept writes its reason into text.
    if (!callerIsOurUser()) return 1;
    if (!pairings().Accept(id, &text)) return 1;
    // On success text is emptied, so a reason left by Accept is never sent with 0.
    text.clear();
    return 0;
}

int DBusService::RefusePairing(const QString& id, QString& text)
{
    if (!callerIsOurUser()) return 1;
    if (!pairings().Refuse(id)) {
        // Refuse gives no reason, so the text is built here from the identifier.
        text = u"no phone with the identifier \"%1\" waits to be paired"_s.arg(id);
        return 1;
    }
    return 0;
}

} // namespace tv
