#include "sync/Sync.h"

#include "contacts/ContactGroups.h"
#include "contacts/ContactLists.h"
#include "core/FindUnit.h"
#include "core/Language.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "platform/Profile.h"
#include "store/Store.h"
#include "sync/ConnectionHooks.h"
#include "sync/FullSyncDue.h"
#include "sync/Journal.h"

#include <QCoreApplication>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

// A pruning pass that would remove more than this many messages of a folder, and more than half of
// it, waits for the user's word.
constexpr int kLargeRemoval = 50;

bool isPhoneSystemFolder(int f)
{
    return f >= folder::Inbox && f <= folder::Drafts;
}

// One line of the phone's address text: "number<name>", possibly in double quotes, or a bare number.
// The parts are views into the line.
struct AddressEntry {
    QStringView number;
    QStringView name;
};

AddressEntry splitAddressLine(QStringView line)
{
    QStringView entry = line.trimmed();
    if (entry.size() >= 2 && entry.startsWith(u'"') && entry.endsWith(u'"'))
        entry = entry.sliced(1, entry.size() - 2);
    AddressEntry out{entry, entry};
    const qsizetype lt = entry.indexOf(u'<');
    if (lt >= 0) {
        out.number = entry.first(lt).trimmed();
        QStringView name = entry.sliced(lt + 1).trimmed();
        while (name.endsWith(u'>'))
            name.chop(1);
        out.name = name;
    }
    return out;
}

// The text of `part`, a view into `whole`: the whole text shares its data, any other part is copied.
QString textOf(QStringView part, const QString& whole)
{
    return part.data() == whole.constData() && part.size() == whole.size() ? whole : part.toString();
}

// A date of the phone (local wall-clock fields) as the store keeps it.
OleDate fromWire(const WireDate& d)
{
    if (!d.IsValid()) return OleDate::FromDateTime(QDateTime());
    return OleDate::FromLocal(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
}

QString dateTextOf(const MessageFields& m)
{
    if (m.dateValid) {
        const QString text = FormatDateText(fromWire(m.date));
        if (!text.isEmpty()) return text;
    }
    return m.dateText;
}

// Reads and resets the mark that the language changed since the last run.
bool takeLanguageChange()
{
    const auto profile = openProfile();
    const bool changed = profile->value(u"settings/LangChange"_s, 0).toInt() != 0;
    if (!changed) return false;
    profile->setValue(u"settings/LangChange"_s, 0);
    profile->sync();
    // The settings record belongs to the main thread: it forgets the mark there, so that the next
    // save of the settings does not write it back.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { settingsRecord().LangChange = 0; }, Qt::QueuedConnection);
    return true;
}

} // namespace

SyncHooks& syncHooks()
{
    static SyncHooks hooks;
    return hooks;
}

Synchroniser& synchroniser()
{
    static Synchroniser s;
    return s;
}

QString Synchroniser::ConflictLine(const QString& a, const QString& b)
{
    return u"Conflict:"_s + a + u' ' + b;
}

QString Synchroniser::ErrorLine(const QString& a, const QString& b)
{
    return u"Error:"_s + a + u' ' + b;
}

DeviceLink& Synchroniser::Link() const
{
    return m_link ? *m_link : deviceLink();
}

bool Synchroniser::stopRequested() const
{
    const LinkState& ls = linkState();
    return m_linkLost || ls.syncState.load() == -99 || !ls.runConnection.load() || !ls.connected.load();
}

void Synchroniser::status(const QString& text)
{
    notices().PostStatus(status::Info, 0, text);
}

void Synchroniser::addProblem(const QString& line)
{
    Log().Write(LogExcerpt(line));
    std::lock_guard lock(m_mutex);
    m_problems << line;
}

QStringList Synchroniser::Problems() const
{
    std::lock_guard lock(m_mutex);
    return m_problems;
}

void Synchroniser::publishProblems()
{
    QString report;
    {
        std::lock_guard lock(m_mutex);
        if (m_problems.isEmpty()) return;
        // Plain text: the message view escapes the text and turns line breaks into breaks.
        report = GetText(168) + u"\r\n"_s;
        for (const QString& line : std::as_const(m_problems))
            report += u"\r\n"_s + line;
        m_problems.clear();
    }
    MessageRecord notice;
    notice.Name = u"Administrator"_s;
    notice.Text = report;
    notice.FolderId = folder::Inbox;
    const std::int32_t id = store().inbox.Add(notice, flags::Admin);
    notices().Send(UM_LIST_CHANGED, folder::Inbox, id);
}

