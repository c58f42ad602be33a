// The print preview's layout: cells per sheet by print size, spacing and rows, copies in order, crop without
// gaps, the whole-sheet and oversized cells, centring, printer dots and back, setters that change nothing,
// freezing, and the click that marks every copy of a picture.

#include <QSignalSpy>

#include <cmath>

#include "PagesFixture.h"

using namespace tz::test;

namespace
{
// Holds four margins in millimetres, not a rectangle's position and size. They are a little over
// 5, so a layout that rounded them to whole millimetres would miss the checks.
const QRectF c_rcMargins(5.0001, 5.0001, 5.0001, 5.0001);

class PagesLayoutTest : public CPagesTest
{
protected:
    // The view at A4 with the default margins over nCount pictures at the size.
    void layout(int nCount, const QSize& size, int nCopies = 1)
    {
        // Each call builds a new view, so the cases of a loop don't influence one another. The
        // pictures are set last, when paper, size and copies are already in force.
        showPages();
        m_pPages->setPaper(QSize(210, 297), c_rcMargins, 1.0, 1.0);
        m_pPages->slot_setImagesSize(size);
        m_pPages->slot_setCopyCount(nCopies);
        m_pPages->setImages(pictures(nCount));
    }
    // The 5 mm gap at the current scale, cut to a whole unit: a scale of 2.3 gives 11.5, so 11.
    // Call it in the same mode and at the same view size as the cells it is compared with.
    double spacing() const { return std::trunc(5.0 * m_pPages->currentScaleX()); }
};

// A print size in millimetres with the columns and rows expected on one A4 sheet.
struct SSizeCase
{
    QSize size;
    int nAcross;
    int nDown;
};

TEST_F(PagesLayoutTest, PrintSizesGiveTheirCellsPerSheetFiveMillimetresApart)
{
    // The margins leave about 200 x 287 mm. For 50 x 80, three columns need 3 x 50 + 2 x 5 = 160
    // while four would need 215, and three rows need 250 while four would need 335. Two columns of
    // 100 already need 205, so that size gets a single cell.
    for (const SSizeCase& c : {SSizeCase{QSize(90, 130), 2, 2}, SSizeCase{QSize(50, 80), 3, 3},
                               SSizeCase{QSize(100, 150), 1, 1}, SSizeCase{QSize(130, 180), 1, 1}})
    {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toStdString());
        // One picture more than a sheet holds, so exactly one cell must move to a second sheet.
        layout(c.nAcross * c.nDown + 1, c.size);
        const QList<QList<QRectF>> lstCells = cells();
        ASSERT_EQ(lstCells.size(), 2);
        ASSERT_EQ(lstCells[0].size(), c.nAcross * c.nDown);
        EXPECT_EQ(lstCells[1].size(), 1);
        const double fW = m_pPages->currentScaleX();
        const QRectF rcFirst = lstCells[0][0];
        EXPECT_NEAR(rcFirst.left(), 5.0001 * fW, 1e-9);
        EXPECT_NEAR(rcFirst.top(), 5.0001 * m_pPages->currentScaleY(), 1e-9);
        EXPECT_NEAR(rcFirst.width(), c.size.width() * fW, 1e-9);
        EXPECT_NEAR(rcFirst.height(), c.size.height() * m_pPages->currentScaleY(), 1e-9);
        if (c.nAcross > 1)
            EXPECT_DOUBLE_EQ(lstCells[0][1].left() - lstCells[0][0].right(), spacing());
        // The cell at index nAcross opens the second row. Rows lie one unit closer than columns,
        // hence the 1.0 taken from the bottom edge.
        if (c.nDown > 1)
            EXPECT_DOUBLE_EQ(lstCells[0][c.nAcross].top(), lstCells[0][0].bottom() - 1.0 + spacing());
        // The next sheet lies to the right of the first, a sheet and a gap further.
        const QList<PRINT::CPage*> lstPages = m_pPages->pages();
        EXPECT_EQ(lstPages[0]->number(), 1);
        EXPECT_EQ(lstPages[1]->number(), 2);
        // The gap between sheets is a twentieth of the sheet's width, cut to a whole unit: at a
        // scale of 2 the second sheet starts 420 + 21 = 441 further on.
        EXPECT_DOUBLE_EQ(lstPages[1]->x() - lstPages[0]->x(), 210 * fW + std::trunc(210 * fW / 20));
    }
}

