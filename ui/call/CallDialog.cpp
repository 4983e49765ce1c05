/*
 * Builds the Make a Call dialog and keeps its field, contact list, buttons and hint line in step
 * with each other and with the shared call tracker. Typing refilters the contacts and preselects
 * the first row. Picking a row fills the field, and m_picking stops that fill from refiltering;
 * key presses in the field are caught to move the selection or place the call. The tracker's
 * changed and tick signals both run followCall, which sets the buttons and writes the call's state
 * into the hint. Prepare resets everything before each opening.
 */
#include "ui/call/CallDialog.h"

#include "contacts/ContactStore.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "ui/Translate.h"
#include "ui/call/CallTracker.h"
#include "ui/call/CallWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Side length in pixels of a contact picture, used for the list's icon size and for loading and
// drawing pictures.
constexpr int kRowPicture = 30;

} // namespace

CCallDlg::CCallDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetText(kNoticeWindowTexts + 100));
    // Modal to its window only: the call window's Hang up stays within reach while it is open.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GetText(201)));
    m_number = new QLineEdit;
    m_number->setObjectName(u"number"_s);
    // The dialog filters the field's key presses, so Enter, Up and Down are handled by eventFilter
    // and do not reach the field.
    m_number->installEventFilter(this);
    layout->addWidget(m_number);
    m_list = new QListWidget;
    m_list->setIconSize(QSize(kRowPicture, kRowPicture));
    m_list->setUniformItemSizes(true);
    layout->addWidget(m_list, 1);
    // The hint and the call's state are the list's status line, above the buttons: the buttons end
    // the window, with no empty line below them.
    m_hint = new QLabel(u" "_s);
    m_hint->setStyleSheet(u"color: palette(mid);"_s);
    m_hint->setWordWrap(true); // a failure's reason may be long
    layout->addWidget(m_hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_call = new QPushButton(GetText(349));
    m_hangUp = new QPushButton(GetText(kNoticeWindowTexts + 101));
    // With auto-default off, neither button becomes the one that Enter presses.
    m_call->setAutoDefault(false);
    m_hangUp->setAutoDefault(false);
    buttons->addWidget(m_call);
    buttons->addWidget(m_hangUp);
    layout->addLayout(buttons);
    resize(360, 440);

    connect(m_number, &QLineEdit::textChanged, this, &CCallDlg::numberEdited);
    connect(m_list, &QListWidget::currentRowChanged, this, &CCallDlg::rowPicked);
    connect(m_call, &QPushButton::clicked, this, &CCallDlg::placeCall);
    connect(m_hangUp, &QPushButton::clicked, this, &CCallDlg::hangUp);
    connect(&callTracker(), &CallTracker::changed, this, &CCallDlg::followCall);
    // tick also runs followCall, so the running time in the hint moves on during a call.
    connect(&callTracker(), &CallTracker::tick, this, &CCallDlg::followCall);
}

int CCallDlg::exec()
{
    // The reset runs before the modal loop, so each opening starts again from the initial number.
    Prepare();
    return QDialog::exec();
}

void CCallDlg::Prepare()
{
    m_call->setEnabled(false);
    m_hangUp->setEnabled(false);
    setHint(0);
    m_picking = false;
    m_number->clear();
    if (!m_initialNumber.isEmpty()) {
        // setText fires numberEdited, which refilters by that number. The list is then refiltered
        // with an empty text, and the row whose number matches is selected with signals blocked,
        // so rowPicked does not rewrite the field.
        m_number->setText(m_initialNumber);
        m_number->selectAll();
        filter(QString());
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].contact.number == m_initialNumber) {
                QSignalBlocker quiet(m_list);
                m_list->setCurrentRow(i);
                break;
            }
        }
        // A single row is selected even when its number differs from the initial one.
        if (m_rows.size() == 1) {
            QSignalBlocker quiet(m_list);
            m_list->setCurrentRow(0);
            setHint(313);
        }
    } else {
        filter(QString());
    }
    // Leaves the buttons in the tracker's state, replacing the disabled state set at the top.
    followCall();
    m_number->setFocus();
}

void CCallDlg::followCall()
{
    const CallTracker& call = callTracker();
    const bool inCall = call.InCall();
    // Hang up stays disabled while a hang-up is already under way.
    m_hangUp->setEnabled(inCall && call.CurrentState() != CallTracker::State::HangingUp);
    m_call->setEnabled(!inCall && !m_number->text().isEmpty());
    switch (call.CurrentState()) {
    case CallTracker::State::Placing:
        m_hint->setText(GetText(kViewAndCallTexts + 11));
        break;
    case CallTracker::State::Active:
    case CallTracker::State::Answering:
    case CallTracker::State::HangingUp:
        m_hint->setText(call.Number() + u"  ·  "_s + FormatText1(kViewAndCallTexts + 10, call.RunningTime()));
        break;
    case CallTracker::State::None:
        // A failure is shown only for a call this dialog placed. Otherwise a hint left by a call
        // (its number line or the placing text) is cleared, and other hints stay.
        if (!call.FailureText().isEmpty() && m_placed)
            m_hint->setText(FormatText1(kViewAndCallTexts + 12, call.FailureText()));
        else if (m_hint->text().startsWith(call.Number() + u"  ·  "_s) ||
                 m_hint->text() == GetText(kViewAndCallTexts + 11))
            setHint(0); // the call's line goes with the call
        // Cleared on every None update, so a failure text is written once and then left as it is.
        m_placed = false;
        break;
    }
}