void Synchroniser::publishHeldRemovals()
{
    QStringList texts;
    {
        std::lock_guard lock(m_mutex);
        texts.swap(m_heldNotices);
    }
    for (const QString& text : texts) {
        MessageRecord notice;
        notice.Name = u"Administrator"_s;
        notice.Text = text;
        const std::int32_t id = store().inbox.Add(notice, flags::Admin);
        notices().Send(UM_LIST_CHANGED, folder::Inbox, id);
    }
}

int Synchroniser::keepAlive()
{
    const SyncHooks& hooks = syncHooks();
    const int r = hooks.keepAlive ? hooks.keepAlive() : Link().Poll();
    notices().Send(UM_LINK_STATUS, r > 0 ? 0 : r, 0);
    if (r < 0) m_linkLost = true;
    return r;
}

void Synchroniser::linkFailed(int result)
{
    Log().Write(u"Sync: link failed "_s + QString::number(result));
    m_linkLost = true;
    notices().Send(UM_LINK_STATUS, result, 0);
}

void Synchroniser::NoteArrivedDuringSync(const QString& entryId)
{
    NoteCreatedAtPhone(entryId, folder::Inbox);
}

void Synchroniser::NoteCreatedAtPhone(const QString& entryId, int folderId)
{
    if (entryId.isEmpty()) return;
    std::lock_guard lock(m_mutex);
    noteSeenLocked(entryId, folderId);
}

bool Synchroniser::SeenIn::Includes(int folderId) const
{
    return latest == folderId || std::find(earlier.begin(), earlier.end(), folderId) != earlier.end();
}

void Synchroniser::noteSeenLocked(const QString& entryId, int folderId)
{
    m_reported.push_back({entryId, folderId});
}

const QHash<QString, Synchroniser::SeenIn>& Synchroniser::seenLocked()
{
    if (m_seen.isEmpty()) m_seen.reserve(qsizetype(m_reported.size()));
    for (; m_seenIndexed < m_reported.size(); ++m_seenIndexed) {
        const Reported& r = m_reported[m_seenIndexed];
        SeenIn& seen = m_seen[r.entryId]; // one lookup: a new entry comes with no folder (0)
        if (seen.latest == r.folderId) continue;
        if (seen.latest != 0) seen.earlier.push_back(seen.latest);
        seen.latest = r.folderId;
    }
    return m_seen;
}

void Synchroniser::clearSeenLocked()
{
    m_reported.clear();
    m_seen.clear();
    m_seenIndexed = 0;
}

void Synchroniser::NoteReadMark(const QString& entryId)
{
    std::lock_guard lock(m_mutex);
    m_readMarks.insert(entryId);
}

// ---- The full run --------------------------------------------------------------------------------

void Synchroniser::SyncAll()
{
    // The phone reports about as many messages as the store holds of it.
    const Store& held = store();
    const qsizetype expected =
        held.inbox.Count() + held.sent.Count() + held.wastebasket.Count() + held.drafts.Count();
    {
        std::lock_guard lock(m_mutex);
        m_problems.clear();
        clearSeenLocked();
        m_reported.reserve(std::size_t(expected));
        m_newMessages.clear();
        m_completeFolders.clear();
    }
    m_linkLost = false;
    if (++m_run == 0) ++m_run; // 0 is the mark of a record no run has reported

    const SyncHooks& hooks = syncHooks();
    const bool languageChanged = takeLanguageChange();
    if (languageChanged || (hooks.ctrlHeld && hooks.ctrlHeld())) dropLocalCopy();

    // A run that ends early leaves no folder name standing in the status bar.
    folderPass();
    status({});
    if (stopRequested()) return;
    PlayJournal(false);
    if (stopRequested()) return;
    status(GetText(332));
    pruningPass();
    publishHeldRemovals();
    rulesPass();
    {
        std::lock_guard lock(m_mutex);
        clearSeenLocked();
    }
    publishProblems();
    finish();
}

