#pragma once
// The Conversations folder in the "Balloon" and "Chat" styles: the correspondent list on the left,
// the conversation of the chosen correspondent drawn as bubbles or as a transcript (CBubbleWin),
// and the quick-reply strip below it (CSendChat).

#include "store/MessageList.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QPagedPaintDevice;
class QListWidget;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QTimer;

namespace tv {

// One person the user exchanged messages with.
struct Correspondent {
    QString name; // the contact's name when the contact list knows the number, else the entry's
    QString number;
    QString recipient; // "%s<%s>": number, then name
    QString dateKey;   // "yyyyMMddhhmmss" of the newest message; -1 parts for an invalid date
};

// Builds the correspondent list from the conversation list, newest first, one entry per number
// (numbers compared as NumbersMatch compares them). `nameOf` returns the contact name or "".
std::vector<Correspondent> BuildCorrespondents(const std::vector<MessageRecord>& conversation,
                                               const std::function<QString(const QString&)>& nameOf);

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

class CBubbleWin : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Item {
        QRect rect; // where the bubble or text block was last drawn, in viewport coordinates
        QString text;
        std::int32_t localId = -1;
        std::int32_t flags = 0;
        QString dateText;
        bool selected = false;
        int height = 0;                     // measured height of the item including its spacing
        std::shared_ptr<QTextDocument> doc; // the laid-out text, built when measured
    };

    explicit CBubbleWin(QWidget* parent = nullptr);

    void SetStyle(int style); // 1 "Balloon", 2 "Chat"
    int Style() const { return m_style; }
    void SetLook(int look);
    // Where the messages come from; the store's conversation list by default.
    void SetSource(std::function<std::vector<MessageRecord>()> source) { m_source = std::move(source); }

    void ShowConversation(const QString& number, const QString& contactName);
    void Rebuild(bool keepPosition = false);
    // "More Items": five more messages, scrolled to the top.
    void ShowMore();

    int SelectedCount() const;
    QList<std::int32_t> SelectedIds() const;
    // The selected texts, newest first, joined by CR LF; false when nothing is selected.
    bool CopySelected() const;
    QString SelectedText() const;

    const QString& Number() const { return m_number; }
    const QString& ContactName() const { return m_name; }
    const std::vector<Item>& Items() const { return m_items; }
    bool AllShown() const { return m_allShown; }
    std::int32_t NewestLocalId() const { return m_newest; }
    bool SyncNoticeShown() const { return m_syncNotice; }
    int LineStep() const { return m_lineStep; }

    // Simulated click at a viewport point (what the mouse handler does).
    void ClickAt(QPoint point, bool ctrl, bool right = false);

Q_SIGNALS:
    void messageSelected(std::int32_t localId, bool context);
    void selectionCleared();
    void contextMenuRequested(std::int32_t localId, bool unread, QPoint globalPos);
    void allShownChanged(bool allShown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateFonts();
    void measure();
    void updateScroll(bool toBottom);
    int contentHeight() const;
    QRect textRange(const Item& item) const; // balloon: the width range of the text
    QString senderName(const Item& item) const;
    std::shared_ptr<QTextDocument> layoutText(const Item& item, const QFont& font, int width,
                                              bool pictures) const;

    std::function<std::vector<MessageRecord>()> m_source;
    std::vector<Item> m_items;
    QString m_number;
    QString m_name;
    int m_style = 2;
    int m_look = 3215;
    int m_more = 0;
    bool m_allShown = true;
    bool m_syncNotice = false;
    std::int32_t m_newest = -1;
    QFont m_normal, m_bold, m_small;
    int m_lineStep = 30;
    int m_total = 0;
    QTimer* m_noticeTimer = nullptr;
};

// The quick-reply strip under the conversation.
class CSendChat : public QWidget {
    Q_OBJECT
public:
    using Sender = std::function<int(const QString& recipientText, const QString& text, bool deliveryReport,
                                     std::int32_t replyToId)>;
    explicit CSendChat(QWidget* parent = nullptr);

    // Where the text goes; SendToRecipients of the outbox by default.
    static Sender& sender();

    void SetNumber(const QString& number, std::int32_t referenceId);
    const QString& Number() const { return m_number; }
    // Trims and queues the text, marks the conversation's unread incoming messages read. False for
    // an empty text (which only beeps).
    bool Send();
    void InsertSmiley(const QString& code);

    QTextEdit* Field() const { return m_field; }
    QPushButton* SendButton() const { return m_send; }
    QCheckBox* ReportBox() const { return m_report; }

Q_SIGNALS:
    void sent();
    void focusListRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSize();
    QString m_number;
    std::int32_t m_reference = -1;
    QTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_smiley = nullptr;
    QCheckBox* m_report = nullptr;
    QTimer* m_sizeTimer = nullptr;
};

// The three parts together, as the main view shows them in the Conversations folder.
class ConversationPane : public QWidget {
    Q_OBJECT
public:
    explicit ConversationPane(QWidget* parent = nullptr);

    void SetSource(std::function<std::vector<MessageRecord>()> source);
    // Refills the correspondent list, keeping the chosen number when it is still there.
    void Fill();
    void SelectCorrespondent(int row);

    QListWidget* List() const { return m_list; }
    CBubbleWin* Bubbles() const { return m_bubbles; }
    CSendChat* Strip() const { return m_strip; }
    QPushButton* MoreButton() const { return m_more; }

    // Print, preview or copy the conversation with the print options; `ask` shows the dialog (the
    // default options otherwise: every message, printed). Returns the number of messages handled.
    int PrintConversation(bool preview, bool copyInstead = false, bool ask = true);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onRowChanged(int row);
    std::function<std::vector<MessageRecord>()> m_source;
    QListWidget* m_list = nullptr;
    CBubbleWin* m_bubbles = nullptr;
    CSendChat* m_strip = nullptr;
    QPushButton* m_more = nullptr;
    int m_look = 3215;
};

// Installs the pane as the main view's conversation view.
void InstallConversationView();

} // namespace tv
