#pragma once
// "FullScreen SMS": the rule action that shows a message across the whole screen. Messages that
// arrive while it is open are appended; Left/Right (or a left/right click) step through them, the
// footer shows "<%1 of %2>"; Esc, a click on "<Click here to quit>" or the end of the countdown
// closes it, and closing forgets the messages.

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace tv {

class CFullScreen : public QWidget {
    Q_OBJECT
public:
    CFullScreen();

    // Appends a message, shows it and (re)starts the countdown: `seconds` -1 means until closed.
    void AddMessage(const QString& senderLine, const QString& text, int seconds);

    int Position() const { return m_position; } // 1-based
    int Count() const { return int(m_texts.size()); }
    QString FooterRight() const;
    int SecondsLeft() const { return m_countdown; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void step(int delta);
    int lowerSeparatorY() const;

    QStringList m_senders, m_texts, m_dates;
    int m_position = 0;
    int m_countdown = 0;
    QTimer m_tick;
};

// The process-wide window, created on first use on the main thread; the rule action's setter.
void ShowFullScreen(const QString& senderLine, const QString& text, int seconds);
CFullScreen* fullScreenWindow(); // nullptr while closed

} // namespace tv
