/*
 * Builds URLs from an overriding or configured site base and posts blocking requests to it. The
 * base override, the plain-HTTP permission, the timeout and the last error sit in globals guarded
 * by g_mutex. Request copies the settings, refuses URLs that are not HTTPS, and posts through a
 * local event loop with a timer. It keeps at most kKeptReply bytes and turns failures into texts.
 */
#include "rules/Http.h"

#include "platform/Profile.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

QMutex g_mutex;
QUrl g_base; // set by SetWebBase; empty: the setting
bool g_allowPlain = false;
std::chrono::milliseconds g_timeout{30000};
QString g_lastError;

void setLastError(const QString& text)
{
    QMutexLocker lock(&g_mutex);
    g_lastError = text;
}

constexpr int kKeptReply = 99999;

} // namespace

void SetWebBase(const QUrl& base)
{
    QMutexLocker lock(&g_mutex);
    g_base = base;
}

QUrl WebBase()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_base.isEmpty()) return g_base;
    }
    // Read each time: a request or a page is rare, and an edited setting counts at once.
    QUrl site(openProfile()->value(u"settings/VendorSite"_s).toString().trimmed(), QUrl::StrictMode);
    // An http setting is accepted here, but Request still refuses it unless AllowPlainHttp(true)
    // was called.
    if (!site.isValid() || site.host().isEmpty() ||
        (site.scheme() != u"https"_s && site.scheme() != u"http"_s))
        return QUrl(kDefaultWebBase.toString());
    if (!site.path().endsWith(u'/')) site.setPath(site.path() + u'/');
    return site;
}

QString WebPage(const QString& page)
{
    return WebBase().resolved(QUrl(page)).toString();
}

void AllowPlainHttp(bool allow)
{
    QMutexLocker lock(&g_mutex);
    g_allowPlain = allow;
}

void SetWebTimeout(std::chrono::milliseconds limit)
{
    QMutexLocker lock(&g_mutex);
    g_timeout = limit;
}

QString LastWebError()
{
    QMutexLocker lock(&g_mutex);
    return g_lastError;
}

CHttp::CHttp()
{
    setLastError({});
}

QString CHttp::ErrorText(int code)
{
    static const std::pair<int, const char16_t*> table[] = {
        {201, u"HTTP Error 201 (created)"},
        {202, u"HTTP Error 202 (accepted)"},
        {204, u"HTTP Error 204 (no content)"},
        {301, u"HTTP Error 301 (moved permanently)"},
        {302, u"HTTP Error 302 (moved temporarily)"},
        {304, u"HTTP Error 304 (not modified)"},
        {400, u"HTTP Error 400 (bad request)"},
        {401, u"HTTP Error 401 (unauthorized, access denied)"},
        {403, u"HTTP Error 403 (forbidden)"},
        {404, u"HTTP Error 404 (not found)"},
        {413, u"HTTP Error 413 (Request entity was too large)"},
        {500, u"HTTP Error 500 (internal server error)"},
        {501, u"HTTP Error 501 (not implemented)"},
        {502, u"HTTP Error 502 (bad gateway)"},
        {503, u"HTTP Error 503 (service unavailable)"},
    };
    QString text;
    for (const auto& [c, t] : table)
        if (c == code) text = QString::fromUtf16(t);
    if (text.isEmpty() && code > 0 && code < 12000) text = QString::fromLocal8Bit(std::strerror(code));
    const QString suffix = u" (errno=%1)"_s.arg(code);
    // The suffix is added only if the result still fits in 255 characters. Code 0 has no text, so
    // it gets only " (errno=0)".
    if (text.size() + suffix.size() <= 255) text += suffix;
    return text.left(255);
}

