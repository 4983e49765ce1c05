// The command set of the device link. Above each command: its code, argument and reply as they
// travel. Every command follows one pattern unless it says otherwise:
//   1. empty the output fields it fills;  2. Connect (a non-zero result is returned at once);
//   3. write its log line;  4. exchange (a negative result is returned at once);
//   5. "OK" first: take the reply fields, return the success result;
//   6. otherwise set the error text by the command's rule, log, return the error result.
// Error rules: (A) the text after the first tab; (B) field 1; (C) the reply from its fifth character on.
#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/RecordText.h"
#include "device/DeviceLink.h"
#include "device/DeviceLinkState.h"
#include "device/FileInPlace.h"

#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

// Joins argument fields with tabs.
QString Args(std::initializer_list<QString> fields)
{
    QString out;
    bool first = true;
    for (const QString& field : fields) {
        if (!first) out += u'\t';
        out += field;
        first = false;
    }
    return out;
}

QString Num(int value)
{
    return QString::number(value);
}

// The error result of the commands that pass on the byte count of an error reply.
constexpr int kByteCount = std::numeric_limits<int>::min();

bool VersionBelow(const QString& version, QStringView bound)
{
    return QStringView(version).compare(bound, Qt::CaseSensitive) < 0;
}

} // namespace

// Status followed by tabs: the (A) / (C) texts and the common result shape of the commands that
// change the phone or drive the calls.
int DeviceLink::simpleCommand(QStringView code, const QString& argument, const QString& logLine,
                              int errorResult, const QString& errorFormat, bool ruleC,
                              const QString& failureLogPrefix)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    int r = connectLocked();
    if (r != 0) return r;
    if (!logLine.isEmpty()) Log().Write(LogExcerpt(logLine));
    r = SendCommand(code, argument);
    if (r < 0) return r;
    if (IsSuccessReply(state.reply)) return 0;
    const QString detail = ruleC ? ErrorTextFromFifth(state.reply) : ErrorText(state.reply);
    state.errorText = errorFormat.isEmpty() ? detail : QString(errorFormat).replace(u"%s"_s, detail);
    if (!failureLogPrefix.isEmpty()) Log().Write(failureLogPrefix + LogExcerpt(state.errorText));
    return errorResult == kByteCount ? r : errorResult;
}

// ---- Link maintenance ------------------------------------------------------------------------------

int DeviceLink::openIfNeeded()
{
    if (!m_wifiMode && !m_bluetoothMode && m_usbMode) {
        std::lock_guard lock(m_state);
        m_host = u"127.0.0.1"_s;
    }
    if (m_reconnectNeeded) {
        if (!m_wifiMode && !m_usbMode && !m_bluetoothMode) return -3;
        const int r = connectLocked();
        if (r != 0) return r;
        m_reconnectNeeded = false;
    }
    return 0;
}

// "98" poll.  Argument: none.  Reply: anything; only that one came counts.
int DeviceLink::Poll()
{
    std::lock_guard lock(m_link);
    int r = openIfNeeded();
    if (r != 0) return r;
    r = SendCommand(u"98");
    if (r > 0) r = 0;
    if (r < 0 && IsOpen()) closeLocked();
    return r;
}

// "4 " ping.  Argument: "Nr:%i" with the ping counter.
// Reply:  OK                                   nothing happened
//         OK \t 1 \t number \t name \t body \t entry id      an incoming SMS
//         OK \t k \t call field                 the call state ("XXX" taken or ended, empty none)
int DeviceLink::Ping()
{
    std::lock_guard lock(m_link);
    int r = openIfNeeded();
    if (r != 0) return r;
    const int counter = ++m_pingCounter;
    if (Log().IsEnabled()) // twice a second for as long as the program runs: skip the text when off
        Log().Write(QString::asprintf("SendCommand(CMD_PING, Nr:%i)", counter));
    r = SendCommand(u"4 ", QString::asprintf("Nr:%i", counter));
    if (r < 0 && IsOpen()) closeLocked();
    return r;
}

