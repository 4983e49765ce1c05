#pragma once
// A phone made of raw sockets for the transport tests: it cuts command frames by hand (no code of
// the link is shared) and answers each with bytes a test wrote down, so that the link and its
// peer cannot agree on a wrong byte.

#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tv::test {

// A TCP socket listening on a free port of the loopback; `port` gets the port.
int ListenOnLoopback(int* port);

// What the phone does with one command frame.
struct RawAnswer {
    QList<QByteArray> pieces; // written one send() each
    bool closeAfter = false;  // close the connection after the pieces
    bool hold = false;        // write the pieces, then wait until the PC gives up (closes)
    QByteArray thenSend;      // with hold: written once when the PC sends more (a handshake's answer)
};

class RawPhone {
public:
    // `answer` gets the whole command frame, header included.
    explicit RawPhone(std::function<RawAnswer(const QByteArray& frame)> answer);
    ~RawPhone();

    int Port() const { return m_port; }
    // The frames after the PC's offer of encryption ("TL"), which a raw phone refuses as every phone
    // of the plain protocol does, unless the test answers the offer itself.
    QList<QByteArray> Frames() const;
    int Offers() const { return m_offers; }
    void AnswerOffers(bool byTest) { m_offersToTest = byTest; }
    int Connections() const { return m_connections; }

    // Frames as the phone writes them: '0', 7 digits of total length, UTF-16LE body.
    static QByteArray Frame(const QByteArray& body);
    static QByteArray Utf16(const QString& text);
    static QString Text(const QByteArray& frame); // the body of a frame as text
    // The common answer: one frame with this reply text.
    static RawAnswer Reply(const QString& text);

private:
    void run();
    void serve(int fd);

    std::function<RawAnswer(const QByteArray&)> m_answer;
    int m_listen = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_offers{0};
    std::atomic<bool> m_offersToTest{false};
    mutable std::mutex m_lock;
    QList<QByteArray> m_frames;
    std::thread m_thread;
};

} // namespace tv::test
