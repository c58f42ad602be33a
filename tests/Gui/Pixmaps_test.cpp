// The text and frame painters: one-line text with glow and fading cut, multi-line text cut after a number
// of lines, nine-piece frames and the box blur.

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Gui/CGUIControls.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// Alpha8 holds one byte per pixel, so callers can index a scan line directly by x.
QImage alphaOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
}

// Returns the strongest alpha in a block whose four bounds are all inclusive; y1 = -1 stands for
// the last row. Columns are not clipped, so the caller must keep x0 and x1 inside the picture. An
// empty range gives 0.
int maxAlphaInColumns(const QImage& alpha, int x0, int x1, int y0 = 0, int y1 = -1)
{
    if (y1 < 0)
        y1 = alpha.height() - 1;
    int nMax = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            nMax = qMax(nMax, int(alpha.constScanLine(y)[x]));
    return nMax;
}

QPixmap piece(int w, int h, const QColor& colour)
{
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}
} // namespace

class CPixmapsTest : public ::testing::Test
{
protected:
    // A failed ASSERT here is fatal, so the test body is not run without the settings services.
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        CSettings::getInstance().setValue(CSettings::SETTING_CLEARTYPE, QString(), true);
        const QString strFamily = tz::test::loadTestFont();
        // Without a loaded test font the application's family is used, so the tests derive their
        // expected sizes from font metrics instead of fixed numbers.
        font = QFont(strFamily.isEmpty() ? QApplication::font().family() : strFamily);
        // A size in pixels, unlike one in points, does not depend on the screen's resolution.
        font.setPixelSize(14);
        // The pixmap cache is global to the application; emptying it keeps pictures made by an
        // earlier test from answering this one.
        QPixmapCache::clear();
    }
    QFont font;
    const QString strText = QStringLiteral("Отпуск на море, август 2009");
};

TEST_F(CPixmapsTest, AWholeLineOrAFadingCut)
{
    const QFontMetrics metrics(font);
    const int nFull = metrics.boundingRect(strText).width();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // A maximum of 0 means no limit: the picture takes the full bounding width of the text.
    const QPixmap whole = g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, flags);
    EXPECT_EQ(whole.width(), nFull);

    // twice as long as the maximum: exactly the maximum, the beginning as drawn in full, the end faded out
    const QString strTwice = strText + " " + strText;
    // Half of the text's own width guarantees that it cannot fit.
    const int nMax = metrics.boundingRect(strTwice).width() / 2;
    const QPixmap cut = g_getTextPixmap(nMax, strTwice, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, flags);
    // Fatal on mismatch, because the column numbers below are computed from nMax.
    ASSERT_EQ(cut.width(), nMax);
    const QPixmap uncut = g_getTextPixmap(0, strTwice, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, flags);
    // The fade may start only after the first 80 per cent; one more column is left out for
    // rounding. With nMax = 200 that compares columns 0 to 158.
    const int nKept = int(nMax * 0.8) - 1;
    // QImage equality also depends on the format, so both sides are brought to ARGB32 before
    // comparing.
    EXPECT_EQ(cut.toImage().convertToFormat(QImage::Format_ARGB32).copy(0, 0, nKept, cut.height()),
              uncut.toImage().convertToFormat(QImage::Format_ARGB32).copy(0, 0, nKept, cut.height()));
    const QImage alpha = alphaOf(cut);
    EXPECT_EQ(maxAlphaInColumns(alpha, nMax - 1, nMax - 1), 0);
    // The last 20th must already be faint: with nMax = 200, columns 190 to 199 stay below 80 of
    // 255.
    EXPECT_LT(maxAlphaInColumns(alpha, int(nMax * 0.95), nMax - 1), 80);

    // in the middle: an ellipsis and no fade
    const QPixmap middle = g_getTextPixmap(nMax, strTwice, font, Qt::ElideMiddle, Qt::black, Qt::transparent, 0, flags);
    const QString strElided = metrics.elidedText(strTwice, Qt::ElideMiddle, nMax);
    // Makes sure the text really was shortened; otherwise the comparison below would say nothing
    // about eliding.
    EXPECT_TRUE(strElided.contains(QChar(0x2026)));
    // The expected picture is drawn straight from the elided string at the same size, so any fade
    // on the right would break the equality.
    EXPECT_EQ(middle.toImage(),
              g_drawTextPixmap(font, strElided, Qt::black, QSize(nMax, cut.height()), flags).toImage());
}

