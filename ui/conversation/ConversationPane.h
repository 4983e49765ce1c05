#pragma once
// ConversationPane: the Conversations folder in the "Balloon" and "Chat" styles, as the main view
// shows it: the correspondent list on the left, the conversation of the chosen correspondent
// (CBubbleWin) and the quick-reply strip below it (CSendChat).

#include "store/MessageList.h"

#include <QWidget>
#include <functional>
#include <vector>

class QListWidget;
class QPushButton;

namespace tv {

class CBubbleWin;
class CSendChat;

// The three parts together, as the main view shows them in the Conversations folder.
class ConversationPane : public QWidget {
    Q_OBJECT
public:
    explicit ConversationPane(QWidget* parent = nullptr);

    void SetSource(std::function<std::vector<MessageRecord>()> source);
    // Refills the correspondent list, keeping the chosen number when it is still there.
    void Fill();
    void SelectCorrespondent(int row);

    QListWidget* List() const { return m_list; }
    CBubbleWin* Bubbles() const { return m_bubbles; }
    CSendChat* Strip() const { return m_strip; }
    QPushButton* MoreButton() const { return m_more; }

    // Print, preview or copy the conversation with the print options; `ask` shows the dialog (the
    // default options otherwise: every message, printed). Returns the number of messages handled.
    int PrintConversation(bool preview, bool copyInstead = false, bool ask = true);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onRowChanged(int row);
    std::function<std::vector<MessageRecord>()> m_source;
    QListWidget* m_list = nullptr;
    CBubbleWin* m_bubbles = nullptr;
    CSendChat* m_strip = nullptr;
    QPushButton* m_more = nullptr;
    int m_look = 3215;
};

// Installs the pane as the main view's conversation view.
void InstallConversationView();

} // namespace tv
