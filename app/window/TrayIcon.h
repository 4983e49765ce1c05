#pragma once
// The notification-area icon: its menu (open, web site, exit), its balloons, and its picture, which
// follows the state every second (new message, connected away, connected, not connected). Where the
// desktop has no notification area the icon simply does not appear; the window still works.

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

namespace tv {

// Does the desktop have a notification area now? What closing and minimising the main window
// ask before hiding it there. The desktop's answer; tests replace it.
std::function<bool()>& trayAreaPresent();

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    // A balloon with the title "Tellvane", at most 255 characters, shown for 15 seconds.
    // False when there is no notification area to show it in.
    bool ShowBalloon(const QString& text);
    // The state picture chosen at the last tick (for tests and the window's icon).
    QString StateName() const { return m_stateName; }
    void RefreshState();
    QMenu* Menu() { return &m_menu; }

Q_SIGNALS:
    void openRequested();
    void websiteRequested();
    void exitRequested();
    void stateChanged(bool newMessage);

private:
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QTimer m_firstTick;
    QTimer m_stateTick;
    QString m_stateName;
};

} // namespace tv
