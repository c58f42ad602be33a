// The ground of the creative filters: the argument checks, the colour copy between regions, and the
// parameter lock.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <vector>

#include "Creative/CreativeFilter.h"
#include "Filters/CAbstractImageFilter.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/ViewOverlays.h"
#include "support/FilterFixtures.h"
#include "resources/Resources.h"
#include "support/TestEnvironment.h"

namespace
{
TIfaceContainer<CFIBitmap> filled(int nWidth, int nHeight, QRgb rgb)
{
    QImage image(nWidth, nHeight, QImage::Format_ARGB32);
    image.fill(rgb);
    return tz::test::bitmapOf(image);
}

// A 32-bit bitmap over outside memory whose rows are wider than four bytes a pixel.
struct SWidePitchBitmap
{
    // The bitmap only wraps this buffer, so the buffer is declared first: members are destroyed in
    // reverse order, and the pixels outlive the header that points at them.
    std::vector<BYTE> memory;
    TIfaceContainer<CFIBitmap> bitmap;
    // Each row has room for four pixels more than the width. At 20 x 10 a row takes (20 + 4) * 4 =
    // 96 bytes instead of 80, and the buffer 960 bytes.
    SWidePitchBitmap(int nWidth, int nHeight) : memory(size_t((nWidth + 4) * 4 * nHeight))
    {
        // The first FALSE tells FreeImage not to copy the source memory. With a copy it would
        // choose its own row length, and the extra bytes this fixture exists for would be lost.
        FIBITMAP* pHeader = FreeImage_ConvertFromRawBitsEx(FALSE, memory.data(), FIT_BITMAP, nWidth, nHeight,
                                                           (nWidth + 4) * 4, 32, FI_RGBA_RED_MASK,
                                                           FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
        bitmap = TIfaceContainer<CFIBitmap>(new CFIBitmap(pHeader), false);
    }
};

// The macro is expanded here so that its log line carries this file's name, which the test below
// searches for.
QLM::RESULTS check(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect)
{
    return TZ_CHECK_FILTER_ARGUMENTS(pSource, pDestination, rect);
}
} // namespace

TEST(CreativeFilterChecksTest, AnswerInTheirOrderAndLogTheCallingFunction)
{
    TIfaceContainer<CFIBitmap> good = filled(20, 10, qRgba(1, 2, 3, 4));
    TIfaceContainer<CFIBitmap> other = filled(20, 10, qRgba(1, 2, 3, 4));
    TIfaceContainer<CFIBitmap> rgb(new CFIBitmap(FreeImage_Allocate(20, 10, 24)), false);
    SWidePitchBitmap wide(20, 10);
    // Both conditions must hold before the table means anything: the bitmap has the right depth
    // and too long a row, so a refusal of it can only come from the row length.
    ASSERT_EQ(wide.bitmap->bpp(), 32);
    ASSERT_GT(int(FreeImage_GetPitch(wide.bitmap->fiBitmap())), 4 * wide.bitmap->width());
    const QRect inside(0, 0, 20, 10);
    const QRect outside(1, 0, 20, 10);

    struct SCase
    {
        const char* name;
        CFIBitmap* pSource;
        CFIBitmap* pDestination;
        QRect rect;
        QLM::RESULTS eExpected;
    };
    // 9 answers a null bitmap or a rectangle that does not fit, 10 a wrong pixel layout, 0 a good
    // call. The row with both a 24-bit source and an outside rectangle expects 10, which fixes the
    // order: layout before rectangle. The null row with the same rectangle shows that a missing
    // bitmap is answered and not dereferenced.
    const SCase cases[] = {
        {"null source", nullptr, good.getIface(), inside, 9},
        {"null destination", good.getIface(), nullptr, inside, 9},
        {"24-bit source", rgb.getIface(), good.getIface(), inside, 10},
        {"24-bit destination", good.getIface(), rgb.getIface(), inside, 10},
        {"wide rows source", wide.bitmap.getIface(), good.getIface(), inside, 10},
        {"wide rows destination", good.getIface(), wide.bitmap.getIface(), inside, 10},
        {"one pixel right", good.getIface(), other.getIface(), outside, 9},
        {"one pixel below", good.getIface(), other.getIface(), QRect(0, 1, 20, 10), 9},
        {"one pixel left", good.getIface(), other.getIface(), QRect(-1, 0, 5, 5), 9},
        {"empty", good.getIface(), other.getIface(), QRect(0, 0, 0, 0), 9},
        {"null source before rectangle", nullptr, good.getIface(), outside, 9},
        {"depth before rectangle", rgb.getIface(), good.getIface(), outside, 10},
        {"whole picture", good.getIface(), other.getIface(), inside, 0},
        {"inner tile", good.getIface(), other.getIface(), QRect(5, 2, 10, 8), 0},
    };
    tz::test::CLoggingSwitch logging;
    for (const SCase& c : cases)
    {
        // A new capture for each case keeps the counts below to the lines of one call.
        tz::test::CMessageCapture capture;
        EXPECT_EQ(check(c.pSource, c.pDestination, c.rect), c.eExpected) << c.name;
        if (c.eExpected != 0)
        {
            EXPECT_EQ(capture.lines().filter("ASSERT(0) == 0").size(), 1) << c.name;
            EXPECT_EQ(capture.lines().filter("CreativeHelpers_test.cpp").size(), 1) << c.name << ": logged from the caller";
        }
        else
            EXPECT_TRUE(capture.lines().filter("ASSERT").isEmpty()) << c.name;
    }
    // Both bitmaps were filled alike and took part in the accepted calls, so a check that wrote to
    // either one would show here.
    EXPECT_TRUE(tz::test::samePixels(good.getIface(), other.getIface()));
}

// The last pixel of an 8 x 6 picture is (7, 5). A 1 x 1 rectangle there still fits, one of width 2
// would need column 8. The empty rectangle starts well inside at (2, 2) and is refused all the
// same.
TEST(CreativeFilterChecksTest, ContainsIsTheWholePictureAndNeverEmpty)
{
    TIfaceContainer<CFIBitmap> bitmap = filled(8, 6, 0);
    EXPECT_TRUE(bitmap->contains(QRect(0, 0, 8, 6)));
    EXPECT_TRUE(bitmap->contains(QRect(7, 5, 1, 1)));
    EXPECT_FALSE(bitmap->contains(QRect(7, 5, 2, 1)));
    EXPECT_FALSE(bitmap->contains(QRect(-1, 0, 2, 2)));
    EXPECT_FALSE(bitmap->contains(QRect(2, 2, 0, 0)));
}

TEST(CopyImageTest, CopiesColourKeepsAlphaAndRefusesMismatches)
{
    tz::test::CLoggingSwitch logging;
    cv::Mat source4(4, 5, CV_8UC4, cv::Scalar(10, 20, 30, 200));
    cv::Mat target4(4, 5, CV_8UC4, cv::Scalar(0, 0, 0, 7));
    CAbstractImageFilter::copyImage(source4, target4);
    // cv::Mat takes rows before columns, so (3, 4) is the last pixel of the 4 x 5 matrix. The
    // source's alpha of 200 must not replace the target's 7.
    EXPECT_EQ(target4.at<cv::Vec4b>(3, 4), cv::Vec4b(10, 20, 30, 7));

    cv::Mat target3(4, 5, CV_8UC3, cv::Scalar(0, 0, 0));
    CAbstractImageFilter::copyImage(source4, target3);
    EXPECT_EQ(target3.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 20, 30));