TEST_F(CPixmapsTest, AGlowGrowsThePictureAndTheCacheAnswersRepeats)
{
    const int flags = Qt::AlignCenter;
    const QPixmap plain = g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, flags);
    const QPixmap glow = g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::white, 3, flags);
    // A glow of 3 adds 3 pixels on each side, hence 6 in both directions; the glow of 5 below adds
    // 10.
    EXPECT_EQ(glow.size(), plain.size() + QSize(6, 6));
    // the glow reaches beyond the sharp text
    const QImage alpha = alphaOf(glow);
    EXPECT_GT(maxAlphaInColumns(alpha, 0, 2), 0);
    // Equal cache keys mean both pixmaps share the same data. A picture rendered again would have
    // a new key even with identical pixels.
    EXPECT_EQ(g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::white, 3, flags).cacheKey(),
              glow.cacheKey());
    // another glow size or other flags are other pictures
    EXPECT_EQ(g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::white, 5, flags).size(),
              plain.size() + QSize(10, 10));
    // Keys are compared and not pixels, since the two alignments may look alike in a picture that
    // just fits its text.
    EXPECT_NE(
        g_getTextPixmap(0, strText, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, Qt::AlignRight).cacheKey(),
        plain.cacheKey());
}

TEST_F(CPixmapsTest, BadTextInput)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    EXPECT_TRUE(g_getTextPixmap(0, QString(), font, Qt::ElideRight, Qt::black, Qt::transparent, 0, 0).isNull());
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    // Drops the messages of the first call, so that later ones are not mixed with them.
    capture.clear();
    EXPECT_TRUE(g_getTextPixmap(-1, strText, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, 0).isNull());
    EXPECT_TRUE(g_getMultiRowTextPixmap(QRectF(), strText, font, Qt::black, false, 0, Qt::TextWordWrap).isNull());
}

TEST_F(CPixmapsTest, FramesOfNinePieces)
{
    const QPixmap corner = piece(4, 4, Qt::red);
    const QPixmap edge = piece(4, 4, Qt::blue);
    // The size given is that of the inner area; the 4-pixel pieces come on top, so 100 x 50
    // becomes 108 x 58. The centre, passed second, may be null.
    const QPixmap frame = makeFrame(QSize(100, 50), QPixmap(), edge, corner, corner, edge, edge, edge, corner, corner);
    ASSERT_EQ(frame.size(), QSize(108, 58));
    const QImage image = frame.toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(107, 57), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(54, 1), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(1, 29), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(106, 29), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(54, 56), QColor(Qt::blue));
    // With a null centre the inside stays fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(54, 29)), 0);

    // edges are stretched, not tiled: a two-coloured edge keeps one boundary
    QPixmap striped(4, 4);
    striped.fill(Qt::green);
    {
        // The painter lives in its own block so that it has finished with the pixmap before
        // makeFrame reads it.
        QPainter painter(&striped);
        painter.fillRect(0, 0, 2, 4, Qt::yellow);
    }
    const QImage stretched =
        makeFrame(QSize(100, 50), piece(1, 1, Qt::white), striped, corner, corner, edge, edge, edge, corner, corner)
            .toImage();
    // The colours meet at 2 of 4 pixels, so after stretching at 50 of 100. Sampling 5 pixels to
    // either side keeps clear of any smoothing at the boundary.
    EXPECT_EQ(stretched.pixelColor(4 + 45, 1), QColor(Qt::yellow));
    EXPECT_EQ(stretched.pixelColor(4 + 55, 1), QColor(Qt::green));
    EXPECT_EQ(stretched.pixelColor(54, 29), QColor(Qt::white));

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Unlike the centre, a corner is required: one null corner makes the whole result null.
    EXPECT_TRUE(
        makeFrame(QSize(100, 50), QPixmap(), edge, corner, corner, edge, edge, edge, corner, QPixmap()).isNull());
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
}

