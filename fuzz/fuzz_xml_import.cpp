// Fuzz target: the reader of import files, over the bytes of a whole file, both passes (the head,
// then the items) as an import makes them. Besides not crashing, it checks the reader's bounds: no
// more folders than allowed, no value longer than one piece of text may be, no value that a record
// cannot hold.

#include "core/RecordText.h"
#include "exchange/XmlImportReader.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    tv::XmlImportReader head(&in);
    tv::ImportHead h;
    const bool ok = head.ReadHead(&h);
    if (ok != head.ErrorText().isEmpty()) std::abort();
    if (int(h.folders.size()) > tv::XmlImportReader::kMaxFolders) std::abort();
    for (const tv::ImportFolder& f : h.folders)
        if (!tv::IsRecordSafeText(f.name)) std::abort();
    if (!ok) return 0;

    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    tv::XmlImportReader items(&again);
    tv::ImportItem item;
    long long count = 0;
    int got = 0;
    while ((got = items.NextItem(h.itemsElement, &item)) == 1) {
        ++count;
        for (const QString* field : {&item.folderId, &item.message, &item.sender, &item.recipients,
                                     &item.dateTime, &item.entryId, &item.flags, &item.messageClass})
            if (field->size() > tv::XmlImportReader::kMaxTokenBytes || !tv::IsRecordSafeText(*field))
                std::abort();
    }
    // The second pass reads the same file: it finds exactly the items the first one counted.
    if (got == 0 && count != h.itemCount) std::abort();
    return 0;
}