    cv::Mat source3(4, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat back4(4, 5, CV_8UC4, cv::Scalar(9, 9, 9, 99));
    CAbstractImageFilter::copyImage(source3, back4);
    // A three-channel source has no alpha to give: the target keeps its 99 and is not made opaque.
    EXPECT_EQ(back4.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 99));

    {
        // Two calls are refused, one for 3 rows against 4, one for a single channel. Each must
        // leave its target as it was and log one line, hence the 2 at the end.
        tz::test::CMessageCapture capture;
        cv::Mat smaller(3, 5, CV_8UC4, cv::Scalar(5, 5, 5, 5));
        CAbstractImageFilter::copyImage(source4, smaller);
        EXPECT_EQ(smaller.at<cv::Vec4b>(0, 0), cv::Vec4b(5, 5, 5, 5));
        cv::Mat grey(4, 5, CV_8UC1, cv::Scalar(6));
        CAbstractImageFilter::copyImage(source4, grey);
        EXPECT_EQ(grey.at<uchar>(0, 0), 6);
        EXPECT_EQ(capture.lines().filter("ASSERT(").size(), 2);
    }
}

TEST(CopyImageTest, BitmapRegionsAreSubViewsClippedAtTheEdge)
{
    QImage sourceImage(10, 8, QImage::Format_ARGB32);
    // Red and green hold the pixel's own coordinates, so a region read from the wrong place gives
    // a wrong colour and not just a shifted edge.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            sourceImage.setPixel(x, y, qRgba(x, y, 100, 255));
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(sourceImage);
    TIfaceContainer<CFIBitmap> target = filled(10, 8, qRgba(0, 0, 0, 7));
    CAbstractImageFilter::copyImage(source.getIface(), QRect(2, 1, 3, 2), target.getIface(), QRect(6, 5, 3, 2));
    const QImage result = target->toQImage(false).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
        {
            // The source region starts at (2, 1) and the target region at (6, 5), so a target
            // pixel comes from (x - 4, y - 4). Target (8, 6) shows source (4, 2) with the colour
            // (4, 2, 100) and its own alpha 7.
            const bool bInside = x >= 6 && x < 9 && y >= 5 && y < 7;
            const QRgb expected = bInside ? qRgba(x - 4, y - 4, 100, 7) : qRgba(0, 0, 0, 7);
            ASSERT_EQ(result.pixel(x, y), expected) << x << "," << y;
        }

    // Past the edge both rectangles clip to 2 x 2; no exception, the inside corner copied.
    TIfaceContainer<CFIBitmap> corner = filled(10, 8, qRgba(0, 0, 0, 7));
    // OpenCV throws when a region of interest leaves its matrix, so the rectangles have to be
    // clipped before the views are made. Columns 8 to 12 shrink to 8 and 9, rows 6 to 10 to 6 and
    // 7.
    EXPECT_NO_THROW(
        CAbstractImageFilter::copyImage(source.getIface(), QRect(8, 6, 5, 5), corner.getIface(), QRect(8, 6, 5, 5)));
    const QImage cornerImage = corner->toQImage(false).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(cornerImage.pixel(9, 7), qRgba(9, 7, 100, 7));
    // Column 7 lies just left of the region and shows that the clipping did not move its start.
    EXPECT_EQ(cornerImage.pixel(7, 7), qRgba(0, 0, 0, 7));
}

