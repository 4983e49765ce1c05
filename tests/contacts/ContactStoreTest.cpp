#include "contacts/ContactStore.h"

#include "core/NumberMatch.h"

#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using tv::Contact;
using tv::ContactStore;

namespace {

QString numberOf(const ContactStore& store, const QString& lookup)
{
    Contact c;
    return store.FindByNumber(lookup, &c) ? c.name : u"<none>"_s;
}

} // namespace

TEST(ContactStore, FindByNumberGivesTheFirstMatchInListOrder)
{
    ContactStore store;
    store.Add(u"Back"_s, u"+49 151 23456789"_s, {}, {}, tv::Mobile, true, false);
    store.Add(u"Short"_s, u"12345"_s, {}, {}, tv::Mobile, true, false);
    store.Add(u"Dashed"_s, u"12-3456"_s, {}, {}, tv::Mobile, true, false);
    store.Add(u"Letters"_s, u"abc"_s, {}, {}, tv::Mobile, true, false);

    const struct {
        QString lookup, name;
    } cases[] = {
        {u"0151/23456789"_s, u"Back"_s},
        {u"15123456789"_s, u"Back"_s},
        {u"12345"_s, u"Short"_s},
        {u"+12345"_s, u"<none>"_s},
        {u"123456"_s, u"Dashed"_s}, // both sides normalised before the short comparison
        {u""_s, u"<none>"_s},
        {u"abc"_s, u"<none>"_s}, // nothing left after normalising finds nothing
        {u"0151 2345678"_s, u"<none>"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberOf(store, c.lookup), c.name) << c.lookup.toStdString();

    // Added at the front: now nearer the front, so it wins; at the back it would not have.
    store.Add(u"Late"_s, u"0049 151 23456789"_s, {}, {}, tv::Mobile, true, false);
    EXPECT_EQ(numberOf(store, u"015123456789"_s), u"Back"_s);
    store.Add(u"Front"_s, u"015123456789"_s, {}, {}, tv::Mobile, false, false);
    EXPECT_EQ(numberOf(store, u"+4915123456789"_s), u"Front"_s);
}

TEST(ContactStore, UpdateRemoveAndFavourites)
{
    ContactStore store;
    const int plain = store.Add(u"Ann"_s, u"0151111111"_s, u"ACME"_s, u"Work"_s, tv::Work, true, false);
    const int star = store.Add(u"Bob"_s, u"0152222222"_s, u"Co"_s, u"Family"_s, tv::Home, true, true);

    // kind -1: name, number and the flag only.
    ASSERT_TRUE(store.Update(star, u"Bobby"_s, u"0153333333"_s, {}, {}, -1, true));
    Contact c;
    ASSERT_TRUE(store.FindById(star, &c));
    EXPECT_EQ(c, (Contact{u"Bobby"_s, u"0153333333"_s, u"Co"_s, u"Family"_s, star, tv::Home, true}));
    EXPECT_FALSE(store.FindByNumber(u"0152222222"_s)) << "the old number left the index";
    EXPECT_TRUE(store.FindByNumber(u"+49 153 333333"_s));

    // Any other kind: company, category and kind, the flag stays.
    ASSERT_TRUE(store.Update(plain, u"Ann"_s, u"0151111111"_s, u""_s, u"X"_s, tv::Car, true));
    ASSERT_TRUE(store.FindById(plain, &c));
    EXPECT_EQ(c, (Contact{u"Ann"_s, u"0151111111"_s, u""_s, u"X"_s, plain, tv::Car, false}));

    EXPECT_FALSE(store.Update(9999999, u"x"_s, u"y"_s, {}, {}, 0, false));

    // Removing a favourite keeps the contact without the star; removing again deletes it.
    ASSERT_TRUE(store.Remove(star));
    ASSERT_TRUE(store.FindById(star, &c));
    EXPECT_FALSE(c.favourite);
    ASSERT_TRUE(store.Remove(star));
    EXPECT_FALSE(store.FindById(star));
    EXPECT_FALSE(store.FindByNumber(u"0153333333"_s));
    EXPECT_FALSE(store.Remove(star));
    EXPECT_EQ(store.Count(), 1);
}

TEST(ContactStore, FindByNameIgnoresCaseAndChecksCompanyOnlyWhenGiven)
{
    ContactStore store;
    store.Add(u"Eve"_s, u"111"_s, u"Alpha"_s, {}, tv::Mobile, true, false);
    store.Add(u"EVE"_s, u"222"_s, u"Beta"_s, {}, tv::Mobile, true, false);
    Contact c;
    EXPECT_EQ(store.FindByName(u"eve"_s, {}, &c), u"111"_s);
    EXPECT_EQ(c.company, u"Alpha"_s);
    EXPECT_EQ(store.FindByName(u"eve"_s, u"BETA"_s), u"222"_s);
    EXPECT_EQ(store.FindByName(u"eve"_s, u"Gamma"_s), u""_s);
    EXPECT_EQ(store.FindByName(u"Adam"_s, {}), u""_s);
}

TEST(ContactStore, IdentifiersComeFromOneCounterForEveryStore)
{
    ContactStore a, b;
    const int first = a.Add(u"A"_s, u"1"_s, {}, {}, 0, true, false);
    const int second = b.Add(u"B"_s, u"2"_s, {}, {}, 0, true, false);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ContactStore::LastId(), second);
}

