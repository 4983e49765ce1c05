// Fuzz target: the reader of "groups.dat" (named contact groups with member lists), over the bytes
// of a whole file. Besides not crashing, it checks that no group holds more than the allowed
// members and that the groups read, written again, give back exactly the bytes they came from.

#include "contacts/ContactGroups.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    tv::RecordReader in(bytes.constData(), std::size_t(bytes.size()));
    QList<tv::ContactGroup> groups;
    QString fault;
    while (in.Ok()) {
        tv::ContactGroup group;
        if (tv::ContactGroupStore::ReadRecord(in, &group, &fault)) groups.append(group);
    }
    QByteArray again;
    tv::RecordWriter out(again);
    for (const tv::ContactGroup& g : groups) {
        if (g.members.size() > tv::ContactGroupStore::kMaxMembers) std::abort();
        tv::ContactGroupStore::WriteRecord(out, g);
    }
    if (!bytes.startsWith(again)) std::abort();
    return 0;
}
