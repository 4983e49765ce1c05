// The encrypted link: this installation's key, the verification code, TLS against tellvane-phone,
// and the link as an attacker on the wire sees it (a relay that records every byte) or breaks it
// (a phone that answers the offer and then speaks no TLS, stops, or hangs).
#include "device/Frame.h"
#include "device/LinkIdentity.h"
#include "tests/device/LinkFixture.h"
#include "tests/device/RawPhone.h"
#include "tests/sync/connSimPhone.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tv;
using namespace tv::test;

namespace {

// A relay on the wire between the PC and the phone: passes every byte on and keeps a copy.
class RecordingRelay {
public:
    explicit RecordingRelay(int targetPort) : m_target(targetPort)
    {
        m_listen = ListenOnLoopback(&port);
        [[maybe_unused]] const int r = ::pipe(m_stop);
        m_thread = std::thread([this] { run(); });
    }
    ~RecordingRelay()
    {
        [[maybe_unused]] const auto n = ::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_listen);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    QByteArray Capture() const
    {
        std::lock_guard lock(m_lock);
        return m_capture;
    }

    int port = 0;

private:
    void run()
    {
        for (;;) {
            pollfd wait[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(wait, 2, -1) < 0 || wait[1].revents) return;
            const int pc = ::accept(m_listen, nullptr, nullptr);
            if (pc < 0) continue;
            const int phone = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(quint16(m_target));
            if (::connect(phone, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) pump(pc, phone);
            ::close(phone);
            ::close(pc);
        }
    }
    void pump(int pc, int phone)
    {
        for (char buffer[65536];;) {
            pollfd fds[3] = {{pc, POLLIN, 0}, {phone, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 || fds[2].revents) return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents) continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                {
                    std::lock_guard lock(m_lock);
                    m_capture.append(buffer, n);
                }
                ::send(i == 0 ? phone : pc, buffer, size_t(n), MSG_NOSIGNAL);
            }
        }
    }

    int m_target;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_lock;
    QByteArray m_capture;
    std::thread m_thread;
};

QByteArray utf16(const QString& text)
{
    return RawPhone::Utf16(text);
}

class Encryption : public LinkFixture {};

} // namespace

