// The command set, written as request/reply scripts against the raw phone: each row is the call,
// the command texts that must go out, the replies that come back and what the command makes of them.
#include "core/LinkState.h"
#include "tests/device/LinkFixture.h"
#include "tests/device/RawPhone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <climits>
#include <deque>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// When a row expects this value, Play accepts any result above 0 instead of an exact match, for
// commands that return the reply's byte count.
constexpr int kPositive = INT_MIN; // any result above 0 (a byte count)

// The command is compared with the text of the frame the link sent, and the reply is the phone's
// answer to it.
struct Exchange {
    QString command; // as it must arrive
    QString reply;
};

// run makes the call and returns the value checked against result, and check inspects the link
// afterwards. A non-empty appVersion makes Play call GetDeviceID first.
struct CommandCase {
    const char* name;
    std::function<int(DeviceLink&)> run;
    QList<Exchange> script;
    int result;
    std::function<void(DeviceLink&)> check = {};
    QString appVersion = {}; // set through GetDeviceID first when not empty
};

class Commands : public LinkFixture {
protected:
    // Runs one row against a fresh phone that plays the script in order.
    void Play(const CommandCase& c)
    {
        SCOPED_TRACE(c.name);
        // The identity exchanges are queued first, so the handler can answer purely by position.
        std::deque<Exchange> script;
        if (!c.appVersion.isEmpty()) {
            script.push_back({u"111"_s, u"OK\tID\tName"_s});
            script.push_back({u"96"_s, u"OK\t"_s + c.appVersion + u"\t4.4"_s});
        }
        for (const Exchange& e : c.script)
            script.push_back(e);
        std::mutex lock;
        // The incoming frame is ignored and the next reply is popped; once the script runs out the
        // phone answers ERR unexpected, and the extra command fails the comparison of sent texts.
        RawPhone phone([&](const QByteArray&) {
            std::lock_guard guard(lock);
            if (script.empty()) return RawPhone::Reply(u"ERR\tunexpected"_s);
            const Exchange e = script.front();
            script.pop_front();
            return RawPhone::Reply(e.reply);
        });
        PointAt(phone.Port());
        // The second field of the "96" reply is the app version, which the link keeps; commands
        // such as contacts and CountSMS choose by it.
        if (!c.appVersion.isEmpty()) {
            QString id, name;
            ASSERT_GE(link->GetDeviceID(id, name), 0);
        }
        const int result = c.run(*link);
        if (c.result == kPositive)
            EXPECT_GT(result, 0);
        else
            EXPECT_EQ(result, c.result);

        // The texts of all received frames, in order, must equal the prologue plus the row's
        // commands, so a missing, extra or reordered command fails.
        QStringList sent;
        for (const QByteArray& frame : phone.Frames())
            sent << RawPhone::Text(frame);
        QStringList expected;
        if (!c.appVersion.isEmpty()) expected << u"111"_s << u"96"_s;
        for (const Exchange& e : c.script)
            expected << e.command;
        EXPECT_EQ(sent, expected);
        if (c.check) c.check(*link);
    }
};

// These hold what GetDeviceID and SendSMS return through reference parameters, so that a check
// lambda, which gets only the link, can read them.
QString g_entryId;
QString g_id, g_name;

} // namespace

