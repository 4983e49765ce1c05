#pragma once
// The splash window of the start: the program's picture, borderless, centred on the screen at 80 %
// opacity, not in the task bar. Created hidden, it appears one second later and closes itself (and
// is deleted) three seconds after that.

#include <QPixmap>
#include <QWidget>

namespace tv {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowAfterMs = 1000;
    static constexpr int kShownForMs = 3000;
    // What the start waits, dispatching events, after creating it.
    static constexpr int kStartWaitMs = 2000;

    explicit SplashWindow(QWidget* parent = nullptr);

    // The picture shown: the program icon and its name on the look's blue.
    static QPixmap Picture(qreal devicePixelRatio = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// Creates the splash window; the start goes on kStartWaitMs later (see StartWaitLeftMs).
void ShowSplashDuringStart();
// What is left of the start's wait after the splash appeared; 0 without a splash.
int StartWaitLeftMs();

} // namespace tv
