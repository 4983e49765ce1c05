#pragma once
// Reading the phone's address book into the contact list (ReadDeviceContacts), at the end of every
// synchronisation and instead of it after "Reset...".
//
// The phone answers the first-contact and next-contact commands with
//   OK \t name \t number[K] \t picture reference \t company \t category
// (device/ReplyText.h cuts the kind letter K off the number); empty name and number end the list.
// Pictures travel by the file transfer and land as "<pictures folder>/<contact id>.jpg".
//
// The phone is reached through PhoneContactSource, so that this folder stays independent of the
// link (sync/ fills it from the device link) and the reading can be tested with a scripted phone.
//
// Threads: the connection thread. The contact list serialises its own operations.

#include "contacts/ContactStore.h"
#include "device/ReplyText.h"

#include <QString>
#include <functional>

namespace tv {

struct PhoneContactSource {
    // 0 = a contact is current, 1 = the list ended, anything else = failure (ends the reading).
    std::function<int()> firstContact;
    std::function<int()> nextContact;
    std::function<ContactFields()> currentContact;
    // Downloads a file of the phone over the target, replacing it whole; false when it failed.
    std::function<bool(const QString& reference, const QString& targetFile)> getFile;
    // The phone-side app's version: numbers without a kind letter are Mobile from "17" on.
    QString appVersion;
    // The phone is still connected and the synchronisation was not cancelled.
    std::function<bool()> keepReading;
    // The outgoing queue holds messages / send them now (it yields to them every 10 contacts).
    std::function<bool()> outboxWaiting;
    std::function<void()> sendQueued;
    // The keep-alive exchange; its result is reported as reading progress (UM_LINK_STATUS).
    std::function<int()> keepAlive;
};

struct ReadContactsResult {
    bool started = false; // the first-contact command succeeded
    int read = 0;         // contacts with a number
    int added = 0;
    int updated = 0;
    int downloads = 0; // picture transfers asked of the phone
    int copies = 0;    // pictures copied from one downloaded earlier in this pass
};

// The kind a phone's letter stands for (M H W C A O); a number without a known letter is Mobile when
// the app version is "17" or later (text order), else Unspecified.
int KindOfLetter(QChar letter, const QString& appVersion);

ReadContactsResult ReadDeviceContacts(ContactStore& contacts, const PhoneContactSource& phone);

} // namespace tv
