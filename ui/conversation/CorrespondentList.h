#pragma once
// The correspondent list on the left of the "Balloon" and "Chat" styles: who the user exchanged
// messages with, newest first, and how each entry is drawn.

#include "store/MessageList.h"

#include <QStyledItemDelegate>
#include <functional>
#include <vector>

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


// Draws a correspondent's entry: a badge with the initial, the name and, below it, the number, in
// the colours of the look `*look` (read at every paint, so the pane may change it).
class CorrespondentDelegate : public QStyledItemDelegate {
public:
    CorrespondentDelegate(int* look, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int* m_look;
};

} // namespace tv