TEST(GuardedParamsTest, WorkerCopiesNeverSeeAHalfWrittenValue)
{
    struct SParams
    {
        int a = 0;
        int b = 0;
    };
    TGuardedParams<SParams> params;
    // Atomic because the worker writes it while the test thread is running too.
    std::atomic<bool> bTorn{false};
    QThread* pWorker = QThread::create([&] {
        for (int i = 0; i < 20000; ++i)
        {
            // Every update sets both fields to the same number, so a copy with a different from b
            // was taken in the middle of a write.
            const SParams copy = params.copy();
            if (copy.a != copy.b)
                bTorn = true;
        }
    });
    pWorker->start();
    for (int i = 0; i < 20000; ++i)
        params.update([i](SParams& p) {
            p.a = i;
            p.b = i;
        });
    // The thread has to end before its object is deleted, and the flag is final only after that.
    pWorker->wait();
    delete pWorker;
    EXPECT_FALSE(bTorn.load());
    // The last pass of the loop writes 19999, so no update may be lost or undone by the copying.
    EXPECT_EQ(params.copy().a, 19999);
}

TEST(PreviewFrameTest, InvertsWhatLiesUnderItWithoutAntialiasing)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x40, 0x40));
    // One white row on the grey ground gives the frame two different colours to invert.
    for (int x = 0; x < 40; ++x)
        image.setPixel(x, 10, qRgb(255, 255, 255));
    const QImage before = image.copy();
    {
        // The inner block ends the painter before the image is read. Antialiasing is switched on
        // deliberately: the frame must draw hard edges even so, because a half-covered pixel would
        // be neither the old colour nor its inverse.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawPreviewFrame(&painter, QRectF(5, 5, 20, 15));
    }
    int nChanged = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // The mask drops the top byte, which carries no colour in RGB32.
            const QRgb was = before.pixel(x, y) & 0xFFFFFF;
            const QRgb now = image.pixel(x, y) & 0xFFFFFF;
            if (was == now)
                continue;
            ++nChanged;
            ASSERT_EQ(now, ~was & 0xFFFFFF) << x << "," << y << ": only exact inversions";
        }
    EXPECT_GT(nChanged, 0);
    // The inverse of 0x40 is 0xFF - 0x40 = 0xBF. The corner belongs to two sides, and inverting it
    // twice would bring the old grey back. In the white row the left side turns black.
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xBFBFBFu);
    EXPECT_EQ(image.pixel(5, 10) & 0xFFFFFF, 0x000000u);
    // One point inside the frame and one outside it: neither may change.
    EXPECT_EQ(image.pixel(15, 12), before.pixel(15, 12));
    EXPECT_EQ(image.pixel(35, 25), before.pixel(35, 25));
}

