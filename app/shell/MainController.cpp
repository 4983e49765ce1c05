#include "app/shell/MainController.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Settings.h"
#include "app/shell/EngineParts.h"
#include "app/shell/Screen.h"
#include "device/Pairings.h"
#include "platform/DataPaths.h"
#include "platform/NamedEvent.h"
#include "platform/Profile.h"
#include "rules/AutoReply.h"
#include "store/MessageList.h"
#include "store/Store.h"
#include "sync/ConnectionThread.h"
#include "sync/FullSyncDue.h"
#include "sync/OutboxAutomation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kPowerSuspend = 4;             // PBT_APMSUSPEND
constexpr int kPowerSettingChange = 0x8013;  // PBT_POWERSETTINGCHANGE
constexpr int kUsbSettleMs = 3000;
constexpr int kWelcomeDelayMs = 2000;
constexpr int kTextCodeGuessing = 32600;

// Waits until `done` holds, dispatching events so that a worker blocked in a notification to this
// thread can finish; gives up after `limitMs`.
void waitDispatching(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// Runs `step` on a thread of its own while this thread serves notifications (a worker the step
// waits for may be blocked in one); true when it ended within `limitMs`. A step that did not is
// left running: the caller must not wait for it again.
bool runDispatching(const std::function<void()>& step, int limitMs)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread helper([step, finished] {
        step();
        *finished = true;
    });
    waitDispatching([&finished] { return finished->load(); }, limitMs);
    if (!finished->load()) {
        helper.detach();
        return false;
    }
    helper.join();
    return true;
}

// Writes every list where no one can be asked (the save thread, shutdown): problems go to the log.
void saveAllLogged()
{
    if (!engineParts().saveAll)
        return;
    for (const QString& problem : engineParts().saveAll())
        Log().Write(problem);
}

} // namespace

EngineParts& engineParts()
{
    static EngineParts parts;
    return parts;
}

MainController::MainController(Screen& screen, QObject* parent) : QObject(parent), m_screen(screen)
{
    connect(&m_timer100, &QTimer::timeout, this, &MainController::OnTimer100);
    connect(&m_timer101, &QTimer::timeout, this, &MainController::OnTimer101);
    connect(&m_timer102, &QTimer::timeout, this, &MainController::OnTimer102);
    m_timer101.setSingleShot(true);
    m_timer102.setSingleShot(true);
    connectionThread().SetCountTarget([this] { return CountTarget(); },
                                      [this](int count) { SetCountResult(count); });
    // Queued: the connection thread must not wait while the user reads the message box.
    connectionThread().SetProblemSink([this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { m_screen.ShowMessage(text); }, Qt::QueuedConnection);
    });
}

MainController::~MainController()
{
    Shutdown();
    connectionThread().SetCountTarget({}, {});
    connectionThread().SetProblemSink({});
}

bool MainController::Create()
{
    // A full run that an import made due and that never reached its end is due whatever the setting.
    if (!currentSettings().SyncConnect && !FullSyncMarked())
        linkState().syncState = 1;
    else
        linkState().syncState = 0;
    const EngineParts& parts = engineParts();
    LoadResult loaded;
    if (parts.loadLists)
        loaded = parts.loadLists();
    for (const QString& problem : loaded.problems)
        m_screen.ShowMessage(problem);
    m_timer100.start(qMax(50, currentSettings().TimerElapse));
    watchSystemEvents();
    return !loaded.createdStore;
}

void MainController::watchSystemEvents()
{
    m_power = std::make_unique<PowerEvents>();
    // Direct: the quit must reach the phone before the system sleeps.
    connect(
        m_power.get(), &PowerEvents::powerEvent, this,
        [this](PowerEvent event) {
            if (event == PowerEvent::LidClosed)
                OnLidClosed();
            else
                OnPowerBroadcast(PowerEvents::EventCode(event), PowerEvents::EventData(event));
        },
        Qt::DirectConnection);
    m_devices = std::make_unique<DeviceEvents>();
    connect(m_devices.get(), &DeviceEvents::deviceChanged, this,
            [this](int eventCode, const QString&, const QString&) { OnDeviceChange(eventCode); });
}

