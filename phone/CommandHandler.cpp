/*
 * Plays the phone's side of the tab-separated command protocol against the PhoneModel it holds.
 * Handle takes the first two characters as the command code and the rest as arguments, changes the
 * model, and returns a reply text, or raw bytes for a file transfer. Lists come in batches: a
 * first command resets a cursor (m_contactCursor, m_folderCursor), and follow-up commands continue
 * from it with up to m_batch records per reply until an end record. Injected messages, notices and
 * call changes are held in m_events and the call state, and the PC learns of them only when it
 * pings.
 */
#include "phone/CommandHandler.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tv::phone {

namespace {

// Joins the records of one batch reply in nextMessages and nextContacts.
const QString kSeparator = u"\t@$@$@"_s;

QString wireDate(const QDateTime& d)
{
    // Fourteen digits, year first, which parseWireDate reads back at the same fixed offsets.
    return d.toString(u"yyyyMMddHHmmss"_s);
}

// Tabs cannot travel inside a field.
QString field(const QString& text)
{
    // A tab inside a text would be read as the start of the next field of the reply.
    QString out = text;
    out.replace(u'\t', u' ');
    return out;
}

QString error(const QString& text)
{
    return u"ERR\t"_s + text;
}

int number(const QString& text, bool* ok)
{
    // trimmed lets " 5" parse; an empty or non-numeric text sets ok to false.
    return text.trimmed().toInt(ok);
}

// The date of a created message: 14 digits at fixed places; parts the PC did not know (-1) or a
// text that makes no date give the phone's time.
QDateTime parseWireDate(const QString& text)
{
    // Shorter texts go straight to the phone's time, and characters after the 14th are ignored. A
    // part of "-1" or non-digits gives -1 or 0, and month 13 or hour 24 gives an invalid date or
    // time, so all of these fall through to the current time.
    if (text.size() >= 14) {
        const QDateTime d(QDate(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt()),
                          QTime(text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt()));
        if (d.isValid()) return d;
    }
    return QDateTime::currentDateTime();
}

// A sender as an import gives it, "\"name\"<number>", as the entry "number<name>" the message lists
// carry; any other text stays as it is.
QString senderEntry(const QString& sender)
{
    // DotMatchesEverything lets a name containing a line break still match. For example,
    // "\"Ann\"<555>" becomes "555<Ann>", and "\"\"<555>" becomes just "555".
    static const QRegularExpression form(u"^\"(.*)\"<(.*)>$"_s, QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(sender);
    if (!m.hasMatch()) return sender;
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(2) + u'<' + m.captured(1) + u'>';
}

// The numbers of a recipient text: entries "number<name>", possibly in double quotes, separated by
// commas.
QStringList recipientNumbers(const QString& recipients)
{
    // An import's form for a message to several numbers: every number, then every name,
    // "n1,n2<a,b>".
    static const QRegularExpression imported(u"^([^<\">]*,[^<\">]*)<(.*)>$"_s);
    // Needs a comma and no quote or angle bracket before the '<'. "1,2<A,>" gives "1<A>" and "2".
    // These are whole entries, not numbers alone. If the counts of numbers and names differ, the
    // general split below handles the text.
    if (const QRegularExpressionMatch m = imported.match(recipients); m.hasMatch()) {
        const QStringList numbers = m.captured(1).split(u',');
        const QStringList names = m.captured(2).split(u',');
        if (numbers.size() == names.size()) {
            QStringList entries;
            for (qsizetype i = 0; i < numbers.size(); ++i)
                entries << (names[i].isEmpty() ? numbers[i] : numbers[i] + u'<' + names[i] + u'>');
            return entries;
        }
    }
    QStringList entries;
    QString current;
    bool quoted = false;
    // A double quote toggles quoting and is dropped, so a comma inside quotes stays part of the
    // entry.
    for (QChar c : recipients) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted) {
            entries << current;
            current.clear();
        } else
            current += c;
    }
    entries << current;
    QStringList numbers;
    for (const QString& entry : entries) {
        // The number is the trimmed text before the first '<', and empty ones are dropped. For
        // example, "\"555<Smith, J>\",777" gives 555 and 777.
        const QString n = entry.section(u'<', 0, 0).trimmed();
        if (!n.isEmpty()) numbers << n;
    }
    return numbers;
}