TEST(ContactStore, PutAtFrontReplacesOlderEntriesOfTheSameName)
{
    ContactStore recent;
    recent.PutAtFront(u"Ann"_s, u"111"_s);
    recent.PutAtFront(u"Bob"_s, u"222"_s);
    recent.PutAtFront(u"ann"_s, u"333"_s);
    const QList<Contact> all = recent.Contacts();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].number, u"333"_s);
    EXPECT_EQ(all[1].number, u"222"_s);
    EXPECT_FALSE(recent.FindByNumber(u"111"_s));
}

// The indexed lookups must give what a walk of the list from the front gives, whatever mix of
// front and back insertions, updates and removals led to the list.
TEST(ContactStore, IndexedLookupAgreesWithALinearWalk)
{
    std::mt19937 random(1234);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QString stems[] = {u"+49151234567"_s, u"0151234567"_s, u"1234567"_s,  u"9234567"_s,
                             u"123456"_s,       u"+123456"_s,    u"12 34 56"_s, u"555"_s};
    auto randomNumber = [&] {
        QString n = stems[pick(8)];
        if (pick(3) == 0) n.prepend(QString::number(pick(10)));
        return n;
    };

    ContactStore store;
    QList<int> ids;
    for (int step = 0; step < 3000; ++step) {
        switch (pick(5)) {
        case 0:
        case 1:
            ids.append(store.Add(u"c%1"_s.arg(step), randomNumber(), {}, {}, 1, pick(2) == 0, pick(4) == 0));
            break;
        case 2:
            if (!ids.isEmpty())
                store.Update(ids[pick(int(ids.size()))], u"u%1"_s.arg(step), randomNumber(), {}, {}, -1,
                             false);
            break;
        case 3:
            if (!ids.isEmpty()) store.Remove(ids[pick(int(ids.size()))]);
            break;
        default: {
            const QString lookup = randomNumber();
            const QString key = tv::NormaliseNumber(lookup);
            QString expected = u"<none>"_s;
            if (!key.isEmpty())
                for (const Contact& c : store.Contacts())
                    if (tv::NumbersMatch(tv::NormaliseNumber(c.number), key)) {
                        expected = c.name;
                        break;
                    }
            ASSERT_EQ(numberOf(store, lookup), expected) << "step " << step << " " << lookup.toStdString();
        }
        }
    }
}

TEST(ContactStore, SaveFavourite)
{
    ContactStore store; // no file bound: the saves fail quietly, the list is what is checked
    const int ann = store.Add(u"Ann"_s, u"0151111111"_s, u"ACME"_s, u"Work"_s, tv::Work, true, false);

    EXPECT_FALSE(tv::SaveFavourite(store, u""_s, u"1"_s, -1));
    EXPECT_FALSE(tv::SaveFavourite(store, u"Zed"_s, u""_s, -1));
    EXPECT_EQ(store.Count(), 1);

    // A name no contact has: a new Mobile contact with the star, at the back.
    ASSERT_TRUE(tv::SaveFavourite(store, u"Zed"_s, u"0159999999"_s, -1));
    Contact c;
    ASSERT_TRUE(store.FindByNumber(u"0159999999"_s, &c));
    EXPECT_EQ(c.name, u"Zed"_s);
    EXPECT_EQ(c.kind, tv::Mobile);
    EXPECT_TRUE(c.favourite);
    EXPECT_EQ(store.Contacts().back().name, u"Zed"_s);

    // The name of a known contact (ignoring case): number and star change, company and category stay.
    ASSERT_TRUE(tv::SaveFavourite(store, u"ANN"_s, u"0152222222"_s, -1));
    ASSERT_TRUE(store.FindById(ann, &c));
    EXPECT_EQ(c, (Contact{u"ANN"_s, u"0152222222"_s, u"ACME"_s, u"Work"_s, ann, tv::Work, true}));
    EXPECT_EQ(store.Count(), 2);
}
