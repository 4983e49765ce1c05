// New SMS and missed calls as the desktop's notifications, against a small notification service of
// our own on the private session bus this test runs on (dbus-run-session, no other services).
#include "app/window/IncomingAlerts.h"
#include "app/window/WindowSeams.h"
#include "contacts/ContactStore.h"
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include "platform/DesktopNotifications.h"
#include "store/Store.h"
#include "tests/support/TestSupport.h"
#include "ui/notify/CoolMsg.h"
#include "ui/notify/DesktopNotifier.h"
#include "ui/notify/NotificationManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// The service as a desktop offers it: records what it is asked and sends the user's clicks.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One record per accepted Notify, together with the id it returned.
    struct Call {
        QString appName;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0;
    };

    // Uses a bus connection of its own, so the service is a separate peer from the program's
    // session connection. It registers the object before the name.
    explicit FakeNotifications(QStringList capabilities)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-notifications"_s)),
          m_capabilities(std::move(capabilities))
    {
        m_bus.registerObject(u"/org/freedesktop/Notifications"_s, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        m_bus.registerService(DesktopNotifications::kService);
    }
    ~FakeNotifications() override
    {
        // Releasing the name is how the program learns that the service is gone.
        m_bus.unregisterService(DesktopNotifications::kService);
        m_bus.unregisterObject(u"/org/freedesktop/Notifications"_s);
        QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
    }

    QList<Call> calls;
    QList<uint> closed;
    bool refuse = false; // answers Notify with an error, as a service that is shutting down

public Q_SLOTS:
    // Whatever the constructor was given, which decides whether the program finds the service
    // usable.
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& appName, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, u"going away"_s);
            return 0;
        }
        // A non-zero replaces keeps that id; otherwise ids count up from 41. The first call gets
        // 41, and a later call that replaces 41 gets 41 again.
        const uint id = replaces ? replaces : ++m_lastId;
        calls.append(Call{appName, replaces, summary, body, actions, hints, timeout, id});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

Q_SIGNALS:
    // Emitted by the tests to stand in for the user's clicks.
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    uint m_lastId = 40;
};

// Reads the image-data hint as width, height, stride, alpha, bits per sample, channels and pixel
// bytes.
QImage imageData(const QVariant& hint)
{
    const QDBusArgument argument = hint.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    argument.endStructure();
    // Accepts only 8-bit samples in four channels with alpha, and only enough bytes to cover
    // stride times height. Anything else gives a null image.
    if (bits != 8 || channels != 4 || !alpha || bytes.size() < stride * height) return {};
    // copy() detaches the image from bytes, which is destroyed when the function returns.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, stride,
                  QImage::Format_RGBA8888)
        .copy();
}

class DesktopNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs on a session bus of its own";
        tv::test::UseInstallation(dir);
        Settings s;
        s.TrayMessage = true;
        s.ShowNotificationPanel = true;
        s.PlaySound = false;
        s.UseDesktopNotifications = true;
        publishSettings(s);
        store().inbox.Clear();
        // The inbox lives in the temporary folder, so ids and flags start fresh.
        store().inbox.SetPath(dir.path() + u"/inbox.dat"_s);
        contactList().Clear();
        annaId = contactList().Add(u"Anna Berg"_s, u"+4915112345"_s, QString(), QString(), Mobile, true, false);
        // The send and call windows are replaced by recorders, so actions can be checked without
        // opening them.
        ResetWindowSeams();
        windowSeams().openSendWindow = [this](QWidget*, const SendRequest& r) { opened.append(r); };
        windowSeams().openCall = [this](QWidget*, const QString& number) { called.append(number); };
        // Notices the program posts during a test land in posted instead of a window.
        notices().SetHandler(&posted, &posted);
    }
    void TearDown() override
    {
        // The service goes first. Waiting until the program finds it unusable keeps the next test
        // from starting against a stale state.
        fake.reset();
        ASSERT_TRUE(tv::test::waitFor([] { return !desktopNotifications().Usable(); }));
        notices().ClearHandler();
        ResetWindowSeams();
        store().inbox.Clear();
        contactList().Clear();
    }
    // Starts the service and waits until the program has asked it what it can do.
    void startService(const QStringList& capabilities)
    {
        // The probe of a bus without the service must not be taken for the answer of this one.
        ASSERT_TRUE(tv::test::waitFor([] { return desktopNotifications().Probed(); }));
        // The spy exists before the service starts, so the probe it triggers cannot be missed.
        QSignalSpy probed(&desktopNotifications(), &DesktopNotifications::probed);
        fake = std::make_unique<FakeNotifications>(capabilities);
        ASSERT_TRUE(probed.wait(10000));
    }
    std::int32_t arrive(const QString& number, const QString& text)
    {
        MessageRecord m;
        m.Number = number;
        m.Text = text;
        m.FolderId = folder::Inbox;
        const std::int32_t id = store().inbox.Add(m, 0);
        Notice popup;
        popup.message = UM_INCOMING_SMS;
        popup.text = number + u'\t';
        popup.text2 = text;
        alerts.Handle(popup);
        Notice entry;
        entry.message = UM_INCOMING_SMS;
        entry.lParam = id;
        alerts.Handle(entry);
        return id;
    }
    // The service was asked, and its answer (the id) came back.
    bool notified(int count)
    {
        // Waits for exactly count calls, and for the last id to be recorded as shown, which
        // happens only once Notify's reply has arrived.
        return tv::test::waitFor([&] {
            return fake->calls.size() == count &&
                   alerts.Desktop().ShownNotifications().contains(fake->calls.last().id);
        });
    }

    struct Posted : QObject, NoticeHandler {
        // Records wParam and lParam of each notice the program posts.
        std::intptr_t HandleNotice(Notice& n) override
        {
            list.append({int(n.wParam), std::int32_t(n.lParam)});
            return 0;
        }
        QList<std::pair<int, std::int32_t>> list;
    } posted;
    tv::test::TempFolder dir;
    std::unique_ptr<FakeNotifications> fake;
    QWidget owner;
    IncomingAlerts alerts{&owner};
    QList<SendRequest> opened;
    QStringList called;
    int annaId = 0;
};

} // namespace

