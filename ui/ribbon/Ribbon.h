#pragma once
// The ribbon of the main window: the application button with its menu and the recent list, the
// "SMS" tab with its four panels, the Style menu, the About button and the quick-access Print
// button. Every entry is a QAction carrying its command number; the window enables them with the
// rules of Commands.h and receives commandTriggered.

#include <QHash>
#include <QStringList>
#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

namespace tv {

class Ribbon : public QWidget {
    Q_OBJECT
public:
    // `showGroups`: the Groups button exists (setting ShowOldStyleGroup at creation).
    explicit Ribbon(bool showGroups, QWidget* parent = nullptr);

    // The action of a command (created on first use, shared by the ribbon and the menus).
    QAction* Action(int command);
    QList<int> Commands() const { return m_actions.keys(); }
    QToolButton* Button(int command) const { return m_buttons.value(command); }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    QMenu* StyleMenu() const { return m_styleMenu; }
    QToolButton* ApplicationButton() const { return m_appButton; }

    // The recent list of the application menu (at most 10 entries, 57616 upward); an empty list
    // shows a greyed entry that says so.
    void SetRecentList(const QStringList& entries);
    QStringList RecentList() const { return m_recent; }
    // Sync: picture 16 while a synchronisation runs, 7 otherwise. Auto Reply: on or off.
    void SetSyncImage(int imageIndex);
    int SyncImage() const { return m_syncImage; }
    void SetAutoReplyActive(bool active);
    void SetLook(int look);

    // A caption from the language layer, or `fallback` when it has no text for `id`.
    static QString Caption(int id, const QString& fallback = {});

Q_SIGNALS:
    void commandTriggered(int command);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* largeButton(int command, QWidget* parent);
    QToolButton* smallButton(int command, QWidget* parent);
    QWidget* panel(const QString& caption, QWidget* content);
    void showSmallCaptions(bool show);

    QHash<int, QAction*> m_actions;
    QHash<int, QToolButton*> m_buttons;
    QList<QToolButton*> m_smallButtons;
    bool m_smallCaptions = true;
    int m_widthWithCaptions = 0;
    QMenu* m_appMenu = nullptr;
    QMenu* m_styleMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QToolButton* m_appButton = nullptr;
    QActionGroup* m_lookGroup = nullptr;
    QStringList m_recent;
    int m_syncImage = 7;
};

} // namespace tv
