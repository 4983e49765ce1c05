/*
 * Builds HTML pages for messages and for the style preview from template files in the program's
 * html folder. LoadTemplate reads a template and decodes it from UTF-16LE or UTF-8. Placeholders
 * such as $BODYTEXT$, $DATE$ and $FROM$ are replaced with escaped values, and labels with language
 * texts. The sender picture and theme become file URLs, and smiley codes outside markup become
 * image tags. A template that cannot be read appears as its upper-cased path and the error text.
 * RenderPreview writes the preview as UTF-16LE, starting with a byte-order mark.
 */
#include "view/HtmlPages.h"

#include "core/Language.h"
#include "core/Settings.h"
#include "contacts/ContactStore.h"
#include "platform/DataPaths.h"
#include "platform/ErrnoText.h"
#include "platform/ExclusiveFile.h"
#include "view/Smileys.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tv {

namespace {

// The largest width and height, in pixels, at which a sender picture is shown (FitPictureSize).
constexpr int kPictureBox = 70;

// Language texts of the labels.
constexpr int kTextDate = 202;
constexpr int kTextMessage = 203;
constexpr int kTextAdminMessage = 211;
constexpr int kTextFrom = 212;
constexpr int kTextTo = 204;
// The Style page's sample message, in the settings windows' block of ui/Translate.h.
constexpr int kTextPreviewMessage = 28600;

// Rejects names that could reach outside the html folder or cut the path short: empty, ".", "..",
// any slash or backslash, or a NUL character.
bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s) return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() == 0) return false;
    }
    return true;
}

} // namespace

// UTF-16LE as the templates are written; a file without any zero byte cannot be UTF-16LE markup
// and is an editor's UTF-8 copy.
QString DecodeTemplateText(const QByteArray& bytes)
{
    // Either a byte-order mark or any zero byte selects UTF-16LE.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.contains('\0');
    if (!utf16) return QString::fromUtf8(bytes).remove(u'\n');
    QString text;
    // An odd last byte is dropped by the halving; each pair is read low byte first.
    text.resize(bytes.size() / 2);
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(raw[2 * i] | (raw[2 * i + 1] << 8)));
    // Newlines are removed in both decodings; carriage returns stay.
    text.remove(u'\n');
    return text;
}

namespace {

// The whole file, or the errno of the failure. Templates are read while other threads may read
// them too, so no lock is taken.
int ReadWholeFile(const QString& path, QByteArray* bytes)
{
    // O_CLOEXEC keeps the descriptor out of any child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read cut short by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is saved first because close may change it.
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        bytes->append(buffer, n);
    }
    ::close(fd);
    return 0;
}