// "99" quit.  Argument: none.  Reply: not looked at.
int DeviceLink::Quit()
{
    std::lock_guard lock(m_link);
    const int r = connectLocked();
    if (r != 0) return r;
    Log().Write(u"CMD_QUIT"_s);
    SendCommand(u"99");
    return 0;
}

// "11" device identifier.  Argument: "1" (the phone does not look at it).
// Reply:  OK \t identifier \t display name [\t ignored]
// "96" version.  Argument: none.
// Reply:  OK \t app version \t protocol version (none = "2.1")
int DeviceLink::GetDeviceID(QString& identifier, QString& name)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    identifier.clear();
    name.clear();
    const QString flag = u"1"_s;
    if (connectLocked() == 0) {
        Log().Write(u"GetDeviceID"_s + flag);
        const int r = SendCommand(u"11", flag);
        if (r >= 0) {
            if (IsSuccessReply(state.reply)) {
                identifier = FieldOf(state.reply, 1);
                name = FieldOf(state.reply, 2);
                Log().Write(u"GetDeviceID="_s + identifier + name);
            } else {
                state.errorText = ErrorTextFromFifth(state.reply);
                Log().Write(u"GetDeviceID failed:"_s + state.errorText);
            }
        }
    }
    const int r = SendCommand(u"96");
    if (r >= 0 && IsSuccessReply(state.reply)) {
        const QString app = FieldOf(state.reply, 1);
        const QString protocol = FieldOf(state.reply, 2);
        std::lock_guard stateLock(m_state);
        m_appVersion = app;
        m_protocolVersion = protocol.isEmpty() ? u"2.1"_s : protocol;
    }
    return r;
}

// ---- Calls -----------------------------------------------------------------------------------------

// "35" call.  Argument: the number.  Reply: OK, or error \t text (rule B).
int DeviceLink::Call(const QString& number)
{
    std::lock_guard lock(m_link);
    const QString arg = WireField(number);
    const int r = simpleCommand(u"35", arg, u"Call:"_s + arg, kByteCount, {}, false, {});
    if (r > 0) mine().errorText = FieldOf(mine().reply, 1);
    return r;
}

// "36" answer the ringing call.  Argument: none.  Reply: OK, or error \t text (rule B).
int DeviceLink::Answer()
{
    std::lock_guard lock(m_link);
    const int r = simpleCommand(u"36", {}, {}, kByteCount, {}, false, {});
    if (r > 0) {
        mine().errorText = FieldOf(mine().reply, 1);
        Log().Write(u"Answer error:"_s + mine().errorText);
    }
    return r;
}

// "37" hang up.  Argument: none.  Reply: OK, or error \t text (rule B).
int DeviceLink::HangUp()
{
    std::lock_guard lock(m_link);
    const int r = simpleCommand(u"37", {}, {}, kByteCount, {}, false, {});
    if (r > 0) mine().errorText = FieldOf(mine().reply, 1);
    return r;
}

// ---- Sending ---------------------------------------------------------------------------------------

// "3 " send an SMS.  Argument: recipient text \t body \t delivery report "1" or "0".
// Reply:  OK \t entry id \t yyyyMMddhhmmss (the phone's time, may be empty)
int DeviceLink::SendSMS(const QString& recipients, const QString& body, const QString& deliveryReport,
                        QString& entryId)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    entryId.clear();
    int r = connectLocked();
    if (r != 0) return r;
    const QString arg = Args({WireField(recipients), WireField(body), WireField(deliveryReport)});
    Log().Write(u"SendSMS:"_s + LogExcerpt(arg));
    notices().PostStatus(status::BusyStart);
    state.sentDateValid = false;
    r = SendCommand(u"3 ", arg);
    if (r >= 0) {
        if (IsSuccessReply(state.reply)) {
            entryId = RecordSafeText(FieldOf(state.reply, 1).trimmed());
            const QString date = FieldOf(state.reply, 2);
            if (!date.isEmpty()) {
                state.sentDate = WireDate::Parse(date);
                state.sentDateValid = state.sentDate.IsValid();
            }
            state.reply.clear();
            if (entryId.isEmpty()) Log().Write(u"SendSMS() entryid missing!!!"_s);
            r = 0;
        } else {
            state.errorText = u"Error sending SMS to %1. %2"_s.arg(recipients, ErrorText(state.reply));
            r = 1;
        }
    }
    notices().PostStatus(status::BusyStop);
    return r;
}

