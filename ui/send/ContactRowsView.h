#pragma once
// The send window's contact list (all contacts, recently used, favourites). While its model has no
// rows it shows a greyed text in the empty area, as a placeholder of a text field does: the text is
// no row, so it can be neither selected nor added to the recipients.

#include <QTreeView>

namespace tv {

class ContactRowsView : public QTreeView {
public:
    using QTreeView::QTreeView;

    // The text shown while the list is empty; an empty text shows nothing.
    void SetPlaceholderText(const QString& text);
    QString PlaceholderText() const { return m_placeholder; }
    // True while the text is shown: it is set and the model has no rows.
    bool ShowsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_placeholder;
};

} // namespace tv
