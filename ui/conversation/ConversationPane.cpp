/*
 * Assembles the Conversations folder view: a splitter with the correspondent list on the left and,
 * on the right, a button for more messages, the bubble view and the reply strip. Fill rebuilds the
 * list's rows from the record source. Choosing a row runs onRowChanged, which points the bubble
 * view and the reply strip at that correspondent. Signals flow back the other way: a sent reply,
 * or a count change in the main view, triggers Fill, and clicks in the bubble view select a
 * message or open its context menu in the main view. SetSource hands the same record source to the
 * bubble view, so the list and the conversation agree.
 */
#include "ui/conversation/ConversationPane.h"

#include "core/Language.h"
#include "core/Notices.h"
#include "core/NumberMatch.h"
#include "core/Settings.h"
#include "store/Store.h"
#include "ui/conversation/BubbleWin.h"
#include "ui/conversation/ConversationCommon.h"
#include "ui/conversation/CorrespondentList.h"
#include "ui/conversation/SendChat.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/mainview/MainView.h"
#include "ui/mainview/MessageActions.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {

using conversation::MainViewOf;

// m_source starts on the store's conversation list; SetSource can replace it later.
ConversationPane::ConversationPane(QWidget* parent) : QWidget(parent), m_source(conversation::StoreConversation)
{
    setObjectName(u"conversationPane"_s);
    m_look = conversation::CurrentLook();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);
    m_list = new QListWidget(split);
    m_list->setObjectName(u"correspondentList"_s);
    // The delegate keeps a pointer to m_look rather than a copy, so a Fill that re-reads the look
    // also recolours the list.
    m_list->setItemDelegate(new CorrespondentDelegate(&m_look, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMinimumWidth(150);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    m_more = new QPushButton(GetText(341), right);
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_bubbles = new CBubbleWin(right);
    m_bubbles->SetLook(m_look);
    m_strip = new CSendChat(right);
    rl->addWidget(m_more);
    rl->addWidget(m_bubbles, 1);
    rl->addWidget(m_strip);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600});
    // Stays hidden until the bubble view reports that not every message is shown.
    m_more->setVisible(false);

    connect(m_list, &QListWidget::currentRowChanged, this, &ConversationPane::onRowChanged);
    connect(m_more, &QPushButton::clicked, m_bubbles, &CBubbleWin::ShowMore);
    connect(m_bubbles, &CBubbleWin::allShownChanged, this, [this](bool all) { m_more->setVisible(!all); });
    connect(m_strip, &CSendChat::sent, this, [this] {
        // Posting the reload lets the other views catch up; Fill then rebuilds this list around
        // the sent message.
        notices().Post(UM_RELOAD_FOLDER, folder::Conversations, 0);
        Fill();
    });
    connect(m_strip, &CSendChat::focusListRequested, this, [this] { m_bubbles->setFocus(); });
    connect(m_bubbles, &CBubbleWin::messageSelected, this, [this](std::int32_t id, bool context) {
        MainView* view = MainViewOf(this);
        if (!view) return;
        if (context)
            view->SetContextMessage(id);
        else
            view->SelectLocalId(id, true);
    });
    // The main view reloads the folder after moves, deletions and arrivals: refill with it, once
    // per burst of reloads.
    if (MainView* view = MainViewOf(parent)) {
        // Uses a single-shot timer with zero interval. Several countChanged signals arriving
        // before control returns to the event loop restart the same timer and end in a single
        // Fill.
        auto* refill = new QTimer(this);
        refill->setSingleShot(true);
        refill->setInterval(0);
        connect(refill, &QTimer::timeout, this, &ConversationPane::Fill);
        connect(view, &MainView::countChanged, refill, qOverload<>(&QTimer::start));
    }
    connect(m_bubbles, &CBubbleWin::selectionCleared, this, [this] {
        if (MainView* view = MainViewOf(this)) view->List()->clearSelection();
    });
    connect(m_bubbles, &CBubbleWin::contextMenuRequested, this,
            [this](std::int32_t id, bool unread, QPoint pos) {
                MainView* view = MainViewOf(this);
                if (view) Q_EMIT view->listMenuRequested(id, unread, pos);
                // Rebuild recreates the items, which drops the right-clicked selection but keeps
                // the scroll position; the main view's context message is reset afterwards.
                m_bubbles->Rebuild(true);
                if (view) view->SetContextMessage(-1);
            });
}

void ConversationPane::SetSource(std::function<std::vector<MessageRecord>()> source)
{
    // The source is copied here first and only then moved into the bubble view, so both hold the
    // same source.
    m_source = source;
    m_bubbles->SetSource(std::move(source));
}

void ConversationPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fill always leaves at least one row (a placeholder when there are no correspondents), so
    // this fills on the first show only, unless the list is emptied elsewhere.
    if (m_list->count() == 0) Fill();
}