TEST(LinkIdentity, IsMadeOnceReadableByTheUserAloneAndKeptAcrossLoads)
{
    TempFolder dir;
    const LinkIdentity first = LinkIdentity::LoadOrCreate(dir.path());
    ASSERT_TRUE(first.IsValid()) << first.error.toStdString();
    const QString file = dir.file(QString::fromUtf16(kIdentityFileName));
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    const LinkIdentity again = LinkIdentity::LoadOrCreate(dir.path());
    EXPECT_EQ(again.publicKeyDer, first.publicKeyDer);
    EXPECT_EQ(KeyFingerprint(again.publicKeyDer).size(), 64);
    EXPECT_EQ(PublicKeyOfCertificate(first.certificateDer), first.publicKeyDer);

    // A file that does not parse is kept for the user and a new identity made.
    writeFile(file, "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    const LinkIdentity made = LinkIdentity::LoadOrCreate(dir.path());
    ASSERT_TRUE(made.IsValid());
    EXPECT_NE(made.publicKeyDer, first.publicKeyDer);
    EXPECT_TRUE(QFileInfo::exists(file + u".kept"_s));
    EXPECT_EQ(LinkIdentity::LoadOrCreate(dir.path()).publicKeyDer, made.publicKeyDer);
}

TEST(LinkIdentity, VerificationCodeHasEightUnambiguousCharactersAndAFixedOrder)
{
    // SHA-256("abcdef"), first 40 bits, in the code's alphabet (worked out apart from this code).
    EXPECT_EQ(VerificationCode("abc", "def"), u"RVURXKZP"_s);
    EXPECT_EQ(VerificationCode("def", "abc"), u"7TB7756G"_s);
    EXPECT_TRUE(VerificationCode({}, "def").isEmpty());
    const LinkIdentity a = LinkIdentity::CreateEphemeral();
    const LinkIdentity b = LinkIdentity::CreateEphemeral();
    const QString code = VerificationCode(a.publicKeyDer, b.publicKeyDer);
    EXPECT_TRUE(QRegularExpression(u"^[2-9A-HJ-NP-Z]{8}$"_s).match(code).hasMatch()) << code.toStdString();
}

TEST_F(Encryption, BothSidesShowTheSameCodeAndThePhoneKeyIsNamed)
{
    SimPhone phone({u"--generate"_s, u"5"_s});
    ASSERT_GT(phone.Port(), 0);
    PointAt(phone.Port());
    QString id, name;
    ASSERT_GT(link->GetDeviceID(id, name), 0);
    EXPECT_EQ(id, u"SIM-0001"_s);
    const LinkPeer peer = link->Peer();
    ASSERT_TRUE(peer.encrypted);
    const QJsonObject state = phone.State();
    EXPECT_EQ(peer.fingerprint, state.value(u"keyFingerprint"_s).toString());
    EXPECT_EQ(peer.code.size(), 8);
    EXPECT_EQ(peer.code, state.value(u"code"_s).toString());
    EXPECT_EQ(state.value(u"pairing"_s).toString(), u"waiting"_s);
    EXPECT_TRUE(waitFor([&] { return phone.Output().contains(u"verification code "_s + peer.code); }));
    // The log names the key by its short fingerprint only.
    EXPECT_TRUE(LogText().contains(ShortFingerprint(peer.fingerprint)));
    EXPECT_FALSE(LogText().contains(peer.fingerprint));
}

TEST_F(Encryption, AnOldPhoneRefusesTheOfferAndTheLinkStaysPlain)
{
    SimPhone phone({u"--generate"_s, u"5"_s, u"--plain"_s});
    PointAt(phone.Port());
    QString id, name;
    ASSERT_GT(link->GetDeviceID(id, name), 0);
    EXPECT_EQ(id, u"SIM-0001"_s);
    EXPECT_FALSE(link->Peer().encrypted);
    EXPECT_TRUE(link->Peer().code.isEmpty());
}

// What someone who sees the traffic learns: the relay keeps every byte of reading the inbox, the
// contacts and sending an SMS. Over the plain link they are all there (the test can see them);
// over the encrypted link none is.
TEST_F(Encryption, ARelayThatRecordsEveryByteLearnsNoTextNumberOrName)
{
    for (const bool plain : {true, false}) {
        QStringList args{u"--generate"_s, u"20"_s, u"--seed"_s, u"5"_s};
        if (plain) args << u"--plain"_s;
        SimPhone phone(args);
        RecordingRelay relay(phone.Port());
        PointAt(relay.port);

        QString id, name;
        ASSERT_GT(link->GetDeviceID(id, name), 0);
        QStringList secrets;
        for (int r = link->FirstMessage(1); r == 0; r = link->NextMessage())
            secrets << link->CurrentMessage().body << link->CurrentMessage().numbers.split(u'\r');
        for (int r = link->FirstContact(); r == 0; r = link->NextContact())
            secrets << link->CurrentContact().name << link->CurrentContact().number;
        QString entry;
        ASSERT_EQ(link->SendSMS(u"+4917600112233"_s, u"Your one-time code is 493817"_s, u"0"_s, entry), 0);
        secrets << u"+4917600112233"_s << u"Your one-time code is 493817"_s;
        link->Close();
        secrets.removeAll(QString());
        ASSERT_GT(secrets.size(), 6);

        const QByteArray capture = relay.Capture();
        int seen = 0;
        for (const QString& secret : std::as_const(secrets))
            seen += capture.contains(utf16(secret));
        if (plain)
            EXPECT_GE(seen, secrets.size() / 2) << "the relay must see the plain link";
        else
            EXPECT_EQ(seen, 0) << "the encrypted link leaked " << seen << " texts";
    }
}

// A phone that takes the offer and then does not speak TLS: a clear log line and status text, the
// link closed, and the next attempt connects anew.
TEST_F(Encryption, ABrokenHandshakeClosesTheLinkAndIsRetried)
{
    struct Case {
        const char* name;
        RawAnswer afterOffer;
        const char16_t* logged;
    };
    const QByteArray ok = RawPhone::Frame(RawPhone::Utf16(u"OK"_s));
    // A well-formed record that holds a handshake message of a type TLS does not have.
    const QByteArray garbage("\x16\x03\x03\x00\x04\x63\x00\x00\x00", 9);
    const Case cases[] = {
        {"garbage instead of a server hello", RawAnswer{{ok}, false, true, garbage}, u"the TLS handshake failed"},
        {"closed in the middle", RawAnswer{{ok}, true}, u"closed the connection during the TLS handshake"},
        {"stopped answering", RawAnswer{{ok}, false, true}, u"stopped answering during the TLS handshake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPhone raw([&](const QByteArray& frame) {
            return RawPhone::Text(frame).startsWith(u"TL"_s) ? c.afterOffer : RawPhone::Reply(u"OK"_s);
        });
        raw.AnswerOffers(true);
        PointAt(raw.Port());
        link->SetConnectLimit(std::chrono::milliseconds(400));
        link->SetUsbMode(true);
        recorder.Take();
        EXPECT_EQ(link->Poll(), -1);
        EXPECT_FALSE(link->IsOpen());
        EXPECT_TRUE(LogText().contains(QString::fromUtf16(c.logged))) << LogText().right(400).toStdString();
        bool told = false;
        for (const Notice& n : recorder.Take())
            told |= n.message == UM_STATUS && n.wParam == status::Info && n.text.contains(QString::fromUtf16(c.logged));
        EXPECT_TRUE(told);
        EXPECT_EQ(link->Poll(), -1);
        EXPECT_EQ(raw.Connections(), 2);
        // Nothing but the offer reached the phone: no command travelled in the clear after it.
        for (const QByteArray& frame : raw.Frames())
            EXPECT_TRUE(RawPhone::Text(frame).startsWith(u"TL"_s));
    }
}

