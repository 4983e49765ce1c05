// The phone's answers, as scripts of command text and expected reply over a small fixed phone.
#include "phone/CommandHandler.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv::phone;

namespace {

// Inbox: two messages; a user folder 1000 "Trips" with one message and a subfolder 1001.
PhoneModel SmallPhone()
{
    // Folder entries are id, name and parent; message entries are entry id, folder, numbers, name,
    // text, date and read flag; contact entries end with a type letter, company, group and the
    // photo bytes served by the file transfer test.
    PhoneModel m;
    m.folders.append({1000, u"Trips"_s, 0});
    m.folders.append({1001, u"2024"_s, 1000});
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    m.messages.append({u"A"_s, 1, {u"+4915112345"_s}, u"Anna"_s, u"later"_s, t.addSecs(60), false});
    m.messages.append({u"B"_s, 1, {u"015112345"_s, u"+33"_s}, {}, u"earlier\ttab"_s, t, true});
    m.messages.append({u"C"_s, 1001, {u"+4930"_s}, {}, u"in 2024"_s, t, true});
    m.contacts.append({u"1"_s, u"Anna"_s, u"+4915112345"_s, u'M', u"ACME"_s, u"Friends"_s, "\xFF\xD8jpeg"});
    m.contacts.append({u"2"_s, u"Ben"_s, u"030123"_s, QChar(), {}, {}, {}});
    return m;
}

// One command sent to the handler together with the reply expected back.
struct Step {
    QString command;
    QString reply; // a regular expression when it starts with "~"
};

// Every step goes to the same handler in order, so listing cursors and queued events carry over
// between steps; a "~" reply is anchored at both ends, so the whole reply has to match.
void Play(CommandHandler& handler, const QList<Step>& steps)
{
    for (const Step& s : steps) {
        const QString got = handler.Handle(s.command).text;
        if (s.reply.startsWith(u'~'))
            EXPECT_TRUE(QRegularExpression(u"^"_s + s.reply.mid(1) + u"$"_s).match(got).hasMatch())
                << s.command.toStdString() << " -> " << got.toStdString();
        else
            EXPECT_EQ(got, s.reply) << s.command.toStdString();
    }
}

} // namespace

TEST(PhoneCommands, IdentityAndUnknownCommands)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // An empty command gets the same error as an unknown code.
    Play(h, {{u"111"_s, u"OK\tSIM-0001\tSimulated phone"_s},
             {u"96"_s, u"OK\t31\t4.4"_s},
             {u"98"_s, u"OK"_s},
             {u"99"_s, u"OK"_s},
             {u"77"_s, u"ERR\tUnknown command"_s},
             {u""_s, u"ERR\tUnknown command"_s}});
    // RefuseNext affects only the next command; the same command repeated afterwards succeeds.
    h.RefuseNext();
    Play(h, {{u"98"_s, u"ERR\tRefused by the phone"_s}, {u"98"_s, u"OK"_s}});
}

TEST(PhoneCommands, ListsOneByOneOrBatched)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // Oldest first; a tab in a body travels as a space; several numbers are CR-separated.
    Play(h, {{u"5 1"_s, u"OK\tB\t015112345\r+33\tearlier tab\t20240102030405\t1"_s},
             {u"6 -1"_s, u"OK\tA\t+4915112345\tlater\t20240102030505\t0"_s},
             {u"6 -1"_s, u"OK"_s},
             {u"6 -1"_s, u"OK"_s},
             {u"5 4"_s, u"OK"_s},
             {u"5 77"_s, u"ERR\tNo such folder"_s},
             {u"41"_s, u"OK\tAnna\t+4915112345[M]\t/contacts/photos/1.jpg\tACME\tFriends"_s},
             {u"42"_s, u"OK\tBen\t030123\t\t\t"_s},
             {u"42"_s, u"OK\t\t"_s},
             {u"2 "_s, u"OK\t\t"_s},
             {u"1 "_s, u"~OK\tAnna\t.*"_s}});
    // With a batch size of 5, a single reply carries every record joined by "@$@$@" and closed by
    // a final "OK", because both lists here are shorter than the batch.
    h.SetBatchSize(5);
    Play(h, {{u"5 1"_s, u"~OK\tB\t[^@]*\t@\\$@\\$@OK\tA\t[^@]*\t@\\$@\\$@OK"_s},
             {u"41"_s, u"~OK\tAnna\t[^@]*\t@\\$@\\$@OK\tBen\t[^@]*\t@\\$@\\$@OK\t\t"_s}});
}