TEST_F(CPixmapsTest, MultiRowTextStopsAtItsLimitAndRunsTheLastLineOn)
{
    const QFontMetricsF metrics(font);
    const QString strLines = "Первая строка\nВторая\nтретья строка\nчетвёртая\nпятая";
    const QRectF rc(0, 0, 260, 200);
    const QPixmap pixmap = g_getMultiRowTextPixmap(rc, strLines, font, Qt::black, false, 2, Qt::TextWordWrap);
    ASSERT_EQ(pixmap.size(), QSize(260, 200));
    const QImage alpha = alphaOf(pixmap);
    // Line height rounded up to whole pixels. It splits the picture into one band of rows per
    // line, and the checks keep a pixel or two away from the lower band borders because real line
    // positions may be fractional.
    const int nLine = qCeil(metrics.height() + metrics.leading());
    // two lines, nothing below
    EXPECT_GT(maxAlphaInColumns(alpha, 0, 259, 0, nLine - 1), 100);
    EXPECT_GT(maxAlphaInColumns(alpha, 0, 259, nLine, 2 * nLine - 2), 100);
    EXPECT_EQ(maxAlphaInColumns(alpha, 0, 259, 2 * nLine + 2, 199), 0);
    // the second line goes on past "Вторая" with the third line's words, fading towards the width
    const int nSecond = qCeil(metrics.horizontalAdvance("Вторая"));
    EXPECT_GT(maxAlphaInColumns(alpha, nSecond + 10, nSecond + 60, nLine, 2 * nLine - 2), 100);
    EXPECT_LT(maxAlphaInColumns(alpha, 255, 259, nLine, 2 * nLine - 2), 60);
    // the first line is not faded
    const int nFirst = qCeil(metrics.horizontalAdvance("Первая строка"));
    EXPECT_GT(maxAlphaInColumns(alpha, nFirst - 6, nFirst - 1, 0, nLine - 1), 100);

    // the limit is part of the key: three lines is another picture
    const QPixmap three = g_getMultiRowTextPixmap(rc, strLines, font, Qt::black, false, 3, Qt::TextWordWrap);
    // This band was empty with a limit of two, so ink here shows that the cached two-line picture
    // was not returned.
    EXPECT_GT(maxAlphaInColumns(alphaOf(three), 0, 259, 2 * nLine + 2, 3 * nLine - 2), 100);
}

TEST_F(CPixmapsTest, ALineEndingOnTheBottomEdgeDoesNotFit)
{
    const QString strLines = "one\ntwo\nthree";
    int nLimit = 0;
    bool bCut = false;
    QRect rcLast;
    // measure the bottom of the second line as the layout sees it
    QRectF rcBound;
    // The limit is passed by reference and needs a variable; 99 is far above the two lines
    // measured here.
    int nAll = 99;
    g_formatText(font, QRectF(0, 0, 200, 1000), Qt::TextWordWrap, nullptr, "one\ntwo", &rcBound, nullptr, nAll, bCut,
                 rcLast, Qt::black);
    const qreal dTwoBottom = rcBound.height();
    // The limit works both ways: 0 goes in, and the number of lines that fit comes back. Here the
    // rectangle ends exactly at the second line's bottom, so only one line counts.
    g_formatText(font, QRectF(0, 0, 200, dTwoBottom), Qt::TextWordWrap, nullptr, strLines, nullptr, nullptr, nLimit,
                 bCut, rcLast, Qt::black);
    EXPECT_EQ(nLimit, 1);
    EXPECT_TRUE(bCut);
    // Still holds 1 from the previous call and would act as a given limit unless reset.
    nLimit = 0;
    // One more pixel of height is enough to let the second line in.
    g_formatText(font, QRectF(0, 0, 200, dTwoBottom + 1), Qt::TextWordWrap, nullptr, strLines, nullptr, nullptr, nLimit,
                 bCut, rcLast, Qt::black);
    EXPECT_EQ(nLimit, 2);
    // everything fits: no limit, not cut
    nLimit = 0;
    g_formatText(font, QRectF(0, 0, 200, 1000), Qt::TextWordWrap, nullptr, strLines, nullptr, nullptr, nLimit, bCut,
                 rcLast, Qt::black);
    EXPECT_EQ(nLimit, 0);
    EXPECT_FALSE(bCut);
}

