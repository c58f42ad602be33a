// Paging the preview one stack at a time: the halving scroll on the shared clock, a press while one is
// pending, the arrows at the ends, the wheel; and its painting: captions under the sheets, the dimmed edge
// sheet and the motion blur while a scroll runs.

#include <QWheelEvent>

#include <cmath>

#include "CAnimatedButtons.h"
#include "CAnimationTimer.h"
#include "PagesFixture.h"

using namespace tz::test;

namespace
{
class PagesPagingTest : public CPagesTest
{
protected:
    // Six sheets of four pictures, two of which fit into the 1000 x 700 view.
    void sixSheets()
    {
        showPages();
        m_pPages->setImages(pictures(24));
        ASSERT_EQ(m_pPages->pageCount(), 6);
    }
    QRect sheetInView(int nNumber) const
    {
        return m_pPages->mapFromScene(m_pPages->pages()[nNumber - 1]->sceneBoundingRect()).boundingRect();
    }
    static bool isWhite(QRgb rgb) { return qRed(rgb) > 245 && qGreen(rgb) > 245 && qBlue(rgb) > 245; }
};

TEST_F(PagesPagingTest, APressBringsTheNextSheetWholeToTheStacksRightEdge)
{
    sixSheets();
    QScrollBar* pBar = m_pPages->horizontalScrollBar();
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_FALSE(m_pPages->prevButton()->isEnabled());
    EXPECT_TRUE(m_pPages->nextButton()->isEnabled());
    EXPECT_FALSE(m_pPages->prevButton()->fade()->isVisible());
    EXPECT_TRUE(m_pPages->nextButton()->autoRepeat());
    // The buttons' own first read of their form properties keeps the opacity the view gave them.
    m_pPages->grab();
    EXPECT_EQ(m_pPages->prevButton()->disabledOpacity(), 0.0);
    EXPECT_FALSE(m_pPages->prevButton()->fade()->isVisible());

    const QRect rcVisible = m_pPages->pagesArea(false);
    EXPECT_LT(sheetInView(3).right(), rcVisible.right() + sheetInView(3).width());
    EXPECT_GT(sheetInView(3).right(), rcVisible.right());

    m_pPages->slot_nextStack();
    const int nTarget = m_pPages->scrollTarget();
    ASSERT_GT(nTarget, 0);
    // Halving steps: the first tick goes half the way.
    tickAnimationClock();
    EXPECT_EQ(pBar->value(), int(std::floor(nTarget / 2.0 + 0.5)));
    EXPECT_GT(runScroll(), 2);
    EXPECT_EQ(pBar->value(), nTarget);
    EXPECT_EQ(m_pPages->scrollTarget(), -1);
    EXPECT_TRUE(m_pPages->prevButton()->isEnabled());

    // Sheet 3 is wholly in sight, at the right of the stack of two.
    const QRect rcArea = m_pPages->pagesArea(false);
    EXPECT_GE(sheetInView(3).left(), rcArea.left());
    EXPECT_LE(sheetInView(3).right(), rcArea.right());
    EXPECT_GE(sheetInView(2).left(), rcArea.left());
    EXPECT_LT(sheetInView(1).right(), rcArea.left() + sheetInView(1).width() / 2);
}

TEST_F(PagesPagingTest, APressWhileTheScrollIsPendingGoesOneSheetFurther)
{
    sixSheets();
    m_pPages->slot_nextStack();
    const int nFirst = m_pPages->scrollTarget();
    tickAnimationClock();
    m_pPages->slot_nextStack();
    const int nSecond = m_pPages->scrollTarget();
    EXPECT_GT(nSecond, nFirst + (sheetInView(2).left() - sheetInView(1).left()) / 2);
    runScroll();
    EXPECT_EQ(m_pPages->horizontalScrollBar()->value(), nSecond);
    // Sheet 4 is wholly in sight at the stack's right edge.
    const QRect rcArea = m_pPages->pagesArea(false);
    EXPECT_GE(sheetInView(3).left(), rcArea.left());
    EXPECT_LE(sheetInView(4).right(), rcArea.right());
    const int nStackWidth = sheetInView(4).right() - sheetInView(3).left();
    EXPECT_NEAR(sheetInView(4).right(), rcArea.center().x() + nStackWidth / 2.0, 2);
}

TEST_F(PagesPagingTest, TheArrowsVanishAtTheEndsAndTheWheelMovesForward)
{
    sixSheets();
    QScrollBar* pBar = m_pPages->horizontalScrollBar();
    for (int i = 0; i < 10 && m_pPages->nextButton()->isEnabled(); ++i)
    {
        m_pPages->slot_nextStack();
        runScroll();
    }
    EXPECT_EQ(pBar->value(), pBar->maximum());
    EXPECT_FALSE(m_pPages->nextButton()->isEnabled());
    EXPECT_FALSE(m_pPages->nextButton()->fade()->isVisible());
    EXPECT_TRUE(m_pPages->prevButton()->isEnabled());
    EXPECT_TRUE(m_pPages->prevButton()->fade()->isVisible());

    m_pPages->slot_prevStack();
    EXPECT_LT(m_pPages->scrollTarget(), pBar->value());
    EXPECT_TRUE(m_pPages->nextButton()->isEnabled());
    runScroll();

    // Rolling towards the user moves forward, away from the user backward.
    const int nBefore = pBar->value();
    QWheelEvent back(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    m_pPages->sendViewport(&back);
    EXPECT_LT(m_pPages->scrollTarget(), nBefore);
    runScroll();
    const int nMiddle = pBar->value();
    QWheelEvent forward(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    m_pPages->sendViewport(&forward);
    EXPECT_GT(m_pPages->scrollTarget(), nMiddle);

    // A new layout stops the scroll.
    m_pPages->slot_setCopyCount(2);
    EXPECT_EQ(m_pPages->scrollTarget(), -1);
    EXPECT_EQ(m_pPages->pageScrollDistance(), 0);
}

TEST_F(PagesPagingTest, CaptionsUnderTheSheetsAndTheDimmedEdgeSheet)
{
    sixSheets();
    const QImage shot = m_pPages->viewport()->grab().toImage();
    // White caption text in the band under sheet 1, none under the background far right of it.
    const QRect rcSheet = sheetInView(1);
    int nWhite = 0;
    for (int y = rcSheet.bottom() + 1; y <= rcSheet.bottom() + 20; ++y)
        for (int x = rcSheet.left(); x <= rcSheet.right(); ++x)
            nWhite += isWhite(shot.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(nWhite, 20);
    // Sheet 1 is white; sheet 3, less than a third in sight, is dimmed to the background.
    EXPECT_TRUE(isWhite(shot.pixel(rcSheet.center())));
    EXPECT_FALSE(m_pPages->pages()[0]->mask()->isCovering());
    ASSERT_TRUE(m_pPages->pages()[2]->mask()->isCovering());
    const QRect rc3 = sheetInView(3);
    const QColor dimmed = shot.pixelColor(rc3.left() + 10, rc3.center().y());
    EXPECT_NEAR(dimmed.red(), (145 * 220 + 255 * 35) / 255, 3);
    EXPECT_NEAR(dimmed.green(), (147 * 220 + 255 * 35) / 255, 3);
}

TEST_F(PagesPagingTest, TheBlurRunsOnlyWhileScrolling)
{
    sixSheets();
    const QRect rcSheet = sheetInView(2);
    const QPoint ptEdge(rcSheet.left() + 2, rcSheet.center().y());
    const QImage still = m_pPages->viewport()->grab().toImage();
    EXPECT_TRUE(isWhite(still.pixel(ptEdge)));

    m_pPages->slot_nextStack();
    ASSERT_GE(m_pPages->pageScrollDistance(), 54);
    const QImage moving = m_pPages->viewport()->grab().toImage();
    // The edge is smeared by a box 19 px wide.
    EXPECT_FALSE(isWhite(moving.pixel(ptEdge)));
    EXPECT_TRUE(isWhite(moving.pixel(rcSheet.center())));

    runScroll();
    const QImage after = m_pPages->viewport()->grab().toImage();
    const QRect rcAfter = sheetInView(2);
    EXPECT_TRUE(isWhite(after.pixel(rcAfter.left() + 2, rcAfter.center().y())));
}
} // namespace
