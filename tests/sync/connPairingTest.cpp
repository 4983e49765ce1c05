// Pairing at the connection thread against tellvane-phone: a phone that is not paired, old or new,
// gets nothing but "who are you" until the user accepts it; a phone that answers in the name of a
// paired one with another key (a man in the middle, a phone copied onto another device) or without
// the encryption it was paired with is refused, reported once, and gets nothing.

#include "core/LinkState.h"
#include "core/LogWriter.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "device/Pairings.h"
#include "store/Store.h"
#include "sync/ConnectionHooks.h"
#include "sync/ConnectionThread.h"
#include "sync/Outbox.h"
#include "tests/sync/connSimPhone.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;
using tv::test::SimPhone;
using tv::test::TempFolder;

namespace {

class Recorder : public QObject, public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& n) override
    {
        notices.push_back(n);
        return 0;
    }
    int Count(int message, int code) const
    {
        QCoreApplication::processEvents(); // the notices are posted
        int n = 0;
        for (const Notice& notice : notices)
            n += notice.message == message && notice.wParam == code;
        return n;
    }
    std::vector<Notice> notices;
};

class ConnPairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<TempFolder>();
        tv::test::UseInstallation(*dir);
        Log().SetBaseFolder(dir->path());
        Log().SetEnabled(true);
        Store& local = store();
        for (MessageList* list : {&local.inbox, &local.sent, &local.drafts, &local.wastebasket, &local.user,
                                  &local.conv, &local.outbox, &local.outboxApi}) {
            list->Clear();
            list->SetPath(dir->path() + u"/Folders/"_s + list->ListName() + u".dat"_s);
        }
        connectionHooks() = ConnectionHooks();
        LinkState& link = linkState();
        link.connected = false;
        link.linkStatus = 99;
        link.syncState = 1;
        link.runConnection = true;
        deviceLink().Close();
        deviceLink().SetUsbMode(true);
        deviceLink().SetReplyLimit(std::chrono::seconds(5));
        notices().SetHandler(&recorder, &recorder);
    }
    void TearDown() override
    {
        notices().ClearHandler();
        deviceLink().Close();
        linkState().runConnection = false;
        linkState().connected = false;
        Log().SetEnabled(false);
    }
    void UsePhone(SimPhone& phone)
    {
        ASSERT_TRUE(phone.Ready());
        SettingsRecord& s = settingsRecord();
        static_cast<Settings&>(s) = Settings();
        s.Port = phone.Port();
        s.EnableUSB = true;
        publishSettings(s);
        deviceLink().Close();
    }
    // What the main window's timer does after a pass.
    void Pass()
    {
        connectionThread().RunPass();
        if (linkState().linkStatus == 0) linkState().connected = true;
    }
    QString LogText() const { return QString::fromUtf8(tv::test::readFile(dir->file(u"logs/Tellvane.txt"_s))); }

    std::unique_ptr<TempFolder> dir; // a fresh installation for every round of a test
    Recorder recorder;
};

} // namespace

