// The commands of tellvanectl: one function each, one row in the table at the end.

#include "app/ctl/Ctl.h"
#include "app/ctl/MessageListing.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "exchange/ExportJob.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"
#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/Store.h"
#include "store/TemplateList.h"
#include "sync/OutboxAutomation.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace tv::ctl {
namespace {

// Kinds 0 to 6 have names; any other value prints as its number, so kind 9 shows "9".
QString kindName(int kind)
{
    static const QString names[] = {u"Unspecified"_s, u"Mobile"_s, u"Home"_s, u"Work"_s,
                                    u"Company"_s,     u"Car"_s,    u"Other"_s};
    return kind >= 0 && kind < int(std::size(names)) ? names[kind] : QString::number(kind);
}

// The contact file lies in the phone's folder, or directly in the data folder when no phone is
// known. A failed load is reported and sets the exit code to kFailed, but whatever was read is
// still printed.
int runContacts(CtlContext& ctl, const QStringList&)
{
    ContactStore store;
    store.SetPath(ctl.DeviceFile(u"contacts"_s, ctl.dataFolder));
    if (!store.Load(u"contacts"_s)) ctl.LoadFailed(store.LastError());

    Table table{{u"Id"_s, u"Name"_s, u"Number"_s, u"Kind"_s, u"Fav"_s, u"Company"_s, u"Category"_s}, {}};
    QJsonArray json;
    // Each contact gives one table row, with long texts cut for the terminal, and one JSON object
    // carrying the full, uncut texts.
    store.ForEach([&](const Contact& c) {
        table.rows.append({QString::number(c.id), CellText(c.name, 40), CellText(c.number, 30),
                           kindName(c.kind), c.favourite ? u"*"_s : QString(), CellText(c.company, 30),
                           CellText(c.category, 30)});
        json.append(QJsonObject{{u"id"_s, c.id},
                                {u"name"_s, c.name},
                                {u"number"_s, c.number},
                                {u"kind"_s, c.kind},
                                {u"favourite"_s, c.favourite},
                                {u"company"_s, c.company},
                                {u"category"_s, c.category}});
    });
    ctl.Print(table, json);
    return ctl.Result();
}

// Says which list file holds a folder's messages: listName is the base name of the ".dat" file,
// and inStoreFolder puts that file in the store folder instead of the phone's folder.
struct FolderFile {
    int folderId;
    const char16_t* listName;
    bool inStoreFolder; // the outbox is shared by every phone
};

// The folder-identifier rule: system folders have lists of their own; every other folder is the
// user list filtered by its identifier.
FolderFile listOfFolder(int folderId)
{
    // Identifiers 1 to 6 have lists of their own; any other, such as 42, maps to the "user" list,
    // whose records carry their own FolderId.
    switch (folderId) {
    case 1:
        return {1, u"inbox", false};
    case 2:
        return {2, u"wastebasket", false};
    case 3:
        return {3, u"sent", false};
    case 4:
        return {4, u"drafts", false};
    case 5:
        return {5, u"outbox", true};
    case 6:
        return {6, u"conv", false};
    default:
        return {folderId, u"user", false};
    }
}

QString foldersFile(const CtlContext& ctl)
{
    // The folder tree is read from the phone's folder, or from the store folder itself when no
    // phone is known.
    return ctl.DeviceFile(u"folders"_s, ctl.StoreFolder());
}

// FOLDER: a folder identifier, the name of a system folder, or the name of a folder of the tree.
bool parseFolder(CtlContext& ctl, const QString& text, int* folderId)
{
    static const struct {
        const char16_t* name;
        int id;
    } names[] = {{u"inbox", 1},  {u"deleted", 2}, {u"wastebasket", 2},   {u"sent", 3},
                 {u"drafts", 4}, {u"outbox", 5},  {u"conversations", 6}, {u"conv", 6}};
    // A numeric text is taken as an identifier and never looked up by name, so a folder named "7"
    // is found only as folder 7; "0" or "-3" is rejected.
    bool number = false;
    const int id = text.toInt(&number);
    if (number) {
        *folderId = id;
        return id > 0;
    }
    // System names match case-insensitively; "deleted" and "wastebasket" both give 2, "conv" and
    // "conversations" both give 6.
    for (const auto& n : names)
        if (text.compare(QStringView(n.name), Qt::CaseInsensitive) == 0) {
            *folderId = n.id;
            return true;
        }
    // The tree is loaded only when the text is neither a number nor a system name; after a failed
    // load the search still runs over whatever was read, and the first matching name wins.
    FolderList folders;
    folders.SetPath(foldersFile(ctl));
    if (!folders.Load()) ctl.LoadFailed(folders.LastError());
    for (const FolderRecord& f : folders.Records())
        if (f.Name.compare(text, Qt::CaseInsensitive) == 0) {
            *folderId = f.FolderId;
            return true;
        }
    return false;
}

int runMessages(CtlContext& ctl, const QStringList& args)
{
    int folderId = 0;
    // An unknown folder ends the command with kUsage before any list is read.
    if (!parseFolder(ctl, args.at(0), &folderId)) {
        ctl.err() << "tellvanectl: unknown folder \"" << CellText(args.at(0), 40)
                  << "\" (a folder number, or inbox, sent, drafts, deleted, outbox, conversations)\n";
        return kUsage;
    }
    const FolderFile which = listOfFolder(folderId);
    const QString listName = QString::fromUtf16(which.listName);
    // The outbox is read from "<store folder>/outbox.dat" whichever phone is current; the folder
    // identifier is passed on only for the user list, every system list passes 0. For example
    // folder 42 reads the user list with 42, while "inbox" reads the inbox list with 0.
    PrintMessages(ctl,
                  which.inStoreFolder ? ctl.StoreFolder() + u'/' + listName + u".dat"_s
                                      : ctl.DeviceFile(listName, ctl.StoreFolder()),
                  which.listName == QStringView(u"user") ? folderId : 0);
    return ctl.Result();
}

// The folder tree with the number of messages in each folder.
int runFolders(CtlContext& ctl, const QStringList&)
{
    FolderList folders;
    folders.SetPath(foldersFile(ctl));
    if (!folders.Load()) ctl.LoadFailed(folders.LastError());

    // Message count per folder identifier.
    QHash<int, int> counts;
    // A missing list file counts as empty, not as an error. With a nonzero folderId the whole list
    // is counted for that folder; with 0 (the user list) each record is counted under its own
    // FolderId.
    auto countList = [&](const QString& listName, const QString& path, int folderId) {
        if (!QFileInfo::exists(path)) return;
        MessageList list(listName, 0);
        list.SetPath(path);
        if (!list.Load()) ctl.LoadFailed(list.LastError());
        if (folderId != 0) {
            counts[folderId] += list.Count();
            return;
        }
        for (const MessageRecord& m : list.Records())
            ++counts[m.FolderId];
    };
    // The outbox (5) is left out of this loop because its file is in the store folder, not the
    // phone's folder.
    for (const int id : {1, 2, 3, 4, 6}) {
        const QString name = QString::fromUtf16(listOfFolder(id).listName);
        countList(name, ctl.DeviceFile(name, ctl.StoreFolder()), id);
    }
    countList(u"outbox"_s, ctl.StoreFolder() + u"/outbox.dat"_s, 5);
    countList(u"user"_s, ctl.DeviceFile(u"user"_s, ctl.StoreFolder()), 0);

    Table table{{u"Id"_s, u"Parent"_s, u"Messages"_s, u"Name"_s}, {}};
    QJsonArray json;
    for (const FolderRecord& f : folders.Records()) {
        // Two spaces per tree level, with the level held to 0..20: level 3 gives 6 spaces, and a
        // negative level gives none.
        const int indent = std::clamp(int(f.Level), 0, 20) * 2;
        table.rows.append({QString::number(f.FolderId), QString::number(f.ParentId),
                           QString::number(counts.value(f.FolderId)),
                           QString(indent, u' ') + CellText(f.Name, 60)});
        json.append(QJsonObject{{u"id"_s, f.FolderId},
                                {u"parentId"_s, f.ParentId},
                                {u"level"_s, f.Level},
                                {u"name"_s, f.Name},
                                {u"messages"_s, counts.value(f.FolderId)}});
    }
    ctl.Print(table, json);
    return ctl.Result();
}

int runTemplates(CtlContext& ctl, const QStringList&)
{
    // One template file for the whole store, not one per phone.
    const QString path = ctl.StoreFolder() + u"/templates.dat"_s;
    TemplateList templates;
    templates.SetPath(path);
    // The list creates a missing file when it loads: a reader must not, so a missing file is simply
    // an empty list here.
    if (QFileInfo::exists(path) && !templates.Load()) ctl.LoadFailed(templates.LastError());

    Table table{{u"Name"_s, u"Text"_s}, {}};
    QJsonArray json;
    for (const TemplateRecord& t : templates.Records()) {
        table.rows.append({CellText(t.Name, 30), CellText(t.Text, 80)});
        json.append(QJsonObject{{u"name"_s, t.Name}, {u"text"_s, t.Text}});
    }
    ctl.Print(table, json);
    return ctl.Result();
}

// The store of the current phone, XML or CSV by the file's extension, read from the files as the
// other commands read them: nothing is written but the export file.
int runExport(CtlContext& ctl, const QStringList& args)
{
    // Assembled from the files only; no running instance is involved and nothing but the export
    // file is written.
    Store local;
    local.folders.SetPath(foldersFile(ctl));
    if (!local.folders.Load()) ctl.LoadFailed(local.folders.LastError());
    // Folders 1 to 5 are exported; the conversation list (6) is not read.
    for (const int id : {1, 2, 3, 4, 5}) {
        const FolderFile which = listOfFolder(id);
        const QString name = QString::fromUtf16(which.listName);
        MessageList& list = local.ListOf(id);
        list.SetPath(which.inStoreFolder ? ctl.StoreFolder() + u'/' + name + u".dat"_s
                                         : ctl.DeviceFile(name, ctl.StoreFolder()));
        // A missing list file leaves that list empty; a failed load is reported and checked below.
        if (QFileInfo::exists(list.Path()) && !list.Load()) ctl.LoadFailed(list.LastError());
    }
    local.user.SetPath(ctl.DeviceFile(u"user"_s, ctl.StoreFolder()));
    if (QFileInfo::exists(local.user.Path()) && !local.user.Load()) ctl.LoadFailed(local.user.LastError());
    // Any failed load stops the export before the target file is prepared, returning kFailed.
    if (ctl.Result() != kOk) return ctl.Result();

    // The CSV file names the correspondents as the window does: a missing contact file is no
    // contact, and an unreadable one leaves the stored names.
    ContactStore contacts;
    contacts.SetPath(ctl.DeviceFile(u"contacts"_s, ctl.dataFolder));
    // After a failed load the contacts are cleared, so no names come from a partly read file.
    if (QFileInfo::exists(contacts.Path()) && !contacts.Load(u"contacts"_s)) contacts.Clear();

    ExportJob job(local, nullptr);
    // Unknown numbers get an empty name. The lambda holds contacts by reference, which stays valid
    // because the job runs and ends inside this function.
    job.SetNameLookup([&contacts](const QString& number) {
        Contact c;
        return contacts.FindByNumber(number, &c) ? c.name : QString();
    });
    // The target is made absolute against the current directory.
    job.SetTarget(QFileInfo(args.at(0)).absoluteFilePath());
    QString deviceName;
    // The phone's name is read from the profile only when a phone is known; otherwise the header
    // carries an empty name and identifier.
    if (!ctl.deviceId.isEmpty())
        deviceName = openProfile(paths())->value(u"device/CurDeviceName"_s).toString();
    job.SetHeader(
        {deviceName, ctl.deviceId, QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)});
    // A nonzero result from Prepare is reported with the job's own error text, and Run is never
    // called.
    if (job.Prepare() != 0) {
        ctl.err() << "tellvanectl: cannot write \"" << args.at(0) << "\": " << job.ErrorText() << "\n";
        return kFailed;
    }
    // jobState is -1 for the whole of Run and set back to 0 whether or not the export succeeded.
    linkState().jobState = -1;
    const bool ok = job.Run();
    linkState().jobState = 0;
    if (!ok) {
        ctl.err() << "tellvanectl: the export failed: " << job.ErrorText() << "\n";
        return kFailed;
    }
    ctl.out() << job.TotalCount() << " messages written to " << args.at(0) << "\n";
    return kOk;
}