QString CCallDlg::Hint() const
{
    return m_hint->text();
}

void CCallDlg::setHint(int textId)
{
    // 0 gives a single space, which keeps the label's line height when there is no hint.
    m_hint->setText(textId ? GetText(textId) : u" "_s);
}

QPixmap CCallDlg::pictureOf(const Contact& contact)
{
    // Pictures are cached by contact id; nothing here clears the cache, so each id is loaded at
    // most once per dialog.
    auto found = m_pictures.constFind(contact.id);
    if (found != m_pictures.constEnd()) return *found;
    QImage image;
    if (!currentSettings().IgnoreContactImage)
        image = LoadFittedPicture(ContactPicturePath(contact.id), kRowPicture);
    if (image.isNull()) image = DefaultPicture(contact.name, kRowPicture);
    const QPixmap picture = QPixmap::fromImage(image);
    m_pictures.insert(contact.id, picture);
    return picture;
}

void CCallDlg::filter(const QString& text)
{
    // Signals are blocked while rebuilding, so clearing and refilling the list never reaches
    // rowPicked.
    m_list->setUpdatesEnabled(false);
    QSignalBlocker quiet(m_list);
    m_list->clear();
    m_rows = FilterContacts(contactList(), text, currentSettings().SearchInString).rows;
    for (const SearchRow& row : m_rows) {
        const Contact& c = row.contact;
        QString title = c.name.isEmpty() ? c.company : c.name;
        if (!c.name.isEmpty() && !c.company.isEmpty()) title += u", "_s + c.company;
        QString second = c.number;
        if (!c.category.isEmpty()) second += u"  ·  "_s + c.category;
        auto* item =
            new QListWidgetItem(QIcon(pictureOf(c)), title.isEmpty() ? c.number : title + u'\n' + second);
        item->setSizeHint(QSize(0, 44));
        item->setToolTip(c.number);
        m_list->addItem(item);
    }
    m_list->setUpdatesEnabled(true);
}

void CCallDlg::numberEdited(const QString& text)
{
    // Consumes the flag so that a field change made while picking does not refilter the list.
    if (m_picking) {
        m_picking = false;
        return;
    }
    filter(text);
    if (!m_rows.isEmpty()) {
        QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(0);
        // Hint 314 follows a list with matches, 313 a number with no match, and 0 an empty field.
        setHint(314);
    } else {
        setHint(text.isEmpty() ? 0 : 313);
    }
    m_call->setEnabled(!text.isEmpty() && !callTracker().InCall());
    m_picking = false;
}

void CCallDlg::rowPicked(int row)
{
    // Ignores -1 and any row past m_rows.
    if (row < 0 || row >= m_rows.size()) return;
    m_picking = true;
    m_number->setText(m_rows[row].contact.number);
    m_picking = false;
    m_number->selectAll();
    setHint(313);
    m_call->setEnabled(!callTracker().InCall());
}

bool CCallDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_number && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With Ctrl held Enter places the call, and plain Enter takes the row's number.
            // Returning true keeps the key from the field, so Enter never accepts the dialog.
            editKey(Qt::Key_Return, key->modifiers() & Qt::ControlModifier);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            editKey(key->key(), false);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CCallDlg::editKey(int key, bool ctrl)
{
    if (key == Qt::Key_Return) {
        if (ctrl) {
            placeCall();
        } else if (m_list->currentRow() >= 0 && m_list->currentRow() < m_rows.size()) {
            m_number->setText(m_rows[m_list->currentRow()].contact.number);
            setHint(313);
        }
        return;
    }
    const int count = m_rows.size();
    if (count == 0) return;
    int row = m_list->currentRow();
    // With no selection either key selects row 0; otherwise Down and Up wrap. For example, with 3
    // rows Down from row 2 goes to 0, and Up from row 0 goes to 2.
    if (row < 0)
        row = 0;
    else if (key == Qt::Key_Down)
        row = (row + 1) % count;
    else
        row = row == 0 ? count - 1 : row - 1;
    // Blocked so that moving the selection does not copy the row's number into the field; only
    // Enter does that.
    QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(row);
    setHint(314);
}

void CCallDlg::placeCall()
{
    if (callTracker().InCall()) return; // Ctrl+Enter while a call is going on
    // Marks the call as this dialog's, so followCall shows its failure.
    m_placed = true;
    callTracker().Place(m_number->text());
}

void CCallDlg::hangUp()
{
    callTracker().HangUp();
}

} // namespace tv
