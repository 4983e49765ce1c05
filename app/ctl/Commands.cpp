// The commands of tellvanectl: one function each, one row in the table at the end.

#include "app/ctl/Ctl.h"
#include "contacts/ContactStore.h"
#include "store/MessageList.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tv::ctl {
namespace {

QString kindName(int kind)
{
    static const QString names[] = {u"Unspecified"_s, u"Mobile"_s, u"Home"_s, u"Work"_s,
                                    u"Company"_s,     u"Car"_s,    u"Other"_s};
    return kind >= 0 && kind < int(std::size(names)) ? names[kind] : QString::number(kind);
}

int runContacts(CtlContext& ctl, const QStringList&)
{
    ContactStore store;
    store.SetPath(ctl.DeviceFile(u"contacts"_s, ctl.dataFolder));
    if (!store.Load(u"contacts"_s)) ctl.LoadFailed(store.LastError());

    Table table{{u"Id"_s, u"Name"_s, u"Number"_s, u"Kind"_s, u"Fav"_s, u"Company"_s, u"Category"_s}, {}};
    QJsonArray json;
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

struct FolderList {
    int folderId;
    const char16_t* listName;
    bool inStoreFolder; // the outbox is shared by every phone
};

// The folder-identifier rule: system folders have lists of their own; every other folder is the
// user list filtered by its identifier.
FolderList listOfFolder(int folderId)
{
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

// FOLDER: a folder identifier or the name of a system folder.
bool parseFolder(const QString& text, int* folderId)
{
    static const struct {
        const char16_t* name;
        int id;
    } names[] = {{u"inbox", 1},  {u"deleted", 2}, {u"wastebasket", 2},   {u"sent", 3},
                 {u"drafts", 4}, {u"outbox", 5},  {u"conversations", 6}, {u"conv", 6}};
    bool number = false;
    const int id = text.toInt(&number);
    if (number) {
        *folderId = id;
        return id > 0;
    }
    for (const auto& n : names)
        if (text.compare(QStringView(n.name), Qt::CaseInsensitive) == 0) {
            *folderId = n.id;
            return true;
        }
    return false;
}

QString stateText(std::int32_t f)
{
    QString s = (f & flags::Outgoing) ? u"out"_s : (f & flags::Read) ? u"read"_s : u"new"_s;
    if (f & flags::Replied) s += u",replied"_s;
    if (f & flags::Admin) s += u",admin"_s;
    return s;
}

QJsonValue isoDate(const OleDate& d)
{
    return d.IsValid() ? QJsonValue(d.ToDateTime().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

int runMessages(CtlContext& ctl, const QStringList& args)
{
    int folderId = 0;
    if (!parseFolder(args.at(0), &folderId)) {
        ctl.err() << "tellvanectl: unknown folder \"" << CellText(args.at(0), 40)
                  << "\" (a folder number, or inbox, sent, drafts, deleted, outbox, conversations)\n";
        return kUsage;
    }
    const FolderList which = listOfFolder(folderId);
    const QString listName = QString::fromUtf16(which.listName);
    MessageList list(listName, 0);
    list.SetPath(which.inStoreFolder ? ctl.StoreFolder() + u'/' + listName + u".dat"_s
                                     : ctl.DeviceFile(listName, ctl.StoreFolder()));
    if (!list.Load()) ctl.LoadFailed(list.LastError());

    Table table{{u"Id"_s, u"Date"_s, u"State"_s, u"Number"_s, u"Name"_s, u"Text"_s}, {}};
    QJsonArray json;
    for (const MessageRecord& m : list.Records(which.listName == QStringView(u"user") ? folderId : 0)) {
        const QDateTime when = m.DateTime.ToDateTime();
        table.rows.append(
            {QString::number(m.LocalId), when.isValid() ? when.toString(u"yyyy-MM-dd hh:mm"_s) : QString(),
             stateText(m.Flags), CellText(m.Number, 30), CellText(m.Name, 30), CellText(m.Text, 60)});
        json.append(QJsonObject{{u"localId"_s, m.LocalId},
                                {u"entryId"_s, m.EntryId},
                                {u"folderId"_s, m.FolderId},
                                {u"number"_s, m.Number},
                                {u"name"_s, m.Name},
                                {u"recipientText"_s, m.RecipientText},
                                {u"text"_s, m.Text},
                                {u"date"_s, isoDate(m.DateTime)},
                                {u"repliedText"_s, m.RepliedText},
                                {u"flags"_s, m.Flags},
                                {u"replyToId"_s, m.ReplyToId},
                                {u"deliveryReport"_s, m.DeliveryReport}});
    }
    ctl.Print(table, json);
    return ctl.Result();
}

const Command kCommands[] = {
    {u"contacts"_s, {}, u"the contact list of the current phone"_s, 0, 0, runContacts},
    {u"messages"_s, u"FOLDER"_s,
     u"the messages of a folder (number or inbox, sent, drafts, deleted, outbox)"_s, 1, 1, runMessages},
};

} // namespace

std::span<const Command> commands()
{
    return kCommands;
}

} // namespace tv::ctl