TEST(PhoneCommands, EventsOnPing)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // Each ping hands out one queued event of kind 1; once the queue is empty, kind 2 is returned
    // with an empty field. An SMS also lands in the inbox under the entry id that InjectSms
    // returned.
    const QString id = h.InjectSms(u"+491"_s, u"Zoë"_s, u"hi\tthere"_s);
    h.InjectMms(u"+492"_s, {});
    h.InjectNotice(u"Operator"_s, {}, u"Balance low"_s);
    Play(h, {{u"4 Nr:1"_s, u"OK\t1\t+491\tZoë\thi there\t"_s + id},
             {u"4 Nr:2"_s, u"OK\t1\t+492\t\tNew MMS\t"_s},
             {u"4 Nr:3"_s, u"OK\t1\tOperator\t\tBalance low\t"_s},
             {u"4 Nr:4"_s, u"OK\t2\t"_s}});
    EXPECT_EQ(h.LastPing(), 4);
    EXPECT_EQ(m.messages.last().entryId, id); // the SMS is in the inbox as well

    // Ringing until taken, "XXX" once, then nothing; a call that ends unanswered just stops.
    h.Ring(u"+4930"_s);
    // While ringing, each ping reports the number; "36" takes the call, and after that "XXX" is
    // sent once, then nothing. "37" answers with an error when there is no call.
    Play(h, {{u"4 Nr:5"_s, u"OK\t2\t+4930"_s},
             {u"4 Nr:6"_s, u"OK\t2\t+4930"_s},
             {u"36"_s, u"OK"_s},
             {u"4 Nr:7"_s, u"OK\t2\tXXX"_s},
             {u"4 Nr:8"_s, u"OK\t2\t"_s},
             {u"37"_s, u"OK"_s},
             {u"4 Nr:9"_s, u"OK\t2\tXXX"_s},
             {u"37"_s, u"ERR\tNo call to hang up"_s},
             {u"36"_s, u"ERR\tNo call is ringing"_s}});
    h.Ring(u"+4940"_s);
    EXPECT_TRUE(h.End());
    Play(h, {{u"4 Nr:10"_s, u"OK\t2\t"_s}});
    // The PC's Hang up on a ringing call rejects it: ended, not missed.
    h.Ring(u"+4950"_s);
    Play(h, {{u"4 Nr:11"_s, u"OK\t2\t+4950"_s},
             {u"37"_s, u"OK"_s},
             {u"4 Nr:12"_s, u"OK\t2\tXXX"_s},
             {u"4 Nr:13"_s, u"OK\t2\t"_s}});
    // The calls are logged in order: taken, then ended by End() while ringing, then hung up from
    // the PC while ringing.
    ASSERT_EQ(m.calls.size(), 3);
    EXPECT_EQ(m.calls[0].direction, u"in"_s);
    EXPECT_EQ(m.calls[1].direction, u"missed"_s);
    EXPECT_EQ(m.calls[2].direction, u"rejected"_s);
}

TEST(PhoneCommands, SendingAndCounting)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // Part counts trace as follows: 160 plain characters fit in one part and longer texts use 153
    // per part, so 306 needs 2 and 307 needs 3. The euro sign counts as two, so 80 of them fit in
    // one part and 81 need 2. Cyrillic fits 70 in one part; the emoji text stays within that
    // limit. An empty text gives 0.
    Play(h,
         {{u"3 +4915112345<Anna>,\"+33<Dupont, J>\"\tSalut\t1"_s, u"~OK\tE[0-9A-F]{8}\t\\d{14}"_s},
          {u"3 \tno one\t0"_s, u"ERR\tNo recipient"_s},
          {u"3 +49"_s, u"ERR\tIncomplete message"_s},
          {u"50Hello Anna"_s, u"OK\t1"_s},
          {u"50"_s + QString(160, u'a'), u"OK\t1"_s},
          {u"50"_s + QString(161, u'a'), u"OK\t2"_s}, // 153 per part of a longer message
          {u"50"_s + QString(80, u'\u20AC'), u"OK\t1"_s}, // the euro sign counts twice
          {u"50"_s + QString(81, u'\u20AC'), u"OK\t2"_s},
          {u"50"_s + QString(306, u'e'), u"OK\t2"_s},
          {u"50"_s + QString(307, u'e'), u"OK\t3"_s},
          {u"50"_s + QString(70, u'\u0416'), u"OK\t1"_s}, // Cyrillic: 70 in one, 67 per part
          {u"50Hi \U0001F600"_s, u"OK\t1"_s},
          {u"50"_s + QString(71, u'\u0416'), u"OK\t2"_s},
          {u"50"_s, u"OK\t0"_s}});
    // Only the "3" command sends; the stored copy keeps the numbers without the names and goes
    // into folder 3.
    ASSERT_EQ(m.sent.size(), 1);
    EXPECT_TRUE(m.sent[0].deliveryReport);
    EXPECT_EQ(m.messages.last().numbers, (QStringList{u"+4915112345"_s, u"+33"_s}));
    EXPECT_EQ(m.messages.last().folder, 3);
}

