// DeviceLink and the command set against tellvane-phone, the program that plays the phone.
#include "tests/device/LinkFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// A running tellvane-phone on free ports, with its control channel.
class PhoneProcess {
public:
    explicit PhoneProcess(QStringList args)
    {
        m_process.setProgram(binFolder() + u"/tellvane-phone"_s);
        m_process.setArguments(QStringList{u"--port"_s, u"0"_s, u"--control"_s, u"0"_s} + args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        QString out;
        waitFor([&] {
            m_process.waitForReadyRead(50);
            out += QString::fromUtf8(m_process.readAllStandardOutput());
            return out.contains(u"ready"_s) || m_process.state() == QProcess::NotRunning;
        });
        const auto commands = QRegularExpression(u"commands on [\\d.]+:(\\d+)"_s).match(out);
        const auto control = QRegularExpression(u"control on [\\d.]+:(\\d+)"_s).match(out);
        commandPort = commands.captured(1).toInt();
        m_control.connectToHost(u"127.0.0.1"_s, quint16(control.captured(1).toInt()));
        m_control.waitForConnected(5000);
    }
    ~PhoneProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
    }

    // One control line; the reply line without its line end.
    QString Control(const QString& line)
    {
        m_control.write(line.toUtf8() + '\n');
        m_control.flush();
        while (!m_control.canReadLine())
            if (!m_control.waitForReadyRead(5000)) return {};
        return QString::fromUtf8(m_control.readLine()).trimmed();
    }
    QJsonObject Dump()
    {
        const QString reply = Control(u"dump"_s);
        return QJsonDocument::fromJson(reply.mid(3).toUtf8()).object();
    }

    int commandPort = 0;

private:
    QProcess m_process;
    QTcpSocket m_control;
};

class AgainstPhone : public LinkFixture {
protected:
    void Start(QStringList args = {u"--generate"_s, u"40"_s}, const QString& expectedId = u"SIM-0001"_s)
    {
        phone = std::make_unique<PhoneProcess>(args);
        ASSERT_GT(phone->commandPort, 0);
        PointAt(phone->commandPort);
        QString id, name;
        ASSERT_GT(link->GetDeviceID(id, name), 0);
        EXPECT_EQ(id, expectedId);
    }
    void TearDown() override
    {
        phone.reset();
        LinkFixture::TearDown();
    }

    std::unique_ptr<PhoneProcess> phone;
};

int CountIn(const QJsonArray& items, const char16_t* key, int value)
{
    int n = 0;
    for (const QJsonValue& v : items)
        n += v.toObject().value(QString::fromUtf16(key)).toInt() == value;
    return n;
}

} // namespace

TEST_F(AgainstPhone, ReadsEveryContactAndEveryFolderBatchedOrNot)
{
    for (const QString& batch : {u"1"_s, u"7"_s}) {
        Start({u"--generate"_s, u"120"_s, u"--batch"_s, batch});
        const QJsonObject dump = phone->Dump();
        EXPECT_EQ(link->AppVersion(), u"31"_s);

        int contacts = 0;
        int kinds = 0;
        for (int r = link->FirstContact(); r == 0; r = link->NextContact()) {
            ++contacts;
            const ContactFields c = link->CurrentContact();
            EXPECT_FALSE(c.number.contains(u'['));
            kinds += !c.kind.isNull();
        }
        EXPECT_EQ(contacts, dump.value(u"contacts"_s).toArray().size()) << "batch " << batch.toStdString();
        EXPECT_GT(kinds, 0);

        for (const QJsonValue& f : dump.value(u"folders"_s).toArray()) {
            const int folder = f.toObject().value(u"id"_s).toInt();
            int read = 0;
            for (int r = link->FirstMessage(folder); r == 0; r = link->NextMessage()) {
                ++read;
                const MessageFields m = link->CurrentMessage();
                EXPECT_TRUE(m.dateValid) << m.dateText.toStdString();
                EXPECT_FALSE(m.body.isEmpty());
            }
            EXPECT_EQ(read, CountIn(dump.value(u"messages"_s).toArray(), u"folder", folder)) << folder;
        }
    }
}

