/*
 * Drives MessageModel through SetMessages with records built by msg, then reads each cell back
 * through column or a data role to check display text, sort order, grouping by number, drag data
 * and names taken from the contact list. contactList() is global state, so every test that fills
 * it clears it first and again at the end, keeping contacts from leaking into later tests. Reply
 * addressing and the date sort key are checked through free functions rather than the model.
 */
#include "ui/mainview/MessageModel.h"

#include "core/Language.h"
#include "contacts/ContactStore.h"
#include "ui/mainview/ViewSeams.h"
#include "ui/mainview/MessageActions.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// The record starts from NoDate and every field the tests read is then set by hand; day is the raw
// date value, and larger values are later dates, as the date sort cases show.
MessageRecord msg(std::int32_t id, const QString& number, const QString& name, const QString& text,
                  double day, std::int32_t flags = 0)
{
    MessageRecord m{MessageRecord::NoDate{}};
    m.LocalId = id;
    m.Number = number;
    m.Name = name;
    m.Text = text;
    m.DateTime = OleDate::FromValue(day);
    m.Flags = flags;
    return m;
}

// Reads the display text of column c for each top-level row only; child rows under a group are not
// visited.
QStringList column(const MessageModel& model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, c).data().toString();
    return out;
}

} // namespace

TEST(MessageModel, ColumnsShowTheRecordAsTheListDoes)
{
    MessageModel model;
    // The flags are conversations, withSize and a last flag that groups by number when true;
    // withSize adds the fifth column, and conversations shows outgoing records under the "Me" text
    // rather than their name.
    model.SetMessages({msg(1, u"+4915"_s, u"Ann"_s, u"one\r\ntwo\nthree"_s, 45000.5),
                       msg(2, u"+4916"_s, u"Bob"_s, u"out"_s, 45001.0, flags::Outgoing)},
                      /*conversations*/ true, /*withSize*/ true, false);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(column(model, MessageModel::ColName), (QStringList{u"Ann"_s, GetText(340)}));
    // Each line-break character becomes one space, so "\r\n" gives two spaces and "\n" one.
    EXPECT_EQ(column(model, MessageModel::ColText), (QStringList{u"one  two three"_s, u"out"_s}));
    // Size counts the original text, line breaks included: 3 + 2 + 3 + 1 + 5 = 14.
    EXPECT_EQ(column(model, MessageModel::ColSize), (QStringList{u"14"_s, u"3"_s}));
    EXPECT_EQ(model.index(0, 0).data(MessageModel::LocalIdRole).toInt(), 1);

    model.SetMessages({msg(2, u"1"_s, u"Bob"_s, u"x"_s, 45001.0, flags::Outgoing)}, false, false, false);
    EXPECT_EQ(model.columnCount(), 4);
    // Outside Conversations an outgoing record keeps its own name.
    EXPECT_EQ(column(model, MessageModel::ColName), QStringList{u"Bob"_s}) << "\"Me\" only in Conversations";
}

TEST(MessageModel, DateSortKeyAndInvalidDates)
{
    const OleDate d = OleDate::FromDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)));
    // Fixed-width yyyyMMddhhmmss digits make string order match date order; an invalid date gives
    // -1 for each of the six fields.
    EXPECT_EQ(DateSortKey(d), u"20240307090502"_s);
    EXPECT_EQ(DateSortKey(OleDate{}), u"-1-1-1-1-1-1"_s);
}

