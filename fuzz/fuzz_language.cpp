// Fuzz target: the language-file reader (bytes of a file in LANG/ as a translator might leave it).
// Besides not crashing, it checks two promises of the format: every entry written back for a
// missing text reads back as the same number and text, and a UTF-16LE file of the decoded lines
// decodes to the same lines.

#include "core/LanguageFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    tv::LanguageFileEncoding encoding{};
    const QStringList lines = tv::DecodeLanguageFile(bytes, &encoding);
    const QHash<int, QString> table = tv::ParseLanguageLines(lines);

    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        int number = 0;
        QString text;
        const QString entry = tv::LanguageFileEntry(it.key(), it.value());
        if (!tv::ParseLanguageLine(entry, &number, &text) || number != it.key() || text != it.value())
            std::abort();
    }

    QString all;
    for (const QString& line : lines)
        all += line + QStringLiteral("\r\n");
    if (tv::DecodeLanguageFile(tv::EncodeLanguageLines(all, tv::LanguageFileEncoding::Utf16Le, true)) !=
        lines)
        std::abort();
    return 0;
}