TEST_F(AgainstPhone, SendingAndChangingArriveOnThePhone)
{
    Start();
    QString entryId;
    ASSERT_EQ(link->SendSMS(u"+4915100001<Anna>,\"+4915100002<Ben, Jr>\""_s, u"Grüße 😀\nzwei Zeilen"_s,
                            u"1"_s, entryId),
              0);
    EXPECT_FALSE(entryId.isEmpty());
    EXPECT_TRUE(link->SentDateValid());

    ASSERT_EQ(link->CreateFolder(0, u"Reisen"_s), 0);
    const int folder = link->CreatedFolderId();
    EXPECT_GE(folder, 1000);
    EXPECT_EQ(link->RenameFolder(folder, u"Reisen 2024"_s), 0);
    ASSERT_EQ(link->CreateMessage(folder, u"+491"_s, u"draft"_s, {2024, 1, 2, 3, 4, 5}), 0);
    const QString created = link->CreatedEntryId();
    EXPECT_EQ(link->SetReadFlag(created, folder, true), 0);
    EXPECT_EQ(link->RenameFolder(1, u"Not mine"_s), 1);
    EXPECT_FALSE(link->LastErrorText().isEmpty());

    const QJsonObject dump = phone->Dump();
    const QJsonObject sent = dump.value(u"sent"_s).toArray().last().toObject();
    EXPECT_EQ(sent.value(u"entryId"_s).toString(), entryId);
    EXPECT_EQ(sent.value(u"body"_s).toString(), u"Grüße 😀\nzwei Zeilen"_s);
    EXPECT_TRUE(sent.value(u"deliveryReport"_s).toBool());
    bool found = false;
    for (const QJsonValue& v : dump.value(u"messages"_s).toArray()) {
        const QJsonObject m = v.toObject();
        if (m.value(u"entryId"_s).toString() == entryId) {
            EXPECT_EQ(m.value(u"numbers"_s).toArray().size(), 2);
        }
        if (m.value(u"entryId"_s).toString() == created) {
            found = true;
            EXPECT_EQ(m.value(u"folder"_s).toInt(), folder);
            EXPECT_EQ(m.value(u"date"_s).toString(), u"2024-01-02T03:04:05"_s);
        }
    }
    EXPECT_TRUE(found);

    EXPECT_EQ(link->DeleteItem(created, folder), 0);
    EXPECT_EQ(link->DeleteItem(created, folder), 1);
    EXPECT_EQ(link->DeleteFolder(folder), 0);
    EXPECT_TRUE(link->MakeNote(u"note"_s, u"text"_s));
    EXPECT_EQ(phone->Dump().value(u"notes"_s).toArray().size(), 1);
}

TEST_F(AgainstPhone, PicturesComeThroughTheFileTransfer)
{
    Start();
    TempFolder folder;
    int fetched = 0;
    for (int r = link->FirstContact(); r == 0; r = link->NextContact()) {
        const ContactFields c = link->CurrentContact();
        if (c.picture.isEmpty()) continue;
        const QString target = folder.file(QString::number(fetched) + u".jpg"_s);
        ASSERT_TRUE(link->GetFile(c.picture, target));
        const QByteArray bytes = readFile(target);
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8") || bytes.startsWith("\x89PNG"));
        ++fetched;
    }
    EXPECT_GT(fetched, 0);
    EXPECT_FALSE(link->GetFile(u"/no/such/file.jpg"_s, folder.file(u"x.jpg"_s)));
}

