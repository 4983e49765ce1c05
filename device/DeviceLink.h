#pragma once
// DeviceLink: the one object through which every exchange with the phone passes.
//
// The PC sends one command frame, the phone answers with one reply frame (device/Frame.h for the
// TCP frame, device/ReplyText.h for the reply text). Three links carry the exchanges: Wi-Fi (TCP to
// the host the Wi-Fi listener found), USB (TCP to 127.0.0.1, forwarded by the debug bridge) and
// Bluetooth (the driver library, through device/BluetoothBinding.h).
//
// Results: 0 or more = the exchange took place (SendCommand: bytes of the reply frame, header
// included; Bluetooth: the reply's length); -1 send, receive or time-out failure; -2 the phone
// refused the connection; -3 no link chosen; -4 socket failure.
//
// Threads: the connection thread makes nearly all exchanges, the user-interface thread the call and
// organiser commands. Only one exchange runs on the link at a time: every command holds the link
// for its whole run. The reply, the error text, the batch queue and the output fields of the
// commands belong to the calling thread, so one thread's exchange never overwrites what another
// thread is about to read. Status notices are posted, never sent, so that a handler on the
// user-interface thread can never wait for the link while the link waits for it.
//
// Encryption: every new TCP connection first offers TLS ("TL", DeviceLink.cpp); a phone that takes
// it gets TLS 1.3 on the same socket, and Peer() names its key. Whether that key may be used is the
// pairing's question (device/Pairings.h), asked by the connection thread. Bluetooth is not touched:
// the system pairs and encrypts that link.

#include "device/ReplyText.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

namespace tv {

class BluetoothBinding;
class TlsChannel;
struct LinkIdentity;

// The phone at the other end of the open TCP connection, as the encryption offer left it.
struct LinkPeer {
    bool encrypted = false; // false: the phone refused the offer (or no key of our own)
    QByteArray publicKey;   // the phone's public key (DER) when encrypted
    QString fingerprint;    // its SHA-256 in hex
    QString code;           // the verification code both sides show
};

// Where the phone's own screen texts come from (the language layer).
struct PhoneTexts {
    bool languageFileInUse = false;
    std::function<QString(int id)> text;
};

class DeviceLink {
public:
    static constexpr std::chrono::milliseconds kReplyLimit{65000};
    static constexpr int kMaxHostLength = 98;

    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // ---- Links ------------------------------------------------------------------------------
    // Keeps at most 98 characters; wifi mode is on exactly when the address is not empty. An open
    // socket is closed (an exchange in progress on it fails) and the next poll reconnects.
    void SetHost(const QString& address);
    QString Host() const;
    bool WifiMode() const { return m_wifiMode; }
    void SetUsbMode(bool on) { m_usbMode = on; }
    bool UsbMode() const { return m_usbMode; }
    void SetBluetoothMode(bool on) { m_bluetoothMode = on; }
    bool BluetoothMode() const { return m_bluetoothMode; }
    // The driver calls of the Bluetooth link; without one the link behaves as with no driver.
    void SetBluetoothBinding(std::shared_ptr<BluetoothBinding> binding);
    void SetBluetoothPort(int port) { m_bluetoothPort = port; }
    int BluetoothPort() const { return m_bluetoothPort; }
    QString BluetoothPeer() const;

    // Cuts an exchange in progress short and makes every later one fail at once, until Resume:
    // shutdown must not wait for a phone that stopped answering.
    void Interrupt();
    void Resume();

    bool ReconnectNeeded() const { return m_reconnectNeeded; }
    bool IsOpen() const { return m_socket.load() >= 0; }
    // errno of the last failed socket call.
    int LastErrorCode() const { return m_lastErrorCode; }

    // The phone of the open TCP connection; empty (not encrypted) on Bluetooth and before a connection.
    LinkPeer Peer() const;
    // The phone the pairing admitted: until ClearPin, a new connection (a reconnect after a lost
    // link, which no pairing check sees) that comes with another key, or without the encryption the
    // admitted phone had, is closed at once and fails like a lost link.
    void PinPeer(const LinkPeer& peer);
    void ClearPin();
    // This installation's key and certificate, made at the first use in the data folder.
    std::shared_ptr<const LinkIdentity> Identity();

    // Limits of the TCP link; tests shorten them.
    void SetReplyLimit(std::chrono::milliseconds limit) { m_replyLimit = limit; }
    void SetConnectLimit(std::chrono::milliseconds limit) { m_connectLimit = limit; }

    // ---- Transport ---------------------------------------------------------------------------
    int Connect();
    // One exchange; leaves the reply in Reply(). Does not open the link.
    int SendCommand(QStringView code, const QString& argument = {}, bool rawReply = false);
    // Moves the first queued batch record into the reply.
    bool TakeQueued();
    // Cuts a batched reply into records: the first becomes the reply, the others are queued.
    void SplitBatch();
    void Close();

    // ---- What the calling thread's last command left --------------------------------------------
    QString Reply() const;
    // The reply as bytes of an exchange that asked for them (file transfer; on TCP the body cut to
    // whole UTF-16 units).
    QByteArray RawReply() const;
    QString LastErrorText() const;
    int QueuedRecords() const;
    ContactFields CurrentContact() const;
    MessageFields CurrentMessage() const;
    int CreatedFolderId() const;
    QString CreatedEntryId() const;
    // The phone's time of the last SMS handed over; invalid when the phone sent none.
    WireDate SentDate() const;
    bool SentDateValid() const;

