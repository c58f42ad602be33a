// Picture loading beyond the size rules: an empty request, a reload that replaces a larger cache entry,
// rows whose file is present or gone, broken files, and coalesced asynchronous loads.

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "Cache/CCache.h"
#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"

using tz::test::CBlockingTask;

namespace
{
// Follows one 1200 x 800 picture through decoding, caching, reloading and queued loads, and adds
// rows with no size, no file or a damaged file. Most tests fetch the item anew for every request,
// so what they check must survive between handles: the cache entry, the reload flag and the loads
// already queued. Synchronous requests are checked by the size of the bitmap they return. The
// asynchronous test first occupies every worker, so that the queue lengths can be read while
// nothing is being loaded.
constexpr quint64 c_nFolder = 100;
constexpr quint64 c_nPicture = 1;
const QSize c_oPictureSize(1200, 800);

class ImageLoadingTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        catalog().addFolder(c_nFolder, QStringLiteral("Фото"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        addPicture(c_nPicture, QStringLiteral("a.jpg"), c_oPictureSize, true);
    }

    // The row gets the given size whether or not a file is written, so a test can catalogue a
    // picture whose file is missing or was prepared by hand.
    void addPicture(quint64 nId, const QString& strName, const QSize& size, bool bWriteFile)
    {
        if (bWriteFile)
            writeJpeg(strName, size);
        catalog().addImage(nId, strName, m_oDir.filePath(strName), c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
    }

    ImageItemContainer item(quint64 nId = c_nPicture) { return provider().imageItem(nId); }

    // An empty handle gives the invalid QSize(), -1 x -1, which matches no expected size. A failed
    // load therefore shows as a mismatch instead of an access through an empty handle.
    static QSize sizeOf(const TIfaceContainer<CFIBitmap>& bitmap)
    {
        return bitmap.isEmpty() ? QSize() : bitmap.getIface()->size();
    }
};

TEST_F(ImageLoadingTest, AnEmptyRequestTakesTheCacheOnlyWhenItHoldsTheFullPicture)
{
    EXPECT_EQ(sizeOf(item()->image(QSize(600, 600), false)), QSize(600, 400));
    // An empty size asks for the full picture. The cached 600 x 400 does not satisfy it, so the
    // file is decoded again at 1200 x 800.
    EXPECT_EQ(sizeOf(item()->image(QSize(0, 0), false)), c_oPictureSize);
    const TIfaceContainer<CFIBitmap> full = item()->cachedImage();
    EXPECT_EQ(item()->image(QSize(0, 0), false), full);
    // Even an asynchronous request is answered at once when the cache covers it.
    EXPECT_EQ(item()->image(QSize(100, 100), true), full);
}

TEST_F(ImageLoadingTest, AReloadReplacesTheCachedFullPictureEvenWithASmallerOne)
{
    const TIfaceContainer<CFIBitmap> full = item()->image(QSize(0, 0), false);
    ASSERT_EQ(sizeOf(full), c_oPictureSize);
    // The flag is set through one handle and must take effect through the next. Without it the
    // cached full picture would serve the 100 x 100 request; with it the entry shrinks to 100 x
    // 67, from 800 * 100 / 1200 = 66.7.
    item()->setNeedReload();
    const TIfaceContainer<CFIBitmap> reloaded = item()->image(QSize(100, 100), false);
    EXPECT_EQ(sizeOf(reloaded), QSize(100, 67));
    EXPECT_EQ(item()->cachedImage(), reloaded);
}

TEST_F(ImageLoadingTest, AZeroSizeRowWhoseFileIsThereKeepsItsRow)
{
    // Entered directly and not through addPicture(), which would set the width and height this row
    // has to lack.
    catalog().addImage(3, QStringLiteral("b.jpg"), writeJpeg(QStringLiteral("b.jpg"), QSize(8, 8)), c_nFolder);
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    EXPECT_TRUE(item(3)->image(QSize(160, 160), false).isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
    EXPECT_TRUE(catalog().removedImages().isEmpty());
}

TEST_F(ImageLoadingTest, MissingAndBrokenFilesGiveAnEmptyHandle)
{
    addPicture(4, QStringLiteral("missing.jpg"), QSize(50, 50), false);
    EXPECT_TRUE(item(4)->image(QSize(40, 40), false).isEmpty());
    EXPECT_TRUE(catalog().removedImages().contains(4));

    QFile broken(m_oDir.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArrayLiteral("\xFF\xD8\xFF\xE0 not really a picture"));
    broken.close();
    // No file is written here, because a valid JPEG would replace the damaged one. A file that
    // exists but cannot be decoded gives an empty handle and keeps its row, unlike the missing
    // file above.
    addPicture(5, QStringLiteral("broken.jpg"), QSize(50, 50), false);
    EXPECT_TRUE(item(5)->image(QSize(40, 40), false).isEmpty());
    EXPECT_FALSE(catalog().removedImages().contains(5));
}

TEST_F(ImageLoadingTest, AsynchronousRequestsCoveredByAQueuedLoadQueueNothing)
{
    CActionProcessor& runner = CActionProcessor::getInstance();
    // Held by handle: the conveyor's own reference outlives the test's when it is still finishing one.
    QList<TIfaceContainer<CBlockingTask>> vecBlockers;
    for (int i = 0; i < runner.workerCount(); ++i)
    {
        vecBlockers.push_back(TIfaceContainer<CBlockingTask>(new CBlockingTask(), false));
        runner.conveyor(i)->addTask(vecBlockers.back().getIface(), nullptr, false);
        // Waiting for the start makes sure the blocker has left the queue and is running, so the
        // counts below contain only picture loads.
        ASSERT_TRUE(vecBlockers.back()->waitStarted());
    }
    // Sums over all conveyors, so the test does not depend on which of them receives a load.
    auto waiting = [&runner]()
    {
        int n = 0;
        for (int i = 0; i < runner.workerCount(); ++i)
            n += runner.conveyor(i)->queueSize();
        return n;
    };

    EXPECT_TRUE(item()->image(QSize(300, 300), true).isEmpty());
    EXPECT_EQ(waiting(), 1);
    // The queued load for 300 also covers 200, so the count stays at 1. The request for 600 is
    // larger than anything queued and adds a second load.
    EXPECT_TRUE(item()->image(QSize(200, 200), true).isEmpty());
    EXPECT_EQ(waiting(), 1);
    EXPECT_TRUE(item()->image(QSize(600, 600), true).isEmpty());
    EXPECT_EQ(waiting(), 2);

    for (TIfaceContainer<CBlockingTask>& blocker : vecBlockers)
        blocker->releaseConveyor();
    // An empty queue alone is not enough, as a load leaves it before its bitmap is cached. The
    // loop therefore also waits for the larger result, for up to 1000 * 10 ms = 10 seconds.
    for (int i = 0; i < 1000 && (waiting() > 0 || sizeOf(item()->cachedImage()) != QSize(600, 400)); ++i)
        QThread::msleep(10);
    EXPECT_EQ(sizeOf(item()->cachedImage()), QSize(600, 400));
}
} // namespace