// Everything the phone holds is read again; the user folders, the queued messages, the drafts and
// the wastebasket stay: none is only a copy of the phone's (a draft typed here, a message deleted
// here, a queued message would be lost for good), and what the phone does hold of them is found
// again by its entry identifier, not doubled.
void Synchroniser::dropLocalCopy()
{
    Log().Write(u"Sync: local copy dropped"_s);
    Store& local = store();
    local.folders.RenameSystemFolders();
    for (MessageList* list : {&local.conv, &local.inbox, &local.sent})
        list->RemoveFolder(-1);
    journal().Clear();
    notices().Send(UM_REBUILD_VIEWS, 1, 0);
}

void Synchroniser::folderPass()
{
    const SyncHooks& hooks = syncHooks();
    const std::vector<FolderRecord> folders = store().folders.Records();
    // Where a message new to its folder is looked for before it is added: the phone's system
    // folders in the folder list's order. The folder pass changes no folder, so one copy serves.
    std::vector<int> moveSources;
    for (const FolderRecord& f : folders)
        if (isPhoneSystemFolder(f.FolderId)) moveSources.push_back(f.FolderId);
    for (const FolderRecord& f : folders) {
        if (stopRequested()) return;
        // The outbox and the conversation list exist on the PC only.
        if (f.FolderId == folder::Outbox || f.FolderId == folder::Conversations) continue;
        status(GetText(162) + u' ' + f.Name);
        readFolder(f.FolderId, moveSources);
        if (stopRequested()) return;
        const bool outboxWaiting = hooks.outboxWaiting ? hooks.outboxWaiting() : store().outbox.Count() > 0;
        if (outboxWaiting && f.FolderId != folder::Sent && hooks.sendOneQueued) hooks.sendOneQueued();
        if (f.FolderId != folder::Inbox) keepAlive();
    }
}

void Synchroniser::readFolder(int folderId, const std::vector<int>& moveSources)
{
    DeviceLink& link = Link();
    int r = link.FirstMessage(folderId);
    while (r == 0) {
        takeMessage(folderId, link.CurrentMessage(), moveSources);
        if (stopRequested()) return;
        r = link.NextMessage();
    }
    if (r == 1) {
        std::lock_guard lock(m_mutex);
        m_completeFolders.insert(folderId);
    } else if (r == -3) {
        // The phone refused the folder. Folders the user made on the PC are unknown to the phone:
        // that is no problem worth a report; a refused system folder is.
        const QString text = link.LastErrorText();
        if (isPhoneSystemFolder(folderId))
            addProblem(ErrorLine(QString::number(folderId), text));
        else
            Log().Write(u"Sync: folder "_s + QString::number(folderId) + u' ' + text);
    } else {
        linkFailed(r);
    }
}

void Synchroniser::takeMessage(int folderId, const MessageFields& m, const std::vector<int>& moveSources)
{
    const QString& entryId = m.entryId;
    const bool phoneRead = m.readFlag == 1;
    {
        std::lock_guard lock(m_mutex);
        noteSeenLocked(entryId, folderId);
    }
    Store& local = store();
    MessageList& list = local.ListOf(folderId);
    MessageRecord found(MessageRecord::NoDate{});
    if (list.FindByEntryId(entryId, &found) &&
        (isPhoneSystemFolder(folderId) || found.FolderId == folderId)) {
        list.SetRunMark(found.LocalId, m_run);
        readStateUpdate(folderId, found, phoneRead);
        return;
    }

    if (journal().FindFor(entryId, {MoveMessage, SetReadState, DeleteAtPhone})) {
        bool pendingHere = false;
        for (const JournalEntry& e : journal().Entries())
            if (e.EntryId == entryId && e.FromFolder == folderId &&
                (e.Kind == MoveMessage || e.Kind == SetReadState || e.Kind == DeleteAtPhone))
                pendingHere = true;
        if (pendingHere) return; // the local change has not reached the phone yet
        // The phone moved the message meanwhile: the phone wins, the user's change is dropped.
        QString address = m.numbers;
        address.replace(u'\r', u',');
        addProblem(ConflictLine(address, dateTextOf(m)));
        journal().RemoveFor(entryId, {MoveMessage, SetReadState, DeleteAtPhone});
    }

    for (const int source : moveSources) {
        if (source == folderId) continue;
        MessageList& from = local.ListOf(source);
        MessageRecord moved(MessageRecord::NoDate{});
        if (!from.FindByEntryId(entryId, &moved)) continue;
        from.DeleteById(moved.LocalId);
        notices().Send(UM_RECORD_CHANGED, source, moved.LocalId);
        moved.LocalId = -1;
        moved.FolderId = folderId;
        const std::int32_t newFlags = (moved.Flags & ~flags::Read) | (phoneRead ? flags::Read : 0);
        const std::int32_t id = list.Add(std::move(moved), newFlags);
        list.SetRunMark(id, m_run);
        notices().Send(UM_LIST_CHANGED, folderId, id);
        return;
    }
    addNewMessage(folderId, m);
}

