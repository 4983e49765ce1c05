#pragma once
// The "To" field of the send window: the recipients stand in it as small boxes (a contact, a bare
// number, or a category group), followed by the line the user types in. While the user types, a
// pop-up list under the field shows the matching contacts and groups; picking a row adds a box.
// Typed text that is not picked becomes a box of its own on a comma, Enter, or leaving the field.
// GetRecipientText hands the send window the recipients in the recipient syntax.

#include "ui/send/ContactFilter.h"

#include <QLineEdit>
#include <QListView>
#include <QScrollArea>

class QStandardItemModel;

namespace tv {

// One recipient box.
class CSearchContactItem : public QWidget {
    Q_OBJECT
public:
    CSearchContactItem(const QString& text, const QString& label, int contactId, bool group, QWidget* parent);

    QString Text() const { return m_text; }
    QString Label() const { return m_label; }
    int ContactId() const { return m_contactId; }
    bool IsGroup() const { return m_group; }
    QString Shown() const { return m_label.isEmpty() ? m_text : m_label; }
    QRect RemoveArea() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_text;
    QString m_label;
    int m_contactId;
    bool m_group;
};

// The pop-up list: a top-most tool window that never takes the focus from the edit line.
class CSearchContactsList : public QListView {
    Q_OBJECT
public:
    explicit CSearchContactsList(QWidget* owner);

    void SetRows(const QList<SearchRow>& rows);
    const QList<SearchRow>& Rows() const { return m_rows; }
    int CurrentRow() const;
    void MoveSelection(int step);
    // The width the field's screen calls for: 520, less 100 below 121 dots per inch, less another
    // 100 below 97.
    static int WidthForDpi(qreal dpi);

Q_SIGNALS:
    void rowPicked(int row);

private:
    QStandardItemModel* m_model;
    QList<SearchRow> m_rows;
};

class CSubclassSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void pasteNumbersRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

class CSearchContacs : public QScrollArea {
    Q_OBJECT
public:
    // At most this many contact rows are listed in the pop-up.
    static constexpr int kMaxPopupRows = 100;

    explicit CSearchContacs(QWidget* parent = nullptr);
    ~CSearchContacs() override;

    // Adds a box; false (with a beep) when the number is already there or nothing is left to add.
    bool AddRecipient(const QString& text, int contactId, bool group);
    QString GetRecipientText() const;
    // The recipient entries, a group box giving one per member.
    QStringList Entries() const;
    // Replaces every box by the entries of a recipient text (opening a window for a reply or a
    // draft): each entry becomes a box, bare numbers named from the contacts.
    void SetRecipientText(const QString& text);
    int Count() const { return int(m_boxes.size()); }
    QList<CSearchContactItem*> Boxes() const { return m_boxes; }
    CSubclassSearchEdit* Edit() const { return m_edit; }
    CSearchContactsList* Popup() const { return m_popup; }
    // Removes a box as its remove picture does.
    void RemoveBox(int index);
    // Takes a pasted line as if the user had typed it and pressed Enter.
    void TypeAndEnter(const QString& line);
    // Turns what stands typed in the edit line into a box (a comma does the same).
    void CommitTyped();

Q_SIGNALS:
    void heightChanged();    // the field changed its own height
    void tabPressed();       // the send window moves the focus on
    void boxesLaidOut();     // after every new layout: recount the recipients
    void focusEntered();
    void focusLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBoxes();
    void onTextEdited(const QString& text);
    void pickRow(int row);
    void showPopup();
    void pasteNumbers();

    QWidget* m_content;
    CSubclassSearchEdit* m_edit;
    CSearchContactsList* m_popup;
    QList<CSearchContactItem*> m_boxes;
    int m_minEditWidth = 0;
    int m_rowHeight = 0;
    bool m_deferLayout = false;
};

} // namespace tv
