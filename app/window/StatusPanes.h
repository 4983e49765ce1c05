#pragma once
// The status bar of the main window: the information field, then pane 2 (message count), pane 3
// (busy animation), pane 4 (counter) and the link pane.

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace tv {

class StatusPanes : public QObject {
    Q_OBJECT
public:
    explicit StatusPanes(QStatusBar* bar);

    void SetText(int pane, const QString& text);
    QString Text(int pane) const;
    void SetBusy(bool busy);
    bool IsBusy() const { return m_animation.isActive(); }

private:
    void nextFrame();

    QLabel* m_panes[6] = {};
    QTimer m_animation;
    int m_frame = 0;
};

} // namespace tv
