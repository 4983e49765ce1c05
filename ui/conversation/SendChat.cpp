/*
 * The quick-reply strip: a text field, a smiley button that opens the picker, a Send button and a
 * delivery-report box. SetNumber sets the correspondent and the message replied to. Send hands the
 * text to sender(), marks that correspondent's unread incoming messages read and resets the strip.
 * A 330 ms timer keeps the status bar's counter pane up to date while the strip is visible.
 */
#include "ui/conversation/SendChat.h"

#include "core/Language.h"
#include "core/LinkState.h"
#include "core/Notices.h"
#include "core/NumberMatch.h"
#include "core/Settings.h"
#include "store/Store.h"
#include "sync/Outbox.h"
#include "ui/conversation/ConversationCommon.h"
#include "ui/conversation/EmotionIcons.h"
#include "ui/dialogs/FontConversion.h"
#include "ui/mainview/MessageActions.h"
#include "view/Smileys.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {

using conversation::kOutgoing;
using conversation::kRead;

CSendChat::Sender& CSendChat::sender()
{
    // A function-local static returned by reference, so callers can replace the sender for every
    // strip at once; the default forwards to SendToRecipients.
    static Sender s = [](const QString& recipients, const QString& text, bool report, std::int32_t replyTo) {
        return SendToRecipients(recipients, text, report, replyTo);
    };
    return s;
}

CSendChat::CSendChat(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_smiley = new QPushButton(this);
    // The first picker smiley serves as the button icon. With no smileys or no loadable picture,
    // the button shows ":-)" instead.
    if (!PickerSmileys().isEmpty()) m_smiley->setIcon(QIcon(SmileyPicturePath(PickerSmileys().first())));
    if (m_smiley->icon().isNull()) m_smiley->setText(u":-)"_s);
    m_smiley->setToolTip(u"Tellvane - "_s + GetText(433));
    m_smiley->setFixedWidth(m_smiley->sizeHint().height() + 8);
    m_field = new QTextEdit(this);
    m_field->setAcceptRichText(false);
    m_field->setObjectName(u"quickReplyField"_s);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setFixedHeight(QFontMetrics(m_field->font()).lineSpacing() * 3 + 12);
    m_field->setFont(QFontFromLogFont(currentSettings().ConversationFont, 96));
    m_field->installEventFilter(this);
    auto* right = new QVBoxLayout;
    m_send = new QPushButton(GetText(197), this);
    m_send->setToolTip(GetText(436));
    m_send->setEnabled(false);
    m_report = new QCheckBox(GetText(305), this);
    m_report->setChecked(currentSettings().DLR);
    right->addWidget(m_send);
    right->addWidget(m_report);
    right->addStretch();
    layout->addWidget(m_smiley, 0, Qt::AlignTop);
    layout->addWidget(m_field, 1);
    layout->addLayout(right);
    connect(m_field, &QTextEdit::textChanged, this,
            [this] { m_send->setEnabled(isEnabled() && !m_field->toPlainText().isEmpty()); });
    connect(m_send, &QPushButton::clicked, this, [this] { Send(); });
    connect(m_smiley, &QPushButton::clicked, this, [this] {
        auto* picker = new CEmotionIcons(conversation::CurrentLook(), this);
        // Any choice closes the picker, an empty code too (a release outside the cells), and the
        // picker deletes itself on close.
        connect(picker, &CEmotionIcons::chosen, this, [this, picker](const QString& code) {
            if (!code.isEmpty()) InsertSmiley(code);
            picker->close();
        });
        // Places the picker's bottom edge on the button's top edge.
        picker->move(m_smiley->mapToGlobal(QPoint(0, -picker->height())));
        picker->show();
    });
    m_sizeTimer = new QTimer(this);
    m_sizeTimer->setInterval(330);
    connect(m_sizeTimer, &QTimer::timeout, this, &CSendChat::updateSize);
    m_sizeTimer->start();
}

void CSendChat::InsertSmiley(const QString& code)
{
    m_field->insertPlainText(code);
    m_field->setFocus();
}

void CSendChat::updateSize()
{
    if (!isVisible()) return;
    const QString text = m_field->toPlainText();
    QString shown;
    int parts = 0;
    if (!text.isEmpty()) {
        Notice n;
        n.message = UM_COUNT_TARGET;
        n.text = text;
        // The count notice answers with the number of parts the text needs. An empty text is not
        // asked and counts as 0 parts.
        parts = int(notices().Send(n));
    }
    // For example, 120 characters in 1 part show " 120/1 ". With 0 parts, 45 characters show " -
    // 45 - " and 150 characters show " 150 ".
    if (parts > 0)
        shown = u" %1/%2 "_s.arg(text.size()).arg(parts);
    else if (text.size() < 100)
        shown = u" - %1 - "_s.arg(text.size());
    else
        shown = u" %1 "_s.arg(text.size());
    notices().PostStatus(status::CounterPane, 0, shown);
}

void CSendChat::SetNumber(const QString& number, std::int32_t referenceId)
{
    m_number = number;
    m_reference = referenceId;
}

bool CSendChat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab is consumed. With an empty field it asks for the correspondent list; otherwise it
        // moves focus to Send.
        if (key->key() == Qt::Key_Tab) {
            if (m_field->toPlainText().isEmpty())
                Q_EMIT focusListRequested();
            else
                m_send->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            // Without ReverseEnter, Ctrl+Enter sends and Enter breaks the line; with it, the other
            // way round. Both keys are consumed, so the field never handles Return itself, and a
            // send key while Send is disabled does nothing.
            const bool sendKey = currentSettings().ReverseEnter ? !ctrl : ctrl;
            if (sendKey) {
                if (m_send->isEnabled()) Send();
                return true;
            }
            m_field->insertPlainText(u"\n"_s);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CSendChat::Send()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || m_number.isEmpty()) {
        QApplication::beep();
        return false;
    }
    // The number is put in quotes as one recipient entry; the sender's result is not checked.
    const QString recipients = u'"' + m_number + u'"';
    sender()(recipients, text, m_report->isChecked(), m_reference);
    // The answered message and every unread incoming message of this correspondent count as read.
    int marked = 0;
    for (const MessageRecord& r : store().conv.Records()) {
        // Stops once 100 messages are marked. Records of other numbers and records already read do
        // not count toward the limit.
        if (marked >= 100) break;
        if (!NumbersMatch(r.Number, m_number)) continue;
        // The answered message is the newest of the conversation, so it is among these when unread.
        if (!(r.Flags & kRead) && !(r.Flags & kOutgoing)) {
            SetReadState(folder::Conversations, r.LocalId, true);
            ++marked;
        }
    }
    linkState().newMessageArrived = false;
    // The report box returns to the DLR setting for the next reply.
    m_report->setChecked(currentSettings().DLR);
    m_field->clear();
    m_send->setEnabled(false);
    Q_EMIT sent();
    return true;
}

} // namespace tv
