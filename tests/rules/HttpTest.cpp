// CHttp and CURLEncode against a server on the loopback, never an outside host.
#include "rules/Http.h"

#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

TEST(CURLEncode, KeepsPlainCharactersAndEncodesTheRest)
{
    // Each pair is an input and its expected encoding. "é" (U+00E9) becomes %E9 and "Ж" (U+0416)
    // becomes %416, so a character is written as the hex of its whole code value; ASCII letters,
    // digits and "." stay as they are.
    const std::pair<QString, QString> cases[] = {
        {u"anna.berg@mail.example"_s, u"anna.berg%40mail.example"_s},
        {u"a b\n"_s, u"a%20b%0A"_s},
        {u"\u00e9\u0416"_s, u"%E9%416"_s},
        {u"\"<>%\\^[]`+$,@:;/!#?=&"_s, u"%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26"_s},
        {u"{z|~"_s, u"%7Bz%7C%7E"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CURLEncode::Encode(in), out) << in.toStdString();
}

TEST(CHttp, ErrorTexts)
{
    // The text has the form "HTTP Error <code> (<reason>) (errno=<code>)".
    EXPECT_EQ(CHttp::ErrorText(404), u"HTTP Error 404 (not found) (errno=404)"_s);
    EXPECT_EQ(CHttp::ErrorText(503), u"HTTP Error 503 (service unavailable) (errno=503)"_s);
}

// Answers one request with `status` and `body`, on a thread of its own; hands back what it got.
class OneShotServer {
public:
    // Listens on the loopback inside its own thread. The constructor blocks on the promise until
    // the port is known, so a client may connect as soon as construction returns.
    OneShotServer(int status, QByteArray body)
    {
        m_thread = QThread::create([this, status, body] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            m_port.set_value(server.serverPort());
            // If no client connects within 10 s the thread ends and the recorded request stays
            // empty.
            if (!server.waitForNewConnection(10000)) return;
            QTcpSocket* s = server.nextPendingConnection();
            QByteArray request;
            // Reads until the header ends and the body announced by Content-Length has arrived.
            // The offset 15 skips the text "content-length:". For example, with the blank line
            // ending at offset 100 and a length of 8, reading stops once the request holds 112
            // bytes.
            while (s->waitForReadyRead(5000)) {
                request += s->readAll();
                const qsizetype end = request.indexOf("\r\n\r\n");
                if (end < 0) continue;
                const QByteArray head = request.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const int length =
                    at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                if (request.size() >= end + 4 + length) break;
            }
            m_request = request;
            // The reason phrase is always "X", so only the status code carries meaning;
            // "Connection: close" tells the client that no second request will follow.
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->waitForBytesWritten(5000);
            s->disconnectFromHost();
            // Waits for the close only while the socket is still connected.
            if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(2000);
        });
        m_thread->start();
        port = m_port.get_future().get();
    }
    // Joins the thread first, so a test whose client never connects waits out the 10 s accept
    // limit here.
    ~OneShotServer()
    {
        m_thread->wait();
        delete m_thread;
    }
    // Joins the thread before reading, so the request has been fully written by the thread when it
    // is returned.
    QByteArray request()
    {
        m_thread->wait();
        return m_request;
    }
    quint16 port = 0;

private:
    QThread* m_thread;
    std::promise<quint16> m_port;
    QByteArray m_request;
};

// A certificate and key for 127.0.0.1 made for one test run (openssl), trusted by this process only.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

