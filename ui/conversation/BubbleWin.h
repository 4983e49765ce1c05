#pragma once
// CBubbleWin: the conversation of one correspondent, drawn as bubbles ("Balloon") or as a
// transcript ("Chat"), newest at the bottom, five messages at first and more on request.

#include "store/MessageList.h"

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;
class QTimer;

namespace tv {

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

} // namespace tv