void ConversationPane::Fill()
{
    // The style and the look may have changed with the settings since the last fill.
    m_look = conversation::CurrentLook();
    m_bubbles->SetLook(m_look);
    // The bubble view stores its style as 1 or 2, so the setting is reduced the same way before
    // comparing. SetStyle runs only on a change, because it remeasures every message.
    if (m_bubbles->Style() != (currentSettings().ListStyle == 1 ? 1 : 2))
        m_bubbles->SetStyle(currentSettings().ListStyle);
    // Read before the list is cleared, so the same correspondent can be chosen again.
    const QString remembered = m_bubbles->Number();
    m_list->setUpdatesEnabled(false);
    {
        // Blocks currentRowChanged while rows are removed and added, so onRowChanged does not run
        // for each intermediate row.
        const QSignalBlocker block(m_list);
        m_list->clear();
        const auto list =
            BuildCorrespondents(m_source ? m_source() : std::vector<MessageRecord>{}, conversation::ContactNameOf);
        for (const Correspondent& c : list) {
            auto* item = new QListWidgetItem(c.name, m_list);
            // Row data is tab-separated: kind (0 for a correspondent), name, number and recipient
            // entry. onRowChanged and the delegate read the fields back by position.
            item->setData(Qt::UserRole, u"0\t%1\t%2\t%3"_s.arg(c.name, c.number, c.recipient));
        }
        if (list.empty()) {
            auto* item = new QListWidgetItem(GetText(435), m_list);
            // The placeholder uses text 435 for both name and number; kind -1 keeps it from being
            // treated as a correspondent.
            item->setData(Qt::UserRole, u"-1\t%1\t%2\t"_s.arg(GetText(435), GetText(435)));
        }
    }
    m_list->setUpdatesEnabled(true);
    int row = 0;
    // Looks for the remembered number with NumbersMatch and falls back to row 0 when it is gone or
    // nothing was remembered.
    for (int i = 0; i < m_list->count(); ++i) {
        const QStringList f = m_list->item(i)->data(Qt::UserRole).toString().split(u'\t');
        if (!remembered.isEmpty() && f.value(0) == u"0"_s && NumbersMatch(f.value(2), remembered)) {
            row = i;
            break;
        }
    }
    m_list->setCurrentRow(row);
    onRowChanged(row);
}

void ConversationPane::SelectCorrespondent(int row)
{
    m_list->setCurrentRow(row);
}

void ConversationPane::onRowChanged(int row)
{
    QListWidgetItem* item = m_list->item(row);
    // Row -1 (nothing current) has no item; f.value() yields an empty string for any missing
    // field.
    const QStringList f = item ? item->data(Qt::UserRole).toString().split(u'\t') : QStringList();
    // Nothing to show: the bubble view gets an empty number, and the strip points at nobody and is
    // disabled, so no reply can be sent.
    if (!item || f.value(0) == u"-1"_s) {
        m_bubbles->ShowConversation({}, {});
        m_strip->SetNumber({}, -1);
        m_strip->setEnabled(false);
        return;
    }
    m_strip->setEnabled(true);
    // Field 2 is the number and field 1 the name shown on incoming messages.
    m_bubbles->ShowConversation(f.value(2), f.value(1));
    // The reply records the message itself (inbox or sent list) as answered, not the conversation
    // entry, whose LocalId no other list knows.
    std::int32_t reference = -1;
    // Walks the source for the record the bubble view shows as newest and maps it to the stored
    // message with MessageBehindEntry. The reference stays -1 when either step finds nothing.
    for (const MessageRecord& r : m_source ? m_source() : std::vector<MessageRecord>{})
        if (r.LocalId == m_bubbles->NewestLocalId()) {
            int folderId = 0;
            MessageRecord behind;
            if (MessageBehindEntry(r, &folderId, &behind)) reference = behind.LocalId;
            break;
        }
    m_strip->SetNumber(f.value(2), reference);
    // Arrow keys walk the list; a click hands the focus to the conversation.
    if (!m_list->hasFocus() || QApplication::mouseButtons() != Qt::NoButton) m_bubbles->setFocus();
}

int ConversationPane::PrintConversation(bool preview, bool copyInstead, bool ask)
{
    const QString number = m_bubbles->Number();
    // Without a chosen correspondent there is nothing to print or copy.
    if (number.isEmpty()) return 0;
    QDate from;
    bool copy = copyInstead;
    if (ask) {
        PrintOptionsDialog options(this);
        // Cancelling the options returns 0; when the dialog is shown, its clipboard choice
        // replaces copyInstead.
        if (options.exec() != QDialog::Accepted) return 0;
        from = options.FromDate();
        copy = options.CopyToClipboard();
    }
    const std::vector<MessageRecord> messages =
        ConversationMessages(m_source ? m_source() : std::vector<MessageRecord>{}, number, from);
    // Falls back to the bare number when the correspondent has no contact name.
    const QString name = m_bubbles->ContactName().isEmpty() ? number : m_bubbles->ContactName();
    if (copy) {
        QGuiApplication::clipboard()->setText(ConversationTranscript(messages, name));
        if (ask)
            QMessageBox::information(this, u"Tellvane"_s,
                                     GetText(439).replace(u"%i"_s, QString::number(messages.size())));
        return int(messages.size());
    }
    QPrinter printer;
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [&](QPrinter* p) { PrintConversationTo(p, messages, name); });
        dialog.exec();
    } else {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) return 0;
        PrintConversationTo(&printer, messages, name);
    }
    // The count is returned for a preview too, whether or not anything was printed from it.
    return int(messages.size());
}

void InstallConversationView()
{
    // Affects only conversation views the main view creates after this call.
    MainView::conversationViewFactory() = [](QWidget* parent) -> QWidget* {
        return new ConversationPane(parent);
    };
}

} // namespace tv
