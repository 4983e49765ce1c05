#include "app/shell/Wiring.h"

#include "core/Language.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "app/shell/EngineParts.h"
#include "contacts/AddressBookReader.h"
#include "contacts/ContactLists.h"
#include "device/DeviceLink.h"
#include "device/BluetoothLink.h"
#include "device/LinkSwitch.h"
#include "exchange/WireExchange.h"
#include "platform/DataPaths.h"
#include "rules/AutoReply.h"
#include "rules/RuleMail.h"
#include "rules/RuleEngine.h"
#include "rules/RuleStore.h"
#include "store/Store.h"
#include "sync/ConnectionThread.h"
#include "sync/IdentifierRange.h"
#include "sync/Outbox.h"
#include "sync/Sending.h"
#include "sync/Sync.h"

#include <memory>

namespace tv {

void WireEngine()
{
    EngineParts& parts = engineParts();
    Store& local = store();
    AttachContactLists(local);
    AttachRules(local);
    parts.loadLists = [&local] {
        UseIdentifierRange(paths().storeFolder());
        LoadResult result;
        result.problems = local.LoadAll();
        // The system folders are named in the language of this start, which may not be the one
        // they were saved in.
        local.folders.RenameSystemFolders();
        result.createdStore = local.folders.CreatedStoreFolder();
        return result;
    };
    parts.saveAll = [&local] { return local.SaveAll(); };
    parts.addSampleTemplate = [&local] {
        local.templates.Add(TemplateRecord{GetText(444), GetText(445)});
        local.templates.Save();
    };

    WireSync();
    WireExchange();
    SyncHooks& sync = syncHooks();
    sync.sendOneQueued = [] { SendNext(); };
    sync.keepAlive = [] { return connectionThread().KeepAlive(); };
    sync.applyRules = [](const MessageRecord& m) {
        ruleEngine().RunRules(RuleMessage{m.Number, m.Name, m.Text, m.LocalId}, RuleMode::Sync);
    };
    sync.afterRules = [](int) { ruleEngine().PlayDefaultSound(); };
    sync.folderRenumbered = [](int oldId, int newId) { FollowRenumberedFolder(oldId, newId); };
    sentMessageHook() = [](const MessageRecord& m) {
        ruleEngine().RunRules(RuleMessage{m.Number, m.Name, m.Text, -1}, RuleMode::Sent);
    };
    parts.connectedTick = [] { autoReply().ConnectedTick(); };

    parts.startConnection = [] {
        // The Wi-Fi listener, or USB: the debug bridge forwards 127.0.0.1:Port to the phone.
        linkSwitch().Apply(currentSettings());
        bluetoothLink().Apply(currentSettings());
        connectionThread().Start();
        addressBookReader().Start();
    };
    parts.applyConnectionSettings = [] {
        linkSwitch().Apply(settingsRecord());
        bluetoothLink().Apply(settingsRecord());
    };
    parts.usbCheck = [] { linkSwitch().CheckUsb(); };
    // After the lost-link save: a drop of many messages must not make every later save a snapshot.
    parts.linkLost = [&local] {
        local.ResetBackupBaseline();
        linkSwitch().LinkLost();
        autoReply().LinkLost();
        bluetoothLink().LinkLost(currentSettings());
    };
    parts.stopLinks = [] { linkSwitch().Stop(); };
    bluetoothLink().showMessage = [](const QString& text) { notices().PostStatus(status::ShowMessage, 0, text); };
    parts.connectionRunning = [] { return connectionThread().Running(); };
    // The Bluetooth server stops after the quit command went out over it; a connection thread
    // still inside an exchange by then is released by the stop.
    parts.stopBluetooth = [] { bluetoothLink().StopBluetooth(); };
    parts.joinConnection = [] {
        connectionThread().Join();
        addressBookReader().Join();
        // A rule's mail still on its way may file a failure report, which the final save must see.
        WaitForRuleMails();
    };
    parts.interruptConnection = [] { deviceLink().Interrupt(); };
    // The window must not wait on the network: the connection thread sends it, within a short bound.
    parts.sendQuit = [] { connectionThread().QuitSoon(std::chrono::seconds(2)); };

    static std::unique_ptr<OutboxWatcher> watcher;
    parts.startOutboxWatcher = [&local] {
        if (AutomationMode()) return;
        const QString storeFolder = paths().storeFolder();
        // Messages queued by another program while this one was not running.
        MergeFile(local.outbox, storeFolder + u'/' + kOutboxApiFileName.toString());
        watcher = std::make_unique<OutboxWatcher>(local.outbox, storeFolder);
        watcher->Start();
    };
    parts.stopOutboxWatcher = [] {
        if (watcher) watcher->Stop();
    };
}

} // namespace tv
