#include "store/Store.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "store/Backup.h"
#include "platform/DataPaths.h"
#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

QString failedText(int id, const QString& english, const QString& error)
{
    const QString text = FormatText1(id, error);
    return text.isEmpty() ? english + error : text;
}

QString failedToLoad(const QString& error)
{
    return failedText(129, u"Failed to load folder.  "_s, error);
}

QString failedToSave(const QString& error)
{
    return failedText(133, u"Failed to save folder.  "_s, error);
}

void logFailure(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ');
    Log().Write(line.trimmed());
}

// Of FirstPhoneFiles: the lists that lie in the data folder while no phone is known.
bool IsContactLikeFile(const QString& name)
{
    return name == u"contacts.dat"_s || name == u"groups.dat"_s;
}

} // namespace

bool IsUsableDeviceId(const QString& deviceId)
{
    return !deviceId.isEmpty() && deviceId != u"."_s && deviceId != u".."_s && !deviceId.contains(u'/') &&
           !deviceId.contains(u'\\') && !deviceId.contains(QChar(0)) && deviceId.isValidUtf16();
}

Store::Store()
{
    MessageList::Connect(inbox, sent, conv);
}

Store& store()
{
    static Store s;
    return s;
}

MessageList& Store::ListOf(int folderId)
{
    switch (folderId) {
    case folder::Inbox:
        return inbox;
    case folder::Deleted:
        return wastebasket;
    case folder::Sent:
        return sent;
    case folder::Drafts:
        return drafts;
    case folder::Outbox:
        return outbox;
    case folder::Conversations:
        return conv;
    default:
        return user;
    }
}

void Store::SetExternal(ExternalSlot slot, ExternalList list)
{
    external(slot) = std::move(list);
}

void Store::Bind(const QString& deviceId)
{
    if (deviceId.isEmpty()) return;
    folders.SetLocation(deviceId);
    for (MessageList* list : {&inbox, &drafts, &conv, &wastebasket, &sent, &user})
        list->SetLocation(deviceId);
    for (const ExternalSlot slot : {ExternalSlot::Journal, ExternalSlot::Contacts})
        if (const ExternalList& list = external(slot); list.bind) list.bind(deviceId);
}

QStringList Store::LoadAll()
{
    QStringList messages;
    auto report = [&messages](const QString& error) {
        messages << failedToLoad(error);
        logFailure(messages.back());
    };
    auto loadList = [&report](MessageList& list) {
        if (!list.Load()) report(list.LastError());
    };
    auto loadExternal = [&](ExternalSlot slot) {
        const ExternalList& ext = external(slot);
        if (ext.load && !ext.load()) report(ext.lastError ? ext.lastError() : QString());
    };

    const QString deviceId = currentSettings().CurDeviceID;
    if (deviceId.isEmpty() || IsUsableDeviceId(deviceId)) {
        Bind(deviceId);
    } else {
        // A stored identifier that is no folder name must not lead outside the store folder: the
        // lists stay in the store folder, as before the first phone.
        report(u"\n"_s + deviceId + u"\n"_s + SystemMessageText(EINVAL));
    }
    if (!folders.Load())
        report(folders.LastError());
    else if (!folders.FileExists())
        folders.CreateDefaults();
    loadList(inbox);
    loadList(user);
    loadList(outbox);
    loadList(drafts);
    loadList(wastebasket);
    loadList(sent);
    loadExternal(ExternalSlot::Rules);
    if (!templates.Load()) report(templates.LastError());
    loadList(outboxApi);
    loadExternal(ExternalSlot::Journal);
    loadExternal(ExternalSlot::RecentNumbers);
    loadExternal(ExternalSlot::Contacts);
    loadList(conv);
    dropSentFromOutbox();
    ResetBackupBaseline();
    return messages;
}

QStringList Store::SaveAll()
{
    std::lock_guard lock(m_saveMutex);
    return saveAllLocked();
}

QStringList Store::saveAllLocked()
{
    QStringList messages;
    auto report = [&messages](const QString& error) {
        messages << failedToSave(error);
        logFailure(messages.back());
    };
    auto saveList = [&report](MessageList& list) {
        if (!list.Save()) report(list.LastError());
    };
    auto saveExternal = [&](ExternalSlot slot) {
        const ExternalList& ext = external(slot);
        if (ext.save && !ext.save()) report(ext.lastError ? ext.lastError() : QString());
    };

    BackupStep(InboxAndSentCount());
    saveList(conv);
    if (!folders.Save()) report(folders.LastError());
    saveList(inbox);
    saveList(user);
    saveList(outbox);
    saveList(drafts);
    saveList(wastebasket);
    saveList(sent);
    saveExternal(ExternalSlot::Journal);
    saveExternal(ExternalSlot::RecentNumbers);
    saveExternal(ExternalSlot::Contacts);
    if (!templates.Save()) report(templates.LastError());
    return messages;
}

