#pragma once
// The send window: the user writes an SMS and sends it to one or more recipients. Several may be
// open at once, each a top-level window of its own. It sends nothing itself: Send hands the
// recipient text and the message to SendToRecipients, which queues one message per recipient in
// the outbox; the connection thread takes them from there.
//
// Modes (the tabs at the left): 0 the message, 1 all contacts, 2 recently used, 3 favourites,
// 4 groups, 5 templates. The lists add their selected rows to the To field.

#include "store/MessageList.h"
#include "ui/Translate.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace tv {

class CReplyInfo;
class CSearchContacs;
class CSendMessageEdit;
class ContactRowsView;
class ContactRowsModel;

// What the window asks the user; tests replace it so that no modal box blocks them.
struct SendWindowServices {
    enum Answer { Cancel = -1, No = 0, Yes = 1 };
    // "Save message to drafts folder?" with Yes, No and Cancel.
    std::function<Answer(QWidget* parent)> askSaveDraft;
    // The template dialog on `name` and `text`; false on Cancel.
    std::function<bool(QWidget* parent, QString* name, QString* text)> editTemplate;
    // "Multiple Categories": the chosen category, empty on Cancel.
    std::function<QString(QWidget* parent)> chooseCategory;
};
SendWindowServices& sendWindowServices();
void ResetSendWindowServices();

class CSendSms : public QWidget {
    Q_OBJECT
public:
    enum Mode { MessageMode = 0, ContactsMode, RecentMode, FavouritesMode, GroupsMode, TemplatesMode };
    // The mode tabs' captions: one text block, the text of mode m at kModeTexts + m.
    static constexpr int kModeTexts = kSendWindowTexts;
    // The lists' menus and buttons and the spelling hint, from 25100 (New..., Edit..., Remove,
    // Add to favorites..., the group list's two columns, Categories... and its tip, no mistakes),
    // then what the empty recently used (+9) and favourites (+10) lists say.
    static constexpr int kListTexts = kSendWindowTexts + 100;

    explicit CSendSms(QWidget* parent = nullptr);
    ~CSendSms() override;

    // The opener's settings, in this order where several are given.
    void SetReplyReference(std::int32_t localId);
    void SetDraftReference(std::int32_t localId);
    void SetRecipientText(const QString& text);
    void SetMessageText(const QString& text);

    // Sends (the Send button); false when something stopped it (the window then stays open).
    bool Send();
    void SetMode(int mode);
    int CurrentMode() const { return m_mode; }
    int RecipientCount() const { return m_recipientCount; }
    // Runs the size display once (the 330 ms timer does it while the window exists).
    void UpdateSize();

    CSearchContacs* ToField() const { return m_to; }
    CSendMessageEdit* MessageField() const { return m_message; }
    QPushButton* SendButton() const { return m_send; }
    QCheckBox* DeliveryReport() const { return m_report; }
    QLabel* CountStrip() const { return m_countStrip; }
    CReplyInfo* ReplyStrip() const { return m_replyStrip; }
    QLineEdit* SearchField() const { return m_search; }
    ContactRowsView* ContactListView() const { return m_contactView; }
    QTreeWidget* GroupList() const { return m_groups; }
    QTreeWidget* TemplateList() const { return m_templates; }
    QPushButton* SpellButton() const { return m_spell; }
    QString HintText() const;
    QString SizeText() const;
    // Adds the selected rows of the list shown to the To field (the Add button).
    void AddSelected();
    // The program ends while the window holds text: there is no one left to ask, so the text is
    // kept as a draft rather than lost (nothing happens for an edited draft, as on closing).
    void KeepAsDraftOnQuit();
    // "Categories...": the chosen category's group goes into the To field.
    void AddCategory();
    // Inserts the first selected template at the caret and returns to the message (Select).
    void SelectTemplate();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMessagePage(QWidget* page);
    void buildListPage(QWidget* page);
    void buildGroupPage(QWidget* page);
    void buildTemplatePage(QWidget* page);
    void recount();
    void filterContacts();
    void fillList(int mode);
    void fillGroups();
    void fillTemplates();
    void addTemplate();
    void editTemplate();
    void deleteTemplates();
    void saveDraft();
    void favourite(const QString& name, const QString& number, int id);
    void runSpellCheck();
    void watchKeys(QWidget* w);

    int m_mode = -1;
    int m_listFilledAs = -1;
    std::int32_t m_replyTo = -1;
    std::int32_t m_draftId = -1;
    int m_recipientCount = 0;

    CSearchContacs* m_to;
    QLabel* m_countStrip;
    CReplyInfo* m_replyStrip;
    QLineEdit* m_search;
    QButtonGroup* m_tabs;
    QStackedWidget* m_pages;
    CSendMessageEdit* m_message;
    QCheckBox* m_report;
    QPushButton* m_send;
    QPushButton* m_spell;
    ContactRowsView* m_contactView;
    ContactRowsModel* m_contactModel;
    QTreeWidget* m_groups;
    QTreeWidget* m_templates;
    QLabel* m_hint;
    QLabel* m_size;
    QTimer* m_sizeTimer;
};

// Opens a send window as the main window's commands ask: the reply reference, the draft, the
// recipient text and the message text, then shows it centred over the opener's window when that is
// shown (the main window), else centred on the screen (a reply from a pop-up while the main window
// is in the tray).
CSendSms* OpenSendWindow(std::int32_t replyToId, std::int32_t draftId, const QString& recipientText,
                         const QString& text, QWidget* opener = nullptr);
// Where a window of `size` opens for that opener: centred over its window when shown, else on the
// screen (of the opener, else of the mouse pointer); always inside the screen's free area.
QPoint SendWindowPosition(const QSize& size, const QWidget* opener);

} // namespace tv
