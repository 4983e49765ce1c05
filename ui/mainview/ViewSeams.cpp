/*
 * Supplies the default behaviour of the view's seams: a journal that only writes to the program
 * log what it could not queue, and a renderer that builds a plain HTML page with every field
 * escaped. Both live in function-local statics handed out by reference, so assigning to them
 * replaces the behaviour for every later caller.
 */
#include "ui/mainview/ViewSeams.h"

#include "ui/mainview/MessageModel.h"

#include "core/Language.h"
#include "core/LogWriter.h"

using namespace Qt::StringLiterals;

namespace tv {

JournalSeam& journalSeam()
{
    // Built on the first call; the third member, AddSeen, does nothing by default.
    static JournalSeam seam{
        [](const QString& entryId, int from, int to, int kind) {
            Log().Write(u"Journal not available; move not queued: "_s + entryId + u" "_s +
                        QString::number(from) + u" -> "_s + QString::number(to) + u" kind "_s +
                        QString::number(kind));
        },
        [](const QString& entryId, int folderId, int read) {
            Log().Write(u"Journal not available; read mark not queued: "_s + entryId + u" folder "_s +
                        QString::number(folderId) + u" read "_s + QString::number(read));
        },
        [](const QString&, int, int) {},
    };
    return seam;
}

QString PlainMessagePage(const MessageRecord& m, bool writtenHere)
{
    const auto line = [](const QString& label, const QString& value) {
        return u"<tr><td style=\"color:#667\"><b>"_s + label.toHtmlEscaped() + u"</b></td><td>"_s +
               value.toHtmlEscaped() + u"</td></tr>"_s;
    };
    QString body = m.Text.toHtmlEscaped();
    // Escaping comes first so the inserted tags stay markup, and "\r\n" is replaced before the
    // lone characters so a Windows line end gives one <br>, not two.
    body.replace(u"\r\n"_s, u"<br>"_s).replace(u'\n', u"<br>"_s).replace(u'\r', u"<br>"_s);
    return u"<html><body><table cellspacing=\"4\">"_s +
           line(GetText(writtenHere ? 204 : 212, true), SenderName(m)) +
           line(GetText(201, true), m.Number) + line(GetText(202, true), m.DateText()) +
           u"</table><hr><p>"_s + body + u"</p></body></html>"_s;
}

bool WrittenHere(const MessageRecord& message, int folderId)
{
    return folderId == folder::Sent || folderId == folder::Drafts || folderId == folder::Outbox ||
           (message.Flags & flags::Outgoing);
}

MessageRenderer& messageRenderer()
{
    static MessageRenderer renderer = PlainMessagePage;
    return renderer;
}

} // namespace tv