TEST_F(DesktopNotify, ANewSmsGoesToTheDesktopWithItsPictureAndReplyOpensTheSendWindow)
{
    QDir().mkpath(ContactPicturesFolder());
    // Twice as wide as high, in one colour, so both the fitted size and the colour can be checked.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x80, 0xC0));
    ASSERT_TRUE(picture.save(ContactPicturesFolder() + u"/%1.jpg"_s.arg(annaId)));
    startService({u"actions"_s, u"body"_s, u"body-markup"_s});
    ASSERT_TRUE(desktopNotifications().Usable());

    const std::int32_t id = arrive(u"+4915112345"_s, u"<a href=\"x\">Hi</a> & bye"_s);
    ASSERT_TRUE(notified(1));
    // In place of our own windows, not beside them.
    EXPECT_FALSE(alerts.Popup().isVisible());
    EXPECT_TRUE(alerts.Panel().Entries().isEmpty());

    const FakeNotifications::Call& call = fake->calls[0];
    EXPECT_EQ(call.appName, u"Tellvane"_s);
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, u"Anna Berg"_s);
    // The sender's text never becomes markup on the desktop.
    EXPECT_EQ(call.body, u"&lt;a href=&quot;x&quot;&gt;Hi&lt;/a&gt; &amp; bye"_s);
    // Key and label pairs: default with no label, then reply and call.
    EXPECT_EQ(call.actions, (QStringList{u"default"_s, QString(), u"reply"_s, u"Reply"_s, u"call"_s, u"Call"_s}));
    EXPECT_EQ(call.hints.value(u"category"_s).toString(), u"im.received"_s);
    EXPECT_EQ(call.hints.value(u"desktop-entry"_s).toString(), u"org.tellvane.Tellvane"_s);
    const QImage sent = imageData(call.hints.value(u"image-data"_s));
    ASSERT_FALSE(sent.isNull());
    EXPECT_EQ(sent.size(), QSize(96, 48)); // fitted, proportions kept
    // Allows a small drift, since the picture was stored as JPEG.
    EXPECT_NEAR(qBlue(sent.pixel(48, 24)), 0xC0, 8);

    // Another program's notification is none of ours.
    Q_EMIT fake->ActionInvoked(call.id + 100, u"reply"_s);
    // Set here so the check below shows that the reply clears it.
    linkState().newMessageArrived = true;
    Q_EMIT fake->ActionInvoked(call.id, u"reply"_s);
    ASSERT_TRUE(tv::test::waitFor([&] { return !opened.isEmpty(); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].kind, SendRequest::Reply);
    EXPECT_EQ(opened[0].recipientText, u"+4915112345"_s);
    EXPECT_EQ(opened[0].replyToId, id);
    EXPECT_FALSE(linkState().newMessageArrived);
    // Once the reply is taken, the notification is forgotten here and closed on the service.
    EXPECT_TRUE(alerts.Desktop().ShownNotifications().isEmpty());
    ASSERT_TRUE(tv::test::waitFor([&] { return fake->closed.contains(call.id); }));
}