// Hands an export file to the running Tellvane (over the session bus), which imports every folder
// of it into the phone as soon as one is connected; waits for the end and reports it: what was
// new, what the phone already had, and what was skipped and why.
int runImport(CtlContext& ctl, const QStringList& args)
{
    // An absolute path is sent because the receiving process has a working directory of its own.
    const QString path = QFileInfo(args.at(0)).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        ctl.err() << "tellvanectl: no such file \"" << CellText(args.at(0)) << "\"\n";
        return kFailed;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface tellvane(u"org.tellvane.Tellvane"_s, u"/org/tellvane/Tellvane"_s,
                            u"org.tellvane.Tellvane"_s, bus);
    // The import waits for a phone: no time-out of our own.
    tellvane.setTimeout(std::numeric_limits<int>::max());
    const QDBusMessage reply = tellvane.call(u"ImportWithReport"_s, path);
    // The reply must carry exactly six arguments: result code, imported, already there, skipped,
    // report lines and failure text. An error reply or any other shape counts as an unreachable
    // instance.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 6) {
        ctl.err() << "tellvanectl: Tellvane is not running or cannot be reached (" << reply.errorMessage()
                  << ")\n";
        return kFailed;
    }
    const QVariantList a = reply.arguments();
    const int result = a.at(0).toInt();
    const QStringList lines = a.at(4).toStringList();
    const QString failure = a.at(5).toString();
    // The counts and report lines are printed even when the import failed.
    ctl.out() << a.at(1).toInt() << " messages imported, " << a.at(2).toInt() << " already there, "
              << a.at(3).toInt() << " skipped\n";
    for (const QString& line : lines)
        ctl.out() << "  " << CellText(line) << "\n";
    // With an empty failure text the code is shown instead: result 3 prints "error 3".
    if (result != 0) {
        ctl.err() << "tellvanectl: the import failed: "
                  << CellText(failure.isEmpty() ? u"error "_s + QString::number(result) : failure) << "\n";
        return kFailed;
    }
    return kOk;
}

