// Fuzz target: the reply reader of the TCP link and everything that reads reply texts.
// The first byte chooses the piece size the bytes arrive in; the rest is the stream from the phone.
#include "core/RecordText.h"
#include "device/Frame.h"
#include "device/ReplyText.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tv::fuzz {

void FuzzDeviceReply(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;

    ReplyFrameReader reader;
    std::size_t at = 0;
    while (at < size && !reader.Complete()) {
        const std::size_t n = std::min({piece, size - at, std::size_t(reader.FreeSize())});
        std::memcpy(reader.FreeSpace(), data + at, n);
        reader.Commit(qsizetype(n));
        at += n;
        if (!reader.Complete() &&
            (reader.FreeSize() <= 0 || reader.Received() + reader.FreeSize() > kMaxFrameSize))
            __builtin_trap();
    }
    if (reader.FrameSize() > reader.Received()) __builtin_trap();
    const QString reply = reader.BodyText();
    if (reply.size() > (std::max<qsizetype>(reader.FrameSize(), 8) - 8) / 2) __builtin_trap();

    // Every reader of reply texts takes whatever the phone sends.
    (void)IsSuccessReply(reply);
    for (int n = 0; n < 8; ++n)
        (void)FieldOf(reply, n);
    (void)ErrorText(reply);
    (void)ErrorTextFromFifth(reply);
    for (const QString& record : SplitBatchRecords(reply)) {
        const MessageFields m = ParseMessageReply(record);
        if (m.dateValid) (void)m.date.ToDateTime();
        // What goes into a record comes out record-safe, whatever the phone sent.
        for (const QString* text : {&m.entryId, &m.numbers, &m.body, &m.dateText})
            if (!IsRecordSafeText(*text)) __builtin_trap();
        const ContactFields c = ParseContactReply(record);
        for (const QString* text : {&c.name, &c.number, &c.picture, &c.company, &c.category})
            if (!IsRecordSafeText(*text)) __builtin_trap();
        if (!c.kind.isNull() && c.number.contains(u'[') && c.number.indexOf(u'[') > 0) __builtin_trap();
    }
    (void)DecimalValue(reply);
    (void)WireDate::Parse(reply).IsValid();
}

} // namespace tv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::FuzzDeviceReply(data, size);
    return 0;
}
