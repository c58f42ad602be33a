#pragma once

// The slide show's tests over a fake catalogue: picture files written at test time and registered with
// their pixel size, slide-show picture items over them, and the shared clock moved by hand.

#include <QGraphicsScene>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimationTimer.h"
#include "Cache/CCache.h"
#include "List/CImageViewer.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "support/BlockingTask.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"

namespace tz::test
{
class CSlideShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        ASSERT_TRUE(m_oDir.isValid());
        // The tests move the shared clock by hand: its own ticks would step the effects at random moments.
        m_bClockWasRunning = CAnimationTimer::getInstance().isActive();
        CAnimationTimer::getInstance().stop();
    }
    void TearDown() override
    {
        drainPictureLoads();
        if (m_bClockWasRunning)
            CAnimationTimer::getInstance().start();
        for (quint64 nId : std::as_const(m_lstPhotos))
            CCache::getInstance().remove(qint64(nId));
    }

    // Picture loads that paints asked for run on the task runner's workers and read the fake catalogue and
    // the folder of this test: the queued ones go, and each worker finishes the one it runs.
    static void drainPictureLoads()
    {
        CActionProcessor& processor = CActionProcessor::getInstance();
        processor.removeImageItemTasks();
        for (int i = 0; i < processor.workerCount(); ++i)
        {
            TIfaceContainer<CBlockingTask> blocker(new CBlockingTask(), false);
            processor.addTaskTo(blocker.getIface(), nullptr, i);
            EXPECT_TRUE(blocker->waitStarted());
            blocker->releaseConveyor();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    CFakeProviderCatalog& catalog() { return *m_oSetup.pCatalog; }

    // A catalogued JPEG of the picture; the catalogue records size (the picture's when invalid). Without
    // bWrite the file is never written (a picture whose file is gone).
    ImageItemContainer photo(quint64 nId, const QImage& picture, const QSize& size = QSize(), bool bWrite = true)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        if (bWrite)
        {
            EXPECT_TRUE(writePicture(picture, strPath, FIF_JPEG, 95));
        }
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, 1);
        const QSize recorded = size.isValid() ? size : picture.size();
        catalog().setSortValue(nId, QLM::MF_WIDTH, recorded.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, recorded.height());
        m_lstPhotos << nId;
        return CContentProvider::getInstance().imageItem(nId);
    }
    ImageItemContainer solid(quint64 nId, const QSize& size, const QColor& colour)
    {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        return photo(nId, picture);
    }
    // A catalogued picture of that size with no file behind it.
    ImageItemContainer missing(quint64 nId, const QSize& size) { return photo(nId, QImage(), size, false); }

    static CImageViewer* viewer(const ImageItemContainer& item)
    {
        return new CImageViewer(item, nullptr, QLM::THUMB_SLIDESHOW);
    }

    SProviderSetup m_oSetup;
    QTemporaryDir m_oDir;
    QList<quint64> m_lstPhotos;
    bool m_bClockWasRunning = false;
};
} // namespace tz::test