int CHttp::Request()
{
    // A second call while one runs returns -1 without touching m_error or the last web error. Done
    // clears the flag on every return path.
    if (m_running.exchange(true)) return -1;
    m_error.clear();
    // The object keeps its own reason too: another request may replace the process-wide one.
    const auto fail = [this](const QString& text) {
        m_error = text;
        setLastError(text);
    };
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{m_running};

    QUrl base;
    bool allowPlain;
    std::chrono::milliseconds timeout;
    base = WebBase();
    {
        QMutexLocker lock(&g_mutex);
        allowPlain = g_allowPlain;
        timeout = g_timeout;
    }
    const QUrl url = base.resolved(QUrl(m_path));
    if (url.scheme() != u"https"_s && !(allowPlain && url.scheme() == u"http"_s)) {
        fail(u"Refused to send a request without encryption: "_s + url.scheme());
        return -1;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"TELLVANE"_s);
    request.setRawHeader("Accept", "text/*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/plain; charset=utf-16le"_s);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The body is sent as raw UTF-16 units of two bytes each, so a five-character body posts ten
    // bytes. Because m_body is cleared, a repeated Request posts an empty body unless SetBody is
    // called again.
    const QByteArray body(reinterpret_cast<const char*>(m_body.utf16()), m_body.size() * 2);
    m_body.clear();

    QNetworkReply* reply = manager.post(request, body);
    // Only the kept part of a reply is ever read: the network stops reading once this much waits,
    // and a reply longer than that is cut off, so that a server sending without end costs at most
    // about twice the kept size in memory.
    reply->setReadBufferSize(kKeptReply);
    QByteArray bytes;
    bool cut = false;
    const auto take = [&] {
        // Reads only what still fits. Once the kept size is reached with more data waiting, the
        // reply is aborted and cut records it.
        bytes += reply->read(kKeptReply - bytes.size());
        if (bytes.size() >= kKeptReply && reply->bytesAvailable() > 0 && !cut) {
            cut = true;
            reply->abort();
        }
    };
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(timeout);
    if (!reply->isFinished()) loop.exec();
    // The loop runs only while the reply is unfinished. This final read collects whatever arrived
    // after the last readyRead.
    if (!cut) take();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString networkError = reply->errorString();
    // A reply we cut off ended by our own hand, after its status.
    const bool failedOnLink = !cut && reply->error() != QNetworkReply::NoError && status == 0;
    delete reply;

    if (timedOut && !cut) {
        fail(u"The request to the web server timed out."_s);
        return -1;
    }
    if (failedOnLink) {
        fail(networkError);
        return -1;
    }
    // Any status other than 200, redirects included, becomes an ErrorText message such as "HTTP
    // Error 301 (moved permanently) (errno=301)".
    if (status != 200) {
        fail(ErrorText(status));
        return -1;
    }
    m_reply = QString::fromUtf8(bytes);
    // The count is of kept bytes, at most 99,999, not of characters in m_reply.
    return int(bytes.size());
}

QString CURLEncode::Encode(const QString& text)
{
    static constexpr QStringView kReserved = u"\"<>%\\^[]`+$,@:;/!#?=&";
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters 33 to 122 that are not in kReserved are kept as they are, so "a+b@c" becomes
        // "a%2Bb%40c".
        if (u >= 33 && u <= 122 && !kReserved.contains(c)) {
            out += c;
            continue;
        }
        out += u'%';
        out += QString::number(u, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

int SendRuleMail(const QString& address, const QString& body, QString* why)
{
    CHttp http;
    http.SetBody(body);
    http.SetPath(u"mail/EN/smsrule.aspx?to=%1"_s.arg(CURLEncode::Encode(address)));
    if (http.Request() < 0) {
        if (why) *why = http.Error();
        return -1;
    }
    if (why) why->clear();
    // Only the first two characters are compared, ignoring case, so "OK" and "ok sent" give 0 and
    // anything else gives 1.
    return http.Reply().left(2).compare(u"ok"_s, Qt::CaseInsensitive) == 0 ? 0 : 1;
}

} // namespace tv
