#pragma once
// HTML pages made from the templates in "<program folder>html/": the message view ("body2", handed
// to the message area as text), the preview of the Style settings page ("preview", written to
// "<data folder>/preview.html") and the body of a rule's e-mail ("rule", returned as text).
//
// A template is UTF-16LE text (an editor's UTF-8 copy is read as UTF-8) with placeholders
// "$NAME$"; each placeholder is replaced everywhere, one after the other, in a fixed order. Every
// value that comes from a message, a contact or a translator is HTML-escaped first, so an SMS can
// never put markup into a page; file paths go in as percent-encoded file URLs, so that a quote or
// a "#" in a folder name cannot break the page either. Smileys are replaced last, only in the
// page's text (never inside a tag, a comment or a style block).
//
// The preview file: the byte-order mark FF FE, then the page as UTF-16LE; created anew for every
// page, held without sharing while written.
//
// Threads: the view and preview pages are made on the user-interface thread, the rule page on the
// rule thread; they share only the read-only template files and the contact list (which locks).

#include <QString>

namespace tv {

struct LoadedTemplate {
    QString text;
    bool loaded = false;
};

// "<program folder>html/<name>.html" with its line feeds removed (carriage returns stay). When the
// file cannot be read the text is the path in upper case, a line feed and the system's error
// text, and `loaded` is false. A name that is not a plain file name (a folder part, "..") is
// refused the same way, so that a rule's name cannot reach outside the html folder.
LoadedTemplate LoadTemplate(const QString& name);

// The template file's bytes as text: UTF-16LE, or UTF-8 when the bytes hold no zero byte and no
// UTF-16LE byte-order mark; line feeds removed.
QString DecodeTemplateText(const QByteArray& bytes);

// Where the preview goes: "<data folder>/preview.html".
QString PreviewPagePath();

// Whom the name on a message page stands for, which its label says: the sender of a message that
// came in ("From"), or the recipient of one written here ("To").
enum class PageName { Sender, Recipient };

// The message view page made from a loaded "body2" template (a template that failed to load is
// shown as its text).
QString FillMessageTemplate(const LoadedTemplate& body2, const QString& text, const QString& name,
                            const QString& number, const QString& dateText, PageName who = PageName::Sender);
// The message view page for the given message fields.
QString MessagePage(const QString& text, const QString& name, const QString& number, const QString& dateText,
                    PageName who = PageName::Sender);

// The Style page's preview for a background picture; RenderPreview writes it to PreviewPagePath().
// The caller shows the file only when the result is true.
QString PreviewPage(const QString& themePath);
bool RenderPreview(const QString& themePath);

// The "rule" e-mail body (or another template by name): false when the template could not be
// read, and `page` is then left as it was.
bool FillMailTemplate(const QString& templateName, const QString& text, const QString& from,
                      const QString& name, QString* page);

// Replaces every smiley code of SmileyTable() in the page's text by its picture.
void ReplaceSmileys(QString& page);

// The sender's picture: the contact picture of the contact found by number, else by name (only
// when the name is not empty); otherwise "<program folder>image/MAIL.PNG". Replaces "$BORDER$" in
// `page` (when the page is not empty) by the size style of a contact picture, or by nothing.
QString SenderPicture(const QString& name, const QString& number, QString& page);

// The "$BORDER$" value for a picture of that size: fitted into 70 x 70, proportions kept.
QString PictureBorderStyle(int width, int height);
// The size a picture is shown at in the message view (see PictureBorderStyle).
void FitPictureSize(int width, int height, int* shownWidth, int* shownHeight);

// "<", ">", "&", '"' and "'" as entities: safe both in text and in a quoted attribute.
QString EscapeHtml(const QString& text);
// A local path as a file URL for a page: percent-encoded, quotes included.
QString PageUrl(const QString& path);

// The current local date and time in the user's short format (the "$DATE$" of preview and e-mail).
QString CurrentDateText();

} // namespace tv
