// The phone's JSON form and the generator.
#include "phone/PhoneModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv::phone;

TEST(PhoneModel, JsonRoundTripKeepsEverything)
{
    PhoneModel a;
    // The second argument acts as a seed. The generator test below shows that equal arguments give
    // equal phones and a different one gives a different phone.
    a.Generate(60, 7);
    // Angle brackets, an emoji outside the BMP and a non-ASCII phone text check that the JSON form
    // keeps such characters intact.
    a.sent.append({u"E1"_s, u"+491<A>"_s, u"x 😀"_s, true, QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3))});
    a.calls.append({u"+4930"_s, u"missed"_s, QDateTime(QDate(2024, 1, 1), QTime(1, 2, 3))});
    a.phoneTexts.insert(30000, u"Menü"_s);
    PhoneModel b;
    QString error;
    ASSERT_TRUE(b.FromJson(a.ToJson(), &error)) << error.toStdString();
    // Comparing the serialized text of both sides checks every field at once, the added entries
    // included.
    EXPECT_EQ(QJsonDocument(b.ToJson()).toJson(), QJsonDocument(a.ToJson()).toJson());
    EXPECT_EQ(b.contacts.first().picture, a.contacts.first().picture);
}

TEST(PhoneModel, RejectsDescriptionsThatMakeNoPhone)
{
    // Each case must be refused and must leave a non-empty error text.
    const struct {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"message in an unknown folder", R"({"messages":[{"folder":55,"body":"x"}]})"},
        {"folder without an id", R"({"folders":[{"name":"x"}]})"},
    };
    for (const auto& c : cases) {
        PhoneModel m;
        QString error;
        EXPECT_FALSE(m.FromJson(QJsonDocument::fromJson(c.json).object(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // Duplicate or missing entry ids are replaced, so that every message can be addressed.
    PhoneModel m;
    // The error pointer may be null here. The first "X" keeps its id, while the duplicate and the
    // missing one get new, non-empty ids.
    ASSERT_TRUE(m.FromJson(QJsonDocument::fromJson(R"({"messages":[{"entryId":"X","body":"a"},
        {"entryId":"X","body":"b"},{"body":"c"}]})")
                               .object(),
                           nullptr));
    EXPECT_EQ(m.messages[0].entryId, u"X"_s);
    EXPECT_NE(m.messages[1].entryId, u"X"_s);
    EXPECT_FALSE(m.messages[2].entryId.isEmpty());
}

TEST(PhoneModel, GeneratedPhonesAreVariedAndRepeatable)
{
    PhoneModel a, b, c;
    a.Generate(500, 3);
    b.Generate(500, 3);
    c.Generate(500, 4);
    EXPECT_EQ(a.ToJson(), b.ToJson());
    EXPECT_NE(a.ToJson(), c.ToJson());
    ASSERT_EQ(a.messages.size(), 500);

    // Each flag records that at least one generated message shows that kind of content: a UTF-16
    // high surrogate, a character in U+00C0–U+024F, a body over 300 code units, more than one
    // number, or a folder that is not a system folder.
    bool nonBmp = false, accents = false, longText = false, severalRecipients = false, userFolder = false;
    QSet<QString> ids;
    for (const PhoneMessage& m : a.messages) {
        ids.insert(m.entryId);
        for (QChar ch : m.body) {
            nonBmp |= ch.isHighSurrogate();
            accents |= ch.unicode() >= 0xC0 && ch.unicode() < 0x250;
        }
        longText |= m.body.size() > 300;
        severalRecipients |= m.numbers.size() > 1;
        userFolder |= !PhoneModel::IsSystemFolder(m.folder);
        EXPECT_NE(a.FindFolder(m.folder), nullptr);
    }
    // 500 distinct ids for 500 messages means no id repeats.
    EXPECT_EQ(ids.size(), 500);
    EXPECT_TRUE(nonBmp && accents && longText && severalRecipients && userFolder);
    EXPECT_GE(a.contacts.size(), 50);
}
