#include "sync/ConnectionThread.h"

#include "core/CrashReporter.h"
#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "device/LinkIdentity.h"
#include "device/Pairings.h"
#include "store/Store.h"
#include "sync/ConnectionHooks.h"
#include "sync/Sending.h"

#include <QCoreApplication>
#include <QThread>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kSyncRunningImage = 16;
constexpr int kSyncIdleImage = 7;

// Runs `work` on the thread of the application object (where the store's switch belongs) and waits
// for it; directly when already there or when there is no application object.
void runOnMainThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace

ConnectionThread& connectionThread()
{
    static ConnectionThread thread;
    return thread;
}

ConnectionThread::ConnectionThread() = default;

ConnectionThread::~ConnectionThread()
{
    linkState().runConnection = false;
    Join();
}

void ConnectionThread::Start()
{
    if (m_thread.joinable()) return;
    deviceLink().Resume();
    linkState().runConnection = true;
    m_running = true;
    m_thread = std::thread([this] {
        CrashReporter::PrepareThread();
        loop();
    });
}

void ConnectionThread::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

void ConnectionThread::SetCountTarget(std::function<QString()> target, std::function<void(int)> result)
{
    std::lock_guard lock(m_lock);
    m_countTarget = std::move(target);
    m_countResult = std::move(result);
}

int ConnectionThread::CallState() const
{
    std::lock_guard lock(m_lock);
    return m_events.CallState();
}

QString ConnectionThread::Caller() const
{
    std::lock_guard lock(m_lock);
    return m_events.Caller();
}

bool ConnectionThread::QuitSoon(std::chrono::milliseconds limit)
{
    if (!m_running) return false;
    std::unique_lock lock(m_quitLock);
    m_quitAsked = true;
    const unsigned before = m_quitsSent;
    return m_quitDone.wait_for(lock, limit, [&] { return m_quitsSent != before; });
}

void ConnectionThread::sendAskedQuit()
{
    {
        std::lock_guard lock(m_quitLock);
        if (!m_quitAsked) return;
        m_quitAsked = false;
    }
    if (linkState().connected) deviceLink().Quit();
    {
        std::lock_guard lock(m_quitLock);
        ++m_quitsSent;
    }
    m_quitDone.notify_all();
}

void ConnectionThread::loop()
{
    LinkState& link = linkState();
    while (link.runConnection) {
        RunPass();
        sendAskedQuit();
        // The pause looks at the run flag and a quit asked for now and then, so that neither
        // waits it out.
        const auto until = std::chrono::steady_clock::now() + m_pause;
        while (link.runConnection && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(
                std::min<std::chrono::milliseconds>(m_pause, std::chrono::milliseconds(20)));
            sendAskedQuit();
        }
    }
    if (link.connected) {
        // DeviceLink::Quit opens the link if it must and writes "CMD_QUIT".
        deviceLink().Quit();
    }
    link.linkStatus = kLinkQuitSent;
    m_running = false;
}

void ConnectionThread::RunPass()
{
    LinkState& link = linkState();
    if (!link.connected)
        pollPass();
    else
        pingPass();

    if (!link.runConnection) return;
    const ConnectionHooks& hooks = connectionHooks();
    const bool connected = link.connected;
    bool sent = false;
    if (connected) {
        const SendOutcome outcome = SendNextOutcome();
        // A refused message waits at the back of the queue; it must not hold up the
        // synchronisation, or one message the phone never takes would stop every other step.
        sent = outcome == SendOutcome::Sent || outcome == SendOutcome::Failed;
    }
    if (sent) return;
    {
        int due = 0;
        if (connected && link.syncState.compare_exchange_strong(due, -1)) {
            notices().PostStatus(status::SyncButtonImage, kSyncRunningImage);
            const bool reachedEnd = hooks.runSync ? hooks.runSync(link.syncKind) : true;
            if (!reachedEnd) link.linkDropped = true;
            int running = -1;
            // A synchronisation asked to stop (-99) also ends as "none due"; one asked for again
            // while running (set back to 0) stays due, and so does one the link cut short: the
            // next connection resumes it.
            if (!link.syncState.compare_exchange_strong(running, reachedEnd ? 1 : 0)) {
                int stopped = -99;
                link.syncState.compare_exchange_strong(stopped, 1);
            }
            notices().PostStatus(status::SyncButtonImage, kSyncIdleImage);
        } else if (connected && link.syncState == 1) {
            if (hooks.playJournal) hooks.playJournal();
        }
    }
    int exportDue = 1;
    if (link.jobState.compare_exchange_strong(exportDue, -1)) {
        if (hooks.runExport) hooks.runExport();
        link.jobState = 0;
    }
    int importDue = 2;
    if (connected && link.jobState.compare_exchange_strong(importDue, -1)) {
        if (hooks.runImport) hooks.runImport();
        link.jobState = 0;
    }
}