TEST_F(PagesLayoutTest, CopiesFollowEachOtherAndAClickMarksEveryCopy)
{
    layout(2, QSize(90, 130), 3);
    const quint64 a = 1000, b = 1001;
    // Two pictures in three copies make six cells: four on the first sheet, two on the second,
    // with all copies of a picture before the next picture.
    ASSERT_EQ(ids(), (QList<QList<quint64>>{{a, a, a, b}, {b, b}}));

    QSignalSpy spy(m_pPages.get(), &PRINT::CPagesView::signal_selectionChanged);
    PRINT::CPage* pSecond = m_pPages->pages()[1];
    CImageViewer* pB = pSecond->childs()[1];
    QTest::mouseClick(m_pPages->viewport(), Qt::LeftButton, {}, viewportPointOf(pB, pB->boundingRect().center()));
    // Three cells change, one of them on the other sheet, but the signal comes once.
    // getItems(true) counts the picture, not its copies.
    EXPECT_EQ(spy.count(), 1);
    for (CImageViewer* pViewer : m_pPages->viewers().value(qint64(b)))
        EXPECT_TRUE(pViewer->isSelected());
    for (CImageViewer* pViewer : m_pPages->viewers().value(qint64(a)))
        EXPECT_FALSE(pViewer->isSelected());
    EXPECT_EQ(m_pPages->getItems(true).size(), 1);

    // A press on the sheet's margin changes nothing and is still consumed.
    QMouseEvent margin(QEvent::MouseButtonPress, QPointF(viewportPointOf(pSecond, QPointF(1, 1))), QPointF(),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(m_pPages->sendViewport(&margin));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(m_pPages->getItems(true).size(), 1);

    // A double click inverts once more: B unmarked again.
    const QPointF pt(viewportPointOf(pB, pB->boundingRect().center()));
    QMouseEvent press(QEvent::MouseButtonPress, pt, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, pt, QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(m_pPages->sendViewport(&press));
    EXPECT_TRUE(m_pPages->sendViewport(&twice));
    // Both events invert the mark: the press clears it and the double click sets it again. That
    // adds two signals to the first one and leaves every copy of the picture selected.
    EXPECT_EQ(spy.count(), 3);
    for (CImageViewer* pViewer : m_pPages->viewers().value(qint64(b)))
        EXPECT_TRUE(pViewer->isSelected());
}

TEST_F(PagesLayoutTest, CropWithoutGapsTouchesAndFitKeepsItsSpacing)
{
    layout(4, QSize(90, 130));
    // Both switches are needed for cells that touch: crop fills each cell, and slot_setGaps(true)
    // takes the spacing away.
    m_pPages->slot_setCrop(true);
    m_pPages->slot_setGaps(true);
    QList<QRectF> lst = cells()[0];
    ASSERT_EQ(lst.size(), 4);
    EXPECT_DOUBLE_EQ(lst[1].left(), lst[0].right());
    EXPECT_DOUBLE_EQ(lst[2].top(), lst[0].bottom() - 1.0);
    EXPECT_EQ(m_pPages->pages()[0]->childs()[0]->mode(), QLM::THUMB_PRINT);

    // The gap switch is left on, yet the spacing returns, because it is dropped only together with
    // crop.
    m_pPages->slot_setFit(true);
    lst = cells()[0];
    EXPECT_DOUBLE_EQ(lst[1].left() - lst[0].right(), spacing());
    EXPECT_DOUBLE_EQ(lst[2].top(), lst[0].bottom() - 1.0 + spacing());
    EXPECT_EQ(m_pPages->pages()[0]->childs()[0]->mode(), QLM::THUMB_PRINT_FIT);
}

TEST_F(PagesLayoutTest, WholeSheetAndOversizedCellsTakeASheetEach)
{
    // This size stands for the whole sheet: each cell takes the usable area, so two pictures in
    // two copies need four sheets.
    layout(2, QSize(0, -1), 2);
    QList<QList<QRectF>> lst = cells();
    ASSERT_EQ(lst.size(), 4);
    const QRectF rcUsable = m_pPages->pages()[0]->usableRect();
    for (const QList<QRectF>& lstSheet : lst)
    {
        ASSERT_EQ(lstSheet.size(), 1);
        EXPECT_EQ(lstSheet[0], rcUsable);
    }

    // 300 x 400 mm is larger than A4. The cell isn't shrunk: it starts at the usable corner and
    // runs over the sheet's right edge, still one to a sheet.
    m_pPages->slot_setImagesSize(QSize(300, 400));
    lst = cells();
    ASSERT_EQ(lst.size(), 4);
    for (const QList<QRectF>& lstSheet : lst)
    {
        ASSERT_EQ(lstSheet.size(), 1);
        EXPECT_EQ(lstSheet[0].topLeft(), rcUsable.topLeft());
        EXPECT_GT(lstSheet[0].right(), m_pPages->pages()[0]->boundingRect().right());
    }
}

TEST_F(PagesLayoutTest, CentreBlockCentresEachRowAcrossAndTheBlockDown)
{
    // Seven cells fall into rows of 3, 3 and 1. The last row's only cell must be centred by
    // itself, not lined up with the column above.
    layout(7, QSize(50, 80));
    m_pPages->slot_setCenterBlock(true);
    const QList<QRectF> lst = cells()[0];
    ASSERT_EQ(lst.size(), 7);
    const QRectF rcUsable = m_pPages->pages()[0]->usableRect();
    EXPECT_NEAR(lst[6].center().x(), rcUsable.center().x(), 1e-9);
    EXPECT_NEAR(lst[0].united(lst[2]).center().x(), rcUsable.center().x(), 1e-9);
    // A null rectangle adds nothing when united, so the result is exactly the box around the seven
    // cells.
    QRectF rcBlock;
    for (const QRectF& rc : lst)
        rcBlock = rcBlock.united(rc);
    EXPECT_NEAR(rcBlock.center().y(), rcUsable.center().y(), 1e-9);
    // The rows keep their spacing.
    EXPECT_DOUBLE_EQ(lst[1].left() - lst[0].right(), spacing());
}

TEST_F(PagesLayoutTest, PrinterModeLaysTheSheetsOutInDots)
{
    layout(5, QSize(90, 130));
    const double dPreview = m_pPages->currentScaleX();
    const double dDots = 600 / 25.4;
    // 600 dpi is about 23.62 dots to the millimetre. The values are handed over during the preview
    // and become the scale when printer mode is switched on.
    m_pPages->setPaper(QSize(210, 297), c_rcMargins, dDots, dDots);
    m_pPages->pages()[0]->childs()[0]->setSelected(true);
    m_pPages->setPrinterMode(true);
    const QList<PRINT::CPage*> lstPages = m_pPages->pages();
    ASSERT_EQ(lstPages.size(), 2);
    for (int i = 0; i < lstPages.size(); ++i)
    {
        EXPECT_EQ(lstPages[i]->number(), i + 1);
        EXPECT_EQ(lstPages[i]->y(), 0);
        if (i > 0)
            EXPECT_GT(lstPages[i]->x(), lstPages[i - 1]->x());
    }
    const QList<QList<QRectF>> lst = cells();
    // In dots the margin is about 118.1, the cell 2126 wide and 3071 high.
    EXPECT_NEAR(lst[0][0].left(), 5.0001 * dDots, 1e-6);
    EXPECT_NEAR(lst[0][0].width(), 90 * dDots, 1e-6);
    EXPECT_NEAR(lst[0][0].height(), 130 * dDots, 1e-6);
    EXPECT_NEAR(m_pPages->marginOffset().width(), 5.0001 * dDots, 1e-9);
    EXPECT_NEAR(m_pPages->marginOffset().height(), 5.0001 * dDots, 1e-9);
    // The cell marked above is no longer selected, so no selection is carried into the sheets to
    // be printed.
    EXPECT_TRUE(m_pPages->getItems(true).isEmpty());
    // The view shrinks the dots to fit.
    EXPECT_LT(m_pPages->transform().m11(), 1.0);

    m_pPages->setPrinterMode(false);
    EXPECT_NEAR(m_pPages->currentScaleX(), dPreview, 1e-9);
    EXPECT_NEAR(m_pPages->transform().m11(), 1.0, 1e-6);
}

TEST_F(PagesLayoutTest, SettersThatChangeNothingLayNothingOut)
{
    layout(3, QSize(90, 130));
    const int nLayouts = m_pPages->layoutCount();
    m_pPages->slot_setImagesSize(QSize(90, 130));
    m_pPages->slot_setCopyCount(1);
    m_pPages->slot_setGaps(false);
    m_pPages->slot_setCenterBlock(false);
    m_pPages->slot_setCrop(false);
    m_pPages->slot_setFit(true);
    m_pPages->setPrinterMode(false);
    // The margin differs only in the last bit of the double, which counts as the same paper.
    m_pPages->setPaper(QSize(210, 297), QRectF(5.0001 + 1e-15, 5.0001, 5.0001, 5.0001), 1.0, 1.0);
    EXPECT_EQ(m_pPages->layoutCount(), nLayouts);
    // A change of 1e-12 in the scale does count, and it costs exactly one layout.
    m_pPages->setPaper(QSize(210, 297), c_rcMargins, 1.0 + 1e-12, 1.0);
    EXPECT_EQ(m_pPages->layoutCount(), nLayouts + 1);

    m_pPages->freeze();
    m_pPages->setImages(pictures(2, 2000));
    // Freezing leaves the view without pictures: neither the three loaded before nor the two
    // offered now are there, and no layout is run.
    EXPECT_TRUE(m_pPages->images().isEmpty());
    EXPECT_EQ(m_pPages->layoutCount(), nLayouts + 1);
}

TEST_F(PagesLayoutTest, MissingPicturesNoPicturesAndATinyViewport)
{
    // A picture whose file does not exist keeps its cell like the others.
    showPages();
    QList<ImageItemContainer> lst = pictures(2);
    lst << picture(3000, QStringLiteral("gone.jpg"), 1000, QDateTime(), QStringLiteral("/nowhere/gone.jpg"));
    m_pPages->setImages(lst);
    ASSERT_EQ(cells()[0].size(), 3);
    // Grabbing forces a paint, so the cell with the missing file goes through the drawing code as
    // well.
    QImage shot = m_pPages->viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());

    m_pPages->setImages({});
    EXPECT_TRUE(m_pPages->scene()->items().isEmpty());
    EXPECT_EQ(m_pPages->pageCount(), 0);
    EXPECT_FALSE(m_pPages->nextButton()->isEnabled());
    EXPECT_FALSE(m_pPages->prevButton()->isEnabled());

    m_pPages->setImages(pictures(3));
    // Hardly any room is left for a sheet at this size, so the scale could collapse; the scene
    // must still have finite measures.
    m_pPages->resize(60, 40);
    QCoreApplication::processEvents();
    const QRectF rcScene = m_pPages->sceneRect();
    EXPECT_TRUE(std::isfinite(rcScene.width()) && std::isfinite(rcScene.height()));
    // Back at the normal size the layout recovers completely, with the view's transform at 1.
    m_pPages->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(cells()[0].size(), 3);
    EXPECT_NEAR(m_pPages->transform().m11(), 1.0, 1e-6);
}
} // namespace
