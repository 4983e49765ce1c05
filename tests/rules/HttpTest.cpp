// CHttp and CURLEncode against a server on the loopback, never an outside host.
#include "rules/Http.h"

#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

#include <QSettings>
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
    EXPECT_EQ(CHttp::ErrorText(404), u"HTTP Error 404 (not found) (errno=404)"_s);
    EXPECT_EQ(CHttp::ErrorText(503), u"HTTP Error 503 (service unavailable) (errno=503)"_s);
}

// Answers one request with `status` and `body`, on a thread of its own; hands back what it got.
class OneShotServer {
public:
    OneShotServer(int status, QByteArray body)
    {
        m_thread = QThread::create([this, status, body] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            m_port.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000)) return;
            QTcpSocket* s = server.nextPendingConnection();
            QByteArray request;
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
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->waitForBytesWritten(5000);
            s->disconnectFromHost();
            if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(2000);
        });
        m_thread->start();
        port = m_port.get_future().get();
    }
    ~OneShotServer()
    {
        m_thread->wait();
        delete m_thread;
    }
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

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { AllowPlainHttp(true); }
    void TearDown() override
    {
        AllowPlainHttp(false);
        SetWebBase(QUrl());
    }
    void useServer(const OneShotServer& s) { SetWebBase(QUrl(u"http://127.0.0.1:%1/"_s.arg(s.port))); }
};

TEST_F(HttpTest, TheMailRequestAndItsAnswer)
{
    const std::pair<QByteArray, int> answers[] = {{"OK sent", 0}, {"ok", 0}, {" ok", 1}, {"failed", 1}};
    for (const auto& [answer, result] : answers) {
        OneShotServer server(200, answer);
        useServer(server);
        EXPECT_EQ(SendRuleMail(u"a@b.example"_s, u"Hi é"_s), result) << answer.constData();
        const QByteArray request = server.request();
        EXPECT_TRUE(request.startsWith("POST /mail/EN/smsrule.aspx?to=a%40b.example HTTP/1.1\r\n"))
            << request.constData();
        EXPECT_TRUE(request.contains("User-Agent: TELLVANE\r\n"));
        EXPECT_TRUE(request.endsWith(QByteArray("H\0i\0 \0\xe9\0", 8)));
    }
}

// One setting names the site of the mail request and of the pages the browser opens.
TEST_F(HttpTest, TheSiteIsTheVendorSiteSettingWhenItHoldsAWebAddress)
{
    test::TempFolder dir;
    test::UseInstallation(dir);
    SetWebBase(QUrl());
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
    EXPECT_EQ(http.Request(), -1);
    EXPECT_EQ(LastWebError(), u"HTTP Error 404 (not found) (errno=404)"_s);
}

TEST_F(HttpTest, PlainHttpIsRefusedUnlessAllowedAndAClosedPortFails)
{
    AllowPlainHttp(false);
    SetWebBase(QUrl(u"http://127.0.0.1:9/"_s));
    CHttp refused;
    EXPECT_EQ(refused.Request(), -1);
    EXPECT_FALSE(LastWebError().isEmpty());

    AllowPlainHttp(true);
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    SetWebBase(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
    CHttp http;
    EXPECT_EQ(http.Request(), -1);
    EXPECT_FALSE(LastWebError().isEmpty());
}

} // namespace
} // namespace tv
