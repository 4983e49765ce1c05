/*
 * Keeps the trusted phones in a JSON file, and the waiting and refused phones in memory, answering
 * the connection thread's Check and the user's Accept, Refuse and Remove. Every public method
 * takes m_lock. Those that rely on pairings first call reloadIfChangedLocked, which rereads the
 * file when its path, modification time or size changed. Accept and Remove change m_paired, write
 * the file through saveLocked, and restore the previous entry when the write fails. Waiting and
 * refused entries exist only in memory and are dropped when the file's path changes.
 */
#include "device/Pairings.h"

#include "core/LogWriter.h"
#include "core/RecordText.h"
#include "device/LinkIdentity.h"
#include "platform/DataPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// A file larger than 1 MiB is treated as unreadable.
constexpr qint64 kLargestFile = 1 << 20;

bool isFingerprint(const QString& text)
{
    // Exactly 64 lower-case hex digits are required; the loader lower-cases keys before this
    // check.
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

QString refusalKey(const LinkPeer& peer)
{
    // A refusal covers one key, or the plain link ("-"). The same identifier arriving with another
    // key, or switching encryption, is asked about again.
    return peer.encrypted ? peer.fingerprint : u"-"_s;
}

} // namespace

Pairings& pairings()
{
    static Pairings instance;
    return instance;
}

void Pairings::SetPath(const QString& path)
{
    std::lock_guard lock(m_lock);
    // Takes effect at the next reload, which sees a new path and clears the waiting and refused
    // lists.
    m_path = path;
}

QString Pairings::Path() const
{
    std::lock_guard lock(m_lock);
    return pathLocked();
}

QString Pairings::pathLocked() const
{
    if (!m_path.isEmpty()) return m_path;
    // With no data folder the path is empty: nothing loads, and saves fail with "no data folder".
    return paths().dataFolder.isEmpty() ? QString() : paths().dataFile(QString::fromUtf16(kPairingsFileName));
}

QString Pairings::LoadProblem() const
{
    std::lock_guard lock(m_lock);
    return m_loadProblem;
}

void Pairings::reloadIfChangedLocked()
{
    const QString path = pathLocked();
    const QFileInfo info(path);
    // A missing file gives a null stamp and size -1, which match the initial state, so a missing
    // file with an empty path returns early.
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (path == m_loadedPath && stamp == m_loadedStamp && size == m_loadedSize) return;
    if (path != m_loadedPath) {
        // Another installation: what waited or was refused belongs to the one before.
        m_waiting.clear();
        m_refused.clear();
    }
    m_loadedPath = path;
    m_loadedStamp = stamp;
    m_loadedSize = size;
    // The list is cleared before parsing, so a vanished or unreadable file leaves no phone
    // trusted.
    m_paired.clear();
    m_loadProblem.clear();
    if (path.isEmpty() || !info.exists()) return;

    QFile file(path);
    QJsonParseError error{};
    QJsonDocument document;
    if (size > kLargestFile || !file.open(QIODevice::ReadOnly)) {
        m_loadProblem = u"cannot read "_s + path;
    } else {
        document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            m_loadProblem = path + u" is damaged: "_s + error.errorString();
    }
    if (m_loadProblem.isEmpty()) {
        // A missing "phones" array gives no pairings and no problem.
        for (const QJsonValue& value : document.object().value(u"phones"_s).toArray()) {
            const QJsonObject o = value.toObject();
            PairedPhone phone;
            phone.id = o.value(u"id"_s).toString();
            phone.name = RecordSafeText(o.value(u"name"_s).toString());
            phone.fingerprint = o.value(u"key"_s).toString().toLower();
            phone.encrypted = !o.value(u"unencrypted"_s).toBool();
            // An entry that says nothing clear trusts nothing: an encrypted one needs a whole key.
            if (phone.id.isEmpty() || (phone.encrypted && !isFingerprint(phone.fingerprint))) {
                m_loadProblem = path + u" holds an entry that is not a pairing"_s;
                continue;
            }
            // A plain-link entry keeps no key, whatever the file says.
            if (!phone.encrypted) phone.fingerprint.clear();
            m_paired.insert(phone.id, phone);
        }
    }
    if (!m_loadProblem.isEmpty()) {
        Log().Write(u"Pairings: "_s + m_loadProblem);
        // Kept for the user to look at; the next save writes what could be read.
        const QString kept = path + u".kept"_s;
        QFile::remove(kept);
        // The ".kept" copy is replaced each time a problem is found.
        QFile::copy(path, kept);
    }
}

bool Pairings::saveLocked(QString* why)
{
    const QString path = pathLocked();
    if (path.isEmpty()) {
        if (why) *why = u"no data folder"_s;
        return false;
    }
    QJsonArray phones;
    for (const PairedPhone& phone : std::as_const(m_paired)) {
        QJsonObject o{{u"id"_s, phone.id}, {u"name"_s, phone.name}, {u"key"_s, phone.fingerprint}};
        if (!phone.encrypted) o.insert(u"unencrypted"_s, true);
        phones.append(o);
    }
    // QSaveFile writes a temporary file and renames it on commit, so the old or the new content is
    // there, never a mix.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why) *why = u"cannot write "_s + path + u": "_s + file.errorString();
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{u"phones"_s, phones}}).toJson());
    if (!file.commit()) {
        if (why) *why = u"cannot write "_s + path + u": "_s + file.errorString();
        return false;
    }
    // The mode is set again on the final file, after the rename.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QFileInfo info(path);
    // Recording the new stamp keeps the next check from rereading this program's own write.
    m_loadedPath = path;
    m_loadedStamp = info.lastModified();
    m_loadedSize = info.size();
    return true;
}

