// Pairing: the verdict for each phone that says who it is, the answers, and the file they live in.
#include "device/Pairings.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;
using Verdict = Pairings::Verdict;

namespace {

// Builds a peer offering encryption, with a 64-character fingerprint of one repeated character, so
// different letters give different keys.
LinkPeer Encrypted(char key)
{
    LinkPeer peer;
    peer.encrypted = true;
    peer.fingerprint = QString(64, QChar::fromLatin1(key));
    peer.code = u"ABCDEFGH"_s;
    return peer;
}

class PairingsFixture : public ::testing::Test {
protected:
    // Each test gets its own file path in a temporary folder; SetPath alone creates no file, as
    // the first test checks.
    void SetUp() override { store.SetPath(dir.file(u"pairings.json"_s)); }
    TempFolder dir;
    Pairings store;
};

} // namespace

TEST_F(PairingsFixture, ANewPhoneWaitsUntilAcceptedAndIsThenTrustedWithThatKeyOnly)
{
    // A first sighting puts the phone on the waiting list; repeating it while undecided reports
    // StillWaiting and adds no second entry.
    EXPECT_EQ(store.Check(u"P1"_s, u"Anna's phone"_s, Encrypted('a')), Verdict::NowWaiting);
    EXPECT_EQ(store.Check(u"P1"_s, u"Anna's phone"_s, Encrypted('a')), Verdict::StillWaiting);
    ASSERT_EQ(store.Waiting().size(), 1);
    EXPECT_EQ(store.Waiting().first().code, u"ABCDEFGH"_s);
    EXPECT_FALSE(QFileInfo::exists(store.Path())) << "nothing is written before the user answers";

    ASSERT_TRUE(store.Accept(u"P1"_s));
    EXPECT_TRUE(store.Waiting().isEmpty());
    // The user flags are masked out so only the owner, group and other bits are compared: the file
    // must be readable and writable by its owner alone.
    EXPECT_EQ(QFileInfo(store.Path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    struct Case {
        const char* what;
        LinkPeer peer;
        Verdict verdict;
    };
    // A pairing binds the key: the same fingerprint is trusted, while a different one or none at
    // all is KeyChanged.
    const Case cases[] = {
        {"the paired key", Encrypted('a'), Verdict::Trusted},
        {"another key", Encrypted('b'), Verdict::KeyChanged},
        {"no encryption where it had a key", LinkPeer{}, Verdict::KeyChanged},
    };
    // A fresh store reads the file: the pairing survives the program.
    Pairings reread;
    reread.SetPath(store.Path());
    for (const Case& c : cases) {
        EXPECT_EQ(store.Check(u"P1"_s, {}, c.peer), c.verdict) << c.what;
        EXPECT_EQ(reread.Check(u"P1"_s, {}, c.peer), c.verdict) << c.what << " (read from the file)";
    }
    EXPECT_TRUE(store.Waiting().isEmpty()) << "an impostor is refused, never asked about";
}

TEST_F(PairingsFixture, RefusedPhonesAreNotAskedAgainButAnotherKeyIs)
{
    // Refuse succeeds only once; the refused key then stays Refused, while a new key starts a new
    // wait.
    EXPECT_EQ(store.Check(u"P2"_s, {}, Encrypted('c')), Verdict::NowWaiting);
    EXPECT_TRUE(store.Refuse(u"P2"_s));
    EXPECT_FALSE(store.Refuse(u"P2"_s));
    EXPECT_EQ(store.Check(u"P2"_s, {}, Encrypted('c')), Verdict::Refused);
    EXPECT_EQ(store.Check(u"P2"_s, {}, Encrypted('d')), Verdict::NowWaiting);
    EXPECT_FALSE(store.Accept(u"nobody"_s));
    // Neither a refusal nor a failed Accept writes the file.
    EXPECT_FALSE(QFileInfo::exists(store.Path()));
}

TEST_F(PairingsFixture, AnOldPhoneIsAllowedOnceAndAnUpgradeToAKeyIsAskedAgain)
{
    // A peer without encryption can wait and be accepted, and its pairing is stored as
    // unencrypted.
    EXPECT_EQ(store.Check(u"OLD"_s, u"Old"_s, LinkPeer{}), Verdict::NowWaiting);
    EXPECT_FALSE(store.Waiting().first().encrypted);
    ASSERT_TRUE(store.Accept(u"OLD"_s));
    EXPECT_EQ(store.Check(u"OLD"_s, {}, LinkPeer{}), Verdict::Trusted);
    // Offering a key later asks again instead of trusting it, and the stored pairing stays
    // unencrypted.
    EXPECT_EQ(store.Check(u"OLD"_s, {}, Encrypted('e')), Verdict::NowWaiting);
    ASSERT_EQ(store.Paired().size(), 1);
    EXPECT_FALSE(store.Paired().first().encrypted);

    // After Remove the phone starts over as new.
    ASSERT_TRUE(store.Remove(u"OLD"_s));
    EXPECT_EQ(store.Check(u"OLD"_s, {}, LinkPeer{}), Verdict::NowWaiting);
}

TEST_F(PairingsFixture, ADamagedFileTrustsNothingAndIsKept)
{
    // Broken JSON, a key shorter than 64 characters, and an empty id.
    const QByteArray cases[] = {
        "{not json",
        R"({"phones": [{"id": "P1", "key": "short"}]})",
        R"({"phones": [{"id": "", "key": ")" + QByteArray(64, 'a') + R"("}]})",
    };
    for (const QByteArray& content : cases) {
        writeFile(store.Path(), content);
        Pairings fresh;
        fresh.SetPath(store.Path());
        // No damaged file may lead to trust. LoadProblem reports the damage, and the content is
        // copied unchanged to a ".kept" file beside it.
        EXPECT_NE(fresh.Check(u"P1"_s, {}, Encrypted('a')), Verdict::Trusted) << content.constData();
        EXPECT_FALSE(fresh.LoadProblem().isEmpty()) << content.constData();
        EXPECT_EQ(readFile(store.Path() + u".kept"_s), content);
    }
}
