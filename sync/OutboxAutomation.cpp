/*
 * Implements the automation methods for a process separate from the running program, plus the
 * running program's side of placing a requested call. All state is shared through files in the
 * data folder and store folder, lock files and named events. SendSMS and QueryStatus first pulse
 * the running program to write its lists, so what they load from disk is current. SendSMS then
 * holds the outbox-API lock over its whole load, queue and save of "outboxapi.dat". MakeCall
 * writes "call.dat" and pulses the call event, and ReadCallFile/PlaceRequestedCall read that file
 * back on the other side. RunAutomationCommand maps command-line words onto the three methods.
 */
#include "sync/OutboxAutomation.h"

#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "contacts/ContactStore.h"
#include "device/DeviceLink.h"
#include "platform/LockFile.h"
#include "platform/NamedEvent.h"
#include "store/MessageList.h"
#include "sync/IdentifierRange.h"
#include "sync/Outbox.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kSaveWaitMs = 3000;

bool mainInstanceRuns(const AutomationFiles& files)
{
    return LockFile::IsLocked(files.dataFolder + u'/' + kSingleInstanceLockName.toString());
}

bool phoneConnected(const AutomationFiles& files)
{
    return LockFile::IsLocked(files.dataFolder + u'/' + kConnectedLockName.toString());
}

// Makes the running program write its lists and waits for its answer (at most 3 s).
void askForSave(const AutomationFiles& files)
{
    if (!mainInstanceRuns(files)) return;
    NamedEvent saveLists(kSaveListsEventName, files.dataFolder);
    if (!saveLists.IsValid()) return;
    // Whether the answer came within the wait is not checked: after 3 s the lists on disk are used
    // as they are.
    quint32 ticket = saveLists.Pulse();
    saveLists.Wait(kSaveWaitMs, &ticket);
}

// Loads a list file into a list of its own; a missing file is an empty list.
bool loadList(MessageList& list, const QString& path)
{
    list.SetPath(path);
    return list.Load();
}

bool listHolds(const QString& listName, const QString& path, int localId)
{
    // A list file that was never created counts as not holding the message, without loading
    // anything.
    if (!QFileInfo::exists(path)) return false;
    MessageList list(listName, 0);
    return loadList(list, path) && list.FindById(localId);
}

} // namespace

QString AutomationFiles::DeviceList(const QString& listName) const
{
    // Example: deviceId "A1" gives "<data>/Folders/A1/sent.dat"; an empty deviceId gives
    // "<data>/Folders/sent.dat".
    const QString folder = deviceId.isEmpty() ? StoreFolder() : StoreFolder() + u'/' + deviceId;
    return folder + u'/' + listName + u".dat"_s;
}

int AutomationSendSMS(const AutomationFiles& files, const QString& numbers, const QString& text,
                      bool deliveryReport, QString* why)
{
    // Checked before any save request or lock, so an overlong text returns at once.
    if (!SmsTextFits(text)) {
        if (why)
            *why = u"the text is longer than %1 characters, the most one SMS can carry"_s.arg(kMaxSmsTextLength);
        return kTextTooLong;
    }
    QString body = text;
    // Replacement runs left to right without overlap: "a$$$b" becomes "a\r\n$b".
    body.replace(u"$$"_s, u"\r\n"_s);

    // The running program's newest messages must be on disk, so that the identifiers handed out
    // here are above every identifier in use.
    askForSave(files);
    // The lock stays held until return, covering the load, queue and save of the queue file; not
    // getting it in time gives -5.
    OutboxApiLock lock(files.StoreFolder());
    if (!lock.Held()) return -5;
    const QString store = files.StoreFolder() + u'/';
    // Each list is thrown away at the end of its pass: only loading it matters, and a failed load
    // is not an error here.
    for (const QString& name : {u"inbox"_s, u"sent"_s, u"drafts"_s, u"wastebasket"_s, u"user"_s}) {
        MessageList seen(name, 0);
        loadList(seen, files.DeviceList(name)); // raises the identifier counter
    }
    // Messages the running program is merging may sit in the outbox or in the renamed merge file,
    // so both count.
    for (const QString& file : {u"outbox.dat"_s, kMergeFileName.toString()}) {
        MessageList seen(u"outbox"_s, 0);
        loadList(seen, store + file);
    }

    MessageList api(u"outboxapi"_s, 0);
    // A missing queue file loads as empty; only a load failure gives -5, before anything is
    // queued.
    if (!loadList(api, store + kOutboxApiFileName.toString())) return -5;

    ContactStore contacts;
    contacts.SetPath(files.DeviceList(u"contacts"_s));
    contacts.Load(u"contacts"_s); // without contacts, bare numbers keep the number as their name
    const NameLookup lookup = [&contacts](const QString& number) {
        Contact found;
        return contacts.FindByNumber(number, &found) ? found.name : QString();
    };
    bool saved = true;
    int result = -1;
    // The running program may have queued messages it has not written yet: identifiers come from
    // above its reserved range, never from what happens to be on disk alone.
    const bool recorded = HandOutIdentifiers(files.StoreFolder(), [&] {
        // replyToId -1 and notify false: no message is marked answered and no window is told.
        result = QueueToRecipients(api, numbers, body, deliveryReport, -1, lookup, why, false, &saved);
    });
    // -2 replaces only a success; -1 and kTextTooLong pass through unchanged even if saving
    // failed.
    if (result >= 0 && (!saved || !recorded)) return -2;
    return result;
}