TEST_F(CPixmapsTest, FormatTextAlignsAndHidesMnemonics)
{
    int nLimit = 0;
    bool bCut = false;
    QRect rcLast;
    QRectF rcLeft, rcRight, rcCentre, rcBottom;
    // The origin is off zero so that bounds reported relative to the rectangle, not in its
    // coordinates, would be noticed.
    const QRectF rc(10, 20, 300, 100);
    g_formatText(font, rc, Qt::AlignLeft | Qt::AlignTop, nullptr, "&Файл", &rcLeft, nullptr, nLimit, bCut, rcLast,
                 Qt::black);
    g_formatText(font, rc, Qt::AlignRight | Qt::AlignTop, nullptr, "&Файл", &rcRight, nullptr, nLimit, bCut, rcLast,
                 Qt::black);
    g_formatText(font, rc, Qt::AlignCenter, nullptr, "&Файл", &rcCentre, nullptr, nLimit, bCut, rcLast, Qt::black);
    g_formatText(font, rc, Qt::AlignLeft | Qt::AlignBottom, nullptr, "&Файл", &rcBottom, nullptr, nLimit, bCut, rcLast,
                 Qt::black);
    const QFontMetricsF metrics(font);
    EXPECT_EQ(rcLeft.topLeft(), rc.topLeft());
    EXPECT_NEAR(rcLeft.width(), metrics.horizontalAdvance("&Файл"), 1.0); // no mnemonic flag: shown as is
    EXPECT_NEAR(rcRight.right(), rc.right(), 1.0);
    EXPECT_NEAR(rcCentre.center().x(), rc.center().x(), 1.0);
    EXPECT_NEAR(rcCentre.center().y(), rc.center().y(), 1.0);
    EXPECT_NEAR(rcBottom.bottom(), rc.bottom(), 1.0);
    QRectF rcHidden;
    // With this flag the ampersand is dropped, leaving the width of the four letters alone.
    g_formatText(font, rc, Qt::TextHideMnemonic, nullptr, "&Файл", &rcHidden, nullptr, nLimit, bCut, rcLast, Qt::black);
    EXPECT_NEAR(rcHidden.width(), metrics.horizontalAdvance("Файл"), 1.0);
}

TEST_F(CPixmapsTest, TheBlurIsABoxFilter)
{
    // The sign of a radius must not matter, so both pairs are held to the same result.
    for (auto [rx, ry] : {std::pair{1, 2}, {-1, -2}})
    {
        QImage image(21, 21, QImage::Format_ARGB32);
        // Opaque everywhere, so averaging leaves alpha at 255 and only the colour of the single
        // white pixel spreads.
        image.fill(qRgba(0, 0, 0, 255));
        image.setPixel(10, 10, qRgba(255, 255, 255, 255));
        g_blurImage(&image, rx, ry);
        // 3 across, 5 down: 255 / 15 = 17 inside, nothing outside
        for (int y = 6; y <= 14; ++y)
            for (int x = 7; x <= 13; ++x)
            {
                const bool bInside = qAbs(x - 10) <= 1 && qAbs(y - 10) <= 2;
                EXPECT_NEAR(qRed(image.pixel(x, y)), bInside ? 17 : 0, 1) << x << "," << y;
            }
    }
    // other formats are turned into ARGB32 first
    QImage rgb(10, 10, QImage::Format_RGB888);
    rgb.fill(Qt::gray);
    // The image is passed by pointer, so the caller's own variable ends up in the new format.
    g_blurImage(&rgb, 2, 2);
    EXPECT_EQ(rgb.format(), QImage::Format_ARGB32);

    // A premultiplied picture stays so; a blur across only, over bands of rows, gives every row the
    // same answer as one call over the whole picture (no band sees its neighbour's rows).
    QImage premultiplied(333, 517, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < premultiplied.height(); ++y)
        for (int x = 0; x < premultiplied.width(); ++x)
            premultiplied.setPixel(x, y, qPremultiply(qRgba((x * 7 + y) % 256, (y * 3) % 256, x % 256, (x + y) % 256)));
    QImage expected = premultiplied.copy();
    // The matrix wraps the pixels of expected without copying: the blur writes straight into that
    // image, which must outlive the matrix. The step is passed explicitly to match the image's row
    // length.
    cv::Mat whole(expected.height(), expected.width(), CV_8UC4, expected.bits(), size_t(expected.bytesPerLine()));
    // Radius 9 across means a kernel of 2 * 9 + 1 = 19 columns and a single row; beyond the
    // borders the edge pixel is repeated.
    cv::blur(whole, whole, cv::Size(19, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    g_blurImage(&premultiplied, 9, 0);
    EXPECT_EQ(premultiplied.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(premultiplied, expected);
}

TEST_F(CPixmapsTest, ShadowText)
{
    // A null rectangle gives a null pixmap; otherwise the picture takes the rectangle's size,
    // whatever the text needs.
    EXPECT_TRUE(g_getShadowTextPixmap(QRectF(), strText, font, Qt::black, Qt::gray, 0).isNull());
    const QPixmap shadow =
        g_getShadowTextPixmap(QRectF(0, 0, 300, 40), strText, font, Qt::white, Qt::black, Qt::AlignCenter);
    EXPECT_EQ(shadow.size(), QSize(300, 40));
    EXPECT_GT(maxAlphaInColumns(alphaOf(shadow), 0, 299), 200);
}
