/*
 * Implements the recipient field. CSearchContacs is a scroll area whose content widget holds one
 * CSearchContactItem box per recipient, followed by a CSubclassSearchEdit line; layoutBoxes places
 * them in wrapping rows. Each text change runs FilterContacts plus the category groups and hands
 * the rows to CSearchContactsList. That list is a top-most window that takes no focus, and
 * SearchRowDelegate draws it from the list's own SearchRow copy. An event filter on the edit turns
 * Enter, comma, Backspace, Tab, the arrow keys and focus loss into picks, commits and box
 * removals. In this file AddRecipient is the only place that creates a box, and it refuses empty
 * and duplicate numbers; Entries expands group boxes into their members.
 */
#include "ui/send/SearchContacts.h"

#include "contacts/Recipients.h"
#include "core/Language.h"
#include "core/NumberMatch.h"
#include "core/Settings.h"
#include "ui/dialogs/DialogServices.h"
#include "ui/send/PasteNumbers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

// Pixel measures for the layout: kLeft and kTop are the content margins, kGap the space between
// boxes on a row, kRowGap the space between rows, and kRemoveSize the side of a box's remove
// cross.
constexpr int kLeft = 5;
constexpr int kTop = 3;
constexpr int kGap = 5;
constexpr int kRowGap = 3;
constexpr int kRemoveSize = 12;
// Above this the field stops growing and scrolls.
constexpr int kMaxFieldHeight = 100;

// Used for each refusal in this file: an empty or duplicate recipient, and a search cut at
// kMaxPopupRows.
void Beep()
{
    QApplication::beep();
}

// The pop-up's rows: the contact's name (and company) over its number, the category at the right;
// a group lists its members where a contact has its number.
class SearchRowDelegate : public QStyledItemDelegate {
public:
    // The delegate reads the list's own row copy rather than the model. The pointer stays valid
    // because the delegate is a child of the list that owns m_rows.
    SearchRowDelegate(const QList<SearchRow>* rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        QFont bold = option.font;
        bold.setBold(true);
        // The height is two bold lines plus padding, at least 40 pixels. For example, a bold
        // height of 16 gives int(35.2 + 4) = 39, which is raised to 40; showPopup uses the same
        // 40-pixel floor.
        return {200, std::max(40, int(QFontMetrics(bold).height() * 2.2 + 4))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // SetRows resizes the model and m_rows together; this guard skips any row beyond the copy.
        if (index.row() >= m_rows->size()) return;
        const SearchRow& row = m_rows->at(index.row());
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        p->setPen(pal.color(QPalette::Mid));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QColor textColour = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QRect r = option.rect.adjusted(6, 2, -6, -2);
        // A 30-pixel square is drawn at the left, centred vertically. A group shows a fixed
        // letter; a contact shows the upper-cased first letter of its name, which is blank when
        // the name is empty.
        const QRect picture(r.left(), r.top() + (r.height() - 30) / 2, 30, 30);
        p->setPen(Qt::NoPen);
        p->setBrush(row.group ? QColor(0x8a, 0xa6, 0xc8) : QColor(0xb8, 0xc4, 0xd0));
        p->drawRoundedRect(picture, 4, 4);
        p->setPen(Qt::white);
        p->drawText(picture, Qt::AlignCenter, row.group ? u"G"_s : row.contact.name.left(1).toUpper());
        r.setLeft(picture.right() + 8);
        QFont bold = option.font;
        bold.setBold(true);
        const int half = r.height() / 2;
        // A contact without a name uses its number as the title, and a company is added in
        // parentheses.
        QString title = row.contact.name.isEmpty() ? row.contact.number : row.contact.name;
        if (!row.contact.company.isEmpty()) title += u" ("_s + row.contact.company + u')';
        const QString detail = row.group ? row.memberNames.join(u", "_s) : row.contact.number;
        // The category gets a third of the text width, at most 160 pixels, and only when it is
        // set. Title and detail lose the same width so nothing overlaps: a 300-pixel row gives 100
        // pixels to the category.
        const int categoryWidth = row.contact.category.isEmpty() ? 0 : std::min(r.width() / 3, 160);
        p->setPen(textColour);
        p->setFont(bold);
        const QRect top(r.left(), r.top(), r.width() - categoryWidth, half);
        p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(title, Qt::ElideRight, top.width()));
        p->setFont(option.font);
        const QRect bottom(r.left(), r.top() + half, r.width() - categoryWidth, r.height() - half);
        p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(detail, Qt::ElideRight, bottom.width()));
        if (categoryWidth > 0) {
            const QRect cat(r.right() - categoryWidth, r.top(), categoryWidth, r.height());
            p->drawText(cat, Qt::AlignRight | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(row.contact.category, Qt::ElideRight, categoryWidth));
        }
        p->restore();
    }

