/*
 * Reads the phone's address book through the callbacks in PhoneContactSource and merges it into a
 * ContactStore. A number already known updates that contact in place and keeps its star; an
 * unknown number is appended as a new contact. Pictures are downloaded once per phone reference;
 * later contacts with the same reference get a file copy. Every 10 contacts the reading lets
 * queued messages go out and runs the keep-alive, and a negative keep-alive ends it.
 */
#include "contacts/DeviceContacts.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "device/FileInPlace.h"

#include <QDir>
#include <QHash>

using namespace Qt::StringLiterals;

namespace tv {

int KindOfLetter(QChar letter, const QString& appVersion)
{
    switch (letter.unicode()) {
    case u'M':
        return Mobile;
    case u'H':
        return Home;
    case u'W':
        return Work;
    case u'C':
        return Company;
    case u'A':
        return Car;
    case u'O':
        return Other;
    default:
        // The comparison is by text, not by number. For example, "9" counts as "17" or later
        // because '9' sorts after '1', so it gives Mobile.
        return QString::compare(appVersion, u"17"_s) >= 0 ? Mobile : Unspecified;
    }
}

ReadContactsResult ReadDeviceContacts(ContactStore& contacts, const PhoneContactSource& phone)
{
    ReadContactsResult result;
    // The mark is cleared before the first-contact command, so a reading that fails to start
    // clears it too.
    linkState().syncKind = 0; // the reset mark is served by this reading
    notices().PostStatus(status::Info, 0, GetText(135));

    // Both an empty list (1) and a failure leave started false and all counts at zero.
    if (phone.firstContact() != 0) return result;
    result.started = true;

    const QString picturesFolder = ContactPicturesFolder();
    QDir().mkpath(picturesFolder);
    // Picture reference -> the file this pass downloaded it to: contacts sharing one picture on the
    // phone cost one transfer.
    QHash<QString, QString> fetched;

    auto fetchPicture = [&](int id, const QString& reference) {
        const QString target = picturesFolder + u'/' + QString::number(id) + u".jpg"_s;
        if (const auto known = fetched.constFind(reference); known != fetched.cend()) {
            // Replaced in one step: a copy that fails keeps the contact's old picture.
            if (*known != target && CopyFileIfChanged(*known, target)) ++result.copies;
            return;
        }
        fetched.insert(reference, target);
        ++result.downloads;
        // A picture that does not arrive leaves the contact without one; the contact stays.
        if (!phone.getFile(reference, target)) Log().Write(u"Picture not received: "_s + reference);
    };

    int counted = 0;
    // With no keepReading callback, the loop runs until the phone's list ends.
    while (!phone.keepReading || phone.keepReading()) {
        const ContactFields c = phone.currentContact();
        const QString number = c.number.trimmed();
        if (!number.isEmpty()) {
            const int kind = KindOfLetter(c.kind, phone.appVersion);
            Contact known;
            if (contacts.FindByNumber(number, &known)) {
                contacts.Update(known.id, c.name, number, c.company, c.category, kind, known.favourite);
                ++result.updated;
                // An existing contact whose stored kind was Unspecified does not get its picture
                // fetched; new contacts always do when a reference is given.
                if (known.kind != Unspecified && !c.picture.isEmpty()) fetchPicture(known.id, c.picture);
            } else {
                const int id = contacts.Add(c.name, number, c.company, c.category, kind, true, false);
                ++result.added;
                if (!c.picture.isEmpty()) fetchPicture(id, c.picture);
            }
            ++result.read;
        }
        // counted includes contacts without a number, so the pauses come every 10 replies from the
        // phone.
        if (++counted % 10 == 0) {
            if (phone.outboxWaiting && phone.sendQueued && phone.outboxWaiting()) phone.sendQueued();
            if (phone.keepAlive) {
                const int r = phone.keepAlive();
                // A positive keep-alive result is reported as 0; a negative one is reported and
                // ends the reading.
                notices().Send(UM_LINK_STATUS, r > 0 ? 0 : r, 0);
                if (r < 0) break;
            }
        }
        // Any non-zero answer ends the loop, whether the list ended or the command failed.
        if (phone.nextContact() != 0) break;
    }
    return result;
}

} // namespace tv