void Synchroniser::readStateUpdate(int folderId, const MessageRecord& local, bool phoneRead)
{
    const bool localRead = (local.Flags & flags::Read) != 0;
    if (localRead == phoneRead) return;
    if (QString::compare(Link().ProtocolVersion(), u"4.4"_s) >= 0) {
        std::lock_guard lock(m_mutex);
        if (m_readMarks.contains(local.EntryId)) return;
    }
    // A read mark still waiting in the journal is the newer word: it reaches the phone right after
    // this pass, so the phone's old state must not overwrite it here.
    if (journal().FindFor(local.EntryId, {SetReadState})) return;
    store().ListOf(folderId).SetFlags(local.LocalId, phoneRead ? flags::Read : 0);
    notices().Send(UM_LIST_CHANGED, folderId, local.LocalId);
}

void Synchroniser::addNewMessage(int folderId, const MessageFields& m)
{
    MessageRecord rec(MessageRecord::NoDate{});
    rec.EntryId = m.entryId;
    rec.Text = m.body;
    rec.DateTime = m.dateValid ? fromWire(m.date) : OleDate::FromDateTime(QDateTime());
    bool first = true;
    // Every new message passes here: the lines are cut as views, and a message from one number
    // shares the texts of the reply instead of copying them.
    for (QStringView rest = m.numbers; !rest.isEmpty();) {
        const qsizetype cr = IndexOfUnit(rest, u'\r');
        const QStringView line = cr < 0 ? rest : rest.first(cr);
        rest = cr < 0 ? QStringView() : rest.sliced(cr + 1);
        if (line.isEmpty()) continue;
        const AddressEntry entry = splitAddressLine(line);
        if (entry.number.isEmpty() && entry.name.isEmpty()) continue;
        const QString number = textOf(entry.number, m.numbers);
        Contact contact;
        const bool known = contactList().FindByNumber(number, &contact);
        const QString name = known ? contact.name
                             : entry.name.data() == entry.number.data() && entry.name.size() == entry.number.size()
                                 ? number
                                 : textOf(entry.name, m.numbers);
        if (first) {
            rec.Number = number;
            rec.Name = name;
        } else {
            rec.Number += u',' + number;
            rec.Name += u',' + name;
        }
        first = false;
    }
    rec.FolderId = folderId;
    MessageList& list = store().ListOf(folderId);
    const std::int32_t id = list.Add(std::move(rec), m.readFlag == 1 ? flags::Read : 0);
    list.SetRunMark(id, m_run);
    notices().Send(UM_LIST_CHANGED, folderId, id);
    if (folderId == folder::Inbox) {
        std::lock_guard lock(m_mutex);
        m_newMessages.push_back(id);
    }
}