private:
    const QList<SearchRow>* m_rows;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// CSearchContactItem

CSearchContactItem::CSearchContactItem(const QString& text, const QString& label, int contactId, bool group,
                                       QWidget* parent)
    : QWidget(parent), m_text(text), m_label(label), m_contactId(contactId), m_group(group)
{
    // Mouse tracking delivers mouseMoveEvent without a button held, so the cursor can change over
    // the cross.
    setMouseTracking(true);
    // The tooltip shows name and number when there is a label, otherwise the bare text.
    setToolTip(m_label.isEmpty() ? m_text : m_label + u" <"_s + m_text + u'>');
    resize(sizeHint());
}

QSize CSearchContactItem::sizeHint() const
{
    const QFontMetrics fm(font());
    // The width is the text width (at least the cross size) plus room for the cross and padding:
    // 60 pixels of text give 60 + 12 + 16 = 88.
    return {std::max(fm.horizontalAdvance(Shown()), kRemoveSize) + kRemoveSize + 16, fm.height() + 6};
}

QRect CSearchContactItem::RemoveArea() const
{
    // The cross sits 20 pixels from the right edge, centred vertically; paintEvent limits the text
    // to width - 24 to keep clear of it.
    return {width() - 20, (height() - kRemoveSize) / 2, kRemoveSize, kRemoveSize};
}

void CSearchContactItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(m_group ? pal.color(QPalette::Midlight) : pal.color(QPalette::AlternateBase));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(pal.color(QPalette::Text));
    p.drawText(QRect(4, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, Shown());
    const QRect x = RemoveArea();
    p.setPen(QPen(pal.color(QPalette::Dark), 1.5));
    p.drawLine(x.topLeft() + QPoint(3, 3), x.bottomRight() - QPoint(3, 3));
    p.drawLine(x.topRight() + QPoint(-3, 3), x.bottomLeft() + QPoint(3, -3));
}

void CSearchContactItem::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(RemoveArea().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CSearchContactItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Removal happens on release, not on press, and only over the cross; a click elsewhere on the
    // box does nothing.
    if (event->button() == Qt::LeftButton && RemoveArea().contains(event->position().toPoint()))
        Q_EMIT removeClicked();
}

// ---------------------------------------------------------------------------------------------
// CSearchContactsList

CSearchContactsList::CSearchContactsList(QWidget* owner)
    : QListView(owner), m_model(new QStandardItemModel(this))
{
    // A frameless tool window that is never activated and takes no focus, so typing goes on in the
    // edit while the list is shown. Keys reach the list only through the edit's event filter.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(u"Tellvane - "_s + GetText(222));
    setModel(m_model);
    setItemDelegate(new SearchRowDelegate(&m_rows, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse clicks report the row here; keyboard picks go through CurrentRow instead.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& i) { Q_EMIT rowPicked(i.row()); });
}

int CSearchContactsList::WidthForDpi(qreal dpi)
{
    int width = 520;
    // For example, 96 dpi falls below both limits and gives 320, 120 dpi gives 420, and 144 dpi
    // gives 520.
    if (dpi < 121) width -= 100;
    if (dpi < 97) width -= 100;
    return width;
}

void CSearchContactsList::SetRows(const QList<SearchRow>& rows)
{
    // Updates are held off while the model is rebuilt, so the list repaints once.
    setUpdatesEnabled(false);
    m_rows = rows;
    m_model->setRowCount(int(m_rows.size()));
    m_model->setColumnCount(1);
    for (int i = 0; i < m_rows.size(); ++i)
        m_model->setData(m_model->index(i, 0), m_rows[i].key, Qt::AccessibleTextRole);
    // The first row becomes current, so Enter picks the top match without an arrow press.
    if (!m_rows.isEmpty()) setCurrentIndex(m_model->index(0, 0));
    setUpdatesEnabled(true);
    viewport()->update();
}

int CSearchContactsList::CurrentRow() const
{
    const QModelIndex i = currentIndex();
    // A current index that is not selected counts as no row, so Enter falls back to committing the
    // typed text.
    return i.isValid() && selectionModel()->isSelected(i) ? i.row() : -1;
}