// Writes a byte-order mark and then each UTF-16 unit low byte first, the form DecodeTemplateText
// reads.
QByteArray EncodePage(const QString& page)
{
    // The length is given explicitly, so the two bytes are copied exactly as written.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + page.size() * 2);
    for (const QChar c : page) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Creates the file anew and writes the page; nothing is written when the file cannot be made.
bool WritePage(const QString& path, const QString& page)
{
    ExclusiveFile file;
    OpenRetry once;
    // Only one try is made; a busy file makes WritePage fail rather than wait.
    once.attempts = 1;
    if (!file.Open(path, ExclusiveFile::Mode::Write, once)) return false;
    return file.Write(EncodePage(page));
}

QString PreparedBodyText(const QString& text)
{
    // Escaping comes first so the <BR> tags inserted below stay markup.
    QString body = EscapeHtml(text);
    // Carriage returns are dropped so CRLF gives one <BR>, not two line breaks.
    body.remove(u'\r');
    body.replace(u'\n', u"<BR>"_s);
    return body;
}

void ReplaceLabels(QString& page, PageName who = PageName::Sender)
{
    page.replace(u"$LABELMSG$"_s, EscapeHtml(GetText(kTextMessage)));
    page.replace(u"$LABELDATE$"_s, EscapeHtml(GetText(kTextDate)));
    // A recipient page labels the other party with the kTextTo text instead of kTextFrom.
    page.replace(u"$LABELFROM$"_s, EscapeHtml(GetText(who == PageName::Recipient ? kTextTo : kTextFrom)));
}

// A missing template is shown as its path and the error, as text.
QString ShownTemplate(const LoadedTemplate& t)
{
    if (t.loaded) return t.text;
    // The error text is escaped and its newline turned into <BR>, so the path shows as text.
    return EscapeHtml(t.text).replace(u'\n', u"<BR>"_s);
}

bool StartsWithAt(const QString& page, qsizetype at, QStringView what)
{
    // Near the end of the page mid gives a shorter view, so the comparison fails instead of
    // reading past the end.
    return QStringView(page).mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The end (one past) of the markup that starts with "<" at `at`: a comment, a style or script
// element with its content, or one tag (quoted attribute values may hold ">").
qsizetype MarkupEnd(const QString& page, qsizetype at)
{
    const auto endAfter = [&](QStringView closing) {
        const qsizetype found = page.indexOf(closing, at + 1, Qt::CaseInsensitive);
        return found < 0 ? page.size() : found + closing.size();
    };
    if (StartsWithAt(page, at, u"<!--")) return endAfter(u"-->");
    for (QStringView element : {QStringView(u"style"), QStringView(u"script")}) {
        if (!StartsWithAt(page, at + 1, element)) continue;
        const qsizetype next = at + 1 + element.size();
        // The element name must end at a boundary, so "<styles" or "<script-x" is handled as an
        // ordinary tag.
        if (next < page.size() && (page[next].isLetterOrNumber() || page[next] == u'-')) continue;
        // The element's content is skipped up to its closing tag and past that tag's '>'; an
        // unclosed element runs to the page end.
        const qsizetype close = page.indexOf(u"</"_s + element.toString(), next, Qt::CaseInsensitive);
        if (close < 0) return page.size();
        const qsizetype gt = page.indexOf(u'>', close);
        return gt < 0 ? page.size() : gt + 1;
    }
    // Inside quotes a '>' does not end the tag.
    QChar quote;
    for (qsizetype i = at + 1; i < page.size(); ++i) {
        const QChar c = page[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return page.size();
}

// One pass of the smiley table: `codes` (the code and its escaped form) by `replacement`, in text only.
void ReplaceInText(QString& page, const QStringList& codes, const QString& replacement)
{
    bool any = false;
    for (const QString& code : codes)
        any = any || page.contains(code);
    // Pages with none of the codes are left untouched, without a copy.
    if (!any) return;

    QString out;
    out.reserve(page.size() + replacement.size());
    qsizetype i = 0;
    while (i < page.size()) {
        if (page[i] == u'<') {
            const qsizetype end = MarkupEnd(page, i);
            out += QStringView(page).mid(i, end - i);
            i = end;
            continue;
        }
        bool matched = false;
        for (const QString& code : codes) {
            // Codes are tried in list order and the first match wins.
            if (QStringView(page).mid(i, code.size()) == code) {
                out += replacement;
                i += code.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // Copy the run up to the next place where markup or a code may start.
        qsizetype end = i + 1;
        // Each code must be non-empty, since its first character is read. The copied run stops
        // wherever a code might start.
        while (end < page.size() && page[end] != u'<' &&
               std::none_of(codes.begin(), codes.end(),
                            [&](const QString& code) { return code[0] == page[end]; }))
            ++end;
        out += QStringView(page).mid(i, end - i);
        i = end;
    }
    page = out;
}

} // namespace

QString EscapeHtml(const QString& text)
{
    QString out;
    // Reserves one-eighth extra for entities.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        case u'\'':
            out += u"&#39;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString PageUrl(const QString& path)
{
    // Qt's rich text does not decode entities in attribute values, so quotes are percent-encoded.
    QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    url.replace(QChar(u'\''), u"%27"_s);
    url.replace(QChar(u'"'), u"%22"_s);
    return url;
}

QString CurrentDateText()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

LoadedTemplate LoadTemplate(const QString& name)
{
    // The path is built before the name is checked, so even a rejected name shows it in the error.
    const QString path = paths().programFolder + u"html/"_s + name + u".html"_s;
    LoadedTemplate result;
    if (!IsPlainFileName(name)) {
        // An unusable name is reported with the EINVAL error text.
        result.text = path.toUpper() + u'\n' + ErrnoText(EINVAL);
        return result;
    }
    QByteArray bytes;
    const int error = ReadWholeFile(path, &bytes);
    if (error != 0) {
        result.text = path.toUpper() + u'\n' + ErrnoText(error);
        return result;
    }
    result.text = DecodeTemplateText(bytes);
    result.loaded = true;
    return result;
}

QString PreviewPagePath()
{
    return paths().dataFile(u"preview.html"_s);
}

QString MessagePage(const QString& text, const QString& name, const QString& number, const QString& dateText,
                    PageName who)
{
    // Reads body2 on every call; FillMessageTemplate takes an already loaded template.
    return FillMessageTemplate(LoadTemplate(u"body2"_s), text, name, number, dateText, who);
}

QString FillMessageTemplate(const LoadedTemplate& body2, const QString& text, const QString& name,
                            const QString& number, const QString& dateText, PageName who)
{
    QString page = ShownTemplate(body2);
    // The body is filled first; the later steps also act on what it inserted.
    page.replace(u"$BODYTEXT$"_s, PreparedBodyText(text));
    page.replace(u"$DATE$"_s, EscapeHtml(dateText));
    page.replace(u"$FROM$"_s, EscapeHtml(name));
    ReplaceLabels(page, who);
    // SenderPicture also fills $BORDER$ in page, so it must run before the page is finished.
    const QString picture = SenderPicture(name, number, page);
    page.replace(u"$IMAGE$"_s, PageUrl(picture));
    const QString theme = settingsRecord().ActiveTheme;
    page.replace(u"$THEME$"_s, theme.isEmpty() ? QString() : PageUrl(theme));
    // Smileys come last so they also match codes in the inserted text. Those codes are already
    // escaped, which is why ReplaceSmileys also tries their escaped forms.
    ReplaceSmileys(page);
    return page;
}

QString PreviewPage(const QString& themePath)
{
    // The preview has no sender picture or smileys; a theme path is turned into a URL only when
    // one is given.
    QString page = ShownTemplate(LoadTemplate(u"preview"_s));
    page.replace(u"$BODYTEXT$"_s, EscapeHtml(GetText(kTextPreviewMessage)));
    page.replace(u"$DATE$"_s, EscapeHtml(CurrentDateText()));
    page.replace(u"$FROM$"_s, EscapeHtml(GetText(kTextAdminMessage)));
    ReplaceLabels(page);
    page.replace(u"$THEME$"_s, themePath.isEmpty() ? QString() : PageUrl(themePath));
    return page;
}

bool RenderPreview(const QString& themePath)
{
    return WritePage(PreviewPagePath(), PreviewPage(themePath));
}

bool FillMailTemplate(const QString& templateName, const QString& text, const QString& from,
                      const QString& name, QString* page)
{
    // Unlike message pages, a mail whose template cannot be read fails instead of showing the
    // error.
    const LoadedTemplate t = LoadTemplate(templateName);
    if (!t.loaded) return false;
    QString filled = t.text;
    filled.replace(u"$BODYTEXT$"_s, PreparedBodyText(text));
    filled.replace(u"$DATE$"_s, EscapeHtml(CurrentDateText()));
    filled.replace(u"$FROM$"_s, EscapeHtml(from));
    filled.replace(u"$NAME$"_s, EscapeHtml(name));
    ReplaceLabels(filled);
    // page may be null when only success matters.
    if (page) *page = filled;
    return true;
}

void ReplaceSmileys(QString& page)
{
    for (const Smiley& smiley : SmileyTable()) {
        QStringList codes{smiley.code};
        const QString escaped = EscapeHtml(smiley.code);
        // Message text was escaped before smileys are replaced, so a code containing '<', '>', '&'
        // or a quote appears in the page in escaped form; both forms are matched.
        if (escaped != smiley.code) codes.append(escaped);
        ReplaceInText(page, codes, u"<img src='"_s + PageUrl(SmileyPicturePath(smiley)) + u"'>"_s);
    }
}

// Keeps the aspect ratio while fitting the larger side to kPictureBox. For example, 140×70 gives h
// = 70/140×70 = 35 and w = 70; 100×200 gives w = 35 and h = 70. Sizes already inside the box are
// kept.
void FitPictureSize(int width, int height, int* shownWidth, int* shownHeight)
{
    int w = width, h = height;
    if (w > kPictureBox || h > kPictureBox) {
        if (w >= h) {
            h = int(double(kPictureBox) / w * h);
            w = kPictureBox;
            if (h > kPictureBox) {
                w = int(double(kPictureBox) / h * w);
                h = kPictureBox;
            }
        } else {
            w = int(double(kPictureBox) / h * w);
            h = kPictureBox;
            if (w > kPictureBox) {
                h = int(double(kPictureBox) / w * h);
                w = kPictureBox;
            }
        }
    }
    *shownWidth = w;
    *shownHeight = h;
}

QString PictureBorderStyle(int width, int height)
{
    int w = 0, h = 0;
    // The fitted size, not the file's size, goes into the style.
    FitPictureSize(width, height, &w, &h);
    // Qt's rich text sizes pictures by their attributes, not by the style, so both are given.
    return u"style='border-right: #bf6f00 thin solid; border-top: #bf6f00 thin solid; border-left: #bf6f00 "
           u"thin "
           u"solid; border-bottom: #bf6f00 thin solid; width: %1px; height: %2px' width='%1' height='%2'"_s
               .arg(w)
               .arg(h);
}

// Looks up the contact by number first, then by name, for its picture. Without a picture it
// returns the default mail image and removes $BORDER$. An empty page means only the path is wanted
// and nothing is replaced.
QString SenderPicture(const QString& name, const QString& number, QString& page)
{
    QString picture;
    if (!name.isEmpty()) {
        Contact contact;
        bool found = contactList().FindByNumber(number, &contact);
        if (!found) found = contactList().FindRecordByName(name, QString(), &contact);
        if (found) picture = ContactPicturePath(contact.id);
    }
    if (picture.isEmpty()) {
        if (!page.isEmpty()) page.replace(u"$BORDER$"_s, QString());
        return paths().programFolder + u"image/MAIL.PNG"_s;
    }
    if (!page.isEmpty()) {
        const QSize size = QImageReader(picture).size();
        const bool readable = size.isValid() && size.width() > 0 && size.height() > 0;
        page.replace(u"$BORDER$"_s,
                     readable ? PictureBorderStyle(size.width(), size.height()) : PictureBorderStyle(0, 0));
    }
    return picture;
}

} // namespace tv
