// The progress indicator's strip, done part and text, and the splash screen's minimum time and close.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "Gui/CProgress.h"
#include "Gui/CSplashScreen.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
// Checks the progress bar by painting it into an image and reading single pixels back, and the
// splash screen by calling its slots directly. renderBar paints the bar on black, in an image at
// least as high as the bar and both tiles, and highlightEnd then measures where the done part
// ends. Timer slots are invoked by name, so the tests need not wait for the strip or for the
// minimum time. A closed splash screen is deleted later, so deferred deletes are flushed before
// its pointer is looked at.
QImage renderBar(const CProgress& bar, const QPixmap& track, const QPixmap& high)
{
    QImage img(bar.width(), qMax(bar.height(), qMax(track.height(), high.height())), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter painter(&img);
    bar.paintBar(painter, track, high);
    return img;
}

// The first column from the left whose middle pixel is not the highlight tile's colour (-1: none).
int highlightEnd(const QImage& img)
{
    const int y = img.height() / 2;
    // Red alone is compared, so 0 means that nothing is highlighted, and a bar filled over its
    // full width gives -1, not the width.
    for (int x = 0; x < img.width(); ++x)
        if (qRed(img.pixel(x, y)) != 255)
            return x;
    return -1;
}

void tickStrip(CProgress& bar, int nTimes)
{
    // The slot runs at once in this thread, so the phase advances by exactly nTimes steps; the
    // bar's own timer would need a running event loop to add more.
    for (int i = 0; i < nTimes; ++i)
        QMetaObject::invokeMethod(&bar, "_slot_updateBar");
}
} // namespace

class CProgressTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tz::test::prepareSettingsServices()); }
};