TEST(MessageModel, SecondClickOnAColumnReversesTheOrder)
{
    MessageModel model;
    // Dates, names and numbers all rank the records 2, 3, 1, so each ascending case yields that
    // order and each descending case yields its reverse.
    model.SetMessages({msg(1, u"3"_s, u"Cid"_s, u"a"_s, 45002), msg(2, u"1"_s, u"Ann"_s, u"b"_s, 45000),
                       msg(3, u"2"_s, u"Bob"_s, u"c"_s, 45001)},
                      false, false, false);
    struct Case {
        int column;
        Qt::SortOrder order;
        QList<int> ids;
    } cases[] = {
        {MessageModel::ColDate, Qt::AscendingOrder, {2, 3, 1}},
        {MessageModel::ColDate, Qt::DescendingOrder, {1, 3, 2}},
        {MessageModel::ColName, Qt::AscendingOrder, {2, 3, 1}},
        {MessageModel::ColNumber, Qt::DescendingOrder, {1, 3, 2}},
    };
    for (const Case& c : cases) {
        model.sort(c.column, c.order);
        QList<int> ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.index(r, 0).data(MessageModel::LocalIdRole).toInt();
        EXPECT_EQ(ids, c.ids) << "column " << c.column;
    }
}

TEST(MessageModel, GroupsByNumberWithUnreadCountAndSize)
{
    // Bob's number is known to the contacts, so his group is headed by the contact's name rather
    // than the record's "Bob".
    contactList().Clear();
    contactList().Add(u"Bob Ox"_s, u"+4916"_s, QString(), QString(), Mobile, true, false);
    MessageModel model;
    // The last flag true groups by number, giving three groups. Only messages 1 and 2 are incoming
    // and unread, hence "(2)"; the outgoing message 3 carries the number as its name, yet the
    // header still shows "Ann" from the other records.
    model.SetMessages({msg(3, u"+4915"_s, u"+4915"_s, u"c"_s, 45004, flags::Outgoing),
                       msg(1, u"+4915"_s, u"Ann"_s, u"a"_s, 45003, 0),
                       msg(2, u"+4915"_s, u"Ann"_s, u"b"_s, 45002, 0),
                       msg(4, u"+4916"_s, u"Bob"_s, u"d"_s, 45000, flags::Read),
                       msg(5, u"0170"_s, u"0170"_s, u"e"_s, 44999, flags::Read)},
                      true, false, true);
    ASSERT_EQ(model.rowCount(), 3);
    // Headed by names as the other styles are: the contact's, else the one the phone gave.
    EXPECT_EQ(model.GroupHeader(0), u"Ann (2)"_s);
    EXPECT_EQ(model.GroupSubtitle(0), u"3 SMS"_s);
    EXPECT_EQ(model.GroupHeader(1), u"Bob Ox"_s);
    EXPECT_EQ(model.GroupHeader(2), u"0170"_s) << "no name: the number";
    EXPECT_EQ(model.GroupKey(0), u"+4915"_s) << "expanded.dat keeps naming groups by number";
    // Header, number and subtitle are joined by a middle dot padded with three spaces; the number
    // is left out when the header already is the number, as in group 2.
    EXPECT_EQ(model.GroupIndex(0).data().toString(), u"Ann (2)   \u00b7   +4915   \u00b7   3 SMS"_s);
    EXPECT_EQ(model.GroupIndex(2).data().toString(), u"0170   \u00b7   1 SMS"_s);
    // Children keep the order given, 3, 1, 2, so row 2 under the first group is message 2.
    EXPECT_EQ(model.rowCount(model.GroupIndex(0)), 3);
    const QModelIndex third = model.index(2, 0, model.GroupIndex(0));
    EXPECT_EQ(third.data(MessageModel::LocalIdRole).toInt(), 2);
    EXPECT_EQ(model.parent(third), model.GroupIndex(0));
    EXPECT_FALSE(model.flags(model.GroupIndex(0)) & Qt::ItemIsSelectable);

    // Reading one refreshes the header's count in place.
    MessageRecord read = *model.RecordAt(model.index(1, 0, model.GroupIndex(0)));
    read.Flags = flags::Read;
    model.Upsert(read);
    EXPECT_EQ(model.GroupHeader(0), u"Ann (1)"_s);
    EXPECT_TRUE(model.Remove(2));
    EXPECT_EQ(model.GroupHeader(0), u"Ann"_s);
    EXPECT_EQ(model.GroupSubtitle(0), u"2 SMS"_s);
    contactList().Clear();
}