TEST(PhoneCommands, FoldersAndMessagesChange)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // Folder 1 can be neither created under, renamed nor deleted. 1000 cannot move below its own
    // child 1001. Importing again with the same id MY-ID gets a generated id instead. Deleting B
    // works once and fails after that. An appointment with only two fields is refused.
    Play(h, {{u"160\tNeu"_s, u"~OK\t\\d+"_s},
             {u"1699\tX"_s, u"ERR\tCannot create this folder"_s},
             {u"211\tPost"_s, u"ERR\tCannot rename this folder"_s},
             {u"211000\tReisen"_s, u"OK"_s},
             {u"171000\t1001"_s, u"ERR\tCannot move a folder below itself"_s},
             {u"171001\t0"_s, u"OK"_s},
             {u"7 1000\t+491\tdraft\t20240506070809"_s, u"~OK\tE[0-9A-F]{8}"_s},
             {u"12MY-ID\t4\tIPM.SMS\t+491<A>\t\tbody\t20240506070809\t5"_s, u"OK\tMY-ID"_s},
             {u"12MY-ID\t4\tIPM.SMS\t+491<A>\t\tagain\t20240506070809\t5"_s, u"~OK\tE[0-9A-F]{8}"_s},
             {u"10A\t1\t1"_s, u"OK"_s},
             {u"9 B\t1"_s, u"OK"_s},
             {u"9 B\t1"_s, u"ERR\tNo such message"_s},
             {u"181"_s, u"ERR\tCannot delete this folder"_s},
             {u"181000"_s, u"OK"_s},
             {u"951234\tMenü"_s, u"OK"_s},
             {u"95999999\txx"_s, u"OK"_s},
             {u"22a\tb\tc\t20240101000000\t20240101010000\t15"_s, u"OK"_s},
             {u"22a\tb"_s, u"ERR\tIncomplete appointment"_s}});
    EXPECT_EQ(m.FindFolder(1000), nullptr);
    // Message C, which lives in folder 1001, survives as well.
    EXPECT_NE(m.FindFolder(1001), nullptr); // moved out before its old parent went
    EXPECT_EQ(m.FindMessage(u"C"_s) >= 0, true);
    EXPECT_TRUE(m.messages[m.FindMessage(u"A"_s)].read);
    const PhoneMessage& imported = m.messages[m.FindMessage(u"MY-ID"_s)];
    EXPECT_EQ(imported.numbers, QStringList{u"+491"_s}); // flag 4: outgoing, so the recipients
    EXPECT_EQ(imported.date, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(m.phoneTexts.value(1234), u"Menü"_s);
    EXPECT_TRUE(m.phoneTextsComplete);
    EXPECT_EQ(m.appointments.size(), 1);
}

TEST(PhoneCommands, FileTransferServesPictures)
{
    PhoneModel m = SmallPhone();
    CommandHandler h(m);
    // The path taken from the contact listing returns the photo bytes raw; an unknown path returns
    // an empty raw reply, not an error text.
    const PhoneReply picture = h.Handle(u"30/contacts/photos/1.jpg"_s);
    EXPECT_TRUE(picture.isRaw);
    EXPECT_EQ(picture.raw, QByteArray("\xFF\xD8jpeg"));
    const PhoneReply missing = h.Handle(u"30/contacts/photos/2.jpg"_s);
    EXPECT_TRUE(missing.isRaw);
    EXPECT_TRUE(missing.raw.isEmpty());
}