TEST_F(DesktopNotify, MissedCallsShareOneNotificationAndCallOpensMakeACall)
{
    startService({u"actions"_s, u"body"_s});
    ASSERT_TRUE(desktopNotifications().Usable());
    // Read elsewhere: its notification goes at the next notice.
    const std::int32_t read = arrive(u"0170111"_s, u"plain <text>"_s);
    ASSERT_TRUE(notified(1));
    EXPECT_EQ(fake->calls[0].summary, u"0170111"_s);
    EXPECT_EQ(fake->calls[0].body, u"plain <text>"_s); // no markup: shown as it stands
    EXPECT_FALSE(fake->calls[0].hints.contains(u"image-data"_s)); // no contact, no picture
    // Marked read in the store. The call-state notice that follows is the next notice, which
    // withdraws its notification.
    store().inbox.SetFlags(read, flags::Read);
    Notice idle;
    idle.message = UM_CALL_STATE;
    idle.wParam = 4;
    alerts.Handle(idle);

    alerts.Desktop().MissedCall(u"+4915112345"_s);
    // A missed call as a new notification, with its own id.
    ASSERT_TRUE(notified(2));
    ASSERT_TRUE(tv::test::waitFor([&] { return fake->closed.contains(fake->calls[0].id); }));
    const uint missed = fake->calls[1].id;
    alerts.Desktop().MissedCall(u"+4915112345"_s);
    ASSERT_TRUE(notified(3));
    EXPECT_EQ(fake->calls[1].summary, u"Missed Call"_s);
    EXPECT_EQ(fake->calls[1].body, u"Anna Berg \u2013 +4915112345"_s);
    // The second missed call replaces the first instead of adding one, and the count moves into
    // the summary.
    EXPECT_EQ(fake->calls[2].replaces, missed);
    EXPECT_EQ(fake->calls[2].summary, u"Missed Call (2)"_s);
    ASSERT_TRUE(fake->calls[2].hints.contains(u"image-data"_s)); // the contact's initials

    // The call action opens the call window with the number, and no send window.
    Q_EMIT fake->ActionInvoked(missed, u"call"_s);
    ASSERT_TRUE(tv::test::waitFor([&] { return !called.isEmpty(); }));
    EXPECT_EQ(called, QStringList{u"+4915112345"_s});
    EXPECT_TRUE(opened.isEmpty());

    // A service that refuses: the notification window takes it, nothing is lost.
    fake->refuse = true;
    const std::int32_t kept = arrive(u"0170222"_s, u"still here"_s);
    // The panel takes the message, identified by its stored id.
    ASSERT_TRUE(tv::test::waitFor([&] { return alerts.Panel().Entries().size() == 1; }));
    EXPECT_EQ(alerts.Panel().Entries()[0]->LocalId(), kept);
}

TEST_F(DesktopNotify, WithoutTheServiceOrItsButtonsOurOwnWindowsShow)
{
    // No service on the bus.
    ASSERT_TRUE(tv::test::waitFor([] { return desktopNotifications().Probed(); }));
    EXPECT_FALSE(desktopNotifications().Usable());
    arrive(u"+4915112345"_s, u"First"_s);
    // Both the popup and the panel show, in place of the desktop.
    EXPECT_TRUE(alerts.Popup().isVisible());
    EXPECT_EQ(alerts.Panel().Entries().size(), 1);

    // A service that cannot show buttons could not offer Reply: still our own windows.
    startService({u"body"_s});
    // Without actions the service is found but counted unusable.
    EXPECT_FALSE(desktopNotifications().Usable());
    arrive(u"+4915112345"_s, u"Second"_s);
    // Asked directly all the same: nothing goes out, the notification window takes it.
    alerts.Desktop().MissedCall(u"+4915112345"_s);
    // Entries for First, Second and the missed call; the missed call's entry comes last.
    ASSERT_EQ(alerts.Panel().Entries().size(), 3);
    EXPECT_EQ(alerts.Panel().Entries()[2]->Kind(), CNotificationPanel::MissedCall);
    EXPECT_EQ(alerts.Popup().Body(), u"Second"_s);
    EXPECT_TRUE(fake->calls.isEmpty());

    // The user's choice off: our own windows even where the desktop could.
    fake.reset();
    // The old service must be seen as gone before a new one is started.
    ASSERT_TRUE(tv::test::waitFor([] { return !desktopNotifications().Usable(); }));
    startService({u"actions"_s});
    ASSERT_TRUE(desktopNotifications().Usable());
    Settings s = currentSettings();
    s.UseDesktopNotifications = false;
    // With the setting off, our own windows are used even though the service is usable.
    publishSettings(s);
    arrive(u"+4915112345"_s, u"Third"_s);
    EXPECT_EQ(alerts.Panel().Entries().size(), 4);
    EXPECT_TRUE(fake->calls.isEmpty());
}

#include "DesktopNotifyTest.moc"