Pairings::Verdict Pairings::Check(const QString& id, const QString& name, const LinkPeer& peer)
{
    std::lock_guard lock(m_lock);
    reloadIfChangedLocked();
    // Pairings are checked first, then refusals, and otherwise the phone waits. An encrypted
    // pairing trusts only an encrypted peer with the same fingerprint; anything else, a plain peer
    // included, is KeyChanged.
    const auto paired = m_paired.constFind(id);
    if (paired != m_paired.cend()) {
        if (paired->encrypted) {
            if (peer.encrypted && peer.fingerprint == paired->fingerprint) return Verdict::Trusted;
            return Verdict::KeyChanged;
        }
        if (!peer.encrypted) return Verdict::Trusted;
        // A phone allowed without encryption now offers it (its app was updated): pairing its key
        // is a new question, and until it is answered it is asked like any new phone.
    }
    const auto refused = m_refused.constFind(id);
    if (refused != m_refused.cend() && *refused == refusalKey(peer)) return Verdict::Refused;

    WaitingPhone waiting;
    waiting.id = id;
    waiting.name = RecordSafeText(name);
    waiting.encrypted = peer.encrypted;
    waiting.fingerprint = peer.encrypted ? peer.fingerprint : QString();
    waiting.code = peer.encrypted ? peer.code : QString();
    const auto before = m_waiting.constFind(id);
    // The same identifier with the same key and encryption is StillWaiting, so the user is told
    // once. The entry is still replaced, keeping the latest name and code.
    const bool same = before != m_waiting.cend() && before->fingerprint == waiting.fingerprint &&
                      before->encrypted == waiting.encrypted;
    m_waiting.insert(id, waiting);
    return same ? Verdict::StillWaiting : Verdict::NowWaiting;
}

QList<PairedPhone> Pairings::Paired()
{
    std::lock_guard lock(m_lock);
    reloadIfChangedLocked();
    // Not const, because it may reload the file.
    return m_paired.values();
}

QList<WaitingPhone> Pairings::Waiting() const
{
    std::lock_guard lock(m_lock);
    // Returns the in-memory list without reloading.
    return m_waiting.values();
}

bool Pairings::Accept(const QString& id, QString* why)
{
    std::lock_guard lock(m_lock);
    reloadIfChangedLocked();
    const auto waiting = m_waiting.constFind(id);
    if (waiting == m_waiting.cend()) {
        if (why) *why = u"no phone with the identifier \"%1\" waits to be paired"_s.arg(id);
        return false;
    }
    // The key and encryption come from the waiting entry and replace any earlier pairing, for
    // example a plain one.
    PairedPhone phone{waiting->id, waiting->name, waiting->fingerprint, waiting->encrypted};
    const auto previous = m_paired.constFind(id);
    const bool hadPrevious = previous != m_paired.cend();
    const PairedPhone before = hadPrevious ? *previous : PairedPhone{};
    m_paired.insert(id, phone);
    if (!saveLocked(why)) {
        // Not written, not trusted: a pairing that would be gone at the next start is no pairing.
        if (hadPrevious)
            m_paired.insert(id, before);
        else
            m_paired.remove(id);
        return false;
    }
    // Waiting and refused entries are cleared only after the file is written.
    m_waiting.remove(id);
    m_refused.remove(id);
    Log().Write(u"Pairing: "_s + id + (phone.encrypted ? u" paired, key "_s + ShortFingerprint(phone.fingerprint)
                                                      : u" allowed without encryption"_s));
    return true;
}

bool Pairings::Refuse(const QString& id)
{
    // Changes memory only, with no reload and no write; only a waiting identifier can be refused.
    std::lock_guard lock(m_lock);
    const auto waiting = m_waiting.constFind(id);
    if (waiting == m_waiting.cend()) return false;
    m_refused.insert(id, waiting->encrypted ? waiting->fingerprint : u"-"_s);
    m_waiting.remove(id);
    Log().Write(u"Pairing: "_s + id + u" refused"_s);
    return true;
}

bool Pairings::Remove(const QString& id, QString* why)
{
    std::lock_guard lock(m_lock);
    reloadIfChangedLocked();
    const auto paired = m_paired.constFind(id);
    if (paired == m_paired.cend()) {
        if (why) *why = u"no phone with the identifier \"%1\" is paired"_s.arg(id);
        return false;
    }
    const PairedPhone before = *paired;
    // On a failed write the entry is restored, so memory and file still agree.
    m_paired.remove(id);
    if (!saveLocked(why)) {
        m_paired.insert(id, before);
        return false;
    }
    Log().Write(u"Pairing: "_s + id + u" removed"_s);
    return true;
}

} // namespace tv