// Sending writes Sent Items before the outbox: after a crash between the two, the message is in
// both, and the queued copy must not go to the phone a second time.
void Store::dropSentFromOutbox()
{
    for (const MessageRecord& queued : outbox.Records()) {
        if (!sent.FindById(queued.LocalId)) continue;
        Log().Write(u"Already sent, no longer queued: "_s + QString::number(queued.LocalId));
        outbox.DeleteById(queued.LocalId);
    }
}

void Store::ResetBackupBaseline()
{
    backupBaseline().store(InboxAndSentCount());
}

Store::SwitchResult Store::SwitchPhone(const QString& deviceId, const QString& deviceName)
{
    SwitchResult result;
    const QString oldId = currentSettings().CurDeviceID;
    if (deviceId == oldId) return result;
    // The identifier comes from the phone and becomes a folder name: it must not reach outside
    // the store folder.
    if (!IsUsableDeviceId(deviceId)) {
        result.messages << u"\n"_s + deviceId + u"\n"_s + SystemMessageText(EINVAL);
        logFailure(result.messages.back());
        return result;
    }

    // A save from another thread between the binding and the reloads below would write the old
    // phone's records into the new phone's folder: the whole switch is one step for saving.
    std::lock_guard lock(m_saveMutex);
    // Before the very first phone the lists live in the store folder; they are written there too,
    // so that the files moved to the phone (and read back below) hold what is in memory now.
    result.messages << saveAllLocked();

    const QString deviceFolder = paths().deviceFolder(deviceId);
    if (!QFileInfo(deviceFolder).isDir() && !QDir().mkpath(deviceFolder)) {
        result.messages << u"\n"_s + deviceFolder + u"\n"_s + SystemMessageText(errno ? errno : EACCES);
        logFailure(result.messages.back());
        return result;
    }

    Bind(deviceId);

    if (oldId.isEmpty()) {
        const QString storeFolder = paths().storeFolder();
        for (const QString& name : FirstPhoneFiles()) {
            const QString from = (IsContactLikeFile(name) ? paths().dataFolder : storeFolder) + u'/' + name;
            const QString to = deviceFolder + u'/' + name;
            if (!QFileInfo::exists(from)) continue;
            int err = 0;
            if (name == u"folders.dat"_s && QFileInfo::exists(to)) {
                if (!QFile::remove(from)) err = errno ? errno : EACCES;
            } else if (QFileInfo::exists(to)) {
                // A phone that already has contacts keeps them; the address book copy reaches
                // them when they are loaded.
                if (IsContactLikeFile(name)) continue;
                err = EEXIST; // never replace a file the new phone already has
            } else if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) !=
                       0) {
                err = errno;
            }
            if (err != 0) {
                result.messages << u"Error moving file\n"_s + from + u"\n"_s + to + u"\n"_s +
                                       SystemMessageText(err);
                logFailure(result.messages.back());
                break;
            }
        }
    }

    // Only the very first phone of a fresh installation keeps what is in memory (the files it took
    // over hold the same); every later switch reads the new phone's own lists.
    if (!(oldId.isEmpty() && folders.CreatedStoreFolder())) {
        auto report = [&result](const QString& error) {
            result.messages << failedToLoad(error);
            logFailure(result.messages.back());
        };
        if (!folders.Reload())
            report(folders.LastError());
        else if (!folders.FileExists())
            folders.CreateDefaults(); // a phone seen for the first time gets the system folders
        for (MessageList* list : {&inbox, &conv, &user, &drafts, &wastebasket, &sent})
            if (!list->Reload()) report(list->LastError());
        for (const ExternalSlot slot : {ExternalSlot::Journal, ExternalSlot::Contacts})
            if (const ExternalList& list = external(slot); list.reload && !list.reload())
                report(list.lastError ? list.lastError() : QString());
    }

    ResetBackupBaseline();
    SettingsRecord& settings = settingsRecord();
    settings.CurDeviceID = deviceId;
    settings.CurDeviceName = deviceName;
    {
        const auto profile = openProfile();
        profile->beginGroup(u"device"_s);
        profile->setValue(u"CurDeviceID"_s, deviceId);
        profile->setValue(u"CurDeviceName"_s, deviceName);
        profile->endGroup();
        profile->sync();
    }
    publishSettings(settings);
    if (settings.SyncConnect) linkState().syncState.store(0);
    notices().Post(UM_REBUILD_VIEWS);
    result.switched = true;
    return result;
}

} // namespace tv