TEST_F(AgainstPhone, PingsCarryTheEventsOfThePhone)
{
    Start();
    EXPECT_EQ(link->Ping(), 8 + 2 * 5); // "OK\t2\t": no call
    EXPECT_EQ(link->Reply(), u"OK\t2\t"_s);

    const QString injected = phone->Control(u"sms\t+4917012345\tZoë\tHallo 👋\\nWie geht's?"_s);
    ASSERT_TRUE(injected.startsWith(u"OK\t"_s));
    ASSERT_GT(link->Ping(), 0);
    EXPECT_EQ(link->Reply(), u"OK\t1\t+4917012345\tZoë\tHallo 👋\nWie geht's?\t"_s + injected.mid(3));

    ASSERT_EQ(phone->Control(u"mms\t+4917012345"_s), u"OK"_s);
    ASSERT_GT(link->Ping(), 0);
    EXPECT_EQ(FieldOf(link->Reply(), 4), u"New MMS"_s);
    EXPECT_EQ(FieldOf(link->Reply(), 5), u""_s);

    // A call rings, is taken and ends; the PC answers it itself in between.
    ASSERT_EQ(phone->Control(u"ring\t+4930999"_s), u"OK"_s);
    QStringList callFields;
    link->Ping();
    callFields << FieldOf(link->Reply(), 2);
    link->Ping();
    callFields << FieldOf(link->Reply(), 2);
    EXPECT_EQ(link->Answer(), 0);
    link->Ping();
    callFields << FieldOf(link->Reply(), 2);
    link->Ping();
    callFields << FieldOf(link->Reply(), 2);
    EXPECT_EQ(callFields, (QStringList{u"+4930999"_s, u"+4930999"_s, u"XXX"_s, u""_s}));
    EXPECT_EQ(link->HangUp(), 0);
    EXPECT_GT(link->Answer(), 0); // nothing rings any more
    EXPECT_EQ(link->LastErrorText(), u"No call is ringing"_s);
}

TEST_F(AgainstPhone, FaultsGiveTheLinkResults)
{
    Start();
    link->SetReplyLimit(std::chrono::milliseconds(400));

    ASSERT_EQ(phone->Control(u"fault\trefuse"_s), u"OK"_s);
    EXPECT_EQ(link->RenameFolder(1000, u"x"_s), 1);
    EXPECT_EQ(link->LastErrorText(), u"Error RenameFolder Refused by the phone"_s);

    const struct {
        const char* fault;
        int result;
    } faults[] = {
        {"fault\tclose-mid-frame", -1},
        {"fault\tlate\t2000", -1},
        {"fault\tlength\t900", -1},
        {"fault\tbad-header", 8},
    };
    for (const auto& f : faults) {
        ASSERT_EQ(phone->Control(QString::fromUtf8(f.fault)), u"OK"_s);
        EXPECT_EQ(link->Poll(), f.result < 0 ? f.result : 0) << f.fault;
        // Whatever happened, the next poll finds the phone again.
        EXPECT_EQ(link->Poll(), 0) << f.fault;
    }

    ASSERT_EQ(phone->Control(u"fault\tdrop"_s), u"OK"_s);
    // The drop may reach the link before or during the next exchange; either way it fails once
    // and the link comes back.
    int failures = 0;
    for (int i = 0; i < 3; ++i)
        failures += link->Poll() != 0;
    EXPECT_EQ(failures, 1);
}

TEST_F(AgainstPhone, LoadsAndDumpsAPhone)
{
    TempFolder folder;
    const QString in = folder.file(u"phone.json"_s);
    const QString out = folder.file(u"out.json"_s);
    writeFile(in, R"({"device":{"id":"P-42","name":"Test phone","appVersion":"16"},
        "folders":[{"id":1001,"name":"Trips","parent":0}],
        "messages":[{"entryId":"A1","folder":1001,"numbers":["+4930"],"body":"Tab\there","date":"2024-02-03T04:05:06","read":true}],
        "contacts":[{"name":"Old","number":"0301234"}]})");
    Start({u"--load"_s, in, u"--dump"_s, out}, u"P-42"_s);
    // App version "16" is below "17": the old contact codes, and no kind letter.
    ASSERT_EQ(link->FirstContact(), 0);
    EXPECT_EQ(link->CurrentContact().number, u"0301234"_s);
    ASSERT_EQ(link->FirstMessage(1001), 0);
    // A tab cannot travel inside a field: the phone sends a space.
    EXPECT_EQ(link->CurrentMessage().body, u"Tab here"_s);
    EXPECT_EQ(link->CurrentMessage().date, (WireDate{2024, 2, 3, 4, 5, 6}));
    EXPECT_EQ(link->NextMessage(), 1);
    phone.reset(); // SIGTERM: the phone writes its dump on the way out
    const QJsonObject dump = QJsonDocument::fromJson(readFile(out)).object();
    EXPECT_EQ(dump.value(u"device"_s).toObject().value(u"id"_s).toString(), u"P-42"_s);
    EXPECT_EQ(dump.value(u"messages"_s).toArray().size(), 1);
}
