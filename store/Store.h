#pragma once
// The process-wide local store: the folder tree, the message lists, the templates, and the three
// moments the whole store moves together: loading at start-up (LoadAll), writing everything
// (SaveAll) and switching to another phone (SwitchPhone).
//
// Lists owned by other folders (the rules, the synchronisation journal, the recent numbers and the
// contacts) take part through ExternalList hooks, in their place of the order.
//
// LoadAll, SaveAll and SwitchPhone return the texts the user must see ("Failed to load folder.  %1",
// "Failed to save folder.  %1", ...); the caller shows them in message boxes, or logs them without
// a screen. Every failure is also written to the program log.
//
// Where the shell calls them: LoadAll once at start-up (after the contact lists are attached);
// SaveAll from the save thread on each "write all lists" request, at shutdown after the workers
// were told to stop, and when the phone has gone away (followed by ResetBackupBaseline);
// SwitchPhone when a phone with another identifier connects.
//
// Threads: each list serialises its own operations. SaveAll runs on the save thread, the main
// thread and at shutdown; two SaveAll calls never overlap, and none overlaps a SwitchPhone. LoadAll
// and SwitchPhone run on the main thread.

#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/TemplateList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace tv {

// A list kept by another folder, seen from the store.
struct ExternalList {
    std::function<void(const QString& deviceId)> bind; // SetLocation; lists of one phone only
    std::function<bool()> load;                        // start-up
    std::function<bool()> reload;                      // after a switch to another phone
    std::function<bool()> save;                        // SaveAll
    std::function<QString()> lastError;
};

enum class ExternalSlot {
    Rules,         // "rules.dat": loaded at start-up, not saved by SaveAll
    Journal,       // "sync.dat": bound to the phone, reloaded on a switch
    RecentNumbers, // "latest.dat": saved with a limit of 25 (the hook applies it)
    Contacts,      // "contacts.dat": bound to the phone, reloaded on a switch
};

// The files a first phone takes over, in this order, from where they lie while no phone is known:
// the store folder, and for the contact-like lists (contacts, groups) the data folder. The user
// folders' messages and the conversation list go with the folder tree and the inbox and sent lists
// they belong to: left behind, the moved folders would show empty.
inline const QStringList& FirstPhoneFiles()
{
    static const QStringList files = {
        QStringLiteral("folders.dat"),     QStringLiteral("drafts.dat"),   QStringLiteral("inbox.dat"),
        QStringLiteral("wastebasket.dat"), QStringLiteral("sent.dat"),     QStringLiteral("user.dat"),
        QStringLiteral("conv.dat"),        QStringLiteral("contacts.dat"), QStringLiteral("groups.dat")};
    return files;
}

// A phone identifier that can name a folder: not empty, no path separator, not "." or "..", and
// valid UTF-16 (a lone surrogate would be stored as an empty name).
bool IsUsableDeviceId(const QString& deviceId);

class Store {
public:
    Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    FolderList folders;
    MessageList inbox{QStringLiteral("inbox"), 1};
    MessageList sent{QStringLiteral("sent"), 3};
    MessageList drafts{QStringLiteral("drafts"), 0};
    MessageList wastebasket{QStringLiteral("wastebasket"), 0};
    MessageList user{QStringLiteral("user"), 0};
    MessageList conv{QStringLiteral("conv"), 0};
    MessageList outbox{QStringLiteral("outbox"), 0};
    MessageList outboxApi{QStringLiteral("outboxapi"), 0};
    TemplateList templates;

    // The list a folder identifier names: 1 inbox, 2 wastebasket, 3 sent, 4 drafts, 5 outbox,
    // 6 conversations, any other the user list.
    MessageList& ListOf(int folderId);

    void SetExternal(ExternalSlot slot, ExternalList list);

    // Binds the phone's lists (folders, inbox, drafts, conversations, wastebasket, sent, user,
    // journal, contacts) to `deviceId`; does nothing for an empty identifier.
    void Bind(const QString& deviceId);

    // Binds to the current phone (CurDeviceID) and loads every list in the start-up order; a
    // missing folder file creates the default folders. Sets the backup reference count.
    QStringList LoadAll();

    // The backup step, then every list in the save order. A failed list does not stop the others.
    QStringList SaveAll();

    struct SwitchResult {
        bool switched = false;
        QStringList messages;
    };
    // A phone whose identifier differs from CurDeviceID has connected: save the lists (also before
    // the very first phone, so that nothing written since start-up is lost by the reload),
    // bind to the new device folder (moving the store folder's files there for the very first
    // phone), reload, remember the new phone in the settings, and ask the views to rebuild.
    SwitchResult SwitchPhone(const QString& deviceId, const QString& deviceName);

    int InboxAndSentCount() const { return inbox.Count() + sent.Count(); }
    // Makes the current inbox and sent count the backup reference point. LoadAll and SwitchPhone do
    // this themselves; the lost-link path calls it after its SaveAll.
    void ResetBackupBaseline();

private:
    ExternalList& external(ExternalSlot slot) { return m_external[int(slot)]; }
    QStringList saveAllLocked();
    void dropSentFromOutbox();

    std::mutex m_saveMutex;
    ExternalList m_external[4];
};

Store& store();

} // namespace tv