TEST_F(Commands, LinkMaintenanceAndIdentity)
{
    const CommandCase cases[] = {
        {"identity and versions",
         [](DeviceLink& l) { return l.GetDeviceID(g_id, g_name); },
         {{u"111"_s, u"OK\tIMEI-1\tPixel 😀\tignored"_s}, {u"96"_s, u"OK\t31\t4.4"_s}},
         kPositive,
         [](DeviceLink& l) {
             // The fourth reply field is dropped, and the emoji in the name survives the UTF-16
             // frame.
             EXPECT_EQ(g_id, u"IMEI-1"_s);
             EXPECT_EQ(g_name, u"Pixel 😀"_s);
             EXPECT_EQ(l.AppVersion(), u"31"_s);
             EXPECT_EQ(l.ProtocolVersion(), u"4.4"_s);
             EXPECT_TRUE(LogText().contains(u"GetDeviceID1"_s));
             EXPECT_TRUE(LogText().contains(u"GetDeviceID=IMEI-1Pixel "_s));
         }},
        {"identity refused, version still asked; no protocol means 2.1",
         [](DeviceLink& l) { return l.GetDeviceID(g_id, g_name); },
         {{u"111"_s, u"ERR\tnot paired"_s}, {u"96"_s, u"OK\t12"_s}},
         kPositive,
         [](DeviceLink& l) {
             // A refused identity leaves the id empty, but 96 is still sent and the result is
             // still positive; a version reply without a third field means protocol 2.1.
             EXPECT_TRUE(g_id.isEmpty());
             EXPECT_EQ(l.LastErrorText(), u"not paired"_s);
             EXPECT_EQ(l.AppVersion(), u"12"_s);
             EXPECT_EQ(l.ProtocolVersion(), u"2.1"_s);
             EXPECT_TRUE(LogText().contains(u"GetDeviceID failed:not paired"_s));
         }},
        {"quit", [](DeviceLink& l) { return l.Quit(); }, {{u"99"_s, u"whatever"_s}}, 0},
    };
    for (const auto& c : cases)
        Play(c);
}

TEST_F(Commands, Calls)
{
    // The refused call returns the reply frame's size: "ERR", tab, "no network", tab, "detail" is
    // 21 units, or 42 bytes, plus 8 for the header gives 50. The error text keeps only the second
    // field.
    const CommandCase cases[] = {
        {"call",
         [](DeviceLink& l) { return l.Call(u"+4930123"_s); },
         {{u"35+4930123"_s, u"OK"_s}},
         0,
         [](DeviceLink&) { EXPECT_TRUE(LogText().contains(u"Call:+4930123"_s)); }},
        {"call refused: rule B and the byte count",
         [](DeviceLink& l) { return l.Call(u"112"_s); },
         {{u"35112"_s, u"ERR\tno network\tdetail"_s}},
         8 + 2 * 21,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"no network"_s); }},
        {"answer refused is logged",
         [](DeviceLink& l) { return l.Answer(); },
         {{u"36"_s, u"ERR\tnot ringing"_s}},
         kPositive,
         [](DeviceLink&) { EXPECT_TRUE(LogText().contains(u"Answer error:not ringing"_s)); }},
        {"hang up", [](DeviceLink& l) { return l.HangUp(); }, {{u"37"_s, u"OK"_s}}, 0},
    };
    for (const auto& c : cases)
        Play(c);
}

TEST_F(Commands, SendSMS)
{
    // The command is "3 " followed by the number, body and delivery flag, joined by tabs. A line
    // break or emoji in the body goes out as it is, but a tab is sent as a space.
    const CommandCase cases[] = {
        {"success with the phone's time",
         [](DeviceLink& l) { return l.SendSMS(u"+491<Anna>"_s, u"Hi\nthere 😀"_s, u"1"_s, g_entryId); },
         {{u"3 +491<Anna>\tHi\nthere 😀\t1"_s, u"OK\t  E42 \t20240301101112"_s}},
         0,
         [](DeviceLink& l) {
             // The spaces around E42 are trimmed, and 20240301101112 splits into 2024-03-01
             // 10:11:12.
             EXPECT_EQ(g_entryId, u"E42"_s);
             EXPECT_TRUE(l.SentDateValid());
             EXPECT_EQ(l.SentDate(), (WireDate{2024, 3, 1, 10, 11, 12}));
             EXPECT_EQ(l.Reply(), u""_s);
         }},
        {"no entry id is still a success, and logged",
         [](DeviceLink& l) { return l.SendSMS(u"+492"_s, u"x"_s, u"0"_s, g_entryId); },
         {{u"3 +492\tx\t0"_s, u"OK"_s}},
         0,
         [](DeviceLink& l) {
             EXPECT_TRUE(g_entryId.isEmpty());
             // A bare OK still counts as success, but it gives no entry id and no valid sent date.
             EXPECT_FALSE(l.SentDateValid());
             EXPECT_TRUE(LogText().contains(u"SendSMS() entryid missing!!!"_s));
         }},
        {"error reply",
         [](DeviceLink& l) { return l.SendSMS(u"+493"_s, u"x"_s, u"0"_s, g_entryId); },
         {{u"3 +493\tx\t0"_s, u"ERR\tNo credit"_s}},
         1,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"Error sending SMS to +493. No credit"_s); }},
        {"a tab in the body cannot shift the delivery flag",
         [](DeviceLink& l) { return l.SendSMS(u"+494"_s, u"a\t1"_s, u"0"_s, g_entryId); },
         {{u"3 +494\ta 1\t0"_s, u"OK\tE1"_s}},
         0},
    };
    for (const auto& c : cases)
        Play(c);

    // The busy animation runs around the exchange.
    QList<int> codes;
    for (const Notice& n : recorder.Take())
        if (n.message == UM_STATUS && (n.wParam == status::BusyStart || n.wParam == status::BusyStop))
            codes << int(n.wParam);
    // Each of the four rows gives one pair, 51 then 50, around its exchange.
    EXPECT_EQ(codes, (QList<int>{51, 50, 51, 50, 51, 50, 51, 50}));
}