void ConnectionThread::pollPass()
{
    DeviceLink& device = deviceLink();
    // Who may answer is decided anew below, from the phone's identifier.
    device.ClearPin();
    int r = device.Poll();
    if (r == 0) {
        QString id, name;
        r = device.GetDeviceID(id, name);
        if (r >= 0) {
            if (id.isEmpty()) {
                // The phone answers but does not say who it is: stay disconnected and ask again.
                r = -2;
            } else if (!admitPhone(id, name)) {
                // Nothing but the identifier was asked: no list is read, no SMS sent.
                r = kLinkNotPaired;
            } else {
                // A phone whose lists cannot be set up (an identifier that is no folder name, a
                // folder that cannot be made) must not fill the lists of the phone before it.
                r = 0;
                if (id != currentSettings().CurDeviceID && !switchPhone(id, name)) r = -2;
            }
        }
    }
    linkState().linkStatus = r;
}

bool ConnectionThread::admitPhone(const QString& id, const QString& name)
{
    DeviceLink& device = deviceLink();
    // The system pairs and encrypts the Bluetooth link.
    if (device.BluetoothMode()) return true;
    const LinkPeer peer = device.Peer();
    const QString shown = name.isEmpty() ? id : name;
    switch (pairings().Check(id, name, peer)) {
    case Pairings::Verdict::Trusted:
        m_refusedKey.clear();
        // A reconnect while connected (after a lost ping) must find this very phone again.
        device.PinPeer(peer);
        return true;
    case Pairings::Verdict::NowWaiting:
        Log().Write(u"Pairing: "_s + id + (peer.encrypted ? u" waits to be paired, key "_s + ShortFingerprint(peer.fingerprint)
                                                        : u" waits to be allowed without encryption"_s));
        notices().PostStatus(status::Info, 0, FormatText1(32001, shown));
        {
            Notice ask;
            ask.message = UM_PAIRING;
            ask.wParam = pairing::Waiting;
            ask.text = id;
            notices().Post(std::move(ask));
        }
        return false;
    case Pairings::Verdict::StillWaiting:
        return false;
    case Pairings::Verdict::KeyChanged: {
        const QString key = id + u'\t' + (peer.encrypted ? peer.fingerprint : u"-"_s);
        if (key != m_refusedKey) {
            m_refusedKey = key;
            Log().Write(u"Pairing: refusing "_s + id + u": "_s +
                        (peer.encrypted ? u"it came with another key, "_s + ShortFingerprint(peer.fingerprint)
                                        : u"it came without the encryption it was paired with"_s));
            const QString text = FormatText1(32002, shown);
            notices().PostStatus(status::Info, 0, text);
            MessageRecord notice;
            notice.Name = u"Administrator"_s;
            notice.Text = text;
            notice.FolderId = folder::Inbox;
            store().inbox.Add(notice, flags::Admin);
            notices().Send(UM_LIST_CHANGED, folder::Inbox, 0);
            Notice balloon;
            balloon.message = UM_PAIRING;
            balloon.wParam = pairing::KeyChanged;
            balloon.text = id;
            balloon.text2 = shown;
            notices().Post(std::move(balloon));
        }
        device.Close();
        return false;
    }
    case Pairings::Verdict::Refused:
        device.Close();
        return false;
    }
    return false;
}

