/*
 * Turns lines of text from any TCP client into actions on the phone handler, the model and the
 * phone server, and answers each line with one reply line. The constructor wires each accepted
 * socket so that complete lines are cut off, stripped of their line endings and passed to Execute
 * in arrival order, and each reply is written back with a newline. Execute splits a line at tabs,
 * takes the first word as the command and unescapes the rest, so arguments can carry line breaks.
 */
#include "phone/ControlChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace tv::phone {

namespace {

// Compact output keeps the JSON on a single line, as the one-line-per-reply protocol needs; line
// breaks inside string values come out escaped.
QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Only backslash-n and a doubled backslash are escapes; any other backslash, and a lone one at the
// end, is copied as it is. Example: a, backslash, backslash, n, x gives a, backslash, n, x,
// because the pair is consumed first and the n is then plain.
QString unescape(const QString& text)
{
    // Lines cannot hold line breaks: "\n" in a text stands for one.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

ControlChannel::ControlChannel(PhoneModel& model, CommandHandler& handler, PhoneServer& server,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent), m_model(model), m_handler(handler), m_phone(server), m_quit(std::move(quit))
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Parenting to the channel ends sockets still open when the channel goes; deleteLater
            // on disconnect frees them sooner.
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Only whole lines are taken: a partial line stays in the socket's buffer until
                // more bytes arrive and readyRead fires again. Several lines in one read are
                // answered in order.
                while (socket->canReadLine()) {
                    QString line = QString::fromUtf8(socket->readLine());
                    // CR is stripped too, so a client ending lines with CRLF sends the same
                    // command.
                    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                        line.chop(1);
                    socket->write(Execute(line).toUtf8() + '\n');
                }
                socket->flush();
            });
        }
    });
}

// The reason is stored only when an error pointer is given; Port reads back the bound port, which
// matters when 0 asks the system to pick one.
bool ControlChannel::Listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (m_server.listen(address, port)) return true;
    if (error) *error = m_server.errorString();
    return false;
}

