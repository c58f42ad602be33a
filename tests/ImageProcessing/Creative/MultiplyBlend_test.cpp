// The multiply blend that the watermark's view and its applied result share: the four-pixel path against the
// plain one on every row length and on any words, the levels of known pairs, the faded stamp, a stamp over a
// picture's edges in each 32-bit format, and the painter's path giving the pixels of the blend itself.

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Creative/MultiplyBlend.h"

namespace
{
// A premultiplied pixel: colour levels no higher than its alpha.
quint32 premultiplied(std::mt19937& random)
{
    const quint32 a = random() % 256;
    // Fully opaque and fully clear ones often, as in pictures and logos.
    const quint32 alpha = a < 40 ? 0 : a > 200 ? 255 : a;
    auto level = [&] { return alpha ? quint32(random() % (alpha + 1)) : 0u; };
    return (alpha << 24) | (level() << 16) | (level() << 8) | level();
}

// The blend by its definition in real numbers, for one channel.
double exact(int s, int d, int sa, int da)
{
    return (s * d + s * (255 - da) + d * (255 - sa)) / 255.0;
}

TEST(MultiplyBlendTest, FourPixelPathGivesThePlainLevelsOnEveryLengthAndAnyWords)
{
    std::mt19937 random(118);
    for (const bool bAnyWords : {false, true})
        for (int nLength : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 1001})
        {
            SCOPED_TRACE(nLength);
            std::vector<quint32> src(size_t(nLength) + 1), dst(src.size());
            for (size_t i = 0; i < src.size(); ++i)
            {
                src[i] = bAnyWords ? quint32(random()) : premultiplied(random);
                dst[i] = bAnyWords ? quint32(random()) : premultiplied(random);
            }
            // One word past the row is a guard: neither path may touch it.
            std::vector<quint32> fast = dst, plain = dst;
            MULTIPLY::blendRow(fast.data(), src.data(), nLength);
            MULTIPLY::blendRowPlain(plain.data(), src.data(), nLength);
            EXPECT_EQ(fast, plain);
            EXPECT_EQ(fast.back(), dst.back());
            if (bAnyWords)
                continue;
            for (int i = 0; i < nLength; ++i)
                for (int nShift = 0; nShift < 32; nShift += 8)
                {
                    const int s = int(src[size_t(i)] >> nShift & 0xFF), d = int(dst[size_t(i)] >> nShift & 0xFF);
                    const double fWant = exact(s, d, int(src[size_t(i)] >> 24), int(dst[size_t(i)] >> 24));
                    ASSERT_LE(std::abs(int(fast[size_t(i)] >> nShift & 0xFF) - fWant), 1.0) << i << " " << nShift;
                }
        }
}

TEST(MultiplyBlendTest, KnownPairs)
{
    struct SCase
    {
        const char* szWhat;
        quint32 nStamp, nPicture, nWant;
    };
    const SCase aCases[] = {
        {"white leaves the picture", 0xFFFFFFFF, 0xFF804020, 0xFF804020},
        {"black makes black", 0xFF000000, 0xFF804020, 0xFF000000},
        {"clear leaves the picture", 0x00000000, 0xFF804020, 0xFF804020},
        {"grey halves", 0xFF808080, 0xFFC86432, 0xFF643219},
        {"black at half opacity halves", 0x80000000, 0xFFC86432, 0xFF643219},
        {"onto a clear pixel the stamp itself", 0xFF336699, 0x00000000, 0xFF336699},
        {"onto black black", 0xFFFFFFFF, 0xFF000000, 0xFF000000},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.szWhat);
        // In a row of five, so that both paths see each pair.
        std::vector<quint32> src(5, c.nStamp), dst(5, c.nPicture);
        MULTIPLY::blendRow(dst.data(), src.data(), 5);
        for (const quint32 n : dst)
            EXPECT_EQ(n, c.nWant) << std::hex << n;
    }
}

