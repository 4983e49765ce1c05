/*
 * Registers the recent-numbers list and the contact list with the store as external slots, each a
 * set of callbacks the store runs on its own schedule. Every callback goes to one of the two
 * process-wide ContactStore objects, so the store never holds the lists itself. The contact list
 * gets a bind step that points its file at a phone's folder, and a reload step for a phone switch.
 */
#include "contacts/ContactLists.h"

#include "contacts/AddressBookReader.h"
#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "store/Store.h"

using namespace Qt::StringLiterals;

namespace tv {

void AttachContactLists(Store& store)
{
    ExternalList recent;
    recent.load = [] { return recentNumbers().Load(u"latest"_s); };
    recent.save = [] { return recentNumbers().Save(kRecentNumbersKept); };
    recent.lastError = [] { return recentNumbers().LastError(); };
    store.SetExternal(ExternalSlot::RecentNumbers, std::move(recent));

    ExternalList contacts;
    contacts.bind = [](const QString& deviceId) { contactList().SetLocation(deviceId, u"contacts"_s); };
    contacts.load = [] {
        const bool ok = contactList().Load(u"contacts"_s);
        // The groups are rebuilt whether or not the load succeeded, so they always follow what is
        // now in memory.
        BuildCategoryGroups();
        return ok;
    };
    contacts.reload = [] {
        const bool ok = contactList().Reload(u"contacts"_s);
        BuildCategoryGroups();
        // The address book copied at start went into the list just left behind.
        addressBookReader().ListReloaded();
        return ok;
    };
    // -1 writes every record, unlike the recent numbers, which stop at kRecentNumbersKept.
    contacts.save = [] { return contactList().Save(-1); };
    contacts.lastError = [] { return contactList().LastError(); };
    store.SetExternal(ExternalSlot::Contacts, std::move(contacts));
}

} // namespace tv