// The phones that wait to be paired, from the running Tellvane: one a line, identifier, name,
// verification code and "encrypted"/"unencrypted" separated by tabs; or the answer to one of them.
int runPairing(CtlContext& ctl, const QStringList& args)
{
    // No arguments lists the waiting phones; otherwise exactly "accept ID" or "refuse ID", so
    // "accept" alone is a usage error even though the table lets one argument through.
    const bool answer = !args.isEmpty();
    if (answer && (args.size() != 2 || (args.at(0) != u"accept"_s && args.at(0) != u"refuse"_s))) {
        ctl.err() << "tellvanectl: pairing takes no arguments, or accept ID, or refuse ID\n";
        return kUsage;
    }
    QDBusInterface tellvane(u"org.tellvane.Tellvane"_s, u"/org/tellvane/Tellvane"_s,
                            u"org.tellvane.Tellvane"_s, QDBusConnection::sessionBus());
    const QDBusMessage reply = answer ? tellvane.call(args.at(0) == u"accept"_s ? u"AcceptPairing"_s
                                                                                : u"RefusePairing"_s,
                                                      args.at(1))
                                      : tellvane.call(u"WaitingPairings"_s);
    // A reply without arguments is treated as an unreachable instance.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ctl.err() << "tellvanectl: Tellvane is not running or cannot be reached (" << reply.errorMessage()
                  << ")\n";
        return kFailed;
    }
    if (answer) {
        // For an answer, a first argument of 0 means success; otherwise the second argument is
        // printed, or an empty text when the reply has none.
        if (reply.arguments().at(0).toInt() != 0) {
            ctl.err() << "tellvanectl: " << CellText(reply.arguments().value(1).toString()) << "\n";
            return kFailed;
        }
        return kOk;
    }
    const QStringList lines = reply.arguments().at(0).toStringList();
    QJsonArray json;
    for (const QString& line : lines) {
        // Missing fields become empty texts through value(); "encrypted" is true only for that
        // exact word, so "unencrypted" or a missing field gives false.
        const QStringList f = line.split(u'\t');
        if (ctl.json) {
            json.append(QJsonObject{{u"id"_s, f.value(0)},
                                    {u"name"_s, f.value(1)},
                                    {u"code"_s, f.value(2)},
                                    {u"encrypted"_s, f.value(3) == u"encrypted"_s}});
        } else {
            // Each field is cleaned and cut to 80 characters, then rejoined with tabs; a line with
            // fewer fields prints fewer columns.
            QStringList cells;
            for (const QString& field : f)
                cells << CellText(field, 80);
            ctl.out() << cells.join(u'\t') << "\n";
        }
    }
    // The JSON is printed once after the loop, as an empty array when no phone is waiting.
    if (ctl.json) ctl.out() << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    ctl.out().flush();
    return kOk;
}