void CSearchContactsList::MoveSelection(int step)
{
    if (m_rows.isEmpty()) return;
    // The selection is clamped without wrapping: Up on the top row stays there, and with no
    // selection (-1) Down moves to row 0.
    const int row = std::clamp(CurrentRow() + step, 0, int(m_rows.size()) - 1);
    setCurrentIndex(m_model->index(row, 0));
}

// ---------------------------------------------------------------------------------------------
// CSubclassSearchEdit

void CSubclassSearchEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // This is the standard line-edit menu with one extra entry. It is created on the heap, so it
    // is deleted after exec returns.
    QMenu* menu = createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(TextOr(20206, u"Paste Numbers..."_s), this, [this] { Q_EMIT pasteNumbersRequested(); });
    menu->exec(event->globalPos());
    delete menu;
}

// ---------------------------------------------------------------------------------------------
// CSearchContacs

CSearchContacs::CSearchContacs(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(u"toField"_s);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget;
    m_content->setBackgroundRole(QPalette::Base);
    setWidget(m_content);
    m_edit = new CSubclassSearchEdit(m_content);
    m_edit->setObjectName(u"toEdit"_s);
    m_edit->setFrame(false);
    // The filter routes the edit's keys and focus changes through eventFilter before the edit sees
    // them.
    m_edit->installEventFilter(this);
    // Focus given to the field passes on to the edit line.
    setFocusProxy(m_edit);
    // The width of this sample in the edit's font is the least room the edit line needs next to
    // the last box; with less, layoutBoxes moves it to a new row.
    m_minEditWidth = QFontMetrics(m_edit->font()).horizontalAdvance(u"012345678980ABDEFyÖ"_s);
    // Boxes and edit share one row height: the font height plus 6, the same padding as a box's
    // sizeHint.
    m_rowHeight = QFontMetrics(font()).height() + 6;
    m_popup = new CSearchContactsList(this);
    // The list starts at six 40-pixel rows plus its border; showPopup shrinks it to the number of
    // matches.
    m_popup->resize(CSearchContactsList::WidthForDpi(logicalDpiX()), 6 * 40 + 2);
    connect(m_edit, &QLineEdit::textChanged, this, &CSearchContacs::onTextEdited);
    connect(m_popup, &CSearchContactsList::rowPicked, this, &CSearchContacs::pickRow);
    connect(m_edit, &CSubclassSearchEdit::pasteNumbersRequested, this, &CSearchContacs::pasteNumbers);
    layoutBoxes();
}

CSearchContacs::~CSearchContacs() = default;

bool CSearchContacs::AddRecipient(const QString& givenText, int contactId, bool group)
{
    QString text = givenText.trimmed();
    QString label;
    Contact c;
    // When the id names a known contact, its name becomes the label and its number replaces the
    // given text, so a pick by id may pass an empty text.
    if (contactId != -1 && contactList().FindById(contactId, &c)) {
        label = c.name;
        text = c.number.trimmed();
    }
    if (text.isEmpty()) {
        // A contact without a number cannot be sent to.
        Beep();
        m_edit->clear();
        return false;
    }
    // Duplicates are found with NumbersMatch, not string equality, against every existing box,
    // group boxes included.
    for (const CSearchContactItem* box : m_boxes) {
        if (NumbersMatch(box->Text(), text)) {
            Beep();
            m_edit->clear();
            return false;
        }
    }
    // A bare number that belongs to a contact takes the contact's name and id; group boxes keep
    // their name as text.
    if (label.isEmpty() && !group && contactList().FindByNumber(text, &c)) {
        label = c.name;
        contactId = c.id;
    }
    // Group boxes store -1 as their contact id.
    auto* box = new CSearchContactItem(text, label, group ? -1 : contactId, group, m_content);
    // The index is looked up at click time, because earlier removals shift the positions.
    connect(box, &CSearchContactItem::removeClicked, this, [this, box] { RemoveBox(int(m_boxes.indexOf(box))); });
    box->show();
    m_boxes.append(box);
    m_edit->clear();
    // While m_deferLayout is set, the caller lays out once after its loop.
    if (!m_deferLayout) layoutBoxes();
    return true;
}

void CSearchContacs::RemoveBox(int index)
{
    if (index < 0 || index >= m_boxes.size()) return;
    CSearchContactItem* box = m_boxes.takeAt(index);
    // The box is hidden at once and deleted later, since the request can come from that box's own
    // signal.
    box->hide();
    box->deleteLater();
    layoutBoxes();
}

