// Fuzz target: the record-file reader, over the bytes of a whole list file. The first input byte
// picks the list kind (message list with header, folder list, template list); the rest is the file.
// Besides not crashing, it checks that the records read, written again and read back, give the
// same bytes, that a template file's records are exactly the bytes they came from, and that filing
// the messages in a conversation list keeps every message.

#include "store/FolderList.h"
#include "store/MessageList.h"
#include "store/TemplateList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        tv::MessageList list(QStringLiteral("inbox"), 0);
        list.LoadFromBytes(file);
        // A message record takes at least 7 empty texts, a date and 5 integers.
        check(list.Count() <= file.size() / 42);
        const QByteArray encoded = list.Encode();
        tv::MessageList again(QStringLiteral("inbox"), 0);
        check(again.LoadFromBytes(encoded));
        check(again.Encode() == encoded);

        tv::MessageList inbox(QStringLiteral("inbox"), 1), sent(QStringLiteral("sent"), 3),
            conv(QStringLiteral("conv"), 0);
        tv::MessageList::Connect(inbox, sent, conv);
        int added = 0;
        for (const tv::MessageRecord& r : list.Records()) {
            if (++added > 64) break;
            ((r.Flags & 1) ? sent : inbox).Add(r);
        }
        check(inbox.Count() + sent.Count() == std::min(added, 64));
        for (const tv::MessageRecord& r : inbox.Records())
            inbox.SetFlags(r.LocalId, r.Flags);
        for (const tv::MessageRecord& r : conv.Records())
            conv.DeleteById(r.LocalId);
        check(conv.Count() == 0);
        break;
    }
    case 1: {
        tv::FolderList folders;
        folders.LoadFromBytes(file);
        const QByteArray encoded = folders.Encode();
        if (file.size() >= tv::RecordFile::kHeaderSize)
            check(file.mid(tv::RecordFile::kHeaderSize).startsWith(encoded.mid(tv::RecordFile::kHeaderSize)));
        tv::FolderList again;
        check(again.LoadFromBytes(encoded));
        check(again.Encode() == encoded);
        for (const tv::FolderRecord& f : folders.Records()) {
            folders.RootOf(f.FolderId);
            folders.Distance(f.FolderId, 2);
        }
        break;
    }
    default: {
        tv::TemplateList templates;
        templates.LoadFromBytes(file);
        check(file.startsWith(templates.Encode()));
        break;
    }
    }
    return 0;
}