// ---- Reading the phone -----------------------------------------------------------------------------

int DeviceLink::readRecord(QStringView code, const QString& argument, bool contact)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    if (contact)
        state.contact = {};
    else
        state.message = {};
    const QString errorFormat = contact ? u"Error getting contact. %1"_s : u"Error getting message. %1"_s;
    if (!TakeQueued()) {
        int r = connectLocked();
        if (r != 0) return r;
        r = SendCommand(code, argument);
        if (r < 0) return r;
        if (IsSuccessReply(state.reply)) SplitBatch();
    }
    if (!IsSuccessReply(state.reply)) {
        state.errorText = errorFormat.arg(ErrorText(state.reply));
        return -3;
    }
    if (contact) {
        state.contact = ParseContactReply(state.reply);
        return state.contact.name.isEmpty() && FieldOf(state.reply, 2).isEmpty() ? 1 : 0;
    }
    state.message = ParseMessageReply(state.reply);
    return state.message.entryId.isEmpty() ? 1 : 0;
}

// "41" first contact ("1 " while the app version is below "17").  Argument: none.
// Reply:  OK \t name \t number[kind \t picture \t company \t category
//         empty name and number end the list; records may come batched.
int DeviceLink::FirstContact()
{
    std::lock_guard lock(m_link);
    mine().batch.clear();
    return readRecord(VersionBelow(AppVersion(), u"17") ? u"1 " : u"41", {}, true);
}

// "42" next contact ("2 " while the app version is below "17").  As the first contact.
int DeviceLink::NextContact()
{
    return readRecord(VersionBelow(AppVersion(), u"17") ? u"2 " : u"42", {}, true);
}

// "5 " first message of a folder.  Argument: "%i" folder id.
// Reply:  OK \t entry id \t numbers (CR-separated) \t body \t yyyyMMddhhmmss \t read flag
//         an empty entry id ends the folder; records may come batched.
// Records still queued from an earlier folder read belong to that folder and are dropped.
int DeviceLink::FirstMessage(int folderId)
{
    std::lock_guard lock(m_link);
    mine().batch.clear();
    return readRecord(u"5 ", Num(folderId), false);
}

// "6 " next message.  Argument: "-1".  As the first message.
int DeviceLink::NextMessage()
{
    return readRecord(u"6 ", u"-1"_s, false);
}

// "15" delete the messages of a folder.  Argument: "%i" folder id.  Reply: OK, or error \t text.
int DeviceLink::DeleteFolderMessages(int folderId)
{
    return simpleCommand(u"15", Num(folderId), {}, -3, u"Error getting message. %s"_s, false, {});
}

// "50" message count.  Argument: the number.  Reply: OK \t count
// The last number and its count are remembered, so asking again costs no exchange. A count the
// phone refused is remembered as -1 (no count); a link failure remembers nothing, so the next
// pass asks again.
int DeviceLink::CountSMS(const QString& number)
{
    std::lock_guard lock(m_link);
    if (!linkState().connected || VersionBelow(AppVersion(), u"25")) return -1;
    if (number == m_countNumber) return m_countResult;
    CallerState& state = mine();
    m_countNumber.clear();
    m_countResult = -1;
    int r = connectLocked();
    if (r != 0) return r;
    const QString arg = WireField(number);
    Log().Write(u"CountSMS:"_s + LogExcerpt(arg));
    r = SendCommand(u"50", arg);
    if (r < 0) return r;
    m_countNumber = number;
    if (IsSuccessReply(state.reply)) {
        m_countResult = DecimalValue(FieldOf(state.reply, 1));
        return m_countResult;
    }
    state.errorText = FieldOf(state.reply, 1);
    return -1;
}