// How many SMS a text takes, as the phone splits it: 7-bit GSM characters (160 in one SMS, 153 per
// part of a longer one, the extension characters counting twice), otherwise UCS-2 (70, 67 per part).
int SmsParts(const QString& text)
{
    static const QString basic = QStringLiteral(
        "@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5\u0394_\u03A6\u0393"
        "\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E\u00C6\u00E6\u00DF\u00C9 !\"#\u00A4%&'()*+,-./0123456789:;<=>?"
        "\u00A1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C4\u00D6\u00D1\u00DC\u00A7\u00BFabcdefghijklmnopqrstuvwxyz"
        "\u00E4\u00F6\u00F1\u00FC\u00E0");
    static const QString extension = QStringLiteral("^{}\\[~]|\u20AC\f");
    // An empty text takes no SMS at all.
    if (text.isEmpty()) return 0;
    qsizetype septets = 0;
    bool gsm = true;
    for (const QChar c : text) {
        if (basic.contains(c)) {
            septets += 1;
        } else if (extension.contains(c)) {
            septets += 2;
        } else {
            // One character outside both GSM sets makes the whole text UCS-2, counted in UTF-16
            // units rather than septets.
            gsm = false;
            break;
        }
    }
    const qsizetype length = gsm ? septets : text.size();
    const qsizetype single = gsm ? 160 : 70;
    const qsizetype part = gsm ? 153 : 67;
    // 160 basic characters take 1 SMS, and 161 take (161+152)/153 = 2. With 159 basic characters
    // and one euro sign, there are 161 septets, so also 2. 71 UCS-2 units take (71+66)/67 = 2.
    return int(length <= single ? 1 : (length + part - 1) / part);
}

} // namespace