// The phone's side of a broken handshake: a PC that takes the "OK" to its offer and then sends bytes
// that are no TLS is dropped and counted, and the next PC is served as if nothing had happened.
TEST_F(Encryption, ThePhoneDropsAPcThatSpeaksNoTlsAfterItsOfferAndServesTheNext)
{
    SimPhone phone({u"--generate"_s, u"5"_s});
    {
        QTcpSocket pc;
        pc.connectToHost(u"127.0.0.1"_s, quint16(phone.Port()));
        ASSERT_TRUE(pc.waitForConnected(5000));
        pc.write(EncodeCommandFrame(u"TL1.3"));
        ASSERT_TRUE(waitFor([&] {
            pc.waitForReadyRead(20);
            return pc.bytesAvailable() > 0;
        }));
        pc.readAll();
        pc.write(QByteArray("\x16\x03\x01\x00\x05garbage and more garbage", 29));
        EXPECT_TRUE(waitFor([&] {
            pc.waitForReadyRead(20);
            return pc.state() != QAbstractSocket::ConnectedState;
        })) << "the phone keeps a link that failed its handshake";
    }
    EXPECT_EQ(phone.State().value(u"failedHandshakes"_s).toInt(), 1);
    EXPECT_TRUE(phone.Output().contains(u"TLS handshake failed"_s));

    PointAt(phone.Port());
    QString id, name;
    ASSERT_GT(link->GetDeviceID(id, name), 0);
    EXPECT_TRUE(link->Peer().encrypted);
    EXPECT_EQ(phone.State().value(u"handshakes"_s).toInt(), 1);
}

// A reconnect after a lost link is made by whatever exchange comes next, with no pairing check in
// between: the pin makes sure it finds the phone that was admitted, and nobody in its place.
TEST_F(Encryption, AReconnectToAnotherKeyFailsWhileAPhoneIsPinned)
{
    SimPhone admitted({u"--generate"_s, u"5"_s});
    SimPhone other({u"--generate"_s, u"5"_s});
    PointAt(admitted.Port());
    ASSERT_EQ(link->Poll(), 0);
    const LinkPeer peer = link->Peer();
    link->PinPeer(peer);

    for (const int port : {other.Port(), admitted.Port()}) {
        Settings s = currentSettings();
        s.Port = port;
        publishSettings(s);
        link->Close();
        const int r = link->Poll();
        if (port == admitted.Port()) {
            EXPECT_EQ(r, 0) << "the admitted phone itself is found again";
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_FALSE(link->IsOpen());
            EXPECT_TRUE(LogText().contains(u"is not the phone it was"_s));
            EXPECT_EQ(other.State().value(u"commands"_s).toInt(), 0)
                << "the other phone got nothing but the offer and the handshake";
        }
    }
    link->ClearPin();
    Settings s = currentSettings();
    s.Port = other.Port();
    publishSettings(s);
    link->Close();
    EXPECT_EQ(link->Poll(), 0);
}