bool Synchroniser::removalHeldBack(const FolderRecord& f, const std::vector<MessageRecord>& unmarked,
                                   qsizetype listSize)
{
    // A record with this run's mark was reported: only unmarked ones can be gone, and the
    // notices among them do not count at all.
    int adminNotices = 0;
    int gone = 0;
    for (const MessageRecord& rec : unmarked) {
        if (rec.Flags & flags::Admin) {
            ++adminNotices;
            continue;
        }
        if (rec.EntryId.isEmpty() || rec.EntryId.startsWith(u'{')) continue;
        std::lock_guard lock(m_mutex);
        if (!seenLocked().contains(rec.EntryId)) ++gone;
    }
    const int total = int(listSize) - adminNotices;
    if (gone <= kLargeRemoval || gone * 2 <= total) return false;
    std::lock_guard lock(m_mutex);
    if (m_removalConsent) return false;
    Log().Write(u"Sync: folder "_s + QString::number(f.FolderId) + u": "_s + QString::number(gone) +
                u" of "_s + QString::number(total) + u" messages reported gone, kept"_s);
    if (m_removalHeld.contains(f.FolderId)) return true; // the user was told in an earlier run
    m_removalHeld.insert(f.FolderId);
    m_heldNotices << u"The phone reports %1 of the %2 messages of \"%3\" as deleted. A phone app that may "
                     u"no longer read the phone's SMS reports exactly this, so they were kept here. If the "
                     u"phone really deleted them, start the synchronisation again (Sync) to remove them "
                     u"here too."_s.arg(gone)
                         .arg(total)
                         .arg(f.Name);
    return true;
}

void Synchroniser::AllowHeldRemoval()
{
    std::lock_guard lock(m_mutex);
    if (!m_removalHeld.isEmpty()) m_removalConsent = true;
}

void Synchroniser::pruningPass()
{
    Store& local = store();
    int walked = 0;
    for (const FolderRecord& f : local.folders.Records()) {
        if (stopRequested()) return;
        if (f.FolderId != folder::Inbox && f.FolderId != folder::Sent) continue;
        {
            std::lock_guard lock(m_mutex);
            if (!m_completeFolders.contains(f.FolderId)) {
                Log().Write(u"Sync: folder "_s + QString::number(f.FolderId) +
                            u" not read to its end, kept"_s);
                continue;
            }
        }
        MessageList& list = local.ListOf(f.FolderId);
        // What the phone reported here carries this run's mark and stays: only the rest is looked at.
        qsizetype listSize = 0;
        const std::vector<MessageRecord> records = list.RecordsWithoutRunMark(m_run, &listSize);
        const bool keepGone = removalHeldBack(f, records, listSize);
        for (const MessageRecord& rec : records) {
            if (rec.Flags & flags::Admin) continue;
            // The phone never reports messages it gave no identifier: their absence proves nothing.
            if (rec.EntryId.isEmpty() || rec.EntryId.startsWith(u'{')) continue;
            if (++walked % 250 == 0) {
                keepAlive();
                if (stopRequested()) return;
            }
            std::optional<SeenIn> seen;
            {
                std::lock_guard lock(m_mutex);
                const auto& reported = seenLocked();
                if (const auto it = reported.constFind(rec.EntryId); it != reported.cend()) seen = *it;
            }
            if (seen && seen->Includes(f.FolderId)) continue;
            if (!seen && keepGone) continue;
            if (seen) {
                const int to = seen->latest;
                MessageList& target = local.ListOf(to);
                MessageRecord there(MessageRecord::NoDate{});
                const bool already = target.FindByEntryId(rec.EntryId, &there) &&
                                     (isPhoneSystemFolder(to) || there.FolderId == to);
                if (!already) {
                    MessageRecord copy = rec;
                    copy.LocalId = -1;
                    copy.FolderId = to;
                    const std::int32_t id = target.Add(std::move(copy));
                    notices().Send(UM_LIST_CHANGED, to, id);
                }
            }
            list.DeleteById(rec.LocalId);
            notices().Send(UM_RECORD_CHANGED, f.FolderId, rec.LocalId);
        }
    }
    std::lock_guard lock(m_mutex);
    if (m_removalConsent) {
        m_removalConsent = false;
        m_removalHeld.clear();
    }
}

void Synchroniser::rulesPass()
{
    std::vector<std::int32_t> ids;
    {
        std::lock_guard lock(m_mutex);
        ids.swap(m_newMessages);
    }
    const SyncHooks& hooks = syncHooks();
    if (!hooks.applyRules) return;
    int count = 0;
    for (const std::int32_t id : ids) {
        MessageRecord rec(MessageRecord::NoDate{});
        if (!store().inbox.FindById(id, &rec)) continue;
        hooks.applyRules(rec);
        ++count;
    }
    if (count > 0 && hooks.afterRules) hooks.afterRules(count);
}

