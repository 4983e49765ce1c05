#pragma once
// The plain message view: the fields of one message drawn as text on the theme's pattern, for
// when no browser control can show the HTML page.

#include "store/MessageList.h"

#include <QPixmap>
#include <QWidget>

namespace tv {

class CTextView : public QWidget {
    Q_OBJECT
public:
    explicit CTextView(QWidget* parent = nullptr);

    void SetMessage(const MessageRecord& message);
    void Clear();
    const MessageRecord& Message() const { return m_message; }
    bool HasMessage() const { return m_has; }
    // Where the label column ends and the values begin (the longest label plus 40 pixels).
    int ValueColumn() const;
    // The height the fields and the word-wrapped text take at the current width.
    int ContentHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont normalFont() const;
    QFont boldFont() const;
    MessageRecord m_message;
    bool m_has = false;
    QPixmap m_pattern;
};

} // namespace tv