void MainController::StartThreads(bool firstStart)
{
    if (m_threadsStarted)
        return;
    m_threadsStarted = true;
    const EngineParts& parts = engineParts();
    linkState().runConnection = true;
    if (parts.startConnection)
        parts.startConnection();
    if (firstStart) {
        if (parts.addSampleTemplate)
            parts.addSampleTemplate();
        m_timer101.start(kWelcomeDelayMs);
    }
    if (parts.startOutboxWatcher)
        parts.startOutboxWatcher();

    // Another process (an automation client) asks for every list to be written.
    m_saveThread = std::make_unique<EventThread>(u"Global\\TELLVANE"_s, [](NamedEvent& event) {
        saveAllLogged();
        event.Pulse(); // releases the client that waits for the save
    });
    m_saveThread->Start();

    // A second start of the program asks us to come to the front and run its command.
    m_wakeThread = std::make_unique<EventThread>(u"Global\\TELLVANEWAKE"_s, [this](NamedEvent& event) {
        QMetaObject::invokeMethod(this, [this] {
            m_screen.BringToFront();
            if (!PeekJumpCommand().isEmpty())
                notices().Post(UM_JUMP_COMMAND);
        });
        event.Reset();
    });
    m_wakeThread->Start();

    // An automation client asks for a call ("call.dat"): the user expects it to be placed.
    m_callThread = std::make_unique<EventThread>(kCallEventName.toString(), [](NamedEvent&) {
        PlaceRequestedCall(paths().dataFolder);
    });
    m_callThread->Start();

    if (currentSettings().EnableUSB)
        m_screen.StartUsb();
}

void MainController::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_timer100.stop();
    m_timer101.stop();
    m_timer102.stop();
    LinkState& link = linkState();
    link.runConnection = false;

    const EngineParts& parts = engineParts();
    if (parts.stopOutboxWatcher)
        parts.stopOutboxWatcher();
    if (parts.stopLinks)
        parts.stopLinks();
    // Saved first: whatever the phone or a worker does from here on, nothing the user had is lost.
    saveAllLogged();
    // The connection thread sends the quit command as it ends; a message that arrives during its
    // last pass is written by the second save. A phone that stopped answering must not keep the
    // program from ending: the link is cut, and notifications are served all the while, since the
    // thread may wait in one for this thread. Every wait is bounded, the last step too.
    bool stopped = true;
    if (parts.connectionRunning) {
        const auto ended = [&] { return !parts.connectionRunning(); };
        waitDispatching(ended, int(m_quitWait.count()));
        if (!ended() && parts.interruptConnection) {
            Log().Write(u"Shutdown: no answer from the phone, link cut"_s);
            parts.interruptConnection();
            waitDispatching(ended, int(m_quitWait.count()));
        }
        stopped = ended();
    }
    if (parts.stopBluetooth)
        parts.stopBluetooth();
    // The joins (the connection thread, the address book, the rules' mails) run beside the
    // notifications: a worker that reports something must find this thread listening.
    if (parts.joinConnection)
        stopped = runDispatching(parts.joinConnection, int(m_quitWait.count()));
    if (!stopped) {
        Log().Write(u"Shutdown: the connection did not end in time; the program ends without it"_s);
        m_leftRunning = true;
    }
    saveAllLogged();
    if (m_saveThread)
        m_saveThread->Stop();
    if (m_wakeThread)
        m_wakeThread->Stop();
    if (m_callThread)
        m_callThread->Stop();
    SetConnected(false);
}

void MainController::SetConnected(bool on)
{
    if (on) {
        if (!m_connectedLock)
            m_connectedLock = std::make_unique<LockFile>(paths().dataFile(u"enable.lck"_s));
        if (!m_connectedLock->IsHeld() && !m_connectedLock->Acquire())
            Log().Write(u"enable.lck: "_s + m_connectedLock->LastErrorText());
    } else if (m_connectedLock) {
        m_connectedLock->Release();
    }
}

QString MainController::PeekJumpCommand()
{
    auto profile = openProfile();
    return profile->value(u"JumpList/Command"_s).toString();
}