TEST(MultiplyBlendTest, FadedStampScalesEveryChannelByTheOpacity)
{
    QImage stamp(3, 1, QImage::Format_ARGB32);
    stamp.setPixel(0, 0, 0xFF000000);
    stamp.setPixel(1, 0, 0xFFFFFFFF);
    stamp.setPixel(2, 0, 0x80FF0000);
    EXPECT_TRUE(MULTIPLY::faded(QImage(), 0.5).isNull());
    const QImage full = MULTIPLY::faded(stamp, 1.0);
    EXPECT_EQ(full.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(reinterpret_cast<const quint32*>(full.constScanLine(0))[2], 0x80800000u);
    const QImage seventy = MULTIPLY::faded(stamp, 0.7);
    // 0.7 is 179 of 255.
    EXPECT_EQ(reinterpret_cast<const quint32*>(seventy.constScanLine(0))[0], 0xB3000000u);
    EXPECT_EQ(reinterpret_cast<const quint32*>(seventy.constScanLine(0))[1], 0xB3B3B3B3u);
    const QImage none = MULTIPLY::faded(stamp, 0.0);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(reinterpret_cast<const quint32*>(none.constScanLine(0))[x], 0u);
}

// A stamp of odd size with black, white, grey and part-clear pixels.
QImage oddStamp()
{
    QImage stamp(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < stamp.height(); ++y)
        for (int x = 0; x < stamp.width(); ++x)
            stamp.setPixel(x, y, qRgba(x * 30, y * 40, 255 - x * 20, (x + y) % 3 == 0 ? 255 : 60 + 20 * y));
    return stamp;
}

// A picture of odd size in that format, opaque or with a part-clear band.
QImage oddPicture(QImage::Format eFormat, bool bTranslucent)
{
    QImage picture(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(40 + x * 5, 200 - y * 7, (x * y) % 256, bTranslucent && y > 10 ? 90 : 255));
    return picture.convertToFormat(eFormat);
}

TEST(MultiplyBlendTest, StampOverThePicturesEdgesInEachFormat)
{
    const QImage faded = MULTIPLY::faded(oddStamp(), 0.7);
    struct SCase
    {
        QImage::Format eFormat;
        bool bTranslucent;
    };
    const SCase aFormats[] = {{QImage::Format_RGB32, false},
                              {QImage::Format_ARGB32, false},
                              {QImage::Format_ARGB32, true},
                              {QImage::Format_ARGB32_Premultiplied, true}};
    // Each corner partly off the picture, one wholly inside, one wholly outside, one inside but clipped.
    const QPoint aPlaces[] = {QPoint(-4, -3), QPoint(33, -2), QPoint(-5, 19), QPoint(31, 20),
                              QPoint(13, 8),  QPoint(40, 5),  QPoint(20, 12)};
    const QRect clip(0, 0, 25, 16);
    for (const SCase& c : aFormats)
        for (const QPoint& at : aPlaces)
        {
            SCOPED_TRACE(::testing::Message()
                         << c.eFormat << " " << c.bTranslucent << " at " << at.x() << "," << at.y());
            const QImage before = oddPicture(c.eFormat, c.bTranslucent);
            const bool bClipped = at == QPoint(20, 12);
            const QRect area = QRect(at, faded.size()) & (bClipped ? clip : before.rect());
            QImage after = before;
            MULTIPLY::stamp(&after, faded, at, bClipped ? clip : after.rect());
            ASSERT_EQ(after.format(), c.eFormat);
            const QImage was = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage now = after.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x)
                {
                    const quint32 d = reinterpret_cast<const quint32*>(was.constScanLine(y))[x];
                    quint32 want = d;
                    if (area.contains(x, y))
                        MULTIPLY::blendRowPlain(
                            &want, reinterpret_cast<const quint32*>(faded.constScanLine(y - at.y())) + (x - at.x()), 1);
                    const quint32 got = reinterpret_cast<const quint32*>(now.constScanLine(y))[x];
                    if (c.eFormat == QImage::Format_ARGB32 && c.bTranslucent && area.contains(x, y))
                    {
                        // Through the straight-alpha format and back: within a level for each channel.
                        for (int nShift = 0; nShift < 32; nShift += 8)
                            ASSERT_LE(std::abs(int(got >> nShift & 0xFF) - int(want >> nShift & 0xFF)), 1)
                                << x << "," << y;
                    }
                    else
                        ASSERT_EQ(got, want) << x << "," << y;
                }
        }
}