TEST_F(Commands, ContactsChooseTheirCodesByAppVersion)
{
    // Text order: "9" is above "17", "100" below it, and an empty version below everything.
    const struct {
        QString version;
        QString first, next;
    } versions[] = {{u"9"_s, u"41"_s, u"42"_s}, {u"100"_s, u"1 "_s, u"2 "_s}, {u"17"_s, u"41"_s, u"42"_s}};
    // The version is compared as text: "9" and "17" get 41 and 42, while "100" sorts below "17"
    // and keeps "1 " and "2 ".
    for (const auto& v : versions) {
        // FirstContact gets a record (0) and NextContact gets the empty "OK", tab, tab reply that
        // ends the list (1), so 0 * 10 + 1 = 1.
        const CommandCase c{
            "contact codes",
            [](DeviceLink& l) { return l.FirstContact() * 10 + l.NextContact(); },
            {{v.first, u"OK\tAnna\t0151234[M]\t/p/1.jpg\tACME\tFriends"_s}, {v.next, u"OK\t\t"_s}},
            1,
            {},
            v.version};
        Play(c);
    }
    // Without GetDeviceID the version is empty, which sorts below everything, so "1 " goes out.
    Play({"no version yet", [](DeviceLink& l) { return l.FirstContact(); }, {{u"1 "_s, u"OK\t\t"_s}}, 1});
}