void ConnectionThread::SetProblemSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(m_lock);
    m_problemSink = std::move(sink);
}

bool ConnectionThread::switchPhone(const QString& id, const QString& name)
{
    bool switched = false;
    QStringList problems;
    runOnMainThread([&] {
        const Store::SwitchResult result = store().SwitchPhone(id, name);
        problems = result.messages;
        switched = result.switched;
    });
    for (const QString& problem : std::as_const(problems))
        Log().Write(problem);
    // The poll asks the same phone again every pass: its failure is shown once, not every time.
    if (switched) {
        m_refusedPhone.clear();
    } else if (!problems.isEmpty() && id != m_refusedPhone) {
        m_refusedPhone = id;
        std::function<void(const QString&)> sink;
        {
            std::lock_guard lock(m_lock);
            sink = m_problemSink;
        }
        if (sink) runOnMainThread([&] {
            for (const QString& problem : std::as_const(problems))
                sink(problem);
        });
    }
    return switched;
}

int ConnectionThread::KeepAlive()
{
    return pingPass();
}

int ConnectionThread::pingPass()
{
    LinkState& link = linkState();
    DeviceLink& device = deviceLink();
    if (link.refetchDeviceId.exchange(false)) {
        QString id, name;
        device.GetDeviceID(id, name);
    }
    int r = device.Ping();
    if (r > 0) {
        PingEvent event;
        {
            std::lock_guard lock(m_lock);
            event = m_events.Parse(device.Reply(), GetText(533));
        }
        r = event.Result();
        if (r < 0) {
            Log().Write(u"Ping: unexpected reply"_s);
            device.Close();
        } else if (event.kind == PingEvent::Kind::Sms) {
            handleSms(event.sms);
        } else if (event.kind == PingEvent::Kind::CallState && event.callEvent != callEvent::None) {
            notices().Send(UM_CALL_STATE, event.callEvent, 0);
        }
    }
    // The next pass may reconnect before the main window's timer sees this result.
    if (r < 0 && link.connected) link.linkDropped = true;
    link.linkStatus = r;

    std::function<QString()> target;
    std::function<void(int)> result;
    {
        std::lock_guard lock(m_lock);
        target = m_countTarget;
        result = m_countResult;
    }
    if (target && result && r == 0) result(device.CountSMS(target()));
    return r;
}

void ConnectionThread::handleSms(const IncomingSms& sms)
{
    MessageRecord record;
    record.Number = sms.number;
    record.Name = sms.name;
    record.Text = sms.body;
    record.EntryId = sms.entryId;
    record.FolderId = folder::Inbox;
    // A synchronisation's folder read can store the message just before the ping reports it: one
    // copy is enough, and it was announced when it was stored.
    if (!sms.entryId.isEmpty() && store().inbox.FindByEntryId(sms.entryId)) {
        Log().Write(u"Incoming SMS already stored: "_s + LogExcerpt(sms.entryId));
        return;
    }
    if (linkState().syncState == -1 && connectionHooks().noteArrivedDuringSync)
        connectionHooks().noteArrivedDuringSync(sms.entryId);
    const std::int32_t id = store().inbox.Add(record, sms.flags);
    record.LocalId = id;
    linkState().lastIncomingId = id;

    notices().Send(UM_LIST_CHANGED, folder::Inbox, 0);
    Notice popup;
    popup.message = UM_INCOMING_SMS;
    popup.text = sms.number + u'\t' + sms.name;
    popup.text2 = sms.body;
    popup.lParam = id; // the pop-up deletes this message, whatever arrives after it
    notices().Send(std::move(popup));
    notices().Send(UM_INCOMING_SMS, 0, id);
    Notice rules;
    rules.message = UM_APPLY_RULES;
    rules.wParam = id;
    rules.payload = record;
    notices().Send(std::move(rules));
}

} // namespace tv
