#pragma once
// The Style page's preview: the chosen background picture behind a sample message ("Test Message"
// from "Admin Message", dated now), laid out as the message view shows a message.

#include <QImage>
#include <QWidget>

namespace tv {

class ThemePreview : public QWidget {
    Q_OBJECT
public:
    explicit ThemePreview(QWidget* parent = nullptr);

    // Shows the picture at `path`; a picture that cannot be read leaves a plain background.
    void SetTheme(const QString& path);
    QString Theme() const { return m_path; }
    bool HasPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override { return {320, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QImage m_picture;
};

} // namespace tv
