#pragma once
// QR codes through libqrencode: the matrix of a text and its picture, and the "QR-code" dialog of
// the connection guide, which shows the phone-side app's download page as a code to scan.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QVector>

namespace tv {

struct QrMatrix {
    int size = 0;       // modules per side; 0 when the text could not be encoded
    QVector<bool> dark; // size * size, row by row
    QString error;      // why encoding failed

    bool isDark(int x, int y) const { return dark[y * size + x]; }
};

// Encodes the text as UTF-8 bytes with error correction level M.
QrMatrix EncodeQr(const QString& text);

// Black modules on white, `scale` pixels per module, with the standard quiet zone of 4 modules.
QImage QrImage(const QrMatrix& matrix, int scale);

class QrCodeDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `text` (the download page when empty) as a QR code.
    explicit QrCodeDialog(QWidget* parent = nullptr, const QString& text = {});

    QString Text() const { return m_text; }
    const QrMatrix& Matrix() const { return m_matrix; }

private:
    QString m_text;
    QrMatrix m_matrix;
};

} // namespace tv
