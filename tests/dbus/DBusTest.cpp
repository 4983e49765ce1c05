// The running program on a private session bus (the test runs under dbus-run-session): the
// interface it offers is the one described in the tree, an SMS queued with dbus-send reaches the
// simulated phone, status and call answer as tellvanectl does, and the signals follow the phone.

#include "tests/support/TestSupport.h"
#include "tests/sync/connSimPhone.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using tv::test::SimPhone;
using tv::test::TempFolder;
using tv::test::waitFor;

namespace {

// One string serves as both the bus name and the interface name. It is used to subscribe to
// signals, to build every method call, to pick the interface out of introspection text and as the
// dbus-send destination.
const QString kService = u"org.tellvane.Tellvane"_s;
const QString kPath = u"/org/tellvane/Tellvane"_s;
const QString kInterface = u"org.tellvane.Tellvane"_s;

// Every signal of the interface, as it arrived.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // Signals are appended in arrival order by Record and never cleared, so a test sees everything
    // heard since SetUp subscribed. Qt's D-Bus layer delivers them only while events are
    // processed.
    QList<QDBusMessage> received;
    // A signal matches only when both the member name and the whole argument list compare equal,
    // so ConnectionStateChanged with {true} does not match an earlier {false}.
    bool Has(const QString& member, const QVariantList& arguments) const
    {
        for (const QDBusMessage& m : received)
            if (m.member() == member && m.arguments() == arguments) return true;
        return false;
    }
public Q_SLOTS:
    // Connected in SetUp to each of the three signals. Taking the whole QDBusMessage keeps the
    // member name, which Has and the tests filter on.
    void Record(const QDBusMessage& message) { received.append(message); }
};

// "method Name(in-types)out-types" and "signal Name(types)" of the interface in an introspection text.
QStringList membersOf(const QString& xml)
{
    QStringList members;
    QXmlStreamReader reader(xml);
    // Introspection lists several interfaces, and the described file may too. Only elements inside
    // the one named kInterface are collected.
    bool inInterface = false;
    QString current, in, out;
    while (!reader.atEnd()) {
        reader.readNext();
        const QString name = reader.name().toString();
        // The flag is set or cleared before the skip below, so the interface's own start and end
        // elements never reach the member branches.
        if (reader.isStartElement() && name == u"interface"_s)
            inInterface = reader.attributes().value(u"name"_s) == kInterface;
        else if (reader.isEndElement() && name == u"interface"_s)
            inInterface = false;
        if (!inInterface) continue;
        if (reader.isStartElement() && (name == u"method"_s || name == u"signal"_s)) {
            // For example "method SendSMS". Each new method or signal starts with empty argument
            // strings, so types never leak from the previous member.
            current = name + u' ' + reader.attributes().value(u"name"_s).toString();
            in.clear();
            out.clear();
        } else if (reader.isStartElement() && name == u"arg"_s) {
            // A signal's arguments are all sent, whatever direction a description gives them.
            const bool isOut =
                !current.startsWith(u"signal"_s) && reader.attributes().value(u"direction"_s) == u"out"_s;
            (isOut ? out : in) += reader.attributes().value(u"type"_s).toString();
        } else if (reader.isEndElement() && (name == u"method"_s || name == u"signal"_s)) {
            // A method with string, string and boolean in-arguments and one int32 out-argument
            // becomes "method Name(ssb)i".
            members << current + u'(' + in + u')' + out;
        }
    }
    // Sorting makes the comparison independent of declaration order. Overloaded or repeated names
    // stay as separate entries.
    members.sort();
    return members;
}

