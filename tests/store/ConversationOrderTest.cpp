// The conversation list's filing against a plain list that files by walking: the first entry whose
// number matches, then past every entry that is newer. Long threads, one place filled again and
// again, deletions on both sides and a reload must all leave the same order as the walk.
#include "core/NumberMatch.h"
#include "platform/DataPaths.h"
#include "store/MessageList.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

struct Entry {
    QString entryId;
    QString number;
    OleDate date;
};

double timeKeyOf(const OleDate& d)
{
    const double whole = std::trunc(d.value);
    return whole + std::fabs(d.value - whole);
}

// The filing rule, walked.
void fileByWalking(std::vector<Entry>& list, const MessageRecord& rec)
{
    const QString all = (rec.Flags & flags::Admin) ? u"Admin"_s : rec.Number;
    for (const QString& number : all.split(u',')) {
        if (number.isEmpty()) continue;
        auto match = std::find_if(list.begin(), list.end(),
                                  [&](const Entry& e) { return NumbersMatch(e.number, number); });
        if (match == list.end()) {
            list.push_back({rec.EntryId, number, rec.DateTime});
            continue;
        }
        const QString threadNumber = match->number;
        auto at = match;
        if (rec.DateTime.IsValid())
            while (at != list.end() && at->date.IsValid() && timeKeyOf(at->date) > timeKeyOf(rec.DateTime))
                ++at;
        list.insert(at, {rec.EntryId, threadNumber, rec.DateTime});
    }
}

class ConversationOrder : public ::testing::Test {
protected:
    ConversationOrder()
    {
        DataPaths p;
        p.dataFolder = dir.path();
        setPaths(p);
        MessageList::Connect(inbox, sent, conv);
        messageIds().Reset();
    }

    void expectSameOrder(int step)
    {
        const std::vector<MessageRecord> got = conv.Records();
        ASSERT_EQ(got.size(), walked.size()) << "step " << step;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].EntryId, walked[i].entryId) << "step " << step << " at " << i;
            ASSERT_EQ(got[i].Number, walked[i].number) << "step " << step << " at " << i;
        }
    }

    test::TempFolder dir;
    MessageList inbox{u"inbox"_s, 1};
    MessageList sent{u"sent"_s, 3};
    MessageList conv{u"conv"_s, 0};
    std::vector<Entry> walked;
};

} // namespace

TEST_F(ConversationOrder, RandomFilingAgreesWithTheWalk)
{
    // Few numbers (long threads), some written two ways, short ones that match only themselves.
    const QStringList numbers = {u"+491511234567"_s, u"01511234567"_s, u"+447700900123"_s, u"5555555"_s,
                                 u"123"_s,           u"0123"_s,        u"+33612345678"_s};
    QRandomGenerator random(3);
    auto pick = [&] { return numbers.at(random.bounded(int(numbers.size()))); };
    conv.SetPath(dir.file(u"conv.dat"_s));
    int serial = 0;
    double clock = 40000.0;
    for (int step = 0; step < 2000; ++step) {
        const int op = random.bounded(100);
        if (op < 70) {
            MessageRecord r;
            r.EntryId = u"M"_s + QString::number(++serial);
            r.Number = pick();
            const int when = random.bounded(10);
            // Mostly forward in time as a phone lists a folder; often back to any earlier time, or on
            // the same day as another, before 1900 (negative OLE dates), or with no valid date.
            clock += 0.01;
            double date = clock;
            if (when < 3) date = 40000.0 + random.generateDouble() * (clock - 40000.0);
            if (when == 3) date = std::trunc(clock);
            if (when == 4) date = -1.25 - random.bounded(5);
            r.DateTime = OleDate::FromValue(date);
            if (when == 5) r.DateTime = OleDate{};
            const bool outgoing = random.bounded(3) == 0;
            if (outgoing && random.bounded(4) == 0) r.Number += u","_s + pick() + u",,"_s + pick();
            if (!outgoing && random.bounded(40) == 0) r.Flags = flags::Admin;
            (outgoing ? sent : inbox).Add(r);
            MessageRecord stored;
            ASSERT_TRUE((outgoing ? sent : inbox).FindByEntryId(r.EntryId, &stored));
            fileByWalking(walked, stored);
        } else if (op < 82 && !walked.empty()) {
            // The message goes, and every entry of it with it.
            const QString id = walked[std::size_t(random.bounded(int(walked.size())))].entryId;
            MessageRecord r;
            MessageList& source = inbox.FindByEntryId(id, &r) ? inbox : sent;
            ASSERT_TRUE(source.FindByEntryId(id, &r));
            ASSERT_TRUE(source.DeleteById(r.LocalId));
            std::erase_if(walked, [&](const Entry& e) { return e.entryId == id; });
        } else if (op < 94 && !walked.empty()) {
            // One entry goes from the conversation list; the other entries of its message stay.
            const std::size_t at = std::size_t(random.bounded(int(walked.size())));
            const std::vector<MessageRecord> entries = conv.Records();
            ASSERT_TRUE(conv.DeleteById(entries[at].LocalId, true));
            walked.erase(walked.begin() + std::ptrdiff_t(at));
        } else if (op < 97) {
            // Saved and read back: the order index is built again from the file's order.
            ASSERT_TRUE(conv.Save());
            ASSERT_TRUE(conv.Reload());
            // A file keeps a date's value only: an entry without a date comes back as day 0.
            for (Entry& e : walked)
                e.date = OleDate::FromValue(e.date.value);
        } else {
            // A run of older and older messages into one thread: the same place, again and again.
            const QString number = pick();
            const double top = clock;
            for (int k = 0; k < 40; ++k) {
                MessageRecord r;
                r.EntryId = u"M"_s + QString::number(++serial);
                r.Number = number;
                r.DateTime = OleDate::FromValue(top - 0.5 - k * 1e-4);
                inbox.Add(r);
                MessageRecord stored;
                ASSERT_TRUE(inbox.FindByEntryId(r.EntryId, &stored));
                fileByWalking(walked, stored);
            }
        }
        if (step % 5 == 0) expectSameOrder(step);
        if (HasFatalFailure()) return;
    }
    expectSameOrder(-1);
}
