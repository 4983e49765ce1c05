#include "contacts/AddressBookReader.h"

#include "contacts/ContactGroups.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "core/Settings.h"
#include "device/FileInPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// A file this large is no address book.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

bool writePicture(const QByteArray& bytes, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return WriteFileIfChanged(target, bytes);
}

// The bytes of `path` when it is a regular file of at most `limit` bytes. The address book names
// its files itself, and a card names its picture: a FIFO there would block the open and the read
// for ever, a device or a huge file would never end. The file is opened without waiting and looked
// at through the open descriptor, so it cannot be swapped between the look and the read.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        QByteArray read(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype have = 0;
        while (have < read.size()) {
            const ssize_t n = ::read(fd, read.data() + have, size_t(read.size() - have));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // an error, or the file shrank meanwhile: what came is what there is
            have += n;
        }
        read.truncate(have);
        bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

QByteArray readPictureFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, VCardReader::kMaxPictureBytes);
    if (!bytes) Log().Write(u"Address book: not a picture file of at most 4 MB: "_s + LogExcerpt(path));
    return bytes && IsPictureData(*bytes) ? *bytes : QByteArray();
}

} // namespace

QString DefaultAddressBookPath()
{
    return QDir::homePath() + u"/.contacts"_s;
}

int ApplyAddressCard(ContactStore& contacts, const VCardContact& card, const QString& picturesFolder)
{
    int lastId = -1;
    for (size_t slot = 0; slot < card.numbers.size(); ++slot) {
        const QString& number = card.numbers[slot];
        if (number.isEmpty()) continue;
        const int kind = kVCardSlotKinds[slot];
        Contact found;
        if (contacts.FindByNumber(number, &found)) {
            contacts.Update(found.id, card.name, number, card.company, card.category, kind, found.favourite);
            lastId = found.id;
        } else {
            lastId = contacts.Add(card.name, number, card.company, card.category, kind, true, false);
        }
    }
    if (lastId < 0 || picturesFolder.isEmpty()) return lastId;
    const QByteArray picture = card.picture.isEmpty() && !card.picturePath.isEmpty()
                                   ? readPictureFile(card.picturePath)
                                   : card.picture;
    if (!picture.isEmpty()) {
        const QString target = picturesFolder + u'/' + QString::number(lastId) + u".jpg"_s;
        if (!writePicture(picture, target)) Log().Write(u"Address book: cannot write "_s + target);
    }
    return lastId;
}

AddressBookCounts CopyAddressBook(const QString& path, ContactStore& contacts, const QString& picturesFolder,
                                  const std::function<bool()>& keepGoing)
{
    AddressBookCounts counts;
    QStringList files;
    const QFileInfo info(path);
    if (info.isDir()) {
        const QDir dir(path);
        for (const QString& name :
             dir.entryList({u"*.vcf"_s, u"*.VCF"_s}, QDir::Files | QDir::Readable, QDir::Name))
            files << dir.filePath(name);
    } else if (info.isFile()) {
        files << path;
    }
    for (const QString& file : files) {
        if (!keepGoing()) break;
        const std::optional<QByteArray> bytes = readRegularFile(file, kMaxFileBytes);
        if (!bytes) {
            Log().Write(u"Address book: not a file of at most 64 MB: "_s + LogExcerpt(file));
            ++counts.skipped;
            continue;
        }
        ++counts.files;
        const VCardResult read = VCardReader::Read(*bytes, keepGoing);
        counts.skipped += read.skipped;
        for (const VCardContact& card : read.cards) {
            if (!keepGoing()) break;
            // Only a contact with a mobile number is copied, whatever its other numbers.
            if (card.numbers[0].isEmpty()) {
                ++counts.skipped;
                continue;
            }
            ApplyAddressCard(contacts, card, picturesFolder);
            ++counts.cards;
        }
    }
    return counts;
}

AddressBookReader& addressBookReader()
{
    static AddressBookReader reader;
    return reader;
}

AddressBookReader::~AddressBookReader()
{
    Join();
}

void AddressBookReader::Start()
{
    const Settings s = currentSettings();
    if (!s.SyncOutlookContacts || m_thread.joinable()) return;
    const QString path = s.AddressBookPath.isEmpty() ? DefaultAddressBookPath() : s.AddressBookPath;
    const QString pictures = ContactPicturesFolder();
    {
        std::lock_guard lock(m_lock);
        m_started = m_running = true;
        m_again = false;
    }
    m_thread = std::thread([this, path, pictures] { copy(path, pictures); });
}

void AddressBookReader::ListReloaded()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_started) return;
        if (m_running) {
            m_again = true;
            return;
        }
    }
    Join(); // the last copy has ended
    Start();
}

void AddressBookReader::copy(const QString& path, const QString& pictures)
{
    for (;;) {
        m_counts =
            CopyAddressBook(path, contactList(), pictures, [] { return linkState().runConnection.load(); });
        Log().Write(u"Address book: %1 contacts from %2 files, %3 skipped"_s.arg(m_counts.cards)
                        .arg(m_counts.files)
                        .arg(m_counts.skipped));
        if (m_counts.cards > 0) {
            // The categories and the names the views show may have changed, as after reading the
            // phone's contacts. Posted: the main window may be waiting in Join at this moment.
            BuildCategoryGroups();
            notices().Post(UM_REBUILD_VIEWS, 0, 0);
        }
        std::lock_guard lock(m_lock);
        if (!m_again || !linkState().runConnection) {
            m_running = false;
            return;
        }
        m_again = false; // the list was loaded again while this copy ran: once more into it
    }
}

void AddressBookReader::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

} // namespace tv