TEST(CreativeChoosersTest, TestsAnswerTheColourAndFileDialogsInPlaceOfTheUser)
{
    QWidget parent;
    QList<QWidget*> lstParents;
    QColor seen;
    g_setColourChooser(
        [&](const QColor& initial, QWidget* pParent)
        {
            seen = initial;
            lstParents << pParent;
            return QColor(10, 20, 30);
        });
    EXPECT_EQ(g_chooseColour(QColor(255, 0, 0), &parent), QColor(10, 20, 30));
    EXPECT_EQ(seen, QColor(255, 0, 0));
    // An invalid colour is what Qt's own colour dialog returns on cancel. This chooser records no
    // parent, so the list at the end holds two entries and not three.
    g_setColourChooser([](const QColor&, QWidget*) { return QColor(); });
    EXPECT_FALSE(g_chooseColour(Qt::white, nullptr).isValid()) << "a cancelled dialog";

    QStringList lstAsked;
    g_setFileChooser(
        [&](QWidget* pParent, const QString& strCaption, const QString& strFolder, const QString& strFilter)
        {
            lstParents << pParent;
            lstAsked << strCaption << strFolder << strFilter;
            return QStringLiteral("/tmp/mark.png");
        });
    EXPECT_EQ(g_chooseOpenFile(&parent, QStringLiteral("Open File"), QString(), QStringLiteral("Images (*.png)")),
              QStringLiteral("/tmp/mark.png"));
    EXPECT_EQ(lstAsked, (QStringList{QStringLiteral("Open File"), QString(), QStringLiteral("Images (*.png)")}));
    EXPECT_EQ(lstParents, (QList<QWidget*>{&parent, &parent}));
    // The file chooser still holds references to this function's locals. Both are emptied before
    // those locals go, so that no later call can reach them.
    g_setColourChooser({});
    g_setFileChooser({});
}

TEST(CreativePicturesTest, TheSwatchGlossIsCompiledIn)
{
    g_initResources();
    const QImage gloss(QStringLiteral(":/general/colorButtonShader.png"));
    // A path that is not among the resources loads as a null image, so the test stops here before
    // it asks for size and alpha.
    ASSERT_FALSE(gloss.isNull());
    EXPECT_EQ(gloss.width(), 12);
    EXPECT_TRUE(gloss.hasAlphaChannel());
}
