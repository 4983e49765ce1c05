/*
 * Turns text into a QR module matrix with libqrencode, draws that matrix as a monochrome image,
 * and shows it in a fixed-size dialog. EncodeQr reports failure through a size of 0 and an error
 * string instead of throwing. QrImage returns a null image for size 0 or a non-positive scale, and
 * the dialog then shows the error text where the picture would be.
 */
#include "ui/dialogs/QrCode.h"

#include "core/Language.h"
#include "ui/Translate.h"
#include "ui/dialogs/DialogServices.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <memory>
#include <qrencode.h>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr int kQuietZone = 4;
constexpr int kDialogNumber = 327;

// Lets unique_ptr release the libqrencode result on every return path.
struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QrMatrix EncodeQr(const QString& text)
{
    QrMatrix matrix;
    const QByteArray bytes = text.toUtf8();
    // Empty text is refused before libqrencode is called.
    if (bytes.isEmpty()) {
        matrix.error = u"Nothing to encode"_s;
        return matrix;
    }
    // errno is cleared so that a value left over from an earlier call is not taken for this call's
    // cause; version 0 below lets libqrencode choose the smallest version that holds the data.
    errno = 0;
    // Data mode keeps every byte as it is (the string mode would stop at a zero byte and
    // reinterpret some characters).
    std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code) {
        // ERANGE from libqrencode means the data does not fit any version at level M; any other
        // failure is shown as the system's error text.
        matrix.error = errno == ERANGE ? u"The text is too long for a QR code"_s
                                       : QString::fromLocal8Bit(std::strerror(errno));
        return matrix;
    }
    // width is modules per side, so the data array holds width * width entries, read row by row.
    matrix.size = code->width;
    matrix.dark.resize(matrix.size * matrix.size);
    for (int i = 0; i < matrix.size * matrix.size; ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0; // bit 0: dark module
    return matrix;
}

QImage QrImage(const QrMatrix& matrix, int scale)
{
    if (matrix.size == 0 || scale <= 0) return {};
    // For example, a 21-module code at scale 4 gives (21 + 8) * 4 = 116 pixels per side.
    const int side = (matrix.size + 2 * kQuietZone) * scale;
    QImage image(side, side, QImage::Format_Mono);
    // Colour index 0 is white and 1 is black; filling with 0 paints the background and the quiet
    // zone white.
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.isDark(x, y)) continue;
            // Each dark module becomes a scale by scale block, shifted by the quiet zone.
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    image.setPixel((x + kQuietZone) * scale + dx, (y + kQuietZone) * scale + dy, 1);
        }
    }
    return image;
}

// m_text is declared before m_matrix, so the matrix is built from the substituted download page
// when the given text is empty.
QrCodeDialog::QrCodeDialog(QWidget* parent, const QString& text)
    : QDialog(parent), m_text(text.isEmpty() ? AppDownloadPage() : text), m_matrix(EncodeQr(m_text))
{
    setObjectName(u"qrCodeDialog"_s);
    setWindowTitle(u"QR-code"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);

    auto* hint = new QLabel(GetText(kSettingsWindowTexts + 404), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* picture = new QLabel(this);
    picture->setObjectName(u"qrPicture"_s);
    picture->setAlignment(Qt::AlignCenter);
    SetControlId(picture, 1071);
    if (m_matrix.size > 0) {
        // About 240 device-independent pixels whatever the code's size; sharp at any scale factor.
        const qreal ratio = devicePixelRatioF();
        // For example, a 25-module code at ratio 1 gives 240 / 33 = 7 pixels per module, about 231
        // pixels; very large codes never go below 2 pixels per module.
        const int scale = std::max(2, int(240 * ratio) / (m_matrix.size + 2 * kQuietZone));
        QPixmap pixmap = QPixmap::fromImage(QrImage(m_matrix, scale));
        // Marks the pixmap with the device ratio, so a 2x pixmap drawn on a 2x screen keeps its
        // logical size and stays sharp.
        pixmap.setDevicePixelRatio(ratio);
        picture->setPixmap(pixmap);
    } else {
        // Without a matrix, the label shows the encoding error instead of a picture.
        picture->setText(m_matrix.error);
    }
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    // Escaped and shown as rich text, so the text appears exactly as given, markup characters
    // included.
    auto* address = new QLabel(m_text.toHtmlEscaped(), this);
    address->setObjectName(u"qrText"_s);
    address->setTextFormat(Qt::RichText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setAlignment(Qt::AlignCenter);
    address->setWordWrap(true);
    QPalette muted = address->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    address->setPalette(muted);
    layout->addWidget(address);

    // Fixed size: the dialog takes the size of its picture and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    TranslateDialog(this, kDialogNumber);
}

} // namespace tv