TEST_F(Commands, ReadingContactsAndMessages)
{
    // Reads return 0 for a record, 1 at the end and -3 on ERR; the error text gets an "Error
    // getting contact." or "Error getting message." prefix.
    const CommandCase cases[] = {
        {"contact with kind letter",
         [](DeviceLink& l) { return l.FirstContact(); },
         {{u"1 "_s, u"OK\tAnna\t0151234[M]\t/p/1.jpg\tACME\tFriends"_s}},
         0,
         [](DeviceLink& l) {
             // The number field "0151234[M]" splits into the number and the kind letter M.
             const ContactFields c = l.CurrentContact();
             EXPECT_EQ(c.name, u"Anna"_s);
             EXPECT_EQ(c.number, u"0151234"_s);
             EXPECT_EQ(c.kind, u'M');
             EXPECT_EQ(c.picture, u"/p/1.jpg"_s);
         }},
        {"a contact with only a number is not the end",
         [](DeviceLink& l) { return l.FirstContact(); },
         {{u"1 "_s, u"OK\t\t+4930"_s}},
         0},
        {"contact error",
         [](DeviceLink& l) { return l.FirstContact(); },
         {{u"1 "_s, u"ERR\tlocked"_s}},
         -3,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"Error getting contact. locked"_s); }},
        {"empty folder", [](DeviceLink& l) { return l.FirstMessage(1); }, {{u"5 1"_s, u"OK"_s}}, 1},
        {"batched folder: one exchange for three records and the end",
         [](DeviceLink& l) {
             // One "5 3" reply carries three records separated by @$@$@ and a final OK that ends
             // the list. The script has no further command, so the link sends nothing more.
             int read = 0;
             for (int r = l.FirstMessage(3); r == 0; r = l.NextMessage())
                 ++read;
             return read;
         },
         {{u"5 3"_s,
           u"OK\tE1\t+491\ta\t20240101000000\t1\t@$@$@OK\tE2\t+491\r+492\tb\t20240102000000\t0\t@$@$@OK\tE3\t+493\tc\t-001-1-1-1-1-1\t0\t@$@$@OK"_s}},
         3,
         [](DeviceLink& l) { EXPECT_EQ(l.QueuedRecords(), 0); }},
        {"a new folder read drops what an earlier one left queued",
         [](DeviceLink& l) {
             // The first read queues E2, yet FirstMessage(2) must still send "5 2" and return E9:
             // 0 * 100 + 9 = 9.
             l.FirstMessage(1);
             return l.FirstMessage(2) * 100 + l.CurrentMessage().entryId.mid(1).toInt();
         },
         {{u"5 1"_s, u"OK\tE1\tn\tb\t20240101000000\t1\t@$@$@OK\tE2\tn\tb\t20240101000000\t1"_s},
          {u"5 2"_s, u"OK\tE9\tn\tb\t20240101000000\t1"_s}},
         9},
        {"next message",
         [](DeviceLink& l) { return l.NextMessage(); },
         {{u"6 -1"_s, u"OK\tE7\t+491\tHi\t20231231235959\t1"_s}},
         0,
         [](DeviceLink& l) {
             // With nothing queued, NextMessage sends "6 -1".
             const MessageFields m = l.CurrentMessage();
             EXPECT_EQ(m.entryId, u"E7"_s);
             EXPECT_TRUE(m.dateValid);
             EXPECT_EQ(m.readFlag, 1);
         }},
        {"message error",
         [](DeviceLink& l) { return l.FirstMessage(4); },
         {{u"5 4"_s, u"ERR\tno folder"_s}},
         -3,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"Error getting message. no folder"_s); }},
        {"delete a folder's messages",
         [](DeviceLink& l) { return l.DeleteFolderMessages(100001); },
         {{u"15100001"_s, u"ERR\tbusy"_s}},
         -3,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"Error getting message. busy"_s); }},
    };
    for (const auto& c : cases)
        Play(c);
}