TestCertificate MakeTestCertificate(const test::TempFolder& dir)
{
    const QString key = dir.file(u"key.pem"_s), cert = dir.file(u"cert.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                 u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, key, u"-out"_s,
                                 cert, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1"_s});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return {};
    return {QSslCertificate(test::readFile(cert)), QSslKey(test::readFile(key), QSsl::Ec)};
}

// An HTTPS server on the loopback for one request, on a thread of its own, that misbehaves as told:
// it never answers, redirects to plain http, or sends a reply of 1 GB (it stops after 64 MB if the
// client reads that far). Counts what it sent.
class HostileServer {
public:
    enum class Mode { Stall, RedirectToHttp, Endless };

    HostileServer(Mode mode, const TestCertificate& tls, quint16 plainPort = 0)
    {
        m_thread = QThread::create([this, mode, tls, plainPort] {
            // Listener keeps the raw descriptor and does not build a QTcpSocket, so the connection
            // can be handed to QSslSocket for a server-side handshake.
            Listener server;
            server.listen(QHostAddress::LocalHost);
            m_port.set_value(server.serverPort());
            if (!server.waitForNewConnection(20000)) return;
            QSslSocket s;
            s.setSocketDescriptor(server.handle);
            s.setLocalCertificate(tls.certificate);
            s.setPrivateKey(tls.key);
            s.startServerEncryption();
            // A client that rejects the certificate ends the thread here, before anything is read
            // or sent.
            if (!s.waitForEncrypted(20000)) return;
            QByteArray request;
            // Reads only the request head. Each mode then decides what happens to the rest.
            while (!request.contains("\r\n\r\n") && s.waitForReadyRead(20000))
                request += s.readAll();
            switch (mode) {
            case Mode::Stall:
                // Until the client gives up.
                while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(20000))
                    s.readAll();
                break;
            case Mode::RedirectToHttp:
                // Points the client at the plain-text listener the test opened, on the same path
                // the mail request uses.
                s.write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(plainPort) +
                        "/mail/EN/smsrule.aspx\r\nContent-Length: 0\r\n\r\n");
                s.waitForBytesWritten(20000);
                s.waitForDisconnected(20000);
                break;
            case Mode::Endless: {
                // Announces a body of 1 GiB and sends only "ok" up front; the 64 KiB chunks that
                // follow make up the rest.
                s.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1073741824\r\n\r\nok");
                const QByteArray chunk(64 * 1024, 'x');
                // Stops at 64 MiB, when the client has gone, or when a write stalls for 20 s.
                // m_sent counts only whole chunks, not the "ok" that opens the body.
                while (m_sent < 64 * 1024 * 1024 && s.state() == QAbstractSocket::ConnectedState) {
                    s.write(chunk);
                    if (!s.waitForBytesWritten(20000)) break;
                    m_sent += chunk.size();
                }
                break;
            }
            }
        });
        m_thread->start();
        port = m_port.get_future().get();
    }
    ~HostileServer()
    {
        m_thread->wait();
        delete m_thread;
    }
    // Joins the thread first, so the count is final.
    qint64 Sent()
    {
        m_thread->wait();
        return m_sent;
    }
    quint16 port = 0;

private:
    class Listener : public QTcpServer {
    public:
        qintptr handle = -1;

    protected:
        // Only stores the descriptor. Without this override QTcpServer would wrap it in a plain
        // socket of its own.
        void incomingConnection(qintptr socket) override { handle = socket; }
    };
    QThread* m_thread;
    std::promise<quint16> m_port;
    std::atomic<qint64> m_sent{0};
};

class HttpTest : public ::testing::Test {
protected:
    // OneShotServer speaks plain http, which the client refuses unless it is allowed.
    void SetUp() override { AllowPlainHttp(true); }
    void TearDown() override
    {
        AllowPlainHttp(false);
        // Clears the site override so later tests start from the default site.
        SetWebBase(QUrl());
    }
    void useServer(const OneShotServer& s) { SetWebBase(QUrl(u"http://127.0.0.1:%1/"_s.arg(s.port))); }
};

TEST_F(HttpTest, TheMailRequestAndItsAnswer)
{
    // Pairs of server answer and expected result: "OK sent" and "ok" give 0, while " ok" with its
    // leading space and "failed" give 1.
    const std::pair<QByteArray, int> answers[] = {{"OK sent", 0}, {"ok", 0}, {" ok", 1}, {"failed", 1}};
    for (const auto& [answer, result] : answers) {
        OneShotServer server(200, answer);
        useServer(server);
        EXPECT_EQ(SendRuleMail(u"a@b.example"_s, u"Hi é"_s), result) << answer.constData();
        const QByteArray request = server.request();
        // The address goes URL-encoded into the "to" query of a POST to the mail page.
        EXPECT_TRUE(request.startsWith("POST /mail/EN/smsrule.aspx?to=a%40b.example HTTP/1.1\r\n"))
            << request.constData();
        EXPECT_TRUE(request.contains("User-Agent: TELLVANE\r\n"));
        // The body ends in the text as UTF-16 little-endian: "é" travels as the bytes E9 00.
        EXPECT_TRUE(request.endsWith(QByteArray("H\0i\0 \0\xe9\0", 8)));
    }
}

// One setting names the site of the mail request and of the pages the browser opens.
TEST_F(HttpTest, TheSiteIsTheVendorSiteSettingWhenItHoldsAWebAddress)
{
    test::TempFolder dir;
    // A fresh installation folder gives a fresh profile. The empty base then lets WebBase come
    // from the VendorSite setting instead of an override.
    test::UseInstallation(dir);
    SetWebBase(QUrl());
    // A setting that is empty, has a scheme other than http or https, or is no address at all
    // falls back to the default site. A usable one is trimmed and gets a trailing slash.
    const std::pair<QString, QString> cases[] = {
        {{}, kDefaultWebBase.toString()},
        {u"https://sms.example.org"_s, u"https://sms.example.org/"_s},
        {u" http://10.0.0.1:8080/tv "_s, u"http://10.0.0.1:8080/tv/"_s},
        {u"ftp://files.example.org/"_s, kDefaultWebBase.toString()},
        {u"not an address"_s, kDefaultWebBase.toString()},
    };
    for (const auto& [setting, site] : cases) {
        openProfile()->setValue(u"settings/VendorSite"_s, setting);
        EXPECT_EQ(WebBase().toString(), site) << setting.toStdString();
        // WebPage of an empty name is the site itself; any other name is appended to it.
        EXPECT_EQ(WebPage({}), site);
        EXPECT_EQ(WebPage(u"report.aspx"_s), site + u"report.aspx"_s);
    }
}

