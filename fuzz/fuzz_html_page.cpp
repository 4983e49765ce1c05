// Fuzz target: the message page filler (a template file as a user may leave it, and message
// fields as a phone may send them). Input: template bytes, a zero byte, then the message text as
// UTF-8. Besides not crashing it checks the promise that keeps an SMS from injecting markup: the
// escaped fields hold no markup character, unescape to what was given, and smileys add nothing but
// their pictures.

#include "view/HtmlPages.h"
#include "view/Smileys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QString Unescape(QString text)
{
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    text.replace(u"&amp;"_s, u"&"_s);
    return text;
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray templateBytes = split < 0 ? input : input.left(split);
    const QString text = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    const QString templateText = tv::DecodeTemplateText(templateBytes);
    Check(!templateText.contains(u'\n'));
    tv::FillMessageTemplate({templateText, true}, text, text, text, text);
    tv::FillMessageTemplate({templateText, false}, text, text, text, text);
    QString page = templateText;
    tv::ReplaceSmileys(page);

    const QString escaped = tv::EscapeHtml(text);
    for (const QChar c : {u'<', u'>', u'"', u'\''})
        Check(!escaped.contains(c));
    Check(Unescape(escaped) == text);

    // Smileys in escaped text: every "<" that appears afterwards opens one of their pictures.
    QString withSmileys = escaped;
    tv::ReplaceSmileys(withSmileys);
    qsizetype pictures = 0;
    for (const tv::Smiley& s : tv::SmileyTable()) {
        const QString tag = u"<img src='"_s + tv::PageUrl(tv::SmileyPicturePath(s)) + u"'>"_s;
        pictures += withSmileys.count(tag);
        withSmileys.remove(tag);
    }
    Check(!withSmileys.contains(u'<'));
    Check(pictures <= text.size() / 2);
    return 0;
}