TEST_F(Commands, ChangingThePhone)
{
    // Refusals return 1 with the text "Error <command> <reply>"; a tab in a folder name goes out
    // as a space, and an OK without an id returns 2.
    const CommandCase cases[] = {
        {"create folder",
         [](DeviceLink& l) { return l.CreateFolder(1, u"Trips\tcars"_s); },
         {{u"161\tTrips cars"_s, u"OK\t 1234 "_s}},
         0,
         [](DeviceLink& l) { EXPECT_EQ(l.CreatedFolderId(), 1234); }},
        {"create folder without an id",
         [](DeviceLink& l) { return l.CreateFolder(0, u"X"_s); },
         {{u"160\tX"_s, u"OK\t"_s}},
         2,
         [](DeviceLink&) { EXPECT_TRUE(LogText().contains(u"CreateFolder() id missing!!!"_s)); }},
        {"create folder refused",
         [](DeviceLink& l) { return l.CreateFolder(0, u"Y"_s); },
         {{u"160\tY"_s, u"ERR\tfull"_s}},
         1,
         [](DeviceLink& l) {
             EXPECT_EQ(l.LastErrorText(), u"Error CreateFolder full"_s);
             EXPECT_TRUE(LogText().contains(u"Error CreateFolder full"_s));
         }},
        {"rename",
         [](DeviceLink& l) { return l.RenameFolder(1001, u"Neu"_s); },
         {{u"211001\tNeu"_s, u"OK"_s}},
         0},
        {"delete folder refused",
         [](DeviceLink& l) { return l.DeleteFolder(1); },
         {{u"181"_s, u"ERR\tsystem folder"_s}},
         1,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"Error DeleteFolder system folder"_s); }},
        {"move", [](DeviceLink& l) { return l.MoveFolder(1002, 1001); }, {{u"171002\t1001"_s, u"OK"_s}}, 0},
        {"create message",
         [](DeviceLink& l) {
             // The WireDate goes out as 20240102030405; the empty WireDate in the next row goes
             // out as -001-1-1-1-1-1.
             return l.CreateMessage(4, u"+491"_s, u"draft"_s, {2024, 1, 2, 3, 4, 5});
         },
         {{u"7 4\t+491\tdraft\t20240102030405"_s, u"OK\tE77"_s}},
         0,
         [](DeviceLink& l) { EXPECT_EQ(l.CreatedEntryId(), u"E77"_s); }},
        {"create message refused: rule C",
         [](DeviceLink& l) { return l.CreateMessage(4, u"1"_s, u"b"_s, {}); },
         {{u"7 4\t1\tb\t-001-1-1-1-1-1"_s, u"ERR\tNo space"_s}},
         1,
         [](DeviceLink& l) {
             EXPECT_EQ(l.LastErrorText(), u"No space"_s);
             EXPECT_TRUE(LogText().contains(u"CreateMessage failed:No space"_s));
         }},
        {"create message from an import",
         [](DeviceLink& l) {
             // The empty first argument becomes an empty field right after the code 12.
             return l.CreateMessageEx({}, 1, u"IPM.SMS"_s, u"+491<A>"_s, u"+492"_s, u"hi"_s,
                                      u"20240102030405"_s, 5);
         },
         {{u"12\t1\tIPM.SMS\t+491<A>\t+492\thi\t20240102030405\t5"_s, u"OK\tE88"_s}},
         0,
         [](DeviceLink& l) { EXPECT_EQ(l.CreatedEntryId(), u"E88"_s); }},
        {"delete item", [](DeviceLink& l) { return l.DeleteItem(u"E1"_s, 2); }, {{u"9 E1\t2"_s, u"OK"_s}}, 0},
        {"set read flag refused",
         [](DeviceLink& l) { return l.SetReadFlag(u"E1"_s, 1, true); },
         {{u"10E1\t1\t1"_s, u"ERR\tgone"_s}},
         1,
         [](DeviceLink& l) { EXPECT_TRUE(LogText().contains(u"SetReadFlag failed:gone"_s)); }},
        {"appointment",
         [](DeviceLink& l) {
             // OK gives 1 and a refusal gives 0.
             return int(l.MakeAppointment(u"Dentist"_s, u"Main St"_s, u"bring card"_s, {2024, 5, 6, 9, 0, 0},
                                          {2024, 5, 6, 10, 0, 0}, -1));
         },
         {{u"22Dentist\tMain St\tbring card\t20240506090000\t20240506100000\t-1"_s, u"OK"_s}},
         1},
        {"note refused",
         [](DeviceLink& l) { return int(l.MakeNote(u"n1"_s, u"text"_s)); },
         {{u"23n1\ttext"_s, u"ERR\tread only"_s}},
         0,
         [](DeviceLink&) { EXPECT_TRUE(LogText().contains(u"MakeNote failed:read only"_s)); }},
    };
    for (const auto& c : cases)
        Play(c);
}

TEST_F(Commands, CountSMSAsksOncePerNumber)
{
    // CountSMS asks nothing unless the link state is connected; the last row below turns this off.
    linkState().connected = true;
    const CommandCase cases[] = {
        {"same number twice, then another",
         [](DeviceLink& l) {
             // The second call for +491 sends nothing and reuses 17: 17 * 10000 + 17 * 100 + 3 =
             // 171703. A refused number gives -1 twice with one exchange, so -1 * 10 - 1 = -11.
             const int a = l.CountSMS(u"+491"_s);
             const int b = l.CountSMS(u"+491"_s);
             const int c = l.CountSMS(u"+492"_s);
             return a * 10000 + b * 100 + c;
         },
         {{u"50+491"_s, u"OK\t17"_s}, {u"50+492"_s, u"OK\t3"_s}},
         171703,
         {},
         u"31"_s},
        {"a refused count is no count and is not asked again",
         [](DeviceLink& l) { return l.CountSMS(u"+493"_s) * 10 + l.CountSMS(u"+493"_s); },
         {{u"50+493"_s, u"ERR\tunknown"_s}},
         -11,
         [](DeviceLink& l) { EXPECT_EQ(l.LastErrorText(), u"unknown"_s); },
         u"31"_s},
        {"an app below 25 cannot count",
         [](DeviceLink& l) { return l.CountSMS(u"+491"_s); },
         {},
         -1,
         {},
         u"24"_s},
    };
    for (const auto& c : cases)
        Play(c);
    linkState().connected = false;
    // Once not connected, the call returns -1 and sends nothing.
    Play({"not connected", [](DeviceLink& l) { return l.CountSMS(u"+491"_s); }, {}, -1, {}, u"31"_s});
}