    // ---- Link maintenance -------------------------------------------------------------------------
    // "98": checks that a phone answers; opens the link first when it must. 0 = answered.
    int Poll();
    // "4 " "Nr:%i": opens the link when it must and asks for the phone's events. The result is that
    // of the exchange (bytes > 0); the caller reads the events from Reply().
    int Ping();
    int PingCounter() const { return m_pingCounter; }
    // "99"
    int Quit();
    // "11" then "96"; the result is that of the version exchange.
    int GetDeviceID(QString& identifier, QString& name);
    QString AppVersion() const;
    QString ProtocolVersion() const;

    // ---- Calls ----------------------------------------------------------------------------------
    int Call(const QString& number);
    int Answer();
    int HangUp();

    // ---- Sending --------------------------------------------------------------------------------
    int SendSMS(const QString& recipients, const QString& body, const QString& deliveryReport,
                QString& entryId);

    // ---- Reading the phone ------------------------------------------------------------------------
    int FirstContact();
    int NextContact();
    int FirstMessage(int folderId);
    int NextMessage();
    int DeleteFolderMessages(int folderId);
    // Messages exchanged with `number`; -1 when it cannot be asked.
    int CountSMS(const QString& number);
    bool GetFile(const QString& phonePath, const QString& targetFile);

    // ---- Changing the phone -----------------------------------------------------------------------
    int CreateFolder(int parentId, const QString& name);
    int RenameFolder(int folderId, const QString& name);
    int DeleteFolder(int folderId);
    int MoveFolder(int folderId, int newParentId);
    int CreateMessage(int folderId, const QString& number, const QString& body, const WireDate& date);
    int CreateMessageEx(const QString& entryId, int folderId, const QString& messageClass,
                        const QString& recipients, const QString& sender, const QString& body,
                        const QString& dateText, int flags);
    int DeleteItem(const QString& entryId, int folderId);
    int SetReadFlag(const QString& entryId, int folderId, bool read);

    // ---- Organiser ----------------------------------------------------------------------------------
    bool MakeAppointment(const QString& subject, const QString& location, const QString& text,
                         const WireDate& start, const WireDate& end, int reminderMinutes);
    bool MakeNote(const QString& name, const QString& text);

    // ---- Phone texts ----------------------------------------------------------------------------------
    // Hands the phone its screen texts in the PC's language. Returns the number of texts sent, or
    // a negative link result; 0 when there was nothing to do.
    int SendPhoneTexts(const PhoneTexts& texts);

private:
    struct CallerState;
    CallerState& mine() const;
    static std::uint64_t newSerial();

    int connectLocked();
    int offerEncryptionLocked(const QString& host);
    bool peerMatchesPinLocked(const QString& host);
    const LinkIdentity& identityLocked();
    ssize_t sendBytes(int fd, const char* data, size_t size);
    ssize_t receiveBytes(int fd, char* data, size_t size);
    int exchangeTcp(QStringView code, QStringView argument, bool rawReply, CallerState& state);
    // Reads and drops what waits on the socket; false (with m_lastErrorCode) when it is closed.
    bool dropWaitingBytes(int fd);
    int exchangeBluetooth(const QString& commandText, bool rawReply, CallerState& state);
    void closeLocked();
    void cutSocket();
    void setSocketLimit(int fd, std::chrono::milliseconds limit);
    int openIfNeeded();
    int simpleCommand(QStringView code, const QString& argument, const QString& logLine, int errorResult,
                      const QString& errorFormat, bool ruleC, const QString& failureLogPrefix);
    int readRecord(QStringView code, const QString& argument, bool contact);

    mutable std::recursive_mutex m_link; // held for a whole command
    mutable std::mutex m_state;          // guards the small fields below and the caller map

    QString m_host;
    std::atomic<bool> m_wifiMode{false};
    std::atomic<bool> m_usbMode{false};
    std::atomic<bool> m_bluetoothMode{false};
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_staleSocket{false};
    std::atomic<bool> m_interrupted{false};
    std::mutex m_socketGuard; // closing the socket and cutting it from another thread
    std::atomic<bool> m_reconnectNeeded{true};
    std::atomic<int> m_lastErrorCode{0};
    std::atomic<int> m_bluetoothPort{0};
    QString m_bluetoothPeer;
    std::shared_ptr<BluetoothBinding> m_bluetooth;
    std::atomic<int> m_pingCounter{0};
    QString m_appVersion;
    QString m_protocolVersion = QStringLiteral("2.1");
    QString m_countNumber;
    int m_countResult = -1;
    std::chrono::milliseconds m_replyLimit = kReplyLimit;
    std::chrono::milliseconds m_connectLimit{20000};
    std::chrono::milliseconds m_socketLimit{0}; // the time-out the open socket carries
    QByteArray m_replyStorage; // the reply reader's buffer between exchanges (under m_link)
    QByteArray m_frameStorage; // the command frame's buffer between exchanges (under m_link)
    // When the last reply was complete, and whether bytes past it may wait (under m_link).
    std::chrono::steady_clock::time_point m_lastReplyAt{};
    bool m_lookBeforeNext = false;

    std::unique_ptr<TlsChannel> m_tls; // under m_link (closed under m_socketGuard too)
    LinkPeer m_peer;                    // under m_state
    std::optional<LinkPeer> m_pinned;   // under m_state
    std::mutex m_identityLock;
    std::shared_ptr<LinkIdentity> m_identity;

    mutable std::map<std::thread::id, std::unique_ptr<CallerState>> m_callers;
    const std::uint64_t m_serial = newSerial(); // tells this link from every other, alive or gone
};

// The process-wide link.
DeviceLink& deviceLink();

} // namespace tv
