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
// The reader stops between cards when `runConnection` is cleared; Join waits for it.

#include "contacts/VCardReader.h"

#include <QString>
#include <atomic>
#include <functional>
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
    void Join();
    AddressBookCounts Counts() const { return m_counts; }

private:
    std::thread m_thread;
    AddressBookCounts m_counts;
};

AddressBookReader& addressBookReader();

} // namespace tv
