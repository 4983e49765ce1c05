// Fuzz target: the recipient syntax, over a recipient text (UTF-16LE) as another program or the To
// field hands it over. Besides not crashing, it checks what would be queued: every recipient has a
// number of at most the longest length, and neither its number nor its name carries a control
// character (the phone would read a line break as the end of a number).

#include "contacts/Recipients.h"
#include "core/MessageLimits.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool holdsControl(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const tv::RecipientList list = tv::ParseRecipients(text, [](const QString& number) {
        return number.size() % 2 == 0 ? QString() : QStringLiteral("Name\nwith a break");
    });
    if (!list.Ok() && !list.recipients.isEmpty()) std::abort();
    for (const tv::Recipient& r : list.recipients) {
        if (r.number.isEmpty() || !tv::RecipientNumberFits(r.number)) std::abort();
        if (holdsControl(r.number) || holdsControl(r.name) || r.name.contains(u'"')) std::abort();
    }
    QString numbers, names;
    tv::ExpandRecipients(text, {}, numbers, names);
    return 0;
}
