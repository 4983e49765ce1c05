// Fuzz target: the vCard reader, over the bytes of a whole address-book file. Besides not crashing,
// it checks what reaches the contact list: a picture is a JPEG or PNG within its size limit, and a
// picture path is a local file, never a network address; no text holds what a record cannot.

#include "contacts/VCardReader.h"
#include "core/RecordText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const tv::VCardResult result = tv::VCardReader::Read(bytes);
    for (const tv::VCardContact& card : result.cards) {
        if (!card.picture.isEmpty() &&
            (!tv::IsPictureData(card.picture) || card.picture.size() > tv::VCardReader::kMaxPictureBytes))
            std::abort();
        if (card.picturePath.contains(QStringLiteral("://"))) std::abort();
        // Every text goes into a record as it stands.
        for (const QString* text : {&card.name, &card.company, &card.category})
            if (!tv::IsRecordSafeText(*text)) std::abort();
        for (const QString& number : card.numbers)
            if (!tv::IsRecordSafeText(number)) std::abort();
    }
    if (result.skipped < 0) std::abort();
    return 0;
}