TEST_F(CProgressTest, TheDonePartIsTheValueOverTheMaximumAndTheMinimumTakesNoPart)
{
    // The width is nWidth * nValue / nMaximum cut to whole pixels: 7 * 1 / 3 gives 2. A maximum of
    // 0 gives 0 instead of a division by zero.
    struct
    {
        int nWidth;
        qint64 nValue, nMaximum;
        int nExpected;
    } cases[] = {
        {300, 50, 200, 75},
        {300, 0, 0, 0},
        {300, 75, 100, 225}, // minimum 50: still 75 % of the width
        {300, 100, 100, 300},
        {300, 3'000'000'000LL, 4'000'000'000LL, 225}, // byte counts beyond int
        {7, 1, 3, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProgress::filledWidth(c.nWidth, c.nValue, c.nMaximum), c.nExpected) << c.nValue;
}

TEST_F(CProgressTest, TheBarPaintsTheHighlightOverTheDonePartOnly)
{
    const QPixmap& track = CProgress::trackTile();
    const QPixmap& high = CProgress::highlightTile();
    ASSERT_FALSE(track.isNull());
    ASSERT_FALSE(high.isNull());

    CProgress bar;
    EXPECT_EQ(bar.minimumHeight(), track.height());
    EXPECT_EQ(bar.maximumHeight(), track.height());
    EXPECT_EQ(bar.stripTimer()->interval(), 30);
    EXPECT_TRUE(bar.stripTimer()->isActive());
    bar.resize(300, track.height());
    // No text here: its glyphs could cover the middle row that highlightEnd reads.
    bar.setFormat(QString());

    // The minimum is not subtracted: from 50 to 100 the value 75 gives 300 * 75 / 100 = 225, where
    // its share of the range would give 150.
    struct
    {
        int nMin, nMax, nValue, nEnd;
    } cases[] = {
        {0, 200, 50, 75},
        {50, 100, 75, 225},
        {0, 0, 0, 0}, // busy: the moving track, nothing highlighted
    };
    for (const auto& c : cases)
    {
        bar.setRange(c.nMin, c.nMax);
        bar.setValue(c.nValue);
        EXPECT_EQ(highlightEnd(renderBar(bar, track, high)), c.nEnd) << c.nMax;
    }

    bar.setRange(0, 200);
    bar.setValue(50);
    bar.setFormat("%v");
    tz::test::grabWidget(&bar, "progress_50_of_200");
}

TEST_F(CProgressTest, TheStripMovesOnePixelPerTickAndRepeatsEveryTileWidth)
{
    const QPixmap& track = CProgress::trackTile();
    CProgress bar;
    bar.resize(100, track.height());
    bar.setRange(0, 0);
    bar.setFormat(QString());
    EXPECT_EQ(bar.phase(), -1);

    tickStrip(bar, 1);
    EXPECT_EQ(bar.phase(), 0);
    const QImage before = renderBar(bar, track, CProgress::highlightTile());
    tickStrip(bar, 1);
    const QImage after = renderBar(bar, track, CProgress::highlightTile());
    // Column x + 1 now shows what column x showed, so the strip moves to the right. Only 99 of the
    // 100 columns have a counterpart, because a new one came in at the left.
    EXPECT_EQ(after.copy(1, 0, 99, after.height()), before.copy(0, 0, 99, before.height()));

    // The phase is 1 here; width - 1 more ticks bring it to the tile's width, and the next one
    // takes it back to 0.
    tickStrip(bar, track.width() - 1);
    EXPECT_EQ(bar.phase(), track.width());
    tickStrip(bar, 1);
    EXPECT_EQ(bar.phase(), 0);
}

TEST_F(CProgressTest, AMissingTrackTileDrawsNoTilesButTheHighlightAndTheText)
{
    CProgress bar;
    bar.resize(120, 16);
    bar.setRange(0, 100);
    bar.setValue(50);
    bar.setFormat(QString());
    // 50 of 100 over 120 pixels ends the highlight at column 60; column 100 keeps the black that
    // renderBar filled in.
    const QImage img = renderBar(bar, QPixmap(), CProgress::highlightTile());
    EXPECT_EQ(highlightEnd(img), 60);
    EXPECT_EQ(img.pixel(100, img.height() / 2), qRgb(0, 0, 0));

    bar.setFormat("%p%");
    // With both tiles null, the text is all that can put colour on the black image.
    const QImage withText = renderBar(bar, QPixmap(), QPixmap());
    bool bTextColour = false;
    for (int x = 0; x < withText.width() && !bTextColour; ++x)
        for (int y = 0; y < withText.height() && !bTextColour; ++y)
        {
            const QRgb c = withText.pixel(x, y);
            bTextColour = qRed(c) > 100 && qRed(c) < 180 && qGreen(c) < qRed(c) / 2 && qBlue(c) < 40;
        }
    EXPECT_TRUE(bTextColour);
}

TEST(CSplashScreenTest, ClosesWhenBothTheMinimumTimeHasPassedAndTheApplicationIsReady)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    for (bool bReadyFirst : {true, false})
    {
        // QPointer turns null when the object is destroyed, which is how the test sees the close;
        // a plain pointer would dangle.
        QPointer<CSplashScreen> pSplash = new CSplashScreen(nullptr);
        EXPECT_EQ(pSplash->windowTitle(), QStringLiteral("Тарвик.Имзел"));
        EXPECT_TRUE(pSplash->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_TRUE(pSplash->isVisible());
        EXPECT_EQ(pSplash->minimumTimer().interval(), 1000);
        EXPECT_TRUE(pSplash->minimumTimer().isActive());
        ASSERT_FALSE(pSplash->picture().isNull());
        EXPECT_EQ(pSplash->geometry().size(), pSplash->picture().size());
        EXPECT_EQ(pSplash->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());

        if (bReadyFirst)
        {
            // Ready after 300 ms: stays until the minimum time passes.
            pSplash->setReady();
            // Carries out a pending deleteLater() without an event loop. The window surviving it
            // shows that setReady() alone did not close it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(pSplash);
            EXPECT_TRUE(pSplash->isVisible());
            // Stands in for the minimum timer's timeout.
            QMetaObject::invokeMethod(pSplash, "slot_tryClose");
        }
        else
        {
            // Ready after 2500 ms: the minimum time passed long before, the timer fired once only.
            QMetaObject::invokeMethod(pSplash, "slot_tryClose");
            EXPECT_FALSE(pSplash->minimumTimer().isActive());
            EXPECT_TRUE(pSplash->timePassed());
            EXPECT_TRUE(pSplash->isVisible());
            pSplash->setReady();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(pSplash) << bReadyFirst;
        // Does nothing when the window has closed; after a failed expectation it removes the
        // window, so that the next pass starts without it.
        delete pSplash.data();
    }
}

TEST(CSplashScreenTest, ItsTransparentPartsAreOutsideTheWindowMask)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    QPointer<CSplashScreen> pSplash = new CSplashScreen(nullptr);
    const QImage img = pSplash->picture().toImage();
    const QRegion mask = pSplash->mask();
    EXPECT_TRUE(img.hasAlphaChannel());
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    const QPoint centre(img.width() / 2, img.height() / 2);
    EXPECT_EQ(qAlpha(img.pixel(centre)), 255);
    EXPECT_TRUE(mask.contains(centre));
    tz::test::grabWidget(pSplash, "splash");
    pSplash->setReady();
    QMetaObject::invokeMethod(pSplash, "slot_tryClose");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pSplash);
    delete pSplash.data();
}