// The command word is trimmed but arguments are not, so spaces inside a number, name or body are
// kept. need(n) checks only the count; every command except notice ignores extra arguments.
QString ControlChannel::Execute(const QString& line)
{
    QStringList words = line.split(u'\t');
    // split always yields at least one word, so takeFirst has something to take; an empty line
    // ends as an unknown command.
    const QString command = words.takeFirst().trimmed();
    for (QString& w : words)
        w = unescape(w);
    auto need = [&](int n) { return words.size() >= n; };
    const QString bad = u"ERR\tusage: see README.md"_s;

    if (command == u"sms") {
        // sms NUMBER NAME BODY
        if (!need(3)) return bad;
        return u"OK\t"_s + m_handler.InjectSms(words[0], words[1], words[2]);
    }
    if (command == u"mms") {
        if (!need(1)) return bad;
        // The name is optional: value(1) gives an empty string when only the number is given.
        m_handler.InjectMms(words[0], words.value(1));
        return u"OK"_s;
    }
    if (command == u"notice") {
        if (!need(2)) return bad;
        // With two arguments they are number and body and the name is empty; with three or more
        // the second is the name and the last is the body, so "notice\t555\tHi" sends no name and
        // the body "Hi".
        m_handler.InjectNotice(words[0], words.size() >= 3 ? words[1] : QString(), words.last());
        return u"OK"_s;
    }
    if (command == u"ring") {
        // need(1) passes for "ring" followed by an empty word, so the empty number is checked
        // here.
        if (!need(1) || words[0].isEmpty()) return bad;
        m_handler.Ring(words[0]);
        return u"OK"_s;
    }
    if (command == u"take") return m_handler.Take() ? u"OK"_s : u"ERR\tno call is ringing"_s;
    if (command == u"end") return m_handler.End() ? u"OK"_s : u"ERR\tno call"_s;
    if (command == u"batch") {
        bool ok = false;
        const int n = words.value(0).toInt(&ok);
        // A word that is not a number or a value below 1 is refused: "batch\t0" answers with the
        // usage error.
        if (!ok || n < 1) return bad;
        m_handler.SetBatchSize(n);
        return u"OK"_s;
    }
    // Each kind sets one fault on the phone server or handler; an unknown kind or a bad value
    // falls to the usage error. toInt of an empty or non-numeric word is 0, so "late" needs a
    // positive count and "length" a non-empty word. "refuse-connections" turns refusal on for any
    // second word but "off", including none.
    if (command == u"fault") {
        const QString kind = words.value(0);
        Faults& f = m_phone.faults();
        if (kind == u"drop")
            m_phone.DropConnections();
        else if (kind == u"close-mid-frame")
            f.closeMidFrame = true;
        else if (kind == u"late" && words.value(1).toInt() > 0)
            f.lateMs = words.value(1).toInt();
        else if (kind == u"bad-header")
            f.badHeader = true;
        else if (kind == u"length" && words.value(1).toInt() >= 0 && !words.value(1).isEmpty())
            f.lyingLength = words.value(1).toInt();
        else if (kind == u"refuse")
            m_handler.RefuseNext();
        else if (kind == u"refuse-connections")
            m_phone.SetRefuseConnections(words.value(1) != u"off");
        else
            return bad;
        return u"OK"_s;
    }
    if (command == u"announce") {
        // announce PC-ADDRESS WIFIPORT CODE
        if (!need(3)) return bad;
        QString error;
        // Text that is not an address makes a null QHostAddress, which gets its own error naming
        // the word.
        const QHostAddress pc(words[0]);
        if (pc.isNull()) return u"ERR\tnot an address: "_s + words[0];
        return PhoneServer::Announce(pc, words[1].toUShort(), words[2], &error) ? u"OK"_s
                                                                                : u"ERR\t"_s + error;
    }
    // The whole model goes out as one line of JSON after the tab.
    if (command == u"dump") return u"OK\t"_s + json(m_model.ToJson());
    if (command == u"save") {
        QString error;
        if (!need(1)) return bad;
        return m_model.Save(words[0], &error) ? u"OK"_s : u"ERR\t"_s + error;
    }
    if (command == u"state") {
        // One JSON object of counters and settings from handler, server and model; keyFingerprint
        // is empty when the server holds no public key.
        return u"OK\t"_s + json(QJsonObject{{u"commands"_s, m_handler.CommandsServed()},
                                            {u"lastPing"_s, m_handler.LastPing()},
                                            {u"pendingEvents"_s, m_handler.PendingEvents()},
                                            {u"call"_s, m_handler.CallState()},
                                            {u"connections"_s, m_phone.ConnectionsAccepted()},
                                            {u"openConnections"_s, m_phone.OpenSessions()},
                                            {u"acceptances"_s, m_phone.Acceptances()},
                                            {u"announcements"_s, m_phone.Announcements()},
                                            {u"batch"_s, m_handler.BatchSize()},
                                            {u"phoneTextsComplete"_s, m_model.phoneTextsComplete},
                                            {u"deviceId"_s, m_model.deviceId},
                                            {u"encryption"_s, m_phone.Security().enabled},
                                            {u"keyFingerprint"_s, PhoneKeyFingerprint(m_phone.Security().publicKeyDer)},
                                            {u"pairing"_s, m_phone.Security().pairing},
                                            {u"code"_s, m_phone.Security().code},
                                            {u"handshakes"_s, m_phone.Security().handshakes},
                                            {u"failedHandshakes"_s, m_phone.Security().failedHandshakes}});
    }
    if (command == u"quit") {
        // The callback runs before the OK is written back; with no callback, quit only answers OK.
        if (m_quit) m_quit();
        return u"OK"_s;
    }
    return u"ERR\tunknown command: "_s + command;
}

} // namespace tv::phone
