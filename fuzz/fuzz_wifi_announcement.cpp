// Fuzz target: the Wi-Fi announcement as the listener reads it. The first byte picks the code it is
// compared with; the rest is the datagram from the network.
#include "device/WifiListener.h"

#include <QString>
#include <cstdint>

namespace tv::fuzz {

void FuzzWifiAnnouncement(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    static const QString kCodes[] = {QString(), QStringLiteral("12345"), QStringLiteral("1234567"),
                                     QStringLiteral("\u00e9\u00e9"), QStringLiteral("TVL")};
    const QString& code = kCodes[data[0] % 5];
    const QByteArray datagram(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = WifiListener::AnnouncementText(datagram);
    // At most 20 bytes are ever read: 10 units, and half of one more never exists.
    if (text.size() > WifiListener::kMaxAnnouncementBytes / 2) __builtin_trap();
    const bool accepted = WifiListener::CheckCode(text, code);
    if (accepted && (code.isEmpty() || text != QStringLiteral("TVL") + code)) __builtin_trap();
    if (size >= 5) {
        const std::uint32_t address = std::uint32_t(data[1]) << 24 | std::uint32_t(data[2]) << 16 |
                                      std::uint32_t(data[3]) << 8 | data[4];
        if (WifiListener::IsLocalSender(address) && data[1] != 127 && data[1] != 10 && data[1] != 172 &&
            data[1] != 192 && data[1] != 169)
            __builtin_trap();
    }
}

} // namespace tv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::FuzzWifiAnnouncement(data, size);
    return 0;
}