QString CSearchContacs::GetRecipientText() const
{
    return Entries().join(u',');
}

QStringList CSearchContacs::Entries() const
{
    QStringList entries;
    QStringList written;
    // Numbers are deduplicated with NumbersMatch across boxes and group members, so a number found
    // in a group and in its own box is written once. An empty name falls back to the number.
    const auto add = [&](const QString& number, const QString& name) {
        for (const QString& w : written)
            if (NumbersMatch(w, number)) return;
        written.append(number);
        entries.append(FormatRecipientEntry(number, name.isEmpty() ? number : name));
    };
    for (const CSearchContactItem* box : m_boxes) {
        if (!box->IsGroup()) {
            add(box->Text(), box->Label());
            continue;
        }
        CategoryGroup g;
        // A group whose category no longer exists contributes no entries.
        if (!FindCategoryGroup(box->Text(), &g)) continue;
        for (int id : g.memberIds) {
            Contact c;
            if (contactList().FindById(id, &c) && !c.number.trimmed().isEmpty()) add(c.number, c.name);
        }
    }
    return entries;
}

void CSearchContacs::SetRecipientText(const QString& recipientText)
{
    while (!m_boxes.isEmpty())
        delete m_boxes.takeLast();
    m_edit->clear();
    // Names are resolved through ContactNameLookup. On a parse failure every box has already been
    // removed.
    const RecipientList list = ParseRecipients(recipientText, ContactNameLookup());
    if (!list.Ok()) {
        // Left as typed text, so the user sees what could not be read.
        m_edit->setText(recipientText);
        m_popup->hide();
        layoutBoxes();
        return;
    }
    // Thousands of entries are laid out once, not once per box.
    m_deferLayout = true;
    // Each recipient goes through AddRecipient like typed text, so duplicates are dropped with a
    // beep and bare numbers get their contact names.
    for (const Recipient& r : list.recipients)
        AddRecipient(r.number, -1, false);
    m_deferLayout = false;
    layoutBoxes();
}

void CSearchContacs::TypeAndEnter(const QString& line)
{
    // Setting the text fires textChanged and may show the pop-up, so the list is hidden before the
    // commit and the line is taken as typed, not as a match.
    m_edit->setText(line);
    m_popup->hide();
    CommitTyped();
}

void CSearchContacs::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutBoxes();
}

void CSearchContacs::layoutBoxes()
{
    // Boxes flow left to right and wrap when the next one would cross the right margin. The first
    // box on a row never wraps; it is narrowed to fit instead. For example, with 300 pixels usable
    // and boxes of 150 and 140, the second would start at x = 160, and 160 + 140 > 295, so it
    // wraps.
    const int usable = viewport()->width();
    int x = kLeft;
    int y = kTop;
    const int rowStep = m_rowHeight + kRowGap;
    for (CSearchContactItem* box : m_boxes) {
        const QSize s = box->sizeHint();
        if (x > kLeft && x + s.width() > usable - kLeft) {
            x = kLeft;
            y += rowStep;
        }
        box->setGeometry(x, y, std::min(s.width(), usable - 2 * kLeft), m_rowHeight);
        x += s.width() + kGap;
    }
    // The edit line follows the last box while at least m_minEditWidth remains, otherwise it
    // starts a new row; its width never drops below 20.
    if (x > kLeft && usable - x - kLeft < m_minEditWidth) {
        x = kLeft;
        y += rowStep;
    }
    m_edit->setGeometry(x, y, std::max(usable - x - kLeft, 20), m_rowHeight);
    // The content height covers the edit's row plus one row gap.
    const int contentHeight = y + rowStep;
    m_content->resize(usable, contentHeight);
    const int frame = 2 * frameWidth();
    // The field grows with its content up to kMaxFieldHeight plus the frame, then scrolls.
    // heightChanged is emitted only when the height actually changes.
    const int wanted = std::min(contentHeight, kMaxFieldHeight) + frame;
    if (height() != wanted) {
        setFixedHeight(wanted);
        Q_EMIT heightChanged();
    }
    // This scrolls so the edit line stays in view after boxes move.
    ensureWidgetVisible(m_edit, 0, 0);
    // boxesLaidOut fires after every layout, including each AddRecipient outside a deferred batch.
    Q_EMIT boxesLaidOut();
}