QString MainController::TakeJumpCommand()
{
    auto profile = openProfile();
    const QString command = profile->value(u"JumpList/Command"_s).toString();
    profile->remove(u"JumpList/Command"_s);
    return command;
}

void MainController::StoreJumpCommand(const QString& command)
{
    auto profile = openProfile();
    profile->setValue(u"JumpList/Command"_s, command);
    profile->sync();
}

std::intptr_t MainController::HandleNotice(Notice& notice)
{
    switch (notice.message) {
    case UM_STATUS:
        handleStatus(notice);
        return 0;
    case UM_LINK_STATUS:
        linkState().linkStatus = int(notice.wParam);
        return 0;
    case UM_PAIRING:
        if (notice.wParam == pairing::KeyChanged)
            m_screen.ShowBalloon(FormatText1(32002, notice.text2));
        else
            askWaitingPairings();
        return 0;
    case UM_JUMP_COMMAND:
        m_screen.RunJumpCommand(TakeJumpCommand());
        return 0;
    case UM_CONNECTION_SETTINGS:
        if (engineParts().applyConnectionSettings)
            engineParts().applyConnectionSettings();
        return 0;
    case UM_APPLY_RULES:
        // The tray shows that a new message waits; the rules run in the view's handler.
        linkState().newMessageArrived = true;
        if (const auto* record = std::any_cast<MessageRecord>(&notice.payload)) {
            Q_EMIT incomingSms(int(notice.wParam), record->Number, record->Name, record->Text);
            HandleNewSms(record->Number, record->Name, record->Text, int(notice.wParam));
        }
        return m_screen.HandleViewNotice(notice);
    case UM_CALL_STATE:
        // Every ping without a call repeats "no call": followers hear of changes only.
        if (notice.wParam != m_lastCallEvent) {
            m_lastCallEvent = int(notice.wParam);
            if (m_lastCallEvent == callEvent::Missed) ReplyToMissedCall(connectionThread().Caller());
            Q_EMIT callStateChanged(m_lastCallEvent,
                                    m_lastCallEvent == callEvent::Ringing ? connectionThread().Caller() : QString());
        }
        return m_screen.HandleViewNotice(notice);
    case UM_COUNT_TARGET: {
        QMutexLocker locker(&m_countLock);
        m_countTarget = notice.text;
        return m_countResult;
    }
    default:
        return m_screen.HandleViewNotice(notice);
    }
}

void MainController::handleStatus(const Notice& notice)
{
    const int code = int(notice.wParam);
    switch (code) {
    case status::Info:
        m_screen.SetStatusText(1, notice.text.isEmpty() ? GetText(331) : notice.text);
        break;
    case status::BusyStop:
        m_screen.SetBusy(false);
        break;
    case status::BusyStart:
        m_screen.SetBusy(true);
        break;
    case status::BluetoothEnabled:
        m_screen.ShowBalloon(FormatText1(317, QString::number(notice.lParam)));
        break;
    case status::ConnectionDisabled:
        m_screen.ShowBalloon(GetText(318));
        break;
    case status::ConnectedBluetooth:
    case status::ConnectedWifi:
        m_screen.ShowBalloon(FormatText1(319, notice.text));
        break;
    case status::ShowMessage:
        m_screen.ShowMessage(notice.text);
        break;
    case status::MissingTranslations:
        m_screen.ShowBalloon(GetText(421));
        break;
    case status::CodeGuessing: {
        // Told once per attack by the listener: the balloon now, the Inbox for whoever was away.
        const QString text = GetText(kTextCodeGuessing);
        m_screen.ShowBalloon(text);
        MessageRecord notice;
        notice.Name = u"Administrator"_s;
        notice.Text = text;
        notice.FolderId = folder::Inbox;
        const std::int32_t id = store().inbox.Add(notice, flags::Admin);
        notices().Post(UM_LIST_CHANGED, folder::Inbox, id);
        break;
    }
    case status::LinkPane: {
        // The record itself: the Connection page reports its choice before the sheet saves it.
        const Settings& s = settingsRecord();
        m_screen.SetStatusText(5, s.EnableBT ? u"BT"_s : s.EnableUSB ? u"USB"_s : u"WiFi"_s);
        break;
    }
    case status::SyncButtonImage:
        m_screen.SetSyncImage(int(notice.lParam));
        break;
    default:
        m_screen.SetStatusText(code, notice.text);
        break;
    }
}

