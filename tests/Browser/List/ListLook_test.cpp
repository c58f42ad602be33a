// The look of a grouped list in a plain graphics view: the group headers with their separators and titles
// in the owning frame's colour over the blocks of thumbnail cells, by dates (browser), by sizes (import)
// and by names (export). Saved as pictures when TZ_GRAB_DIR is set.

#include <QImage>

#include <gtest/gtest.h>

#include "ListFixture.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using LIST::CListScene;

namespace
{
class ListLookTest : public CListTest
{
protected:
    // Twenty-two photos over three days, one undated, with camera-like names and sizes.
    QList<ImageItemContainer> photos()
    {
        QList<ImageItemContainer> lst;
        const QDateTime first(QDate(2026, 7, 14), QTime(9, 12));
        const QList<int> lstMinutes = {0,    3,    9,    40,   75,   130,  600,  610,  1500, 1505, 1510,
                                       1530, 1600, 1660, 2000, 2950, 2951, 2952, 2990, 3100, 3200};
        for (int i = 0; i < lstMinutes.count(); ++i)
            lst << picture(100 + i, QStringLiteral("IMG_%1.JPG").arg(4100 + i * 7), 900000 + i * 310000,
                           first.addSecs(lstMinutes[i] * 60));
        lst << picture(200, QStringLiteral("scan.png"), 12000, QDateTime());
        return lst;
    }

    // The view's picture; the scene's list is exactly as wide as the viewport less one pixel.
    QImage look(int eSort, QLM::FRAMEID eFrame, QLM::THUMBNAIL_MODE eMode, const QString& strName)
    {
        CListScene* pScene = showScene(description(eSort, true, eMode, eFrame), 800, 700);
        m_pView->setBackgroundBrush(Qt::white);
        pScene->_regroup(photos());
        grabWidget(m_pView.get(), strName);
        return m_pView->grab().toImage();
    }

    static int rowsOfColour(const QImage& image, const QColor& color, int nFromX, int nToX)
    {
        int nRows = 0;
        for (int y = 0; y < image.height(); ++y)
        {
            bool bRow = true;
            for (int x = nFromX; x < nToX && bRow; x += 7)
                bRow = image.pixelColor(x, y) == color;
            nRows += bRow ? 1 : 0;
        }
        return nRows;
    }
};

TEST_F(ListLookTest, HeadersAndBlocksByDateSizeAndName)
{
    struct SCase
    {
        int eSort;
        QLM::FRAMEID eFrame;
        QLM::THUMBNAIL_MODE eMode;
        const char* pszName;
    };
    const QList<SCase> lstCases = {
        {QLM::SORT_BY_DATE, QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, "list_groups_by_date"},
        {QLM::SORT_BY_SIZE, QLM::FRAME_IMPORT, QLM::THUMB_IMPORT, "list_groups_by_size"},
        {QLM::SORT_BY_NAME, QLM::FRAME_IMZEL, QLM::THUMB_EXPORT, "list_groups_by_name"},
    };
    for (const SCase& c : lstCases)
    {
        const QImage image = look(c.eSort, c.eFrame, c.eMode, QLatin1String(c.pszName));
        CListScene* pScene = m_pScene.get();
        ASSERT_GE(pScene->categories().count(), 2) << c.pszName;
        // One separator line for each group but the first, where the view shows that group's top.
        int nSeparators = 0;
        for (int g = 1; g < pScene->categories().count(); ++g)
            if (pScene->block(g).top() < image.height())
                ++nSeparators;
        EXPECT_EQ(rowsOfColour(image, QColor(206, 206, 206), 10, 789), nSeparators) << c.pszName;
    }
}
} // namespace
