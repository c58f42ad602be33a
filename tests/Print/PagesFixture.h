#pragma once

// The print preview shown at a fixed viewport size over pictures of the fake catalogue, with the layout read
// back as rectangles: sheet by sheet, the cells in placement order, in sheet coordinates.

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "Browser/List/ListFixture.h"
#include "List/CImageViewer.h"
#include "CAnimatedButtons.h"
#include "CGuiTools.h"
#include "Print/CPagesView.h"

namespace tz::test
{
// Reaches the view's protected event handler.
class CTestPagesView : public PRINT::CPagesView
{
public:
    using PRINT::CPagesView::CPagesView;
    bool sendViewport(QEvent* pEvent) { return viewportEvent(pEvent); }
};

class CPagesTest : public CListTest
{
protected:
    void TearDown() override
    {
        m_pPages.reset();
        CListTest::TearDown();
    }

    CTestPagesView* showPages(int nWidth = 1000, int nHeight = 700)
    {
        m_pPages = std::make_unique<CTestPagesView>();
        m_pPages->setFrameShape(QFrame::NoFrame);
        m_pPages->resize(nWidth, nHeight);
        m_pPages->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pPages.get()));
        return m_pPages.get();
    }

    // The cells of every sheet, in sheet coordinates.
    QList<QList<QRectF>> cells() const
    {
        QList<QList<QRectF>> lst;
        for (PRINT::CPage* pPage : m_pPages->pages())
        {
            QList<QRectF> lstCells;
            for (CImageViewer* pViewer : pPage->childs())
                lstCells << QRectF(pViewer->pos(), pViewer->boundingRect().size());
            lst << lstCells;
        }
        return lst;
    }
    // The picture ids of every sheet's cells.
    QList<QList<quint64>> ids() const
    {
        QList<QList<quint64>> lst;
        for (PRINT::CPage* pPage : m_pPages->pages())
        {
            QList<quint64> lstIds;
            for (CImageViewer* pViewer : pPage->childs())
                lstIds << pViewer->imageId();
            lst << lstIds;
        }
        return lst;
    }
    QPoint viewportPointOf(const QGraphicsItem* pItem, const QPointF& ptLocal) const
    {
        return m_pPages->mapFromScene(pItem->mapToScene(ptLocal));
    }
    // Lets the scroll run to its end on the shared clock; the number of ticks it took.
    int runScroll()
    {
        int nTicks = 0;
        while (m_pPages->scrollTarget() >= 0 && nTicks < 100)
        {
            tickAnimationClock();
            ++nTicks;
        }
        return nTicks;
    }

    std::unique_ptr<CTestPagesView> m_pPages;
};
} // namespace tz::test
