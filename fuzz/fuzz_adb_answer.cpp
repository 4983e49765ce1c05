// Fuzz target: the debug bridge's answer head ("OKAY"/"FAIL" and 4 hexadecimal digits of length) as
// the bridge client reads it from a server that may be anything listening on its port.
#include "device/AdbClient.h"

#include <QByteArray>
#include <cstdint>

namespace tv::fuzz {

void FuzzAdbAnswer(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<AdbClient::AnswerHead> head = AdbClient::ParseAnswerHead(bytes);
    if (size != 8) {
        if (head) __builtin_trap();
        return;
    }
    if (!head) return;
    // Only the two words, a length the four digits can hold, and the same head written back.
    if (head->length < 0 || head->length > 0xFFFF) __builtin_trap();
    const QByteArray again = QByteArray(head->okay ? "OKAY" : "FAIL") +
                             QByteArray::number(head->length, 16).rightJustified(4, '0');
    if (again.compare(bytes, Qt::CaseInsensitive) != 0 || again.first(4) != bytes.first(4)) __builtin_trap();
}

} // namespace tv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::FuzzAdbAnswer(data, size);
    return 0;
}
