// JPEG pictures decoded at a size hint by the decoder's own scales: which scale a hint picks, and what the
// decoded bitmap holds (32 bits, FreeImage's row order, the picture's colours).

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BitmapTestTools.h"
#include "Image/FIBitmapPtr.h"
#include "Image/JpegScaledDecode.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using namespace bitmap_test;

TEST(JpegScaledSize, TheSmallestScaleThatStaysAtOrAboveTheHint)
{
    const struct
    {
        QSize picture;
        int nLonger;
        QSize scaled;
    } cases[] = {
        {{6000, 4000}, 1920, {2250, 1500}}, // 3/8
        {{6000, 4000}, 2250, {2250, 1500}}, // exactly at the hint
        {{6000, 4000}, 2251, {3000, 2000}}, // 4/8
        {{4000, 3000}, 400, {500, 375}},    // 1/8, the smallest there is
        {{4000, 3000}, 100, {500, 375}},    {{4000, 3000}, 1920, {2000, 1500}},
        {{3000, 4000}, 1920, {1500, 2000}}, // the longer side counts, whichever it is
        {{1001, 333}, 126, {126, 42}},      // sides rounded up: 1001 / 8 = 125.1
        {{640, 480}, 1000, {640, 480}},     // never enlarged
        {{640, 480}, 0, {640, 480}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.picture.width()) + " at " + std::to_string(c.nLonger));
        EXPECT_EQ(g_jpegScaledSize(c.picture, c.nLonger), c.scaled);
    }
}

TEST(JpegScaledDecode, ThirtyTwoBitsBottomRowFirstInThePicturesColours)
{
    QTemporaryDir dir(processRoot() + QStringLiteral("/scaled-XXXXXX"));
    const QString strColour = dir.filePath(QStringLiteral("colour.jpg"));
    ASSERT_TRUE(writePicture(quadrantImage(QSize(800, 600), g_red, g_green, g_blue, g_white), strColour, FIF_JPEG, 95));
    // A grey picture decodes to the same layout.
    const QString strGrey = dir.filePath(QStringLiteral("grey.jpg"));
    {
        TFIBitmapPtr pColour(
            freeImageFromQImage(quadrantImage(QSize(800, 600), Qt::black, Qt::white, Qt::white, Qt::black)));
        TFIBitmapPtr pGrey(FreeImage_ConvertToGreyscale(pColour.get()));
        ASSERT_TRUE(pGrey);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, pGrey.get(), QFile::encodeName(strGrey).constData(), 95));
    }
    const struct
    {
        QString strPath;
        int nLonger;
        QSize size;
        QColor topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {strColour, 200, {200, 150}, g_red, g_green, g_blue, g_white},
        {strColour, 300, {300, 225}, g_red, g_green, g_blue, g_white},
        {strColour, 301, {400, 300}, g_red, g_green, g_blue, g_white},
        {strGrey, 100, {100, 75}, Qt::black, Qt::white, Qt::white, Qt::black},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath.toStdString() + " " + std::to_string(c.nLonger));
        QFile file(c.strPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const SJpegDecodeResult result = g_decodeJpegScaled(file.readAll(), c.nLonger);
        TFIBitmapPtr pBitmap(result.pBitmap);
        ASSERT_TRUE(pBitmap);
        EXPECT_FALSE(result.bTruncated);
        EXPECT_EQ(FreeImage_GetBPP(pBitmap.get()), 32u);
        EXPECT_EQ(FreeImage_GetImageType(pBitmap.get()), FIT_BITMAP);
        const QSize size(int(FreeImage_GetWidth(pBitmap.get())), int(FreeImage_GetHeight(pBitmap.get())));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(int(FreeImage_GetPitch(pBitmap.get())), 4 * size.width());
        // FreeImage's scan line 0 is the bottom row.
        const auto pixel = [&](int x, int yFromTop)
        {
            const BYTE* pLine = FreeImage_GetScanLine(pBitmap.get(), size.height() - 1 - yFromTop);
            return QColor(pLine[4 * x + FI_RGBA_RED], pLine[4 * x + FI_RGBA_GREEN], pLine[4 * x + FI_RGBA_BLUE],
                          pLine[4 * x + FI_RGBA_ALPHA]);
        };
        EXPECT_TRUE(nearColour(pixel(2, 2), c.topLeft)) << pixel(2, 2).name().toStdString();
        EXPECT_TRUE(nearColour(pixel(size.width() - 3, 2), c.topRight));
        EXPECT_TRUE(nearColour(pixel(2, size.height() - 3), c.bottomLeft));
        EXPECT_TRUE(nearColour(pixel(size.width() - 3, size.height() - 3), c.bottomRight));
        EXPECT_EQ(pixel(2, 2).alpha(), 255);
    }

    // Not a JPEG the decoder can read: no bitmap, so that the caller decodes it some other way.
    EXPECT_EQ(g_decodeJpegScaled(QByteArray("\xff\xd8\xff\xdb") + QByteArray(2000, '\x13'), 100).pBitmap, nullptr);
    EXPECT_EQ(g_decodeJpegScaled(QByteArray(), 100).pBitmap, nullptr);
}