// "30" file transfer.  Argument: the file's path on the phone.
// Reply:  the file's bytes as the body (on TCP cut to an even count); fewer than 3 units = no file.
bool DeviceLink::GetFile(const QString& phonePath, const QString& targetFile)
{
    std::lock_guard lock(m_link);
    if (!m_wifiMode && !m_usbMode && !m_bluetoothMode) return false;
    CallerState& state = mine();
    if (connectLocked() != 0) return false;
    const int r = SendCommand(u"30", WireField(phonePath), true);
    if (r < 0) return false;
    const QByteArray bytes = state.rawReply;
    const qsizetype units = m_bluetoothMode ? bytes.size() : state.reply.size();
    if (units < 3) return false;

    // Moved whole over the target, so a transfer that breaks off never leaves a half picture; a
    // picture that did not change leaves its file alone.
    return WriteFileIfChanged(targetFile, bytes);
}

// ---- Changing the phone ----------------------------------------------------------------------------

// "16" create a folder.  Argument: parent id \t name.  Reply: OK \t new folder id
int DeviceLink::CreateFolder(int parentId, const QString& name)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    state.createdFolderId = 0;
    const QString arg = Args({Num(parentId), WireField(name)});
    const int r =
        simpleCommand(u"16", arg, u"CreateFolder:"_s + arg, 1, u"Error CreateFolder %s"_s, false, {});
    if (r == 1) Log().Write(LogExcerpt(state.errorText));
    if (r != 0) return r;
    const QString id = state.reply.mid(3).trimmed();
    if (id.isEmpty()) {
        Log().Write(u"CreateFolder() id missing!!!"_s);
        return 2;
    }
    state.createdFolderId = DecimalValue(id);
    return 0;
}

// "21" rename a folder.  Argument: folder id \t new name.  Reply: OK, or error \t text.
int DeviceLink::RenameFolder(int folderId, const QString& name)
{
    const QString arg = Args({Num(folderId), WireField(name)});
    return simpleCommand(u"21", arg, u"RenameFolder:"_s + arg, 1, u"Error RenameFolder %s"_s, false, {});
}

// "18" delete a folder.  Argument: folder id.  Reply: OK, or error \t text.
int DeviceLink::DeleteFolder(int folderId)
{
    const QString arg = Num(folderId);
    return simpleCommand(u"18", arg, u"DeleteFolder:"_s + arg, 1, u"Error DeleteFolder %s"_s, false, {});
}

// "17" move a folder.  Argument: folder id \t new parent id.  Reply: OK, or error \t text.
int DeviceLink::MoveFolder(int folderId, int newParentId)
{
    const QString arg = Args({Num(folderId), Num(newParentId)});
    return simpleCommand(u"17", arg, u"MoveFolder:"_s + arg, 1, u"Error MoveFolder %s"_s, false, {});
}

// "7 " create a message.  Argument: folder id \t number \t body \t yyyyMMddhhmmss.
// Reply:  OK \t entry id  (the entry id is the reply from its fourth character on)
int DeviceLink::CreateMessage(int folderId, const QString& number, const QString& body, const WireDate& date)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    state.createdEntryId.clear();
    const QString arg = Args({Num(folderId), WireField(number), WireField(body), date.ToText()});
    const int r =
        simpleCommand(u"7 ", arg, u"CreateMessage:"_s + arg, 1, {}, true, u"CreateMessage failed:"_s);
    if (r == 0) state.createdEntryId = RecordSafeText(state.reply.mid(3));
    return r;
}