// Each test gets a fresh data folder, a simulated phone generated from a fixed seed, and a
// headless program started on that folder.
class DBusInterfaceTest : public ::testing::Test {
protected:
    // The order matters. The ini must carry the phone's port before the program reads it, and the
    // subscriptions come before the start so an early ConnectionStateChanged is not missed.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(phone.Ready());
        tv::test::writeFile(dir.file(u"Tellvane.ini"_s),
                            QStringLiteral("[settings]\nPort=%1\nEnableUSB=1\nEnableLogging=1\nShowGuide=0\n")
                                .arg(phone.Port())
                                .toUtf8());
        // The pairing test removes pairings.json and restarts the program to get a phone this
        // installation has never seen.
        phone.TrustIn(dir.path());
        for (const char* member : {"IncomingSMS", "CallStateChanged", "ConnectionStateChanged"})
            ASSERT_TRUE(bus.connect(kService, kPath, kInterface, QString::fromLatin1(member), &heard,
                                    SLOT(Record(QDBusMessage))));
        // The program's output goes straight to the test's own streams. Nothing is read back from
        // it, and no pipe can fill and stall it.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
        ASSERT_TRUE(program.waitForStarted());
        // The program is usable only once it owns the well-known name. A test calling earlier
        // would get a service-unknown error.
        ASSERT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(kService).value(); },
                            std::chrono::seconds(20)));
    }
    // The SMS test already ends the program with SIGTERM to check its exit code, so this kill only
    // happens when a test stops early.
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // A blocking call with a 30-second limit. On failure it returns an error message whose
    // argument list is empty, so value(0).toInt() gives 0.
    QDBusMessage Call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        m.setArguments(arguments);
        return bus.call(m, QDBus::Block, 30000);
    }
    // Per these tests, -1 asks about the connection (1 connected, 0 not). A message id answers 2
    // once sent and -1 when unknown.
    int Status(int id) { return Call(u"QueryStatus"_s, {id}).arguments().value(0).toInt(); }

    QDBusConnection bus = QDBusConnection::sessionBus();
    SignalLog heard;
    TempFolder dir;
    SimPhone phone{{u"--generate"_s, u"5"_s, u"--seed"_s, u"3"_s}};
    QProcess program;
};

} // namespace

TEST_F(DBusInterfaceTest, OffersTheInterfaceDescribedInTheTree)
{
    QFile described(QStringLiteral(TELLVANE_DBUS_XML));
    ASSERT_TRUE(described.open(QIODevice::ReadOnly));
    const QStringList expected = membersOf(QString::fromUtf8(described.readAll()));
    // The fixed count keeps a parse that finds nothing from passing: two empty lists would
    // otherwise compare equal.
    ASSERT_EQ(expected.size(), 11) << expected.join(u' ').toStdString();
    const QDBusMessage introspection = bus.call(QDBusMessage::createMethodCall(
        kService, kPath, u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s));
    EXPECT_EQ(membersOf(introspection.arguments().value(0).toString()).join(u'\n').toStdString(),
              expected.join(u'\n').toStdString());
}

// Headless pairing: a phone whose key this installation has never seen waits in `tellvanectl
// pairing` with the code the phone shows, is not used, and is used once accepted.
TEST_F(DBusInterfaceTest, APhoneWaitsInTellvanectlPairingUntilAccepted)
{
    // With pairings.json gone before the restart, the phone's key is unknown to the program and
    // the phone must wait for acceptance.
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return !bus.interface()->isServiceRegistered(kService).value(); }));
    QFile::remove(dir.file(u"pairings.json"_s));
    program.start(tv::test::binFolder() + u"/Tellvane"_s, {u"--headless"_s, u"--data-dir"_s, dir.path()});
    ASSERT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(kService).value(); },
                        std::chrono::seconds(20)));
    // Every call gets the fixture's --data-dir appended. The output is trimmed so a single listing
    // line compares without its newline.
    auto ctl = [&](const QStringList& arguments, int* exitCode = nullptr) {
        QProcess p;
        p.start(tv::test::binFolder() + u"/tellvanectl"_s, arguments + QStringList{u"--data-dir"_s, dir.path()});
        p.waitForFinished(30000);
        if (exitCode) *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    QString listed;
    // The phone appears in the listing only after it has connected and asked to pair, so the
    // listing is polled for up to 30 seconds.
    ASSERT_TRUE(waitFor([&] { return (listed = ctl({u"pairing"_s})).startsWith(u"SIM-0001\t"_s); },
                        std::chrono::seconds(30)));
    const QString code = phone.State().value(u"code"_s).toString();
    ASSERT_EQ(code.size(), 8);
    EXPECT_EQ(listed, u"SIM-0001\tSimulated phone\t"_s + code + u"\tencrypted"_s);
    const QJsonArray json = QJsonDocument::fromJson(ctl({u"pairing"_s, u"--json"_s}).toUtf8()).array();
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json.at(0).toObject().value(u"code"_s).toString(), code);
    // A waiting phone does not count as connected; the connection status stays 0 until acceptance.
    EXPECT_EQ(Status(-1), 0);
    EXPECT_EQ(phone.State().value(u"pairing"_s).toString(), u"waiting"_s);

    int exitCode = -1;
    ctl({u"pairing"_s, u"accept"_s, u"SIM-0001"_s}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return Status(-1) == 1; }, std::chrono::seconds(30)));
    // Accepting a second time finds nothing waiting and exits with 1. The listing is empty
    // afterwards.
    ctl({u"pairing"_s, u"accept"_s, u"SIM-0001"_s}, &exitCode);
    EXPECT_EQ(exitCode, 1) << "nothing waits any more";
    EXPECT_TRUE(ctl({u"pairing"_s}).isEmpty());
}

