#include "exchange/ImportJob.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/MessageLimits.h"
#include "core/NumberMatch.h"
#include "core/RecordText.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "device/ReplyText.h"
#include "device/SystemError.h"
#include "exchange/ExchangeForms.h"
#include "exchange/JobChannel.h"
#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/Store.h"
#include "sync/FullSyncDue.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// The link is checked between items, except at every twentieth.
constexpr long long kPingSpacing = 20;
// Items passed over (other folders) before the busy bar shows again.
constexpr long long kBusyAfterSkipped = 25;

// The texts of the import's report (english.txt 32200-32209).
constexpr int kNewText = 32200;
constexpr int kAlreadyThereText = 32201;
constexpr int kSkippedText = 32202;
constexpr int kNoticeReason = 32203;
constexpr int kBadDateReason = 32204;
constexpr int kLongTextReason = 32205;
constexpr int kLongNumberReason = 32206;
constexpr int kPcFolderReason = 32207;
constexpr int kRefusedReason = 32208;
constexpr int kSilentFailureText = 32209;
constexpr int kNotRegularFileText = 32210;
constexpr int kTooLargeReason = 32213;

// An item whose fields together are longer than this is no SMS, whatever its text: a name or a
// message class of megabytes would not even fit into one frame of the link.
constexpr qsizetype kMaxItemChars = 16 * 1024;

// A folder the phone has: its system folders, and the folders it numbered itself. The Outbox, the
// Conversations and a folder made on this PC and not yet created at the phone (an identifier from
// FirstUser on, until the journal's playback renumbers it) live only here.
bool folderLivesOnPhone(int folderId)
{
    return (folderId >= folder::Inbox && folderId <= folder::Drafts) ||
           (folderId > folder::Conversations && folderId < folder::FirstUser);
}

// The numbers of an item as the phone takes them: the sender's form "\"name\"<number>" for a
// message it received, the recipients' "numbers<names>" for one it sent. A field in neither form is
// the number itself.
QString itemNumbers(const ImportItem& item, bool outgoing)
{
    const bool useRecipients = item.sender.isEmpty() || (outgoing && !item.recipients.isEmpty());
    if (useRecipients) {
        const QString& r = item.recipients;
        const qsizetype open = r.indexOf(u'<'); // a number holds no '<', a name may
        return open >= 0 && r.endsWith(u'>') ? r.left(open) : r;
    }
    const QString& s = item.sender;
    const qsizetype open = s.lastIndexOf(u"\"<"_s);
    if (s.startsWith(u'"') && s.endsWith(u'>') && open > 0) return s.mid(open + 2, s.size() - open - 3);
    return s;
}

bool numbersFit(const QString& numbers)
{
    for (const QStringView n : QStringView(numbers).split(u','))
        if (!RecipientNumberFits(n.trimmed())) return false;
    return true;
}

// The same correspondents: the same texts, or as many numbers, each matching its partner.
bool sameNumbers(const QString& a, const QString& b)
{
    if (a == b) return true;
    const QList<QStringView> as = QStringView(a).split(u',');
    const QList<QStringView> bs = QStringView(b).split(u',');
    if (as.size() != bs.size()) return false;
    for (qsizetype i = 0; i < as.size(); ++i)
        if (!NumbersMatch(as[i].trimmed(), bs[i].trimmed())) return false;
    return true;
}

QString messageKey(const QString& dateText, const QString& text)
{
    return dateText + u'\t' + text; // the date has a fixed form without a tab
}

} // namespace

ImportJob& importJob()
{
    static ImportJob job(store(), deviceLink(), &jobChannel());
    return job;
}

bool OpenImportFile(QFile& file, const QString& path, QString* error)
{
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = u"At line 0\n"_s + SystemErrorText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = u"At line 0\n"_s + FormatText1(kNotRegularFileText, path);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = u"At line 0\n"_s + file.errorString();
        return false;
    }
    return true;
}

ParsedImport ReadImportFile(const QString& path, const std::atomic<bool>* stop)
{
    ParsedImport parsed;
    parsed.path = path;
    QFile file;
    if (!OpenImportFile(file, path, &parsed.error)) return parsed;
    XmlImportReader reader(&file);
    reader.SetStop(stop);
    if (!reader.ReadHead(&parsed.head)) {
        parsed.error = reader.ErrorText();
        return parsed;
    }
    if (!parsed.head.hasDevice || !parsed.head.hasFolders || !parsed.head.hasItems) {
        parsed.error = u"Errors in XML file (missing tags)"_s;
        parsed.result = -2;
        return parsed;
    }
    parsed.result = 0;
    return parsed;
}

void ImportReport::Skip(const QString& reason)
{
    ++skipped;
    for (auto& [text, count] : reasons)
        if (text == reason) {
            ++count;
            return;
        }
    reasons.emplace_back(reason, 1);
}

QString ImportReport::Text() const
{
    QString text = FormatText1(kNewText, QString::number(imported)) + u", "_s +
                   FormatText1(kAlreadyThereText, QString::number(alreadyThere)) + u", "_s +
                   FormatText1(kSkippedText, QString::number(skipped));
    for (const auto& [reason, count] : reasons)
        text += u'\n' + QString::number(count) + u" \u00D7 "_s + reason;
    return text;
}

ImportJob::ImportJob(Store& local, DeviceLink& device, JobChannel* channel)
    : m_store(local), m_folders(local.folders), m_device(device), m_channel(channel)
{}