TEST_F(ConnPairing, APhoneThatIsNotPairedGetsNothingUntilTheUserAcceptsIt)
{
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old phone" : "encrypted phone");
        SetUp();
        SimPhone phone(old ? QStringList{u"--generate"_s, u"5"_s, u"--plain"_s} : QStringList{u"--generate"_s, u"5"_s});
        UsePhone(phone);
        QString why;
        ASSERT_GE(SendToRecipients(u"0151234567<Anna>"_s, u"Not before the pairing"_s, false, -1, &why), 0);

        for (int i = 0; i < 4; ++i)
            Pass();
        EXPECT_EQ(linkState().linkStatus, kLinkNotPaired);
        EXPECT_FALSE(linkState().connected);
        EXPECT_EQ(recorder.Count(UM_PAIRING, pairing::Waiting), 1) << "asked once, not at every pass";
        const QList<WaitingPhone> waiting = pairings().Waiting();
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_EQ(waiting.first().id, u"SIM-0001"_s);
        EXPECT_EQ(waiting.first().encrypted, !old);
        const QJsonObject state = phone.State();
        EXPECT_EQ(waiting.first().code, state.value(u"code"_s).toString());
        EXPECT_EQ(state.value(u"pairing"_s).toString(), old ? u"plain"_s : u"waiting"_s);
        EXPECT_EQ(state.value(u"lastPing"_s).toInt(), 0);
        EXPECT_TRUE(phone.Dump().value(u"sent"_s).toArray().isEmpty());
        EXPECT_TRUE(currentSettings().CurDeviceID.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir->file(u"pairings.json"_s)));

        ASSERT_TRUE(pairings().Accept(u"SIM-0001"_s));
        for (int i = 0; i < 3; ++i)
            Pass();
        EXPECT_TRUE(linkState().connected);
        EXPECT_EQ(currentSettings().CurDeviceID, u"SIM-0001"_s);
        EXPECT_EQ(phone.Dump().value(u"sent"_s).toArray().size(), 1);
        if (!old) EXPECT_EQ(phone.State().value(u"pairing"_s).toString(), u"paired"_s);
        TearDown();
        recorder.notices.clear();
    }
}

TEST_F(ConnPairing, TheUsersRefusalHoldsForThatKey)
{
    SimPhone phone({u"--generate"_s, u"5"_s});
    UsePhone(phone);
    Pass();
    ASSERT_TRUE(pairings().Refuse(u"SIM-0001"_s));
    for (int i = 0; i < 3; ++i)
        Pass();
    EXPECT_EQ(linkState().linkStatus, kLinkNotPaired);
    EXPECT_EQ(recorder.Count(UM_PAIRING, pairing::Waiting), 1);
    EXPECT_TRUE(pairings().Waiting().isEmpty());
    EXPECT_EQ(phone.State().value(u"pairing"_s).toString(), u"waiting"_s);
}

// The paired phone's identifier, answered by someone else: a phone with its own key (what a relay
// that ends the TLS with its own certificate presents, or a copied app), or one that claims it
// cannot encrypt (a relay that strips the offer). Refused, said once, nothing exchanged.
TEST_F(ConnPairing, AnotherKeyOrNoEncryptionForAPairedPhoneIsRefusedAndReported)
{
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "without encryption" : "another key");
        SetUp();
        {
            SimPhone real({u"--generate"_s, u"5"_s});
            real.TrustIn(dir->path());
        }
        SimPhone impostor(plain ? QStringList{u"--generate"_s, u"5"_s, u"--plain"_s}
                                : QStringList{u"--generate"_s, u"5"_s});
        UsePhone(impostor);
        QString why;
        ASSERT_GE(SendToRecipients(u"0151234567<Anna>"_s, u"Only for the real phone"_s, false, -1, &why), 0);
        for (int i = 0; i < 3; ++i)
            Pass();
        EXPECT_EQ(linkState().linkStatus, kLinkNotPaired);
        EXPECT_FALSE(linkState().connected);
        EXPECT_EQ(recorder.Count(UM_PAIRING, pairing::KeyChanged), 1);
        EXPECT_TRUE(pairings().Waiting().isEmpty()) << "an impostor is not offered for pairing";
        int notices = 0;
        for (const MessageRecord& m : store().inbox.Records())
            notices += m.Name == u"Administrator"_s && m.Text.contains(u"Simulated phone"_s);
        EXPECT_EQ(notices, 1);
        EXPECT_TRUE(LogText().contains(u"Pairing: refusing SIM-0001"_s));
        const QJsonObject state = impostor.State();
        EXPECT_EQ(state.value(u"lastPing"_s).toInt(), 0);
        EXPECT_TRUE(impostor.Dump().value(u"sent"_s).toArray().isEmpty());
        EXPECT_TRUE(currentSettings().CurDeviceID.isEmpty());
        TearDown();
        recorder.notices.clear();
    }
}