void Synchroniser::finish()
{
    status({});
    notices().Send(UM_RELOAD_FOLDER, folder::Conversations, 0);
    if (!stopRequested()) {
        readContacts();
        BuildCategoryGroups();
        notices().Send(UM_REBUILD_VIEWS, 0, 0); // the lists show the contacts' names
        Link().SendPhoneTexts(PhoneTexts{!language().IsEnglish(), [](int id) { return GetText(id); }});
    }
    status({});
}

ReadContactsResult Synchroniser::ReadContacts()
{
    m_linkLost = false;
    const ReadContactsResult result = readContacts();
    BuildCategoryGroups();
    status({});
    notices().Send(UM_REBUILD_VIEWS, 0, 0); // the lists show the contacts' names
    return result;
}

ReadContactsResult Synchroniser::readContacts()
{
    DeviceLink& link = Link();
    const SyncHooks& hooks = syncHooks();
    PhoneContactSource phone;
    phone.firstContact = [&link] { return link.FirstContact(); };
    phone.nextContact = [&link] { return link.NextContact(); };
    phone.currentContact = [&link] { return link.CurrentContact(); };
    phone.getFile = [&link](const QString& reference, const QString& target) {
        return link.GetFile(reference, target);
    };
    phone.appVersion = link.AppVersion();
    phone.keepReading = [this] { return !stopRequested(); };
    phone.outboxWaiting = [&hooks] {
        return hooks.outboxWaiting ? hooks.outboxWaiting() : store().outbox.Count() > 0;
    };
    phone.sendQueued = hooks.sendOneQueued;
    phone.keepAlive = [this, &link, &hooks] {
        const int r = hooks.keepAlive ? hooks.keepAlive() : link.Poll();
        if (r < 0) m_linkLost = true;
        return r;
    };
    return ReadDeviceContacts(contactList(), phone);
}

// ---- Playback ------------------------------------------------------------------------------------

void Synchroniser::PlayJournal(bool report)
{
    Journal& j = journal();
    if (j.Count() > 0) {
        m_linkLost = false;
        bool localCopiesWritten = false;
        j.BeginPlayback();
        while (const std::optional<JournalEntry> entry = j.Front()) {
            // A message moved to a folder that exists only here loses its phone copy now; until
            // the next save its only copy would be in memory.
            if (!localCopiesWritten && leavesOnlyTheLocalCopy(*entry)) {
                store().SaveAll(); // logs what it could not write
                localCopiesWritten = true;
            }
            const int r = playEntry(*entry);
            if (r < 0) {
                linkFailed(r); // the entry stays for the next playback
                break;
            }
            j.PopFront();
        }
        j.EndPlayback();
    }
    if (report) publishProblems();
}

bool Synchroniser::leavesOnlyTheLocalCopy(const JournalEntry& entry)
{
    const auto onPhone = [](int folderId) { return folderId == folder::Inbox || folderId == folder::Sent; };
    return entry.Kind == MoveMessage && onPhone(entry.FromFolder) && !onPhone(entry.ToFolder);
}

