#pragma once
// The automation methods by which another program reaches Tellvane: "SendSMS", "MakeCall" and
// "QueryStatus". They run in a process of their own (tellvanectl, `Tellvane --automation`) and
// work only on the files and named events the running program shares:
//
//   "Folders/outboxapi.dat"  messages queued here, merged into the outbox by the running program
//   "call.dat"               the number of a call to place: UTF-16LE, one 16-bit zero after it
//   "enable.lck"             held by the running program while a phone is connected
//   "Global\TELLVANE"        pulsed: the running program writes its lists and pulses back
//   "Global\TELLVANECALL"    pulsed: the running program places the call of "call.dat"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tv {

// Where the automation methods find the installation's files.
struct AutomationFiles {
    QString dataFolder; // without trailing "/"
    QString deviceId;   // CurDeviceID; empty before the first phone (lists in the store folder)

    QString StoreFolder() const { return dataFolder + QStringLiteral("/Folders"); }
    QString DeviceList(const QString& listName) const;
};

// Every "$$" of `text` becomes CR LF. Queues one message per recipient into "outboxapi.dat".
// Results: the LocalId of the last message queued (0 or more); -1 the recipient text cannot be
// used (`why` says why, a number longer than 32 characters among the reasons; nothing queued); -3
// the text is longer than 1,600 characters (kTextTooLong, nothing queued); -5 the queue file
// cannot be read; -2 it cannot be written.
int AutomationSendSMS(const AutomationFiles& files, const QString& numbers, const QString& text,
                      bool deliveryReport, QString* why = nullptr);

// The longest number "call.dat" carries.
inline constexpr int kCallNumberLimit = 2047;

// Results: 0 the running program was told to place the call; 1 written, but no phone is
// connected; -2 "call.dat" cannot be created; -1 it was written short; -3 the number is longer
// than kCallNumberLimit or holds a control character (nothing written).
int AutomationMakeCall(const AutomationFiles& files, const QString& number);

// -1: 1 while a phone is connected, else 0. Otherwise where the message `localId` lies now:
// 1 outbox, 2 sent, 3 not yet merged from the automation queue, 4 deleted, 5 drafts, -1 nowhere.
int AutomationQueryStatus(const AutomationFiles& files, int localId);

// The number of "call.dat" (empty when there is none or it is not a whole UTF-16 text).
QString ReadCallFile(const QString& dataFolder);

// The running program's side of "Global\TELLVANECALL": places the call of "call.dat" through the
// device link when a phone is connected. Returns the link's result, or -3 when nothing was done.
int PlaceRequestedCall(const QString& dataFolder);

// The three methods as a command line: "send-sms NUMBERS TEXT [--delivery-report]",
// "make-call NUMBER", "query-status ID". Prints the result code on `out`; returns the exit code
// (0 when the method ran, 2 for a usage error).
int RunAutomationCommand(const AutomationFiles& files, const QStringList& arguments, QTextStream& out,
                         QTextStream& err);

} // namespace tv