PhoneReply CommandHandler::Handle(const QString& commandText)
{
    // Counted before the refusal check, so a refused command counts too.
    ++m_served;
    const QString code = commandText.left(2);
    const QString arg = commandText.mid(2);
    // A command without arguments still gives one empty argument.
    const QStringList args = arg.split(u'\t');
    // The refusal applies to exactly one command, whatever its code.
    if (m_refuseNext) {
        m_refuseNext = false;
        return {error(u"Refused by the phone"_s)};
    }
    bool ok = false;

    // The ping gets its argument whole, not split at tabs.
    if (code == u"4 ") return {ping(arg)};
    if (code == u"98" || code == u"99") return {u"OK"_s};
    if (code == u"11") return {u"OK\t"_s + field(m_model.deviceId) + u'\t' + field(m_model.deviceName)};
    if (code == u"96")
        return {u"OK\t"_s + field(m_model.appVersion) + u'\t' + field(m_model.protocolVersion)};

    if (code == u"35") {
        if (arg.trimmed().isEmpty()) return {error(u"No number to call"_s)};
        // Logged as an outgoing call and active at once, with no ringing phase.
        m_model.calls.append({arg.trimmed(), u"out"_s, QDateTime::currentDateTime()});
        m_call = Call::Active;
        m_callNumber = arg.trimmed();
        return {u"OK"_s};
    }
    if (code == u"36") return {Take() ? u"OK"_s : error(u"No call is ringing"_s)};
    if (code == u"37") return {HangUp() ? u"OK"_s : error(u"No call to hang up"_s)};

    if (code == u"3 ") return {sendSms(args)};

    if (code == u"1 " || code == u"41") {
        // "1 " and "41" restart the contact list from the top. "2 " and "42" continue it, and
        // after the end record they only repeat the end.
        m_contactCursor = 0;
        return {nextContacts()};
    }
    if (code == u"2 " || code == u"42") return {nextContacts()};
    if (code == u"5 ") {
        const int folder = number(arg, &ok);
        if (!ok || !m_model.FindFolder(folder)) return {error(u"No such folder"_s)};
        return {firstMessage(folder)};
    }
    if (code == u"6 ") return {nextMessages()};
    if (code == u"15") {
        const int folder = number(arg, &ok);
        if (!ok || !m_model.FindFolder(folder)) return {error(u"No such folder"_s)};
        // Empties the folder but keeps the folder itself, whether or not it is a system folder.
        m_model.messages.removeIf([folder](const PhoneMessage& m) { return m.folder == folder; });
        return {u"OK"_s};
    }
    // The send window's size display: how many SMS the text would take.
    if (code == u"50") return {u"OK\t"_s + QString::number(SmsParts(arg))};
    // Returns a PhoneReply directly because the answer may be raw bytes.
    if (code == u"30") return fileTransfer(arg);

    if (code == u"16") return {createFolder(args)};
    if (code == u"21") {
        // The size check keeps args[1] in range, and a missing folder returns before args[1] is
        // read.
        PhoneFolder* f = args.size() >= 2 ? m_model.FindFolder(number(args[0], &ok)) : nullptr;
        if (!f || PhoneModel::IsSystemFolder(f->id) || args[1].isEmpty())
            return {error(u"Cannot rename this folder"_s)};
        f->name = args[1];
        return {u"OK"_s};
    }
    if (code == u"18") {
        const int id = number(arg, &ok);
        if (!ok || !m_model.FindFolder(id) || PhoneModel::IsSystemFolder(id))
            return {error(u"Cannot delete this folder"_s)};
        // The folder goes with everything below it.
        QList<int> doomed{id};
        // An index loop, because doomed grows while it is walked, collecting children, then their
        // children.
        for (qsizetype i = 0; i < doomed.size(); ++i)
            for (const PhoneFolder& f : m_model.folders)
                if (f.parent == doomed[i]) doomed.append(f.id);
        m_model.folders.removeIf([&](const PhoneFolder& f) { return doomed.contains(f.id); });
        m_model.messages.removeIf([&](const PhoneMessage& m) { return doomed.contains(m.folder); });
        return {u"OK"_s};
    }
    if (code == u"17") {
        bool ok2 = false;
        const int id = args.size() >= 2 ? number(args[0], &ok) : 0;
        const int parent = args.size() >= 2 ? number(args[1], &ok2) : 0;
        PhoneFolder* f = m_model.FindFolder(id);
        // A parent of 0 means the top level, which needs no folder to exist.
        if (!f || PhoneModel::IsSystemFolder(id) || !ok2 || (parent != 0 && !m_model.FindFolder(parent)))
            return {error(u"Cannot move this folder"_s)};
        // Walks up from the new parent. Moving 5 under 7, where 7's parent is 5, meets 5 on the
        // way and is refused.
        for (int p = parent; p != 0;) { // no folder may end up below itself
            if (p == id) return {error(u"Cannot move a folder below itself"_s)};
            const PhoneFolder* up = m_model.FindFolder(p);
            p = up ? up->parent : 0;
        }
        f->parent = parent;
        return {u"OK"_s};
    }
    if (code == u"7 ") return {createMessage(args, false)};
    if (code == u"12") return {createMessage(args, true)};
    if (code == u"9 ") {
        // args.value gives an empty id when no argument was sent.
        const int at = m_model.FindMessage(args.value(0));
        if (at < 0) return {error(u"No such message"_s)};
        m_model.messages.removeAt(at);
        return {u"OK"_s};
    }
    if (code == u"10") {
        const int at = m_model.FindMessage(args.value(0));
        if (at < 0 || args.size() < 3) return {error(u"No such message"_s)};
        // Only a third argument of exactly 1 marks the message read; any other value, or a
        // non-number, marks it unread.
        m_model.messages[at].read = number(args[2], &ok) == 1;
        return {u"OK"_s};
    }
    if (code == u"22") {
        if (args.size() < 6) return {error(u"Incomplete appointment"_s)};
        m_model.appointments.append(args);
        return {u"OK"_s};
    }
    if (code == u"23") {
        if (args.size() < 2) return {error(u"Incomplete note"_s)};
        m_model.notes.append(args);
        return {u"OK"_s};
    }
    if (code == u"95") {
        const int id = number(args.value(0), &ok);
        if (!ok || args.size() < 2) return {error(u"Bad text"_s)};
        // The id 999999 marks the end of the phone texts. Any other id stores everything after the
        // first tab, tabs included.
        if (id == 999999)
            m_model.phoneTextsComplete = true;
        else
            m_model.phoneTexts.insert(id, arg.section(u'\t', 1));
        return {u"OK"_s};
    }
    return {error(u"Unknown command"_s)};
}

// ---- Events ----------------------------------------------------------------------------------------

QString CommandHandler::ping(const QString& argument)
{
    // A non-numeric counter after "Nr:" stores 0.
    if (argument.startsWith(u"Nr:")) m_lastPing = argument.mid(3).toInt();
    // Queued events come first, one per ping; then a pending "XXX"; then a ringing number. So a
    // ringing call goes unreported while events wait.
    if (!m_events.isEmpty()) {
        const Event e = m_events.takeFirst();
        // The entry id is not passed through field, and it is empty for MMS and notices.
        return u"OK\t1\t"_s + field(e.number) + u'\t' + field(e.name) + u'\t' + field(e.body) + u'\t' +
               e.entryId;
    }
    if (m_reportTaken) {
        m_reportTaken = false;
        return u"OK\t2\tXXX"_s;
    }
    if (m_call == Call::Ringing) return u"OK\t2\t"_s + field(m_callNumber);
    return u"OK\t2\t"_s;
}