TEST(MultiplyBlendTest, PaintersPathGivesTheBlendsPixels)
{
    const QImage faded = MULTIPLY::faded(oddStamp(), 0.3);
    const QImage before = oddPicture(QImage::Format_RGB32, false);
    const QRect picture = before.rect();
    // Stamped straight into the picture, at a place over its right edge.
    QImage want = before;
    MULTIPLY::stamp(&want, faded, QPoint(31, 5), picture);
    // Through a painter on a larger canvas that holds the picture at an odd offset, translated to it.
    for (const QImage::Format eCanvas : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    {
        SCOPED_TRACE(eCanvas);
        QImage canvas(51, 40, eCanvas);
        canvas.fill(Qt::darkGreen);
        {
            QPainter painter(&canvas);
            painter.drawImage(7, 3, before);
            painter.translate(7, 3);
            MULTIPLY::CScaledStamp scaled;
            MULTIPLY::paintStamp(&painter, faded, QPoint(31, 5), picture, &scaled);
        }
        EXPECT_EQ(canvas.copy(QRect(QPoint(7, 3), before.size())).convertToFormat(QImage::Format_RGB32), want);
        // Nothing beyond the picture's clip: the green right of it stays.
        EXPECT_EQ(canvas.pixel(7 + 37, 8), QColor(Qt::darkGreen).rgb());
    }
    // Recorded for a later replay, where no picture is there to read, Qt's own multiply draws it: the same
    // within a level.
    QPicture recording;
    {
        QPainter painter(&recording);
        MULTIPLY::paintStamp(&painter, faded, QPoint(31, 5), picture, nullptr);
    }
    QImage drawn = before;
    {
        QPainter painter(&drawn);
        recording.play(&painter);
    }
    EXPECT_NE(drawn, before);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            for (int nShift = 0; nShift < 24; nShift += 8)
                ASSERT_LE(std::abs(int(drawn.pixel(x, y) >> nShift & 0xFF) - int(want.pixel(x, y) >> nShift & 0xFF)), 1)
                    << x << "," << y;
}

TEST(MultiplyBlendTest, ScaledPainterStampsTheScaledStampAtItsMappedPlace)
{
    QImage black(40, 20, QImage::Format_ARGB32);
    black.fill(Qt::black);
    const QImage faded = MULTIPLY::faded(black, 0.5);
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    MULTIPLY::CScaledStamp scaled;
    for (int nRepaint = 0; nRepaint < 2; ++nRepaint)
    {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.scale(0.5, 0.5);
        MULTIPLY::paintStamp(&painter, faded, QPoint(60, 40), QRect(0, 0, 200, 200), &scaled);
    }
    // The stamp at half size covers (30, 20) to (49, 29): half grey there, white around it.
    EXPECT_NEAR(qRed(canvas.pixel(30, 20)), 128, 1);
    EXPECT_NEAR(qRed(canvas.pixel(49, 29)), 128, 1);
    EXPECT_EQ(canvas.pixel(29, 20), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(50, 29), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(30, 30), 0xFFFFFFFFu);
    // The scaled stamp is kept for the next repaint and made again for another stamp.
    const qint64 nKept = scaled.at(faded, QSize(20, 10)).cacheKey();
    EXPECT_EQ(scaled.at(faded, QSize(20, 10)).cacheKey(), nKept);
    EXPECT_NE(scaled.at(MULTIPLY::faded(black, 0.4), QSize(20, 10)).cacheKey(), nKept);
}
} // namespace
