// The look of a grouped list in a plain graphics view: the group headers with their separators and titles
// in the owning frame's colour over the blocks of thumbnail cells, by dates (browser), by sizes (import)
// and by names (export); thumbnails of photos before and after their pictures arrive, with a selection;
// print pictures covering and fitted into their cells. Saved as pictures when TZ_GRAB_DIR is set.

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "ListFixture.h"
#include "support/PictureFixtures.h"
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
// ---- Thumbnails with their pictures ----

class ThumbnailLookTest : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        ASSERT_TRUE(m_oDir.isValid());
    }
    void TearDown() override
    {
        CListTest::TearDown();
        for (quint64 nId : std::as_const(m_lstIds))
            CCache::getInstance().remove(qint64(nId));
    }

    // Camera-like pictures in three orientations, dated over two days.
    QList<ImageItemContainer> photoFiles(int nCount)
    {
        QList<ImageItemContainer> lst;
        const QDateTime first(QDate(2026, 7, 14), QTime(9, 12));
        for (int i = 0; i < nCount; ++i)
        {
            const quint64 nId = 500 + i;
            const QSize size = i % 3 == 0 ? QSize(480, 640) : (i % 3 == 1 ? QSize(640, 480) : QSize(640, 360));
            const QString strName = QStringLiteral("IMG_%1.JPG").arg(5000 + i);
            const QString strPath = m_oDir.path() + QLatin1Char('/') + strName;
            EXPECT_TRUE(writePicture(cameraLikeImage(size), strPath, FIF_JPEG, 90));
            lst << picture(nId, strName, 150000 + i * 7000, first.addSecs(qint64(i) * 3 * 3600), strPath, size);
            m_lstIds << nId;
        }
        return lst;
    }
    // The thumbnails of the scene, in display order.
    static QList<CImageViewer*> thumbnails(CListScene* pScene)
    {
        QList<CImageViewer*> lst;
        for (LIST::CItem_Category* pCategory : pScene->categories())
            for (LIST::CItem* pItem : *pCategory->childs())
                lst << static_cast<CImageViewer*>(pItem);
        return lst;
    }

    QTemporaryDir m_oDir;
    QList<quint64> m_lstIds;
};

TEST_F(ThumbnailLookTest, GridBeforeAndAfterThePicturesArrive)
{
    CListScene* pScene = showScene(description(QLM::SORT_BY_DATE, true), 800, 700);
    m_pView->setBackgroundBrush(Qt::white);
    pScene->_regroup(photoFiles(14));
    const QList<CImageViewer*> lst = thumbnails(pScene);
    lst[1]->setSelected(true);
    lst[6]->setSelected(true);
    // The first paint finds no picture decoded yet: placeholders only, each asking for its picture.
    const QImage before = m_pView->grab().toImage();
    for (CImageViewer* pViewer : lst)
        EXPECT_FALSE(pViewer->hasBitmap());
    if (!grabFolder().isEmpty())
        before.save(grabFolder() + QStringLiteral("/thumbnails_placeholders.png"));

    // Each paint asks for the pictures; they come decoded from the worker and the next paint shows them.
    const bool bArrived = QTest::qWaitFor(
        [&]
        {
            m_pView->viewport()->repaint();
            for (CImageViewer* pViewer : lst)
                if (pViewer->isVisible() && pViewer->sceneBoundingRect().top() < 700 && !pViewer->hasBitmap())
                    return false;
            return true;
        },
        20000);
    ASSERT_TRUE(bArrived);
    grabWidget(m_pView.get(), QStringLiteral("thumbnails_pictures"));
    const QImage after = m_pView->grab().toImage();
    EXPECT_NE(before, after);
    // The selected thumbnail is outlined around its picture area.
    const QRectF rcCell = lst[1]->sceneBoundingRect();
    const QPoint ptLeftEdge = m_pView->mapFromScene(QPointF(lst[1]->pos().x() - 2, lst[1]->pos().y() + 40));
    EXPECT_EQ(after.pixelColor(ptLeftEdge), QColor(49, 185, 255)) << rcCell.left();
}

TEST_F(ThumbnailLookTest, PrintPicturesCoverAndFit)
{
    QGraphicsScene scene(0, 0, 460, 340);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundBrush(QColor(230, 230, 230));
    view.setFixedSize(460, 340);
    const QList<ImageItemContainer> lst = photoFiles(2);
    QList<CImageViewer*> lstItems;
    for (int i = 0; i < 2; ++i)
    {
        for (const ImageItemContainer& item : lst)
            item.getIface()->image(QSize(640, 480), false);
        auto* pViewer = new CImageViewer(lst[1], nullptr, i == 0 ? QLM::THUMB_PRINT : QLM::THUMB_PRINT_FIT);
        scene.addItem(pViewer);
        pViewer->setCellRect(QRectF(20 + i * 220, 20, 200, 300), 1);
        lstItems << pViewer;
    }
    lstItems[1]->setSelected(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    grabWidget(&view, QStringLiteral("print_cover_and_fit"));
    const QImage image = view.grab().toImage();
    // The covering picture reaches every corner of its cell; the fitted one leaves bands above and below.
    EXPECT_NE(image.pixelColor(22, 22), QColor(230, 230, 230));
    EXPECT_EQ(image.pixelColor(240 + 100, 25), QColor(230, 230, 230));
    EXPECT_NE(image.pixelColor(240 + 100, 170), QColor(230, 230, 230));
}
} // namespace
