// The program's Bluetooth binding: loading bluemux, starting and stopping its server, the
// messages and balloons, and the link to tellvane-phone --bluetooth through the simulated kit.
#include "device/BluetoothLink.h"

#include "core/Notices.h"
#include "core/Settings.h"
#include "device/DeviceLink.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// Recorder keeps the wParam and lParam of each UM_STATUS notice as a pair and ignores every other
// message. HandleNotice and Take both take m_lock, so a notice handled while Take runs cannot
// change the list halfway.
class Recorder : public NoticeHandler {
public:
    std::intptr_t HandleNotice(Notice& notice) override
    {
        std::lock_guard lock(m_lock);
        if (notice.message == UM_STATUS) codes.append(std::pair{int(notice.wParam), int(notice.lParam)});
        return 0;
    }
    QList<std::pair<int, int>> Take()
    {
        // Take runs the event loop first, so notices posted but not yet delivered reach
        // HandleNotice. It then hands over the list and leaves it empty, so each check sees only
        // the codes since the previous Take.
        QCoreApplication::processEvents();
        std::lock_guard lock(m_lock);
        return std::exchange(codes, {});
    }

private:
    std::mutex m_lock;
    QList<std::pair<int, int>> codes;
};

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseInstallation(data);
        notices().SetHandler(&recorder, &owner);
        // The kit variable points the simulated BlueSoleil kit at the socket file in the temp
        // folder. showMessage is redirected into messages, so the tests can count what the user
        // would be told.
        qputenv("TELLVANE_SIM_BLUESOLEIL", socket.toLocal8Bit());
        bt.showMessage = [this](const QString& text) { messages.append(text); };
    }
    void TearDown() override
    {
        // Stops the server before the handler and kit variable go, so no server started by a test
        // outlives it.
        bt.StopBluetooth();
        notices().ClearHandler();
        qunsetenv("TELLVANE_SIM_BLUESOLEIL");
    }
    Settings WithBluetooth(bool on)
    {
        // Only EnableBT differs from the current settings, so any change Apply sees is that switch
        // alone.
        Settings s = currentSettings();
        s.EnableBT = on;
        return s;
    }

    TempFolder data;
    // Built from data, so data must be declared above it.
    QString socket = data.file(u"radio"_s);
    QObject owner;
    Recorder recorder;
    QStringList messages;
    DeviceLink link;
    // Declared after link because it is built with a reference to link.
    BluetoothLink bt{link, std::make_shared<BluetoothDriver>(binFolder() + u"/libbluemux.so"_s)};
};

using Codes = QList<std::pair<int, int>>;

} // namespace

TEST_F(Binding, StartsOnceAnnouncesThePortOnceAndStopsOnSwitchingAway)
{
    // With the simulated BlueSoleil kit the port is 7. It is announced once, as BluetoothEnabled
    // with the port in lParam.
    bt.Apply(WithBluetooth(true));
    EXPECT_TRUE(link.BluetoothMode());
    EXPECT_EQ(link.BluetoothPort(), 7);
    EXPECT_EQ(recorder.Take(), (Codes{{status::BluetoothEnabled, 7}}));
    // A save that changes nothing does nothing.
    bt.Apply(WithBluetooth(true));
    EXPECT_TRUE(recorder.Take().isEmpty());
    EXPECT_EQ(link.Connect(), -1); // no phone yet

    // The phone is lost: the service is offered afresh, the port not announced again.
    bt.LinkLost(WithBluetooth(true));
    EXPECT_TRUE(link.BluetoothMode());
    EXPECT_EQ(recorder.Take(), (Codes{{status::ConnectionDisabled, 0}}));

    bt.Apply(WithBluetooth(false));
    EXPECT_FALSE(link.BluetoothMode());
    EXPECT_EQ(recorder.Take(), (Codes{{status::ConnectionDisabled, 0}}));
    // Switching off while already off sends no notice.
    bt.Apply(WithBluetooth(false));
    EXPECT_TRUE(recorder.Take().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Binding, AServerThatCannotStartIsToldOnceAndNotTriedAgain)
{
    // Without the kit variable bluemux finds no stack. The start fails and the driver's reason is
    // appended to the message.
    qunsetenv("TELLVANE_SIM_BLUESOLEIL");
    EXPECT_FALSE(bt.StartBluetooth());
    EXPECT_EQ(
        messages,
        QStringList{u"Unable to initialize bluetooth server. No supported Bluetooth stack was found"_s});
    // With the kit back, StartBluetooth still fails without trying again. StartFailed stays set
    // and no second message is shown.
    qputenv("TELLVANE_SIM_BLUESOLEIL", socket.toLocal8Bit());
    EXPECT_FALSE(bt.StartBluetooth());
    EXPECT_TRUE(bt.StartFailed());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(link.BluetoothMode());
}

TEST_F(Binding, AMissingLibraryIsToldAtEveryAttempt)
{
    // No libbluemux.so exists in the temp folder, so loading fails. Unlike a failed start, each
    // attempt shows the message again.
    BluetoothLink missing{link, std::make_shared<BluetoothDriver>(data.file(u"libbluemux.so"_s))};
    missing.showMessage = bt.showMessage;
    EXPECT_FALSE(missing.StartBluetooth());
    EXPECT_FALSE(missing.StartBluetooth());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(u"Unable to load bluetooth support. "_s)) << messages[0].toStdString();
}

TEST_F(Binding, TalksToTheSimulatedPhoneOverTheBluetoothFrame)
{
    ASSERT_TRUE(bt.StartBluetooth());
    QProcess phone;
    phone.setProcessChannelMode(QProcess::ForwardedChannels);
    phone.start(binFolder() + u"/tellvane-phone"_s,
                {u"--port"_s, u"0"_s, u"--generate"_s, u"40"_s, u"--bluetooth"_s, socket});
    ASSERT_TRUE(phone.waitForStarted());
    // Connect returns -1 while no phone is connected and 0 once the phone process has reached the
    // socket.
    EXPECT_TRUE(waitFor([&] { return link.Connect() == 0; }));
    QString id, name;
    EXPECT_GT(link.GetDeviceID(id, name), 0);
    EXPECT_EQ(id, u"SIM-0001"_s);
    int messages = 0;
    // The loop counts messages until FirstMessage or NextMessage returns nonzero.
    for (int folder : {1, 2, 3, 4})
        for (int r = link.FirstMessage(folder); r == 0; r = link.NextMessage())
            ++messages;
    EXPECT_GT(messages, 20); // the rest lie in user folders
    phone.terminate();
    phone.waitForFinished();
    // Once the phone process ends, the link notices it and Connect returns -1 again.
    EXPECT_TRUE(waitFor([&] { return link.Connect() == -1; }));
}