TEST_F(Commands, SendPhoneTextsInOrderSkippingEmptyTexts)
{
    QStringList expected;
    // The order is 30000 to 30004 interleaved with 30100 to 30104, then 30200 to 30245, and last
    // 999999 with xx.
    for (int i = 0; i <= 4; ++i)
        expected << u"95%1\tt%1"_s.arg(30000 + i) << u"95%1\tt%1"_s.arg(30100 + i);
    for (int i = 0; i < 46; ++i) // 30246 has no text
        expected << u"95%1\tt%1"_s.arg(30200 + i);
    expected << u"95999999\txx"_s;
    QList<Exchange> script;
    for (const QString& e : expected)
        script.append({e, u"OK"_s});
    const PhoneTexts texts{true, [](int id) { return id == 30246 ? QString() : u"t%1"_s.arg(id); }};
    // 56 counts the ten and the forty-six texts before the closing 999999 command.
    Play({"all texts", [&](DeviceLink& l) { return l.SendPhoneTexts(texts); }, script, 56, {}, u"31"_s});
    Play({"no language file",
          [&](DeviceLink& l) {
              // A false first field sends nothing and returns 0.
              return l.SendPhoneTexts({false, texts.text});
          },
          {},
          0,
          {},
          u"31"_s});
}

TEST_F(Commands, GetFileMovesTheWholeFileIntoPlace)
{
    TempFolder folder;
    const QString target = folder.file(u"1.jpg"_s);
    writeFile(target, "old picture");
    const QByteArray picture("\xFF\xD8\xFF\xE0 jpeg bytes \xFF\xD9", 18);
    // The handler reads file by reference, so reassigning it below changes the next answer.
    RawAnswer file{{RawPhone::Frame(picture)}};
    RawPhone phone([&](const QByteArray& frame) {
        return RawPhone::Text(frame) == u"30/photos/1.jpg"_s ? file : RawPhone::Reply(u"E"_s);
    });
    PointAt(phone.Port());
    // A reply of fewer than 3 units is no file: the old one stays.
    EXPECT_FALSE(link->GetFile(u"/photos/missing.jpg"_s, target));
    EXPECT_EQ(readFile(target), "old picture");
    EXPECT_TRUE(link->GetFile(u"/photos/1.jpg"_s, target));
    EXPECT_EQ(readFile(target), picture);

    // The same picture again leaves its file alone: same inode, same time; nothing left beside it.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
    // The same inode rules out a replace, and the old time rules out a rewrite in place.
    EXPECT_TRUE(link->GetFile(u"/photos/1.jpg"_s, target));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    // QDir::Hidden also lists dot files, so a temporary file left beside the target would show
    // here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"1.jpg"_s});

    // Other bytes replace it whole.
    const QByteArray other("\xFF\xD8 other pictures \xFF\xD9"); // an even count, as TCP carries it
    file = {{RawPhone::Frame(other)}};
    EXPECT_TRUE(link->GetFile(u"/photos/1.jpg"_s, target));
    EXPECT_EQ(readFile(target), other);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"1.jpg"_s});
    // A target that cannot be written: false, nothing left behind.
    EXPECT_FALSE(link->GetFile(u"/photos/1.jpg"_s, folder.file(u"no/such/folder/1.jpg"_s)));

    DeviceLink none;
    EXPECT_FALSE(none.GetFile(u"/photos/1.jpg"_s, target));
}
