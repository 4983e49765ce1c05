#pragma once
// Web requests to the program's web site: `CHttp` (one object per request) and `CURLEncode`.
//
// The site is one setting of ours: "VendorSite" of the settings group, an http or https address
// (default kDefaultWebBase); the pages opened in the browser are on it too. Requests go over HTTPS:
// a mail request carries a message text, which must not travel in the clear. Plain "http:" bases
// are refused unless `AllowPlainHttp(true)` was called (the tests' loopback server does so).
//
// On the wire: POST <base><path>, user agent "TELLVANE", "Accept: text/*", the body as UTF-16LE
// without terminator; the reply is read up to 99,999 bytes and taken as UTF-8: a longer one is cut
// off there (the rest is neither read nor kept). A redirection is not followed (it fails with its
// status), so a request never leaves HTTPS. A request ends after 30 s at most, however slowly the
// server answers.
//
// Threads: Request blocks the thread that calls it (it runs its own event loop there); never call
// it on the user-interface thread. The last web error is process-wide, as the callers expect.

#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>

namespace tv {

inline constexpr QStringView kDefaultWebBase = u"https://www.tellvane.example/";

// Replaces the setting (tests); an empty URL goes back to it.
void SetWebBase(const QUrl& base);
// The site, ending in "/".
QUrl WebBase();
// A page of the site for the browser: "report.aspx", "bluetooth.aspx"; empty: the home page.
QString WebPage(const QString& page);
void AllowPlainHttp(bool allow);
// The 30-second limit; tests shorten it.
void SetWebTimeout(std::chrono::milliseconds limit);

// The text of the most recent failed request; emptied whenever a CHttp is created.
QString LastWebError();

class CHttp {
public:
    CHttp();

    void SetPath(const QString& path) { m_path = path; }
    void SetBody(const QString& body) { m_body = body; }

    // The number of reply bytes kept when the status was 200; -1 otherwise (LastWebError says why),
    // and -1 at once when a request already runs on this object.
    int Request();
    // The reply text after Request.
    QString Reply() const { return m_reply; }
    // Why this object's last Request failed (as LastWebError, but never another request's reason).
    QString Error() const { return m_error; }

    // "HTTP Error 404 (not found) (errno=404)" and the like; at most 255 characters.
    static QString ErrorText(int code);

private:
    QString m_path;
    QString m_body;
    QString m_reply;
    QString m_error;
    std::atomic<bool> m_running{false};
};

class CURLEncode {
public:
    // Keeps "!" to "z" except "\"<>%\\^[]`+$,@:;/!#?=&"; every other UTF-16 unit becomes "%" and its
    // value in upper-case hex with at least two digits (" " -> %20, U+0416 -> %416).
    static QString Encode(const QString& text);
};

// The mail request of a rule: 0 when the service accepted the mail (its reply begins with "ok"), 1
// when it refused it, -1 when the request failed; `why` (when given) receives this request's reason.
int SendRuleMail(const QString& address, const QString& body, QString* why = nullptr);

} // namespace tv
