// The preview over real picture files: each cell shows its picture fitted inside it once decoded, and a
// broken file keeps its placeholder. With TZ_GRAB_DIR set, the strip is saved at rest and mid-scroll.

#include <QTemporaryDir>

#include "Cache/CCache.h"
#include "PagesFixture.h"
#include "support/PictureFixtures.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
class PagesLookTest : public CPagesTest
{
protected:
    void TearDown() override
    {
        m_pPages.reset();
        for (quint64 nId : std::as_const(m_lstIds))
            CCache::getInstance().remove(qint64(nId));
        CPagesTest::TearDown();
    }
    // A picture file of the size and colour in the catalogue.
    ImageItemContainer photo(quint64 nId, const QSize& size, const QColor& colour)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        QImage image = cameraLikeImage(size);
        if (colour.isValid())
            image.fill(colour);
        EXPECT_TRUE(writePicture(image, strPath, FIF_JPEG, 90));
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, 1);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        m_lstIds << nId;
        return CContentProvider::getInstance().imageItem(nId);
    }
    // Paints until every cell with a readable picture holds it.
    void waitForPictures(int nExpected)
    {
        for (int i = 0; i < 200; ++i)
        {
            m_pPages->viewport()->grab();
            int nLoaded = 0;
            for (PRINT::CPage* pPage : m_pPages->pages())
                for (CImageViewer* pViewer : pPage->childs())
                    nLoaded += pViewer->drawableImage().isNull() ? 0 : 1;
            if (nLoaded >= nExpected)
                return;
            QTest::qWait(20);
        }
        ADD_FAILURE() << "the pictures were not decoded";
    }

    QTemporaryDir m_oDir;
    QList<quint64> m_lstIds;
};

TEST_F(PagesLookTest, CellsShowTheirPicturesFittedAndABrokenFileItsPlaceholder)
{
    ASSERT_TRUE(m_oDir.isValid());
    showPages();
    QList<ImageItemContainer> lst;
    lst << photo(1, QSize(600, 400), QColor(200, 30, 30));
    lst << photo(2, QSize(400, 600), QColor(30, 30, 200));
    const QString strBroken = m_oDir.path() + QStringLiteral("/broken.jpg");
    QFile file(strBroken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    catalog().addImage(3, QStringLiteral("broken.jpg"), strBroken, 1);
    catalog().setSortValue(3, QLM::MF_WIDTH, 600);
    catalog().setSortValue(3, QLM::MF_HEIGHT, 400);
    m_lstIds << 3;
    lst << CContentProvider::getInstance().imageItem(3);
    m_pPages->setImages(lst);
    ASSERT_EQ(m_pPages->pages()[0]->childs().size(), 3);
    waitForPictures(2);

    const QImage shot = m_pPages->viewport()->grab().toImage();
    const QList<CImageViewer*> lstCells = m_pPages->pages()[0]->childs();
    // The landscape picture is turned into the portrait cell and fits it across: its centre is red.
    EXPECT_TRUE(nearColour(shot.pixelColor(viewportPointOf(lstCells[0], lstCells[0]->boundingRect().center())),
                           QColor(200, 30, 30), 40));
    EXPECT_TRUE(nearColour(shot.pixelColor(viewportPointOf(lstCells[1], lstCells[1]->boundingRect().center())),
                           QColor(30, 30, 200), 40));
    // The broken picture's cell holds no picture.
    EXPECT_TRUE(lstCells[2]->drawableImage().isNull());
}

TEST_F(PagesLookTest, GrabbedAtRestAndMidScroll)
{
    ASSERT_TRUE(m_oDir.isValid());
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    showPages(1000, 700);
    QList<ImageItemContainer> lst;
    for (int i = 0; i < 7; ++i)
        lst << photo(10 + i, i % 3 == 1 ? QSize(900, 1200) : QSize(1200, 800), QColor());
    m_pPages->slot_setCopyCount(2);
    m_pPages->setImages(lst);
    waitForPictures(4);
    grabWidget(m_pPages.get(), QStringLiteral("print_preview"));
    m_pPages->slot_nextStack();
    tickAnimationClock();
    waitForPictures(6);
    grabWidget(m_pPages.get(), QStringLiteral("print_preview_scroll"));
}
} // namespace