bool ImportJob::selected(int folderId) const
{
    return std::find(m_selected.begin(), m_selected.end(), folderId) != m_selected.end();
}

int ImportJob::Parse()
{
    return Adopt(ReadImportFile(m_path));
}

int ImportJob::Adopt(const ParsedImport& parsed)
{
    m_path = parsed.path;
    m_head = parsed.head;
    m_offered.clear();
    m_error = parsed.error;
    if (parsed.result != 0) {
        if (m_error.isEmpty()) m_error = u"At line 0\n"_s + FormatText1(kSilentFailureText, QString::number(parsed.result));
        return parsed.result;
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
    if (apply && created) {
        // The phone has the folder now; a crash before the next save must not forget it, or the
        // synchronisation would never read it.
        if (!m_folders.Save()) Log().Write(u"Import: the folder tree cannot be saved: "_s + m_folders.LastError());
        notices().Post(UM_REBUILD_TREE);
    }
    return result;
}

QHash<QString, QStringList>& ImportJob::known(int folderId)
{
    auto it = m_known.find(folderId);
    if (it != m_known.end()) return *it;
    QHash<QString, QStringList>& messages = m_known[folderId];
    MessageList& list = m_store.ListOf(folderId);
    const bool userList = &list == &m_store.user;
    for (const MessageRecord& m : list.Records(userList ? folderId : 0))
        messages[messageKey(ExchangeDateText(m.DateTime), m.Text)].append(m.Number);
    return messages;
}

bool ImportJob::takeKnown(int folderId, const QString& key, const QString& numbers)
{
    QHash<QString, QStringList>& messages = known(folderId);
    const auto it = messages.find(key);
    if (it == messages.end()) return false;
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (!sameNumbers(it->at(i), numbers)) continue;
        it->removeAt(i); // one message of the folder answers for one item
        return true;
    }
    return false;
}

bool ImportJob::Run()
{
    m_report = ImportReport{};
    m_error.clear();
    m_known.clear();
    bool failed = false;
    bool busyShown = true;
    if (m_channel) m_channel->Post(UM_IMPORT_BUSY, 1, 0);
    // Before the phone changes: from here on, a crash must still leave the next start in step.
    if (!MarkFullSyncDue()) Log().Write(u"Import: the due synchronisation cannot be noted on disk"_s);

    if (ImportFolders(true) != 0) failed = true;
    if (!failed && m_deleteFirst) {
        for (const int id : m_selected) {
            m_device.Poll();
            const auto it = m_folderMap.constFind(id);
            if (it != m_folderMap.constEnd()) m_device.DeleteFolderMessages(*it);
        }
    }

    QFile file;
    if (!failed && !OpenImportFile(file, m_path, &m_error)) failed = true;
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
        const int itemFlags = DecimalValue(item.flags);
        const QString numbers = itemNumbers(item, itemFlags & flags::Outgoing);
        const int target = m_folderMap.value(folderId, folderId);
        // A notice (the welcome text at the top of every inbox among them) was never a message of
        // the phone; a date the phone could not read would become some other date there; a text
        // or number no SMS can carry would stop at the phone or in the next send.
        if (itemFlags & flags::Admin) {
            m_report.Skip(GetText(kNoticeReason));
        } else if (!IsExchangeDateText(item.dateTime)) {
            m_report.Skip(GetText(kBadDateReason));
        } else if (!SmsTextFits(item.message)) {
            m_report.Skip(FormatText1(kLongTextReason, QString::number(kMaxSmsTextLength)));
        } else if (item.message.size() + item.sender.size() + item.recipients.size() + item.messageClass.size() +
                       item.entryId.size() >
                   kMaxItemChars) {
            m_report.Skip(GetText(kTooLargeReason));
        } else if (!numbersFit(numbers)) {
            m_report.Skip(FormatText1(kLongNumberReason, QString::number(kMaxRecipientNumberLength)));
        } else if (!folderLivesOnPhone(target)) {
            m_report.Skip(GetText(kPcFolderReason));
        } else if (takeKnown(target, messageKey(item.dateTime, item.message), numbers)) {
            ++m_report.alreadyThere;
        } else {
            // Entry identifiers go back only to the phone they came from.
            const QString entryId = m_head.deviceId == currentDevice ? item.entryId : QString();
            const int r = m_device.CreateMessageEx(entryId, target, item.messageClass, item.recipients,
                                                   item.sender, item.message, item.dateTime, itemFlags);
            if (r > 0) {
                // The phone answered and refused this one item: the others may still go in.
                m_report.Skip(FormatText1(kRefusedReason, m_device.LastErrorText()));
                continue;
            }
            if (r < 0) {
                m_error = m_device.LastErrorText();
                if (m_error.isEmpty()) m_error = FormatText1(kSilentFailureText, QString::number(r));
                failed = true;
                break;
            }
            ++m_report.imported;
            if (m_channel) m_channel->Send(UM_JOB_PROGRESS, folderId, 0);
        }
    }
    if (failed && m_error.isEmpty()) m_error = FormatText1(kSilentFailureText, QString::number(-1));

    linkState().syncState = 0;
    Log().Write(u"Import: "_s + m_report.Text().replace(u'\n', u"; "_s) +
                (failed ? u"; failed: "_s + LogExcerpt(m_error) : QString()));
    if (m_channel)
        m_channel->Post(UM_JOB_PROGRESS, failed ? kJobFailed : kJobFinished, m_report.imported);
    return !failed;
}

} // namespace tv
