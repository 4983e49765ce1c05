#pragma once
// What the windows of the Conversations folder share: the date line and the smiley text of a
// message, a correspondent's messages and their transcript, printing, the colours of each look,
// and the small helpers of the bubble view, the quick-reply strip and the pane.

#include "store/MessageList.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <cstdint>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QWidget;

namespace tv {

class MainView;

// The date line of a shown message: "Today " and the time for a message of the last day, else date
// and time; seconds removed, " AM"/" PM" kept.
QString ConversationDateText(const OleDate& date, const QDateTime& now = QDateTime::currentDateTime(),
                             const QLocale& locale = QLocale::system());

// The messages of `number` from `from` on (an invalid date: all), newest first.
std::vector<MessageRecord> ConversationMessages(const std::vector<MessageRecord>& conversation,
                                                const QString& number, const QDate& from = {});

// One line per message: sender, tab, date text, tab, text, CR LF.
QString ConversationTranscript(const std::vector<MessageRecord>& messages, const QString& displayName);

// Lays the messages out on the pages of a printer or PDF writer (margins of a third of an inch, a
// header with the name, date and page number, each message under its sender and date) and draws
// them. A message taller than a page gets a page of its own and is cut at its end. Returns the
// number of pages.
int PrintConversationTo(QPagedPaintDevice* device, const std::vector<MessageRecord>& messages,
                        const QString& displayName);

// The message text as rich text with the smiley pictures in place of their codes (escaped, line
// breaks kept); plain escaped text when `pictures` is off.
QString SmileyRichText(const QString& text, bool pictures = true);

// The colours of the conversation parts in a look (3210-3218; any other value shows the blue look's).
struct ConversationColours {
    QColor emptyText;     // text of the empty view, frame of the hovered smiley cell
    QColor chatName;      // name line in the "Chat" style
    QColor border;        // left border line of the view, background of the smiley strip
    QColor entry;         // hovered smiley cell, background of an unselected correspondent
    QColor selectedEntry; // background of the selected correspondent
    QColor entryLine;     // line along the top of each correspondent
};
ConversationColours ConversationColoursOf(int look);

// The text on a correspondent's entry: white on a dark entry, black on a light one, and the number
// a little towards the entry's colour, muted but readable on the mid-grey entries too.
struct EntryTextColours {
    QColor name;
    QColor number;
};
EntryTextColours CorrespondentTextColours(const QColor& entry);

// Whether message texts show smiley pictures: not when the program's language (`LangCode`) or the
// system's language is Farsi (1065); there the codes stay as typed.
bool SmileyPicturesWanted(int langCode, int systemLanguageId);

namespace conversation {

// The Flags bits the conversation windows look at.
inline constexpr std::int32_t kRead = 1;
inline constexpr std::int32_t kReplied = 2;
inline constexpr std::int32_t kOutgoing = 4;

// NumbersMatch against one number, normalised once for a walk over a whole list.
class SameNumber {
public:
    explicit SameNumber(const QString& number);
    bool operator()(const QString& other) const;

private:
    QString m_given;
    QString m_normalised;
};

// The look of the main window ("Workspace/ApplicationLook").
int CurrentLook();
// The main view that holds `w`, or none.
MainView* MainViewOf(QWidget* w);
// The store's conversation list: where the views take their messages from by default.
std::vector<MessageRecord> StoreConversation();
// The contact's name for a number, or "".
QString ContactNameOf(const QString& number);

} // namespace conversation
} // namespace tv