// The automation methods; each prints its result code.
int runAutomation(CtlContext& ctl, const QString& method, QStringList args)
{
    // The method becomes the first argument and the flag goes last: send-sms "123" "hi" with
    // --delivery-report passes {"send-sms", "123", "hi", "--delivery-report"}.
    args.prepend(method);
    if (ctl.deliveryReport) args.append(u"--delivery-report"_s);
    // The code returned here becomes the process exit status as it is.
    return RunAutomationCommand(AutomationFiles{ctl.dataFolder, ctl.deviceId}, args, ctl.out(), ctl.err());
}

int runSendSms(CtlContext& ctl, const QStringList& args)
{
    return runAutomation(ctl, u"send-sms"_s, args);
}

int runMakeCall(CtlContext& ctl, const QStringList& args)
{
    return runAutomation(ctl, u"make-call"_s, args);
}

int runQueryStatus(CtlContext& ctl, const QStringList& args)
{
    return runAutomation(ctl, u"query-status"_s, args);
}

// Each row gives the name, the argument text for the usage, the summary, the minimum and maximum
// number of arguments, the function, and optionally readsStore. Rows ending in false talk to the
// running instance, so no save request is sent first. Run checks the argument counts before
// calling, and the usage lists the rows in this order.
const Command kCommands[] = {
    {u"folders"_s, {}, u"the folder tree of the current phone with message counts"_s, 0, 0, runFolders},
    {u"contacts"_s, {}, u"the contact list of the current phone"_s, 0, 0, runContacts},
    {u"messages"_s, u"FOLDER"_s,
     u"the messages of a folder (number, name, or inbox, sent, drafts, deleted, outbox)"_s, 1, 1,
     runMessages},
    {u"templates"_s, {}, u"the message templates"_s, 0, 0, runTemplates},
    {u"import"_s, u"FILE"_s,
     u"hand an export file to the running Tellvane, which imports it into the phone"_s, 1, 1, runImport,
     false},
    {u"export"_s, u"FILE"_s, u"write the messages of the current phone to FILE (.xml, or .csv)"_s, 1, 1,
     runExport},
    {u"pairing"_s, u"[accept ID | refuse ID]"_s,
     u"the phones waiting to be paired with the running Tellvane (ID, name, code, encryption), or the answer to one"_s,
     0, 2, runPairing, false},
    {u"send-sms"_s, u"NUMBERS TEXT"_s,
     u"queue an SMS for the running Tellvane (\"$$\" = line break); prints its id or a negative code"_s, 2, 2,
     runSendSms, false},
    {u"make-call"_s, u"NUMBER"_s, u"ask the running Tellvane to place a call; prints 0 placed, 1 no phone"_s,
     1, 1, runMakeCall, false},
    {u"query-status"_s, u"ID"_s,
     u"where a queued message is: 1 outbox, 2 sent, 3 queued, 4 deleted, 5 drafts, -1 none (-1: connected?)"_s,
     1, 1, runQueryStatus, false},
};

} // namespace

std::span<const Command> commands()
{
    // A view over the fixed static array, valid for the whole run.
    return kCommands;
}

} // namespace tv::ctl
