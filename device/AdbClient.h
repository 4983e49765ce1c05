#pragma once
// AdbClient: one check of the Android debug bridge, which carries the USB link. The bridge forwards
// 127.0.0.1:Port to the same port on the phone; the device link then connects to 127.0.0.1:Port.
//
// Host protocol of the bridge's server on 127.0.0.1:5037 (only this much is used):
//   request  4 hexadecimal digits = payload length, then the ASCII payload:
//            "000Chost:version"   the server's version
//            "000Chost:devices"   the attached devices, one "serial\tstate\n" line each
//   answer   "OKAY" or "FAIL", 4 hexadecimal digits = payload length, the UTF-8 payload
//            (the message of a FAIL). An empty device list means no phone is attached.
// One connection per request; a request that is not connected and wholly answered within the request
// limit fails (a bridge that never accepts, or drips its answer, costs no more than that). What the
// bridge says reaches the log as a short excerpt.
//
// The bridge program is the program folder's "usb/adb" when present, else the profile value
// "settings/ADBPath" when set, else "adb" on the PATH (Debian's package "adb"). It is started with
// an argument list, never through a shell.
//
// Threads: a short-lived object of one thread (the USB starter or the device-change check).

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tv {

class AdbClient {
public:
    static constexpr std::uint16_t kServerPort = 5037;
    static constexpr std::chrono::milliseconds kRequestLimit{3000};

    explicit AdbClient(std::uint16_t serverPort = kServerPort);

    // Starts "<bridge> forward tcp:<port> tcp:<port>" and does not wait for it: 0, or -1 with
    // ErrorText() = the command line, an empty line and the system's reason (also logged).
    int StartForward(int port);
    // "host:version": true when the server answered; logs "ADB Version:" + the version.
    bool CheckVersion();
    // "host:devices": true when the device list is not empty; logs "Device connected:" + the list.
    bool CheckDevices();

    QString Reply() const { return m_reply; }
    bool DevicePresent() const { return m_devicePresent; }
    QString ErrorText() const { return m_errorText; }
    void SetRequestLimit(std::chrono::milliseconds limit) { m_requestLimit = limit; }

    // The 8 bytes that begin an answer: "OKAY" or "FAIL" and the payload's length (0 to 0xFFFF);
    // nothing when they are neither.
    struct AnswerHead {
        bool okay = false;
        int length = 0;
    };
    static std::optional<AnswerHead> ParseAnswerHead(QByteArrayView head);

    // The bridge program as described above; empty when there is none.
    static QString BridgeProgram();
    // The forward's arguments ("-P <server port>" first when the server is not on 5037).
    QStringList ForwardArguments(int port) const;

private:
    bool request(const char* payload);

    std::uint16_t m_serverPort;
    std::chrono::milliseconds m_requestLimit = kRequestLimit;
    QString m_reply;
    bool m_devicePresent = false;
    QString m_errorText;
};

} // namespace tv