QString CommandHandler::InjectSms(const QString& number, const QString& name, const QString& body)
{
    PhoneMessage m;
    // The stored message and the queued event share one entry id, so the PC can match the event to
    // the message in folder 1.
    m.entryId = m_model.NewEntryId();
    m.folder = 1;
    m.numbers = {number};
    m.name = name;
    m.body = body;
    m.date = QDateTime::currentDateTime();
    m_model.messages.append(m);
    m_events.append({number, name, body, m.entryId});
    return m.entryId;
}

void CommandHandler::InjectMms(const QString& number, const QString& name)
{
    // No message is stored; the event only carries "New MMS" as its body.
    m_events.append({number, name, u"New MMS"_s, QString()});
}

void CommandHandler::InjectNotice(const QString& number, const QString& name, const QString& body)
{
    m_events.append({number, name, body, QString()});
}

void CommandHandler::Ring(const QString& number)
{
    m_call = Call::Ringing;
    m_callNumber = number;
    // Without this, a pending "XXX" from an earlier call would be reported at the next ping
    // instead of the new ringing number.
    m_reportTaken = false;
}

bool CommandHandler::Take()
{
    if (m_call != Call::Ringing) return false;
    m_call = Call::Active;
    // The next ping reports "XXX" once the call is taken.
    m_reportTaken = true;
    m_model.calls.append({m_callNumber, u"in"_s, QDateTime::currentDateTime()});
    return true;
}

bool CommandHandler::End()
{
    if (m_call == Call::None) return false;
    // A ringing call that ends is logged as missed. An active call was logged when it began, so
    // ending it only queues the "XXX".
    if (m_call == Call::Ringing)
        m_model.calls.append({m_callNumber, u"missed"_s, QDateTime::currentDateTime()});
    else
        m_reportTaken = true; // the PC hides its call window on "XXX"
    m_call = Call::None;
    return true;
}

// The PC's Hang up: a ringing call is rejected, which the phone reports as ended ("XXX") and
// keeps as rejected, not as missed; an active call ends.
bool CommandHandler::HangUp()
{
    // Anything not ringing is left to End: an active call ends, and no call gives false.
    if (m_call != Call::Ringing) return End();
    m_model.calls.append({m_callNumber, u"rejected"_s, QDateTime::currentDateTime()});
    m_reportTaken = true;
    m_call = Call::None;
    return true;
}

QString CommandHandler::CallState() const
{
    switch (m_call) {
    case Call::Ringing:
        return u"ringing\t"_s + m_callNumber;
    case Call::Active:
        return u"active\t"_s + m_callNumber;
    case Call::None:
        break;
    }
    return u"idle"_s;
}

// ---- Lists -----------------------------------------------------------------------------------------

QString CommandHandler::messageRecord(const PhoneMessage& m) const
{
    QStringList numbers;
    // Several numbers are joined with carriage returns, the same separator createMessage splits "7
    // " numbers on.
    for (const QString& n : m.numbers)
        numbers << field(n);
    return u"OK\t"_s + m.entryId + u'\t' + numbers.join(u'\r') + u'\t' + field(m.body) + u'\t' +
           wireDate(m.date) + u'\t' + (m.read ? u"1"_s : u"0"_s);
}

QString CommandHandler::contactRecord(const PhoneContact& c) const
{
    QString number = field(c.number);
    // A number "555" with kind M goes out as "555[M]". The picture reference is not passed through
    // field.
    if (!c.kind.isNull()) number += u'[' + QString(c.kind) + u']';
    return u"OK\t"_s + field(c.name) + u'\t' + number + u'\t' + c.PictureReference() + u'\t' +
           field(c.company) + u'\t' + field(c.category);
}

QString CommandHandler::firstMessage(int folder)
{
    QList<const PhoneMessage*> inFolder;
    // Pointers are used only to sort and collect entry ids. The cursor keeps ids, so a message
    // deleted between batches is just skipped.
    for (const qsizetype at : m_model.messages.InFolder(folder))
        inFolder << &m_model.messages.at(at);
    // Oldest first; stable_sort keeps messages with equal dates in list order.
    std::stable_sort(inFolder.begin(), inFolder.end(),
                     [](const PhoneMessage* a, const PhoneMessage* b) { return a->date < b->date; });
    m_folderCursor.clear();
    for (const PhoneMessage* m : inFolder)
        m_folderCursor << m->entryId;
    return nextMessages();
}