TEST_F(DBusInterfaceTest, SmsQueuedOverTheBusReachesThePhoneAndSignalsFollowIt)
{
    // Connected: the signal, and the status query of a connection says so.
    ASSERT_TRUE(
        waitFor([&] { return heard.Has(u"ConnectionStateChanged"_s, {true}); }, std::chrono::seconds(30)));
    EXPECT_EQ(Status(-1), 1);

    // dbus-send, as a desktop script would.
    QProcess send;
    // The body's "$$" arrives at the phone as "\r\n". The literal reply format prints the returned
    // id as "int32 N".
    send.start(u"dbus-send"_s, {u"--session"_s, u"--print-reply=literal"_s, u"--dest="_s + kService, kPath,
                                kInterface + u".SendSMS"_s, u"string:0151234567<Anna Berg>"_s,
                                u"string:Hi$$from the bus"_s, u"boolean:false"_s});
    ASSERT_TRUE(send.waitForFinished(30000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().constData();
    const QString reply = QString::fromUtf8(send.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(reply.startsWith(u"int32 "_s)) << reply.toStdString();
    // Skips the six characters of "int32 " to read the queued message id.
    const int id = reply.mid(6).toInt();
    EXPECT_GE(id, 0);
    // Status 2 is what a message queued this way reaches once the simulated phone has it.
    ASSERT_TRUE(waitFor([&] { return Status(id) == 2; }, std::chrono::seconds(30)));
    const QJsonArray sent = phone.Dump().value(u"sent"_s).toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value(u"recipients"_s).toString(), u"0151234567<Anna Berg>"_s);
    EXPECT_EQ(sent[0].toObject().value(u"body"_s).toString(), u"Hi\r\nfrom the bus"_s);

    // The same results as tellvanectl: a recipient text that cannot be used, an unknown message.
    EXPECT_EQ(Call(u"SendSMS"_s, {u"\"0151<Anna"_s, u"x"_s, false}).arguments().value(0).toInt(), -1);
    // Longer than any SMS, or a number longer than any phone's: refused, nothing queued.
    const QDBusMessage tooLong = Call(u"SendSMS"_s, {u"0151"_s, QString(1601, u'a'), false});
    // A 1601-character text is one over the limit named in the message. It comes back as an
    // InvalidArgs error, not as -1.
    EXPECT_EQ(tooLong.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(tooLong.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
    EXPECT_TRUE(tooLong.errorMessage().contains(u"1600"_s)) << tooLong.errorMessage().toStdString();
    // A 33-digit number is refused with the plain -1 result rather than an error reply.
    EXPECT_EQ(Call(u"SendSMS"_s, {QString(33, u'1'), u"x"_s, false}).arguments().value(0).toInt(), -1);
    EXPECT_EQ(Status(987654), -1);
    // A number of only whitespace is rejected with an error reply.
    const QDBusMessage empty = Call(u"MakeCall"_s, {u" "_s});
    EXPECT_EQ(empty.type(), QDBusMessage::ErrorMessage);

    // A call placed over the bus reaches the phone.
    EXPECT_EQ(Call(u"MakeCall"_s, {u"0170555"_s}).arguments().value(0).toInt(), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            // Calls reach the phone asynchronously, so its dump is polled until one carries the
            // dialled number.
            for (const QJsonValue& c : phone.Dump().value(u"calls"_s).toArray())
                if (c.toObject().value(u"number"_s).toString() == u"0170555"_s) return true;
            return false;
        },
        std::chrono::seconds(20)));

    // The phone's events become heard.
    ASSERT_TRUE(phone.Control(u"sms\t+4917012345\tBen\tAre you there?"_s).startsWith(u"OK"_s));
    ASSERT_TRUE(waitFor(
        [&] {
            // Only arguments 1 to 3 are checked: number, name and text of the incoming SMS.
            for (const QDBusMessage& m : heard.received)
                if (m.member() == u"IncomingSMS"_s && m.arguments().value(1) == u"+4917012345"_s &&
                    m.arguments().value(2) == u"Ben"_s && m.arguments().value(3) == u"Are you there?"_s)
                    return true;
            return false;
        },
        std::chrono::seconds(20)));
    // A ring becomes CallStateChanged with state 1 and the caller's number.
    ASSERT_EQ(phone.Control(u"ring\t+4917099"_s), u"OK"_s);
    ASSERT_TRUE(waitFor(
        [&] {
            return heard.Has(u"CallStateChanged"_s, {1, u"+4917099"_s});
        },
        std::chrono::seconds(20)));
    // Ending the call gives state 3 with an empty number string.
    ASSERT_EQ(phone.Control(u"end"_s), u"OK"_s);
    ASSERT_TRUE(waitFor(
        [&] {
            return heard.Has(u"CallStateChanged"_s, {3, QString()});
        },
        std::chrono::seconds(20)));

    // At the end the name goes with the program, and the connection is reported lost first.
    ::kill(pid_t(program.processId()), SIGTERM);
    // A clean SIGTERM shutdown exits 0 and has released the bus name by the time the process is
    // gone.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(bus.interface()->isServiceRegistered(kService).value());
}

#include "DBusTest.moc"

TEST_F(DBusInterfaceTest, TellvanectlImportHandsTheFileToTheRunningProgramAndReportsTheEnd)
{
    ASSERT_TRUE(
        waitFor([&] { return heard.Has(u"ConnectionStateChanged"_s, {true}); }, std::chrono::seconds(30)));
    // The phone may already hold generated messages, so the import is judged by how many are
    // added.
    const int before = phone.Dump().value(u"messages"_s).toArray().size();
    const QString file = dir.file(u"in.xml"_s);
    tv::test::writeFile(
        file, "<ExportResult><Device><DeviceID>other</DeviceID></Device><Folders><Folder>"
              "<FolderID>1</FolderID><ParentFolderID>0</ParentFolderID><Level>0</Level>"
              "<Name>Inbox</Name></Folder></Folders><Items>"
              "<Item><FolderID>1</FolderID><EntryID>X1</EntryID><Message>one &amp; &lt;two&gt;</Message>"
              "<Recipients/><Sender>\"Ann\"&lt;0151&gt;</Sender><DateTime>20240101100000</DateTime>"
              "<Flags>1</Flags></Item>"
              "<Item><FolderID>1</FolderID><EntryID>X2</EntryID><Message>three</Message>"
              "<Recipients/><Sender>\"Ben\"&lt;0152&gt;</Sender><DateTime>20240102100000</DateTime>"
              "<Flags>0</Flags></Item></Items></ExportResult>");
    // The import runs through the program on the bus and may take a while, hence the 60-second
    // limit.
    auto ctl = [&](const QString& path, QString* out, QString* err) {
        QProcess p;
        p.start(tv::test::binFolder() + u"/tellvanectl"_s, {u"--data-dir"_s, dir.path(), u"import"_s, path});
        p.waitForFinished(60000);
        *out = QString::fromUtf8(p.readAllStandardOutput());
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString out, err;
    ASSERT_EQ(ctl(file, &out, &err), 0) << err.toStdString();
    // Both items are new to the phone; none count as already there or skipped.
    EXPECT_EQ(out, u"2 messages imported, 0 already there, 0 skipped\n"_s);
    const QJsonArray messages = phone.Dump().value(u"messages"_s).toArray();
    ASSERT_EQ(messages.size(), before + 2);
    EXPECT_EQ(messages.last().toObject().value(u"body"_s).toString(), u"three"_s);

    // A FIFO is no export file: refused at once, over the bus as by tellvanectl, while the program
    // goes on answering; nothing waits for a writer that never comes.
    const QString fifo = dir.file(u"fifo.xml"_s);
    // Opening a FIFO for reading blocks until a writer appears. The Import call must refuse it
    // without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The refusal is a normal reply with -1 first and the reason as the third argument, not a
    // D-Bus error.
    const QDBusMessage refused = Call(u"Import"_s, {fifo});
    ASSERT_EQ(refused.type(), QDBusMessage::ReplyMessage) << refused.errorMessage().toStdString();
    EXPECT_EQ(refused.arguments().value(0).toInt(), -1);
    EXPECT_TRUE(refused.arguments().value(2).toString().contains(u"not a regular file"_s))
        << refused.arguments().value(2).toString().toStdString();
    // The program still answers after the refusal and the phone is still connected.
    EXPECT_EQ(Status(-1), 1);

    // A truncated export fails with exit 1 and a line position. The phone's message count stays
    // where the first import left it.
    tv::test::writeFile(file, "<ExportResult><Device>");
    EXPECT_EQ(ctl(file, &out, &err), 1);
    EXPECT_TRUE(err.contains(u"At line 1"_s)) << err.toStdString();
    EXPECT_EQ(phone.Dump().value(u"messages"_s).toArray().size(), before + 2);
}
