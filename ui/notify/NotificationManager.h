#pragma once
// CNotificationManager: the window at the top right that stacks an entry per new SMS and per
// number that called without an answer, oldest at the top. It stays until the user deals with
// the entries (each removes itself when acted on) or closes the window; the first entry fades the
// window in. Each time it appears it stands at the top right of the work area (10 pixels in from
// the right, 100 below the top), or where the user last dragged it, whole inside the work area.

#include "ui/notify/NotificationPanel.h"

#include <QList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace tv {

class CNotificationManager : public QWidget {
    Q_OBJECT
public:
    explicit CNotificationManager(QWidget* parent = nullptr);

    void AddNotification(int kind, const QString& number, std::int32_t localId);
    // The message was deleted or read elsewhere: its entry goes.
    void RemoveNotificationsFor(std::int32_t localId);
    // Drops the SMS entries whose message was read, deleted or moved elsewhere.
    void PruneHandled();
    // The close picture: every entry goes and the window hides.
    void CloseAll();
    void SetLook(int look)
    {
        m_look = look;
        update();
    }

    // What the entries' commands do outside this window; set by the main window.
    std::function<void(const QString& number, std::int32_t replyTo)> reply;
    std::function<void(const QString& number)> call;
    std::function<void(int what, std::int32_t localId)> popupAction; // 99 delete, 1 open

    QList<CNotificationPanel*> Entries() const { return m_entries; }
    int TitleHeight() const { return m_titleHeight; }
    QRect CloseArea() const;
    bool FadingIn() const { return m_fade.isActive(); }
    // Where the window shows: `userPlace` when the user dragged it (null point: never), else the
    // top right corner; moved inside `workArea` so that the whole window is on it.
    static QPoint PlaceIn(const QRect& workArea, const QSize& size, const std::optional<QPoint>& userPlace);
    void RunCommand(CNotificationPanel* entry, int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void remove(CNotificationPanel* entry);
    void restack();
    void place();

    QList<CNotificationPanel*> m_entries;
    QTimer m_fade;
    int m_fadeCounter = 0;
    int m_titleHeight = 0;
    int m_look = 3215;
    std::optional<QPoint> m_userPlace;
    bool m_dragging = false; // from a press on the band until the window hides
};

} // namespace tv