TEST_F(HttpTest, AStatusOtherThan200FailsWithItsText)
{
    OneShotServer server(404, "nope");
    useServer(server);
    CHttp http;
    http.SetPath(u"x"_s);
    // Any status other than 200 yields -1 and leaves the error text in LastWebError.
    EXPECT_EQ(http.Request(), -1);
    EXPECT_EQ(LastWebError(), u"HTTP Error 404 (not found) (errno=404)"_s);
}

TEST_F(HttpTest, PlainHttpIsRefusedUnlessAllowedAndAClosedPortFails)
{
    AllowPlainHttp(false);
    // Port 9 is only a target here: with plain http forbidden, the request fails with a reason
    // before any connection matters.
    SetWebBase(QUrl(u"http://127.0.0.1:9/"_s));
    CHttp refused;
    EXPECT_EQ(refused.Request(), -1);
    EXPECT_FALSE(LastWebError().isEmpty());

    AllowPlainHttp(true);
    // Listening and then closing yields a loopback port that was free a moment ago, so the
    // connection attempt is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    SetWebBase(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
    CHttp http;
    EXPECT_EQ(http.Request(), -1);
    EXPECT_FALSE(LastWebError().isEmpty());
}

class HostileHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tls = MakeTestCertificate(dir);
        ASSERT_FALSE(tls.certificate.isNull()) << "openssl could not make a test certificate";
        ASSERT_FALSE(tls.key.isNull());
        // The test certificate is added to the process-wide default TLS configuration; the
        // previous one is kept so TearDown can restore it and later tests trust nothing extra.
        trusted = QSslConfiguration::defaultConfiguration();
        QSslConfiguration withTest = trusted;
        withTest.addCaCertificate(tls.certificate);
        QSslConfiguration::setDefaultConfiguration(withTest);
    }
    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(trusted);
        SetWebBase(QUrl());
        // Puts back a 30 s limit after the short limits set by the tests.
        SetWebTimeout(std::chrono::seconds(30));
    }
    void useServer(const HostileServer& s) { SetWebBase(QUrl(u"https://127.0.0.1:%1/"_s.arg(s.port))); }

    test::TempFolder dir;
    TestCertificate tls;
    QSslConfiguration trusted;
};

TEST_F(HostileHttpsTest, AServerThatNeverAnswersEndsAtTheTimeLimit)
{
    // A half-second limit makes the stalled exchange fail quickly.
    SetWebTimeout(std::chrono::milliseconds(500));
    HostileServer server(HostileServer::Mode::Stall, tls);
    useServer(server);
    QString why;
    // The third argument receives the reason for this request's failure.
    EXPECT_EQ(SendRuleMail(u"a@b.example"_s, u"secret text"_s, &why), -1);
    EXPECT_EQ(LastWebError(), u"The request to the web server timed out."_s);
    // The request's own reason stays its own when another request starts.
    CHttp next;
    EXPECT_TRUE(LastWebError().isEmpty());
    EXPECT_EQ(why, u"The request to the web server timed out."_s);
}

TEST_F(HostileHttpsTest, ARedirectionToPlainHttpIsNotFollowed)
{
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    // The plain listener is open but never accepted from, so any follow of the redirect would show
    // up as a pending connection.
    HostileServer server(HostileServer::Mode::RedirectToHttp, tls, plain.serverPort());
    useServer(server);
    EXPECT_EQ(SendRuleMail(u"a@b.example"_s, u"secret text"_s), -1);
    // The 302 is reported as an error and not followed.
    EXPECT_EQ(LastWebError(), u"HTTP Error 302 (moved temporarily) (errno=302)"_s);
    // No connection reaches the plain port within 200 ms.
    EXPECT_FALSE(plain.waitForNewConnection(200));
}

TEST_F(HostileHttpsTest, AnEndlessReplyIsCutOffAtTheKeptSize)
{
    HostileServer server(HostileServer::Mode::Endless, tls);
    useServer(server);
    CHttp http;
    http.SetPath(u"mail/EN/smsrule.aspx?to=a"_s);
    // Request returns the number of characters it kept, 99999, instead of the announced gigabyte.
    EXPECT_EQ(http.Request(), 99999);
    EXPECT_TRUE(http.Reply().startsWith(u"okxxx"_s));
    EXPECT_EQ(http.Reply().size(), 99999);
    // Neither kept nor read: the server could send only what the buffers along the way hold.
    EXPECT_LT(server.Sent(), 16 * 1024 * 1024);
}

} // namespace
} // namespace tv
