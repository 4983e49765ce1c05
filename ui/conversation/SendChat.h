#pragma once
// CSendChat: the quick-reply strip under a conversation, with its smiley picker, Send and the
// delivery report box.

#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QPushButton;
class QTextEdit;
class QTimer;

namespace tv {

// The quick-reply strip under the conversation.
class CSendChat : public QWidget {
    Q_OBJECT
public:
    using Sender = std::function<int(const QString& recipientText, const QString& text, bool deliveryReport,
                                     std::int32_t replyToId)>;
    explicit CSendChat(QWidget* parent = nullptr);

    // Where the text goes; SendToRecipients of the outbox by default.
    static Sender& sender();

    void SetNumber(const QString& number, std::int32_t referenceId);
    const QString& Number() const { return m_number; }
    // Trims and queues the text, marks the conversation's unread incoming messages read. False for
    // an empty text (which only beeps).
    bool Send();
    void InsertSmiley(const QString& code);

    QTextEdit* Field() const { return m_field; }
    QPushButton* SendButton() const { return m_send; }
    QCheckBox* ReportBox() const { return m_report; }

Q_SIGNALS:
    void sent();
    void focusListRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSize();
    QString m_number;
    std::int32_t m_reference = -1;
    QTextEdit* m_field = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_smiley = nullptr;
    QCheckBox* m_report = nullptr;
    QTimer* m_sizeTimer = nullptr;
};

} // namespace tv
