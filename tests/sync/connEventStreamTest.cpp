// Ping replies turned into events: the reply table and the call-state sequences.

#include "device/EventStream.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

const QString kMms = u"Neue MMS"_s; // the translated text an MMS notice's body becomes

TEST(ConnEventStream, RepliesBecomeEvents)
{
    using K = PingEvent::Kind;
    struct Case {
        QString reply;
        K kind;
        int result;
    } cases[] = {
        {u"OK"_s, K::Nothing, 0},
        {u"OKAY"_s, K::Nothing, 0},
        {u"ERR\tbusy"_s, K::Failure, -2},
        {u"ok\t2\t"_s, K::Failure, -2},
        {u""_s, K::Failure, -2},
        {u"OK\t2\t"_s, K::CallState, 0},
        {u"OK\t1\t+49151\tAnna\tHi\tE1"_s, K::Sms, 0},
        // An SMS event cut before its body is still a message: the phone has let go of it.
        {u"OK\t1\t+49151"_s, K::Sms, 0},
        {u"OK\t1\t+49151\tAnna"_s, K::Sms, 0},
    };
    for (const Case& c : cases) {
        EventStream stream;
        const PingEvent e = stream.Parse(c.reply, kMms);
        EXPECT_EQ(e.kind, c.kind) << c.reply.toStdString();
        EXPECT_EQ(e.Result(), c.result) << c.reply.toStdString();
    }
}

TEST(ConnEventStream, IncomingMessageFields)
{
    const QRegularExpression guid(u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s);
    struct Case {
        QString reply;
        QString number, name, body;
        int flags;
        QString entryId; // empty: a braced GUID is expected
    } cases[] = {
        {u"OK\t1\t +49151 \t Anna Berg \t Hi\tthere \tE7"_s, u"+49151"_s, u"Anna Berg"_s, u" Hi"_s, 0,
         u"there "_s},
        {u"OK\t1\t+49151\tAnna\tHi there\tE7"_s, u"+49151"_s, u"Anna"_s, u"Hi there"_s, 0, u"E7"_s},
        {u"OK\t1\tOperator\t\tYour balance\t"_s, u"Operator"_s, u""_s, u"Your balance"_s, 0x100, {}},
        {u"OK\t1\t+4917\tBen\tNew MMS\t"_s, u"+4917"_s, u"Ben"_s, kMms, 0x400, {}},
        // Only the exact body marks an MMS notice.
        {u"OK\t1\t+4917\tBen\tNew MMS!\t"_s, u"+4917"_s, u"Ben"_s, u"New MMS!"_s, 0x100, {}},
        // Cut before the body: what came is kept, the rest is empty, and it is no notice.
        {u"OK\t1\tNUMBER\tNAME"_s, u"NUMBER"_s, u"NAME"_s, u""_s, 0, {}},
        {u"OK\t1\t+49151"_s, u"+49151"_s, u""_s, u""_s, 0, {}},
        {u"OK\t1"_s, u""_s, u""_s, u""_s, 0, {}},
        // What a record cannot hold becomes U+FFFD in every field.
        {u"OK\t1\t+49\001\tA\0n\tnul\0x\tE\0"_s, u"+49\uFFFD"_s, u"A\uFFFDn"_s,
         u"nul\uFFFDx"_s, 0, u"E\uFFFD"_s},
    };
    for (const Case& c : cases) {
        EventStream stream;
        const PingEvent e = stream.Parse(c.reply, kMms);
        ASSERT_EQ(e.kind, PingEvent::Kind::Sms) << c.reply.toStdString();
        EXPECT_EQ(e.sms.number, c.number);
        EXPECT_EQ(e.sms.name, c.name);
        EXPECT_EQ(e.sms.body, c.body);
        EXPECT_EQ(e.sms.flags, c.flags);
        if (c.entryId.isEmpty())
            EXPECT_TRUE(guid.match(e.sms.entryId).hasMatch()) << e.sms.entryId.toStdString();
        else
            EXPECT_EQ(e.sms.entryId, c.entryId);
    }
    EventStream stream;
    EXPECT_NE(stream.Parse(u"OK\t1\tx\t\tb\t"_s, kMms).sms.entryId,
              stream.Parse(u"OK\t1\tx\t\tb\t"_s, kMms).sms.entryId);
}

TEST(ConnEventStream, CallStateSequences)
{
    struct Case {
        QStringList calls; // the call fields of successive pings
        QList<int> events;
        int finalState;
    } cases[] = {
        {{u"0151"_s, u"0151"_s, u"XXX"_s, u""_s}, {1, 0, 2, 4}, 0},
        {{u"0151"_s, u""_s}, {1, 3}, 0},
        {{u""_s, u""_s}, {4, 4}, -1},
        {{u" 0151 "_s, u"0170"_s}, {1, 0}, 1}, // a second number while one rings changes nothing
        {{u"XXX"_s, u""_s}, {2, 4}, 0},        // taken without ringing first
        {{u"0151"_s, u"XXX"_s, u"0170"_s}, {1, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        EventStream stream;
        QList<int> events;
        for (const QString& call : c.calls) {
            const PingEvent e = stream.Parse(u"OK\t2\t"_s + call, kMms);
            EXPECT_EQ(e.kind, PingEvent::Kind::CallState);
            events << e.callEvent;
        }
        EXPECT_EQ(events, c.events) << c.calls.join(u'|').toStdString();
        EXPECT_EQ(stream.CallState(), c.finalState);
    }
    EventStream stream;
    stream.Parse(u"OK\t2\t 0151 "_s, kMms);
    EXPECT_EQ(stream.Caller(), u"0151"_s);
}

} // namespace