TEST(MessageModel, DraggedRowsCarryTheirLocalIds)
{
    MessageModel model;
    model.SetMessages({msg(7, u"1"_s, u"A"_s, u"a"_s, 45000), msg(9, u"2"_s, u"B"_s, u"b"_s, 45001)}, false,
                      false, false);
    // Two indexes fall on row 0, yet the ids come out as 7 and 9: one id per row, not one per
    // index.
    std::unique_ptr<QMimeData> mime(
        model.mimeData({model.index(0, 0), model.index(0, 1), model.index(1, 0)}));
    // The ids travel as a QDataStream-serialised QList<int32> under kMimeType.
    QDataStream in(mime->data(QString::fromLatin1(MessageModel::kMimeType)));
    QList<std::int32_t> ids;
    in >> ids;
    EXPECT_EQ(ids, (QList<std::int32_t>{7, 9}));
}

TEST(MessageActions, ReplyAddressesOnlyTheFirstRecipient)
{
    struct Case {
        QString recipientText, number, name, expected;
    } cases[] = {
        {u"+4915<Ann>\r+4916<Bob>"_s, u"+4915,+4916"_s, u"Ann,Bob"_s, u"+4915"_s},
        {u""_s, u"+4915"_s, u"Ann"_s, u"+4915"_s},
        {u""_s, u"+4915"_s, u""_s, u"+4915"_s},
        {u"\"+4915,+4916\""_s, u""_s, u""_s, u"\"+4915,+4916\""_s},
    };
    for (const Case& c : cases) {
        MessageRecord m;
        m.RecipientText = c.recipientText;
        m.Number = c.number;
        m.Name = c.name;
        // Case 1 takes the first of CR-separated entries; cases 2 and 3 build the text from
        // Number, with or without Name; in case 4 the quotes keep the comma-separated pair as a
        // single entry.
        EXPECT_EQ(FirstRecipient(RecipientTextOf(m)), c.expected) << c.recipientText.toStdString();
    }
}

// The phone sends the number as the name of most messages: the list, its sorting and the page show
// the contact's name for a number the contact list knows, the record's name otherwise.
TEST(MessageModel, NamesComeFromTheContactList)
{
    contactList().Clear();
    contactList().Add(u"Zoe Zander"_s, u"+49 151 1111111"_s, {}, {}, 1, true, false);
    contactList().Add(u"Ann Adams"_s, u"0152 2222222"_s, {}, {}, 1, true, false);
    MessageModel model;
    model.SetMessages({msg(1, u"+491511111111"_s, u"+491511111111"_s, u"a"_s, 45000.5),
                       msg(2, u"+491522222222"_s, u"+491522222222"_s, u"b"_s, 45000.6),
                       msg(3, u"+491533333333"_s, u"Mia"_s, u"c"_s, 45000.7),
                       msg(4, u"+491511111111"_s, u"+491511111111"_s, u"d"_s, 45000.8, flags::Outgoing)},
                      /*conversations*/ true, false, false);
    EXPECT_EQ(column(model, MessageModel::ColName),
              (QStringList{u"Zoe Zander"_s, u"Ann Adams"_s, u"Mia"_s, GetText(340)}));
    // Sorting follows the shown names: Ann Adams (b), Me (d), Mia (c), Zoe Zander (a).
    model.sort(MessageModel::ColName, Qt::AscendingOrder);
    EXPECT_EQ(column(model, MessageModel::ColText), (QStringList{u"b"_s, u"d"_s, u"c"_s, u"a"_s}))
        << "sorted by the names shown (\"Me\" between Ann and Mia)";
    // The contact lookup matches "+491511111111" to the stored "+49 151 1111111", so spaces in the
    // stored number do not stop a match.
    EXPECT_TRUE(PlainMessagePage(msg(1, u"+491511111111"_s, u"+491511111111"_s, u"a"_s, 45000.5), false)
                    .contains(u"Zoe Zander"_s));
    EXPECT_EQ(SenderName(msg(5, u"+491533333333"_s, u"Mia"_s, u"c"_s, 45000.7)), u"Mia"_s);
    contactList().Clear();
}