QString MainController::CountTarget() const
{
    QMutexLocker locker(&m_countLock);
    return m_countTarget;
}

void MainController::SetCountResult(int count)
{
    QMutexLocker locker(&m_countLock);
    m_countResult = count;
}

// Each phone that waits to be paired is put to the user once per key; the timer finds one whose
// notice came before the window was there to take it.
void MainController::askWaitingPairings()
{
    for (const WaitingPhone& phone : pairings().Waiting()) {
        const QString key = phone.id + u'\t' + (phone.encrypted ? phone.fingerprint : u"-"_s);
        if (m_askedPairings.contains(key)) continue;
        m_askedPairings.insert(key);
        m_screen.AskPairing(phone.id);
    }
}

void MainController::OnTimer100()
{
    applyLinkStatus();
    askWaitingPairings();
    if (language().MissingNoticeTick(currentSettings().ShowGuide))
        m_screen.ShowBalloon(GetText(421));
}

// The connection thread reports each pass in linkStatus; this turns it into the two states the
// user sees.
void MainController::applyLinkStatus()
{
    LinkState& link = linkState();
    const EngineParts& parts = engineParts();
    // A loss the connection thread saw counts even when it has reconnected since: the lists are
    // written and the interrupted synchronisation runs again.
    if (link.linkDropped.exchange(false) && link.connected) {
        linkLostTick();
        return;
    }
    if (link.linkStatus == 0) {
        if (!link.connected) {
            link.connected = true;
            SetConnected(true);
            m_screen.ConnectedChanged(true);
            Q_EMIT connectedChanged(true);
        }
        if (parts.connectedTick)
            parts.connectedTick();
    } else if (link.connected) {
        linkLostTick();
    }
}

void MainController::linkLostTick()
{
    LinkState& link = linkState();
    const EngineParts& parts = engineParts();
    link.connected = false;
    SetConnected(false);
    if (parts.saveAll) {
        for (const QString& problem : parts.saveAll())
            m_screen.ShowMessage(problem);
    }
    if (parts.linkLost)
        parts.linkLost();
    link.syncState = 0;
    m_screen.ConnectedChanged(false);
    Q_EMIT connectedChanged(false);
}

void MainController::OnTimer101()
{
    m_timer101.stop();
    if (currentSettings().TrayMessage)
        m_screen.ShowIncomingPopup(u"Administrator"_s, GetText(138));
}

void MainController::OnTimer102()
{
    m_timer102.stop();
    if (engineParts().usbCheck)
        engineParts().usbCheck();
}

void MainController::OnDeviceChange(int eventCode)
{
    Log().Write(u"OnDeviceChange:"_s, false);
    Log().WriteNumber(eventCode);
    // A burst of device events leads to one check after the last one.
    if (currentSettings().EnableUSB)
        m_timer102.start(kUsbSettleMs);
}

void MainController::OnPowerBroadcast(int eventCode, int eventData)
{
    Log().Write(u"OnPowerBroadcast:%1 %2"_s.arg(eventCode).arg(eventData));
    if (eventCode != kPowerSuspend)
        return;
    Log().Write(u"Enter Suspend"_s);
    LinkState& link = linkState();
    if (link.connected && engineParts().sendQuit) {
        Log().Write(u"CMD_QUIT"_s);
        engineParts().sendQuit();
    }
    link.linkStatus = kLinkQuitSent;
}

void MainController::OnLidClosed()
{
    Log().Write(u"OnPowerBroadcast:%1 0"_s.arg(kPowerSettingChange));
    Log().Write(u"Lid down"_s);
    LinkState& link = linkState();
    if (link.connected) {
        if (engineParts().sendQuit)
            engineParts().sendQuit();
        link.linkStatus = kLinkQuitSent;
    }
}

} // namespace tv
