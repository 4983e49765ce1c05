/*
 * Tests the QR encoder, its renderer and its dialog. EncodeQr turns text into a QrMatrix whose
 * side follows the UTF-8 byte count at level M, or returns size 0 and an error for empty or
 * oversized text. QrImage draws that matrix at a given scale with a four-module white border, and
 * gives a null image for a failed matrix. QrCodeDialog reads the download page setting from the
 * profile and encodes it, using its default address when the stored value is not a web page.
 */
#include "ui/dialogs/QrCode.h"

#include "tests/dialogs/DialogFixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace tv;

namespace {

// The 7 x 7 finder pattern every QR code has in three corners: a dark ring, a light ring, a dark 3 x 3.
bool HasFinderAt(const QrMatrix& m, int left, int top)
{
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            // ring is the distance from the pattern's centre (3,3) along the larger axis: 0 and 1
            // make up the dark 3 x 3 block, 2 the light ring and 3 the outer dark ring. For
            // example, x = 0, y = 3 gives ring 3, which is dark.
            const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
            const bool dark = ring != 2;
            if (m.isDark(left + x, top + y) != dark) return false;
        }
    }
    return true;
}

} // namespace

TEST(QrCode, SizeFollowsTheByteCapacityOfLevelM)
{
    // Byte-mode capacities at level M: version 1 holds 14 bytes, version 2 26, version 3 42.
    const struct {
        int bytes;
        int size;
    } cases[] = {{1, 21}, {14, 21}, {15, 25}, {26, 25}, {27, 29}, {42, 29}, {43, 33}};
    // Only ASCII 'a' is used here, so the character count equals the byte count.
    for (const auto& c : cases) {
        const QrMatrix m = EncodeQr(QString(c.bytes, u'a'));
        EXPECT_EQ(m.size, c.size) << c.bytes << " bytes";
        EXPECT_TRUE(m.error.isEmpty());
    }
    // Text is encoded as UTF-8: 14 characters of two bytes each need version 3.
    EXPECT_EQ(EncodeQr(QString(14, QChar(0xE9))).size, 29);
}

TEST(QrCode, MatrixHasTheFinderPatternsAndThePictureItsQuietZone)
{
    const QrMatrix m = EncodeQr(u"https://www.tellvane.example/download.aspx"_s);
    ASSERT_EQ(m.size, 29);
    EXPECT_TRUE(HasFinderAt(m, 0, 0));
    EXPECT_TRUE(HasFinderAt(m, m.size - 7, 0));
    EXPECT_TRUE(HasFinderAt(m, 0, m.size - 7));
    // The bottom-right corner carries no finder pattern, which shows the helper does not match
    // just anywhere.
    EXPECT_FALSE(HasFinderAt(m, m.size - 7, m.size - 7));

    const int scale = 3;
    const QImage image = QrImage(m, scale);
    // 29 modules plus four quiet modules on each side give 37 modules, times 3 = 111 pixels.
    ASSERT_EQ(image.width(), (29 + 8) * scale);
    ASSERT_EQ(image.height(), image.width());
    // Walks the diagonal inward from two opposite corners over the 12 quiet-zone pixels, all of
    // which must be white.
    for (int i = 0; i < 4 * scale; ++i) {
        EXPECT_EQ(image.pixelColor(i, i), QColor(Qt::white)) << i;
        EXPECT_EQ(image.pixelColor(image.width() - 1 - i, image.height() - 1 - i), QColor(Qt::white)) << i;
    }
    // Each module is sampled at offset (1,2) inside its 3 x 3 block, away from the block's edges;
    // the +4 skips the quiet zone.
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            ASSERT_EQ(image.pixelColor((x + 4) * scale + 1, (y + 4) * scale + 2),
                      QColor(m.isDark(x, y) ? Qt::black : Qt::white))
                << x << "," << y;
}

TEST(QrCode, NothingOrTooMuchGivesAnErrorNotAPicture)
{
    // An empty text and 3000 bytes, which is beyond what any version holds at this level, both
    // fail the same way.
    for (const QString& text : {QString(), QString(3000, u'x')}) {
        const QrMatrix m = EncodeQr(text);
        EXPECT_EQ(m.size, 0);
        EXPECT_FALSE(m.error.isEmpty());
        EXPECT_TRUE(QrImage(m, 4).isNull());
    }
}

class QrDialogTest : public tv::test::DialogTest {};

TEST_F(QrDialogTest, ShowsTheDownloadPageSettingAndIgnoresAnAddressThatIsNotAWebPage)
{
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {QString(), u"https://www.tellvane.example/download.aspx"_s},
        {u"https://apps.example.org/tellvane"_s, u"https://apps.example.org/tellvane"_s},
        {u"javascript:alert(1)"_s, u"https://www.tellvane.example/download.aspx"_s},
        {u"file:///etc/passwd"_s, u"https://www.tellvane.example/download.aspx"_s},
    };
    // A fresh dialog is built for each stored value after that value is written.
    for (const auto& c : cases) {
        openProfile()->setValue(u"settings/AppDownloadPage"_s, c.stored);
        QrCodeDialog dialog;
        EXPECT_EQ(dialog.Text(), c.shown) << c.stored.toStdString();
        EXPECT_EQ(dialog.Matrix().size, EncodeQr(c.shown).size);
        // Compares the modules too, not only the size, so the dialog must have encoded exactly the
        // text it shows.
        EXPECT_EQ(dialog.Matrix().dark, EncodeQr(c.shown).dark);
        auto* picture = dialog.findChild<QLabel*>(u"qrPicture"_s);
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull());
    }
}