QString CommandHandler::nextMessages()
{
    QStringList records;
    // The end record counts toward the batch only when the cursor runs out inside it.
    while (records.size() < m_batch) {
        if (m_folderCursor.isEmpty()) {
            records << u"OK"_s; // an empty entry id ends the folder
            break;
        }
        const int at = m_model.FindMessage(m_folderCursor.takeFirst());
        if (at >= 0) // deleted meanwhile: skip
            records << messageRecord(m_model.messages.at(at));
    }
    return records.join(kSeparator);
}

QString CommandHandler::nextContacts()
{
    QStringList records;
    while (records.size() < m_batch) {
        // -1 marks a list already finished, so further continuations give the end record again.
        if (m_contactCursor < 0 || m_contactCursor >= m_model.contacts.size()) {
            m_contactCursor = -1;
            records << u"OK\t\t"_s; // empty name and number end the list
            break;
        }
        records << contactRecord(m_model.contacts[m_contactCursor++]);
    }
    return records.join(kSeparator);
}

// ---- Changes ---------------------------------------------------------------------------------------

QString CommandHandler::sendSms(const QStringList& args)
{
    if (args.size() < 3) return error(u"Incomplete message"_s);
    // Recipient text first, delivery report flag last; the body is what lies between.
    const QString recipients = args.first();
    const QString report = args.last();
    // "555\tHello\tworld\t1" gives recipients "555", body "Hello\tworld" and report "1".
    const QString body = args.mid(1, args.size() - 2).join(u'\t');
    const QStringList numbers = recipientNumbers(recipients);
    if (numbers.isEmpty()) return error(u"No recipient"_s);
    PhoneMessage m;
    m.entryId = m_model.NewEntryId();
    // Filed in folder 3 and read. The sent log keeps the recipient text as given, not the split
    // numbers.
    m.folder = 3;
    m.numbers = numbers;
    m.body = body;
    m.date = QDateTime::currentDateTime();
    m.read = true;
    m_model.messages.append(m);
    m_model.sent.append({m.entryId, recipients, body, report == u"1", m.date});
    return u"OK\t"_s + m.entryId + u'\t' + wireDate(m.date);
}

QString CommandHandler::createFolder(const QStringList& args)
{
    bool ok = false;
    // With fewer than two arguments ok stays false, so the check fails before args[1] is read.
    const int parent = args.size() >= 2 ? number(args[0], &ok) : 0;
    if (!ok || (parent != 0 && !m_model.FindFolder(parent)) || args[1].trimmed().isEmpty())
        return error(u"Cannot create this folder"_s);
    const int id = m_model.NewFolderId();
    m_model.folders.append({id, args[1], parent});
    return u"OK\t"_s + QString::number(id);
}

// "7 ":  folder \t number \t body \t date
// "12":  entry id \t folder \t class \t recipients \t sender \t body \t date \t flags
QString CommandHandler::createMessage(const QStringList& args, bool extended)
{
    if (args.size() < (extended ? 8 : 4)) return error(u"Incomplete message"_s);
    bool ok = false;
    const int folder = number(args[extended ? 1 : 0], &ok);
    if (!ok || !m_model.FindFolder(folder)) return error(u"No such folder"_s);
    PhoneMessage m;
    m.folder = folder;
    if (extended) {
        const int flags = args[7].toInt();
        // Bit 4 marks an outgoing message, whose numbers come from the recipients; otherwise the
        // sender is converted to an entry. Bit 1 marks it read.
        const bool outgoing = flags & 4;
        // A given entry id is kept only when it is non-empty and unused; otherwise a new one is
        // made, so no two messages share an id.
        m.entryId = !args[0].isEmpty() && m_model.FindMessage(args[0]) < 0 ? args[0] : m_model.NewEntryId();
        m.numbers = outgoing ? recipientNumbers(args[3]) : QStringList{senderEntry(args[4])};
        m.body = args[5];
        m.date = parseWireDate(args[6]);
        m.read = flags & 1;
    } else {
        m.entryId = m_model.NewEntryId();
        // Empty parts are dropped, so a trailing carriage return adds no number.
        m.numbers = args[1].split(u'\r', Qt::SkipEmptyParts);
        m.body = args[2];
        m.date = parseWireDate(args[3]);
        m.read = true;
    }
    m_model.messages.append(m);
    return u"OK\t"_s + m.entryId;
}

PhoneReply CommandHandler::fileTransfer(const QString& path)
{
    PhoneReply reply;
    reply.isRaw = true;
    // The reply body is the contact's picture bytes, whose path matches.
    if (const PhoneContact* c = m_model.FindPicture(path)) reply.raw = c->picture;
    return reply; // no such file: an empty body, which the PC takes as a failure
}

} // namespace tv::phone