int Synchroniser::playEntry(JournalEntry entry)
{
    DeviceLink& link = Link();
    auto refused = [&] {
        addProblem(ErrorLine(u"Error performing operation at device"_s, link.LastErrorText()));
    };
    auto outcome = [&](int r) {
        if (r > 0) refused();
        return r;
    };

    switch (entry.Kind) {
    case MoveMessage: {
        if (entry.FromFolder == folder::Inbox || entry.FromFolder == folder::Sent) {
            const int r = link.DeleteItem(entry.EntryId, entry.FromFolder);
            if (r < 0) return r;
            outcome(r);
            // Done with the phone's old copy: should the second half fail on the link, the retry
            // must not delete again.
            entry.FromFolder = 0;
            journal().SetFront(entry);
        }
        if (entry.ToFolder != folder::Inbox && entry.ToFolder != folder::Sent) return 0;
        MessageList& list = store().ListOf(entry.ToFolder);
        MessageRecord rec(MessageRecord::NoDate{});
        if (!list.FindByEntryId(entry.EntryId, &rec)) return 0;
        // Several correspondents travel one per line, as the phone reports them.
        QString numbers = rec.Number;
        numbers.replace(u',', u'\r');
        const int r = link.CreateMessage(entry.ToFolder, numbers, rec.Text,
                                         WireDate::FromDateTime(rec.DateTime.ToDateTime()));
        if (r != 0) return outcome(r);
        const QString newId = link.CreatedEntryId().trimmed();
        if (!newId.isEmpty()) {
            NoteCreatedAtPhone(newId, entry.ToFolder);
            list.SetEntryId(rec.LocalId, newId);
            journal().ReplaceEntryId(entry.EntryId, newId);
            notices().Send(UM_RECORD_CHANGED, entry.ToFolder, rec.LocalId);
        }
        return 0;
    }
    case SetReadState:
        return outcome(link.SetReadFlag(entry.EntryId, entry.FromFolder, entry.Read));
    case CreateFolderKind: {
        const int r = link.CreateFolder(entry.FromFolder, entry.Name);
        if (r == 0) RenumberFolder(link.CreatedFolderId(), entry.ToFolder);
        return outcome(r);
    }
    case RenameFolderKind:
        return outcome(link.RenameFolder(entry.FromFolder, entry.Name));
    case DeleteFolderKind:
        return outcome(link.DeleteFolder(entry.FromFolder));
    case MoveFolderKind:
        return outcome(link.MoveFolder(entry.FromFolder, entry.ToFolder));
    case DeleteAtPhone:
        return outcome(link.DeleteItem(entry.EntryId, entry.FromFolder));
    case MakeCallKind:
        return outcome(link.Call(entry.Name));
    default:
        return 0;
    }
}

bool Synchroniser::RenumberFolder(int newId, int oldId)
{
    if (newId == oldId) return true;
    Store& local = store();
    // Taken as it stands, such an answer would merge the folder into the inbox or another folder,
    // or leave its messages in no folder at all.
    if (newId <= folder::Conversations || local.folders.FindById(newId)) {
        FolderRecord own;
        local.folders.FindById(oldId, &own);
        addProblem(
            ErrorLine(u"Folder \""_s + own.Name + u'"',
                      u"The phone created it with the unusable identifier "_s + QString::number(newId)));
        return false;
    }
    std::vector<FolderRecord> folders = local.folders.Records();
    for (FolderRecord& f : folders) {
        if (f.FolderId == oldId) f.FolderId = newId;
        if (f.ParentId == oldId) f.ParentId = newId;
    }
    local.folders.Clear();
    for (const FolderRecord& f : folders)
        local.folders.Add(f);
    local.folders.Save();

    journal().ReplaceFolder(oldId, newId);
    if (syncHooks().folderRenumbered) syncHooks().folderRenumbered(oldId, newId);

    // Same LocalIds, same order within the folder.
    for (MessageRecord rec : local.user.Records(oldId)) {
        local.user.DeleteById(rec.LocalId, true);
        rec.FolderId = newId;
        local.user.Append(rec);
    }
    notices().Post(UM_FOLDER_ID_CHANGED, oldId, newId);
    return true;
}

// ---- Commands and wiring -------------------------------------------------------------------------

void StartSync()
{
    LinkState& ls = linkState();
    int expected = -1;
    if (!ls.syncState.compare_exchange_strong(expected, -99)) {
        ls.syncState = 0;
        synchroniser().AllowHeldRemoval();
    }
    notices().PostStatus(status::Info, 0, QString());
}

void CancelSync()
{
    linkState().syncState = -99;
    notices().PostStatus(status::Info, 0, QString());
}

void WireSync()
{
    AttachJournal(store());
    ConnectionHooks& hooks = connectionHooks();
    hooks.runSync = [](int syncKind) {
        if (syncKind == 1)
            synchroniser().ReadContacts();
        else
            synchroniser().SyncAll();
        const bool reachedEnd = !synchroniser().LinkLost();
        if (syncKind == 0 && reachedEnd && linkState().syncState == -1) ClearFullSyncDue();
        return reachedEnd;
    };
    hooks.playJournal = [] { synchroniser().PlayJournal(true); };
    hooks.noteArrivedDuringSync = [](const QString& entryId) {
        synchroniser().NoteArrivedDuringSync(entryId);
    };
}

} // namespace tv
