#pragma once
// The desktop's address book copied into the contact list once per start, on a thread of its own,
// when `SyncOutlookContacts` is on. The address book is vCard: one ".vcf" file, or a folder of them
// (the layout CardDAV synchronisers and command-line address books keep), named by the setting
// `AddressBookPath`.
//
// Every card with a mobile number becomes, or updates, one Contact per number, in the order Mobile,
// Home, Car, Work, Other, Company: a number that FindByNumber finds updates that contact (name,
// number, company, category, kind; its favourite mark stays), any other is added at the back, not a
// favourite. A card's picture becomes "<pictures folder>/<id>.jpg" of the contact of its last number.
// Nothing is written back to the address book, and the list is saved with the program's other lists.
// When a card was applied, the category groups are built again and the main window is told
// (UM_REBUILD_VIEWS), as after reading the phone's contacts.
//
// The copy goes into the list the contact list is bound to while it runs. When the list is loaded
// again for another phone (the first phone of all, which does not take over the list kept before
// any phone was known, or a switch), ListReloaded copies the address book into that phone's list
// too: after the running copy when one runs. Contacts found by number are updated, not added twice.
//
// The reader stops between cards when `runConnection` is cleared; Join waits for it.

#include "contacts/VCardReader.h"

#include <QString>
#include <functional>
#include <mutex>
#include <thread>

namespace tv {

class ContactStore;

struct AddressBookCounts {
    int files = 0;
    int cards = 0;   // cards with a mobile number, applied
    int skipped = 0; // cards without one, and what could not be read
};

// Applies one card; returns the id the picture goes to (-1 when no number was applied).
int ApplyAddressCard(ContactStore& contacts, const VCardContact& card, const QString& picturesFolder);

// Reads a ".vcf" file or every ".vcf" file of a folder (in name order) and applies its cards while
// `keepGoing` says so.
AddressBookCounts CopyAddressBook(const QString& path, ContactStore& contacts, const QString& picturesFolder,
                                  const std::function<bool()>& keepGoing);

// The address book the settings name by default: "~/.contacts", the folder vdirsyncer and khard use.
QString DefaultAddressBookPath();

class AddressBookReader {
public:
    ~AddressBookReader();
    // Starts the copy when `SyncOutlookContacts` is on; does nothing otherwise.
    void Start();
    // The contact list was loaded again for another phone: copies again when Start copied in this
    // run (once more after the running copy, or at once on a thread of its own).
    void ListReloaded();
    void Join();
    AddressBookCounts Counts() const { return m_counts; }

private:
    void copy(const QString& path, const QString& pictures);

    std::thread m_thread;
    AddressBookCounts m_counts;
    std::mutex m_lock; // the three flags
    bool m_started = false;
    bool m_running = false;
    bool m_again = false;
};

AddressBookReader& addressBookReader();

} // namespace tv