int AutomationMakeCall(const AutomationFiles& files, const QString& number)
{
    // ReadCallFile takes 2,047 characters and no line of a second number: anything it would drop
    // must not be reported as placed.
    if (number.size() > kCallNumberLimit ||
        std::any_of(number.cbegin(), number.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return -3;
    QFile file(files.dataFolder + u"/call.dat"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -2;
    // Each UTF-16 code unit is written as two bytes and two zero bytes follow as the end mark:
    // "123" becomes 8 bytes.
    QByteArray bytes(reinterpret_cast<const char*>(number.utf16()), number.size() * 2);
    bytes.append(2, '\0');
    if (file.write(bytes) != bytes.size()) return -1;
    file.close();
    // The file stays written when no phone is connected; no pulse is sent and the result is 1.
    if (!phoneConnected(files)) return 1;
    NamedEvent call(kCallEventName, files.dataFolder);
    call.Pulse();
    return 0;
}

int AutomationQueryStatus(const AutomationFiles& files, int localId)
{
    // -1 asks about the connection, so no message can be looked up under that identifier.
    if (localId == -1) return phoneConnected(files) ? 1 : 0;
    askForSave(files);
    const QString store = files.StoreFolder() + u'/';
    // The lists are searched in this order and the first one holding the identifier decides the
    // result.
    if (listHolds(u"outbox"_s, store + u"outbox.dat"_s, localId)) return 1;
    if (listHolds(u"sent"_s, files.DeviceList(u"sent"_s), localId)) return 2;
    // A merge in progress has renamed the queue file: its messages still wait to be taken over.
    if (listHolds(u"outboxapi"_s, store + kOutboxApiFileName.toString(), localId) ||
        listHolds(u"outboxapi"_s, store + kMergeFileName.toString(), localId))
        return 3;
    if (listHolds(u"wastebasket"_s, files.DeviceList(u"wastebasket"_s), localId)) return 4;
    if (listHolds(u"drafts"_s, files.DeviceList(u"drafts"_s), localId)) return 5;
    return -1;
}

QString ReadCallFile(const QString& dataFolder)
{
    QFile file(dataFolder + u"/call.dat"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads at most 2,047 characters plus the end mark (4,096 bytes); a longer number has no zero
    // within them and yields empty.
    const QByteArray bytes = file.read(2 * (kCallNumberLimit + 1));
    // An odd byte count cannot be whole UTF-16 text.
    if (bytes.size() % 2 != 0) return {};
    QString number(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const qsizetype end = number.indexOf(QChar(0));
    if (end < 0) return {}; // cut off: no end mark
    // A number of only blanks trims to empty, which PlaceRequestedCall treats as nothing to do.
    return number.left(end).trimmed();
}

int PlaceRequestedCall(const QString& dataFolder)
{
    const QString number = ReadCallFile(dataFolder);
    // Without a connected phone the link is never asked, and the result is -3.
    if (number.isEmpty() || !linkState().connected) return -3;
    const int r = deviceLink().Call(number);
    if (r != 0) Log().Write(u"Call:"_s + number + u" failed: "_s + deviceLink().LastErrorText());
    return r;
}

int RunAutomationCommand(const AutomationFiles& files, const QStringList& arguments, QTextStream& out,
                         QTextStream& err)
{
    QStringList args = arguments;
    // The flag is removed wherever it stands, before the method and its arguments are taken by
    // position.
    const bool deliveryReport = args.removeAll(u"--delivery-report"_s) > 0;
    const QString method = args.isEmpty() ? QString() : args.takeFirst();
    auto usage = [&] {
        err << "usage: send-sms NUMBERS TEXT [--delivery-report] | make-call NUMBER | query-status ID\n";
        err.flush();
        return 2;
    };
    if (method == u"send-sms"_s) {
        if (args.size() != 2) return usage();
        QString why;
        const int r = AutomationSendSMS(files, args[0], args[1], deliveryReport, &why);
        if (r == -1) err << "Error parsing receivers. " << why << "\n";
        if (r == kTextTooLong) err << "Not queued: " << why << ".\n";
        out << r << "\n";
        out.flush();
        err.flush();
        // The result code is printed even on failure; any negative result gives exit code 1.
        return r >= 0 ? 0 : 1;
    }
    if (method == u"make-call"_s) {
        if (args.size() != 1 || args[0].trimmed().isEmpty()) return usage();
        const int r = AutomationMakeCall(files, args[0]);
        if (r == -3) err << "Not a number that can be called (one line, at most " << kCallNumberLimit
                         << " characters).\n";
        out << r << "\n";
        err.flush();
        out.flush();
        return r >= 0 ? 0 : 1;
    }
    if (method == u"query-status"_s) {
        bool number = false;
        // Anything but exactly one integer argument is a usage error.
        const int id = args.size() == 1 ? args[0].toInt(&number) : 0;
        if (!number) return usage();
        out << AutomationQueryStatus(files, id) << "\n";
        out.flush();
        return 0;
    }
    // A missing or unknown method word also gives usage and exit code 2.
    return usage();
}

} // namespace tv
