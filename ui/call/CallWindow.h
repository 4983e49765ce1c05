#pragma once
// CCall: the pop-up at the bottom right of the screen that shows who is calling (name, company,
// number, picture), with Answer and Hang up. It never takes the focus, can be dragged anywhere, and
// keeps its content while hidden. The command goes to the phone only while a phone is connected.
// Hang up hides it. Answer turns it into the call in progress, as does a call placed from "Make a
// Call": who, the running time and Hang up alone, until the call tracker says the call is over.

#include <QImage>
#include <QWidget>

namespace tv {

class CCall : public QWidget {
    Q_OBJECT
public:
    explicit CCall(QWidget* parent = nullptr);

    // Fills the window for a ringing call and shows it without activating it.
    void ShowCaller(const QString& number);
    // Whether the window shows the call in progress (rather than a ringing call).
    bool ShowsCallInProgress() const { return m_inCall; }
    // The line under the name: "Is Calling...", or the call's state and running time.
    QString StatusText() const;
    void SetLook(int look);

    QString Number() const { return m_number; }
    QString DisplayName() const { return m_displayName; }
    QString Company() const { return m_company; }
    QImage Picture() const { return m_picture; }
    QRect AnswerArea() const { return m_answerArea; }
    QRect HangUpArea() const { return m_hangUpArea; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutAreas();
    void fillCaller(const QString& number);
    void placeAtCorner();
    // Shows, updates or hides the call in progress as the call tracker stands.
    void followCall();

    QString m_number;
    QString m_displayName;
    QString m_company;
    QImage m_picture;
    int m_look = 3215;
    int m_headerHeight = 0;
    QRect m_answerArea;
    QRect m_hangUpArea;
    bool m_inCall = false;
};

// The picture a caller or entry shows: the file scaled down to fit `size` with its proportions
// kept (a smaller picture keeps its size); a null image when the file is missing or no picture.
QImage LoadFittedPicture(const QString& path, int size);
// The picture of a contact that is no image file: a round badge with the name's initials.
QImage DefaultPicture(const QString& name, int size);

} // namespace tv
