#include "exchange/ImportJob.h"

#include "core/LinkState.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "device/ReplyText.h"
#include "exchange/ExchangeForms.h"
#include "exchange/JobChannel.h"
#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/Store.h"

#include <QFile>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The link is checked between items, except at every twentieth.
constexpr long long kPingSpacing = 20;
// Items passed over (other folders) before the busy bar shows again.
constexpr long long kBusyAfterSkipped = 25;

} // namespace

ImportJob& importJob()
{
    static ImportJob job(store().folders, deviceLink(), &jobChannel());
    return job;
}

ImportJob::ImportJob(FolderList& folders, DeviceLink& device, JobChannel* channel)
    : m_folders(folders), m_device(device), m_channel(channel)
{}

bool ImportJob::selected(int folderId) const
{
    return std::find(m_selected.begin(), m_selected.end(), folderId) != m_selected.end();
}

int ImportJob::Parse()
{
    m_error.clear();
    m_head = ImportHead{};
    m_offered.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = u"At line 0\n"_s + file.errorString();
        return -1;
    }
    XmlImportReader reader(&file);
    if (!reader.ReadHead(&m_head)) {
        m_error = reader.ErrorText();
        return -1;
    }
    if (!m_head.hasDevice || !m_head.hasFolders || !m_head.hasItems) {
        m_error = u"Errors in XML file (missing tags)"_s;
        return -2;
    }
    return ImportFolders(false);
}

int ImportJob::ImportFolders(bool apply)
{
    if (apply)
        m_folderMap.clear();
    else
        m_offered.clear();
    bool created = false;
    int result = 0;
    for (int level = 0; result == 0; ++level) {
        int counted = 0;
        for (const ImportFolder& f : m_head.folders) {
            if (DecimalValue(f.level) != level) continue;
            if (f.name.isEmpty() || f.folderId.isEmpty()) {
                m_error = u"Errors in XML file (folders)"_s;
                result = -3;
                break;
            }
            const int id = DecimalValue(f.folderId);
            if (!apply) {
                if (id == folder::Conversations) continue;
                ++counted;
                m_offered.emplace_back(f.folderId, f.name);
                if (m_channel) {
                    Notice n;
                    n.message = UM_IMPORT_FOLDER;
                    n.text = f.folderId;
                    n.text2 = f.name;
                    m_channel->Send(std::move(n));
                }
                continue;
            }
            const int fileParent = DecimalValue(f.parentFolderId);
            int localParent = 0;
            if (fileParent != 0) {
                const auto it = m_folderMap.constFind(fileParent);
                if (it == m_folderMap.constEnd()) continue; // its parent was neither found nor created
                localParent = *it;
            }
            FolderRecord found;
            if (m_folders.FindChild(localParent, f.name, &found)) {
                m_folderMap.insert(id, found.FolderId);
                ++counted;
                continue;
            }
            if (!selected(id)) continue;
            if (m_device.CreateFolder(localParent, f.name) != 0) {
                m_error = u"Error creating folder '%1' (%2)"_s.arg(f.name, m_device.LastErrorText());
                result = -4;
                break;
            }
            FolderRecord added;
            added.Name = f.name;
            added.Level = level;
            added.FolderId = m_device.CreatedFolderId();
            added.ParentId = localParent;
            m_folders.Add(added);
            m_folderMap.insert(id, added.FolderId);
            ++counted;
            created = true;
        }
        if (counted == 0) break;
    }
    if (apply && created) notices().Post(UM_REBUILD_TREE);
    return result;
}

bool ImportJob::Run()
{
    m_imported = 0;
    m_skipped = 0;
    m_error.clear();
    bool failed = false;
    bool busyShown = true;
    if (m_channel) m_channel->Post(UM_IMPORT_BUSY, 1, 0);

    if (ImportFolders(true) != 0) failed = true;
    if (!failed && m_deleteFirst) {
        for (const int id : m_selected) {
            m_device.Poll();
            const auto it = m_folderMap.constFind(id);
            if (it != m_folderMap.constEnd()) m_device.DeleteFolderMessages(*it);
        }
    }

    QFile file(m_path);
    if (!failed && !file.open(QIODevice::ReadOnly)) {
        m_error = u"At line 0\n"_s + file.errorString();
        failed = true;
    }
    XmlImportReader reader(&file);
    const QString currentDevice = currentSettings().CurDeviceID;
    long long itemCounter = 0;
    long long skipCounter = 0;
    ImportItem item;
    while (!failed && linkState().jobState == -1) {
        const int got = reader.NextItem(m_head.itemsElement, &item);
        if (got < 0) {
            m_error = reader.ErrorText();
            failed = true;
            break;
        }
        if (got == 0) break;
        if (++itemCounter % kPingSpacing != 0) {
            const int r = m_keepAlive ? m_keepAlive() : m_device.Ping();
            notices().Send(UM_LINK_STATUS, r > 0 ? 0 : r, 0);
        }
        if (skipCounter++ > kBusyAfterSkipped && !busyShown) {
            if (m_channel) m_channel->Post(UM_IMPORT_BUSY, 1, 0);
            busyShown = true;
        }
        const int folderId = DecimalValue(item.folderId);
        if (folderId == 0) {
            m_error = u"Errors in XML file (folderid=0)"_s;
            failed = true;
            break;
        }
        if (!selected(folderId)) continue;
        if (busyShown) {
            if (m_channel) m_channel->Post(UM_IMPORT_BUSY, 0, 0);
            busyShown = false;
            skipCounter = 0;
        }
        if ((item.sender.isEmpty() && item.recipients.isEmpty()) || item.dateTime.isEmpty()) {
            m_error = u"Errors in XML file (items)"_s;
            failed = true;
            break;
        }
        // A notice (the welcome text at the top of every inbox among them) was never a message of
        // the phone; a date the phone could not read would become some other date there.
        if ((DecimalValue(item.flags) & flags::Admin) || !IsExchangeDateText(item.dateTime)) {
            ++m_skipped;
            continue;
        }
        // Entry identifiers go back only to the phone they came from.
        const QString entryId = m_head.deviceId == currentDevice ? item.entryId : QString();
        const int target = m_folderMap.value(folderId, folderId);
        if (m_device.CreateMessageEx(entryId, target, item.messageClass, item.recipients, item.sender,
                                     item.message, item.dateTime, DecimalValue(item.flags)) != 0) {
            m_error = m_device.LastErrorText();
            failed = true;
            break;
        }
        ++m_imported;
        if (m_channel) m_channel->Send(UM_JOB_PROGRESS, folderId, 0);
    }

    linkState().syncState = 0;
    if (m_channel) m_channel->Post(UM_JOB_PROGRESS, failed ? kJobFailed : kJobFinished, m_imported);
    return !failed;
}

} // namespace tv