void CSearchContacs::onTextEdited(const QString& text)
{
    if (text.isEmpty()) {
        m_popup->hide();
        return;
    }
    // The contact search stops at kMaxPopupRows rows and beeps when it was cut. Group rows are
    // added by a separate call afterwards.
    SearchResult result = FilterContacts(contactList(), text, currentSettings().SearchInString, kMaxPopupRows);
    if (result.limited) Beep();
    AddGroupRows(result, CategoryGroups(), text);
    // Rows are set even when empty, so stale rows are cleared before the list is hidden.
    m_popup->SetRows(result.rows);
    if (result.rows.isEmpty()) {
        m_popup->hide();
        return;
    }
    showPopup();
}

void CSearchContacs::showPopup()
{
    // The list is a separate top-level window, so it is placed 2 pixels below the field in global
    // coordinates.
    const QPoint below = mapToGlobal(QPoint(0, height() + 2));
    m_popup->move(below);
    // Six rows at most; fewer matches, a shorter list.
    const int rowHeight = std::max(40, m_popup->sizeHintForRow(0));
    const int rows = std::min(int(m_popup->Rows().size()), 6);
    m_popup->resize(m_popup->width(), rows * rowHeight + 2 * m_popup->frameWidth());
    if (!m_popup->isVisible()) m_popup->show();
    m_popup->raise();
}

void CSearchContacs::CommitTyped()
{
    // Text of blanks only just clears the line. Anything else goes to AddRecipient, which may
    // refuse it.
    const QString typed = m_edit->text().trimmed();
    if (!typed.isEmpty())
        AddRecipient(typed, -1, false);
    else
        m_edit->clear();
}

void CSearchContacs::pickRow(int row)
{
    m_popup->hide();
    // Each pick is checked against the contacts again: a group must still exist and a contact must
    // still be found by id. Otherwise only the typed text is cleared.
    if (row < 0 || row >= m_popup->Rows().size()) return;
    const SearchRow picked = m_popup->Rows().at(row);
    if (picked.group) {
        if (FindCategoryGroup(picked.contact.name)) AddRecipient(picked.contact.name, -1, true);
        else m_edit->clear();
        return;
    }
    if (contactList().FindById(picked.contact.id))
        AddRecipient(QString(), picked.contact.id, false);
    else
        m_edit->clear();
}

void CSearchContacs::pasteNumbers()
{
    // Each returned line is treated as typed and entered, with one layout pass after the loop.
    const QStringList lines = RunPasteNumbers(this, QApplication::clipboard()->text());
    m_deferLayout = true;
    for (const QString& line : lines)
        TypeAndEnter(line);
    m_deferLayout = false;
    layoutBoxes();
}

bool CSearchContacs::eventFilter(QObject* watched, QEvent* event)
{
    // Only the edit's events are handled here. Returning true swallows a key; false lets the edit
    // process it.
    if (watched != m_edit) return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Backspace:
            // Backspace in an empty line removes the last box; with text in the line it edits as
            // usual.
            if (!m_edit->text().isEmpty() || m_boxes.isEmpty()) break;
            RemoveBox(int(m_boxes.size()) - 1);
            return true;
        case Qt::Key_Tab:
            Q_EMIT tabPressed();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter is passed on so the send window's filter can send.
            if (key->modifiers() & Qt::ControlModifier) return false; // the window's send key
            // Enter picks the highlighted pop-up row when there is one, otherwise it commits the
            // typed text.
            if (m_popup->isVisible() && m_popup->CurrentRow() >= 0)
                pickRow(m_popup->CurrentRow());
            else
                CommitTyped();
            return true;
        case Qt::Key_Up:
            if (m_popup->isVisible()) m_popup->MoveSelection(-1);
            // Up and Down are swallowed even while the list is hidden.
            return true;
        case Qt::Key_Down:
            if (m_popup->isVisible()) m_popup->MoveSelection(1);
            return true;
        case Qt::Key_Comma:
            // Only a key press that types a comma commits; other presses with the comma key code
            // reach the edit.
            if (key->text() != u","_s) break;
            m_popup->hide();
            CommitTyped();
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::FocusIn:
        Q_EMIT focusEntered();
        break;
    case QEvent::FocusOut:
        // Losing focus to a pop-up such as a context menu keeps the typed text and the list. Any
        // other focus loss hides the list and commits what was typed.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
        m_popup->hide();
        CommitTyped();
        Q_EMIT focusLeft();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tv