// "12" create a message from an import.  Argument: entry id \t folder id \t message class \t
// recipients \t sender \t body \t date text as imported \t flags.  Reply: as "7 ".
int DeviceLink::CreateMessageEx(const QString& entryId, int folderId, const QString& messageClass,
                                const QString& recipients, const QString& sender, const QString& body,
                                const QString& dateText, int flags)
{
    std::lock_guard lock(m_link);
    CallerState& state = mine();
    state.createdEntryId.clear();
    const QString arg =
        Args({WireField(entryId), Num(folderId), WireField(messageClass), WireField(recipients),
              WireField(sender), WireField(body), WireField(dateText), Num(flags)});
    const int r =
        simpleCommand(u"12", arg, u"CreateMessageEx:"_s + arg, 1, {}, true, u"CreateMessageEx failed:"_s);
    if (r == 0) state.createdEntryId = RecordSafeText(state.reply.mid(3));
    return r;
}

// "9 " delete a message.  Argument: entry id \t folder id.  Reply: OK, or error text from the 5th char.
int DeviceLink::DeleteItem(const QString& entryId, int folderId)
{
    return simpleCommand(u"9 ", Args({WireField(entryId), Num(folderId)}), {}, 1, {}, true,
                         u"DeleteItem failed:"_s);
}

// "10" set the read flag.  Argument: entry id \t folder id \t 1 read / 0 unread.  Reply: as "9 ".
int DeviceLink::SetReadFlag(const QString& entryId, int folderId, bool read)
{
    return simpleCommand(u"10", Args({WireField(entryId), Num(folderId), Num(read ? 1 : 0)}), {}, 1, {}, true,
                         u"SetReadFlag failed:"_s);
}

// ---- Organiser -------------------------------------------------------------------------------------

// "22" appointment.  Argument: subject \t location \t text \t start \t end \t reminder minutes (-1 none).
bool DeviceLink::MakeAppointment(const QString& subject, const QString& location, const QString& text,
                                 const WireDate& start, const WireDate& end, int reminderMinutes)
{
    const QString arg = Args({WireField(subject), WireField(location), WireField(text), start.ToText(),
                              end.ToText(), Num(reminderMinutes)});
    return simpleCommand(u"22", arg, u"MakeAppointment"_s + arg, 1, {}, true, u"MakeAppointment failed:"_s) ==
           0;
}

// "23" note.  Argument: name to save as \t text.
bool DeviceLink::MakeNote(const QString& name, const QString& text)
{
    const QString arg = Args({WireField(name), WireField(text)});
    return simpleCommand(u"23", arg, u"MakeNote"_s + arg, 1, {}, true, u"MakeNote failed:"_s) == 0;
}

// ---- Phone texts -----------------------------------------------------------------------------------

// "95" one screen text of the phone.  Argument: string number \t text; "999999 \t xx" ends the list.
// Replies are not looked at.
int DeviceLink::SendPhoneTexts(const PhoneTexts& texts)
{
    std::lock_guard lock(m_link);
    if (!texts.languageFileInUse || !texts.text || AppVersion().isEmpty()) return 0;
    int r = connectLocked();
    if (r != 0) return r;
    QList<int> ids;
    for (int i = 0; i <= 4; ++i)
        ids << 30000 + i << 30100 + i;
    for (int i = 0; i < 47; ++i)
        ids << 30200 + i;
    int sent = 0;
    for (int id : ids) {
        const QString text = texts.text(id);
        if (text.isEmpty()) continue;
        r = SendCommand(u"95", Args({Num(id), WireField(text)}));
        if (r < 0) return r;
        ++sent;
    }
    r = SendCommand(u"95", Args({Num(999999), u"xx"_s}));
    return r < 0 ? r : sent;
}

} // namespace tv
