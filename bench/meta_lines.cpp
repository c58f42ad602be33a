// Thumbnails with every meta line on, in a 1920 x 1080 browser list of 150 catalogued camera-like pictures
// with names, descriptions, tags and favourites: a full repaint at each step of a scroll through the list
// (ms per frame, against the 16 ms frame), with the hover panel following a resting mouse over the
// thumbnails it passes, and the panel backgrounds' cache hits and bytes made, at Qt's default pixmap cache
// of 10 MiB and at 64 MiB. The tag chips keep their own pixmaps in the same cache: their share shows in
// the frame times at the two sizes.
// Run by hand: build/bin/bench_meta_lines

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsSceneHoverEvent>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DB/COvideraDB.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Settings/CSettings.h"
#include "support/CameraPictures.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr double c_dFrameGoalMs = 16.0;

struct SFrames
{
    double dMedianMs = 0;
    double dWorstMs = 0;
};

// Scrolls from the top to the bottom in steps of 40 pixels, repainting the whole viewport at each; at every
// step the thumbnail under the resting mouse gets its hover, and the animation clock ticks once.
SFrames scrollThrough(LIST::CListGraphicsView* pList)
{
    std::vector<double> vecMs;
    QScrollBar* pBar = pList->verticalScrollBar();
    pBar->setValue(0);
    // Over the middle of a column, where a thumbnail passes at every step.
    const QPoint ptMouse(700, pList->viewport()->height() / 3);
    QCursor::setPos(pList->viewport()->mapToGlobal(ptMouse));
    for (int nValue = 0; nValue <= pBar->maximum(); nValue += 40)
    {
        QElapsedTimer timer;
        timer.start();
        pBar->setValue(nValue);
        for (QGraphicsItem* pItem : pList->items(ptMouse))
        {
            if (auto* pThumb = dynamic_cast<CImageViewer*>(pItem))
            {
                QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
                enter.setPos(pThumb->mapFromScene(pList->mapToScene(ptMouse)));
                pList->scene()->sendEvent(pThumb, &enter);
                break;
            }
        }
        tz::test::tickAnimationClock();
        pList->viewport()->repaint();
        vecMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(vecMs.begin(), vecMs.end());
    return {vecMs[vecMs.size() / 2], vecMs.back()};
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    CSettings& settings = CSettings::getInstance();
    for (CSettings::SETTING_ID id :
         {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61, CSettings::SETTING_THUMB_SHOW_62,
          CSettings::SETTING_THUMB_SHOW_DESCR, CSettings::SETTING_THUMB_SHOW_TAGS, CSettings::SETTING_THUMB_FLAG_65})
        settings.setValue(id, QString(), true);

    CContentProvider& provider = CContentProvider::getInstance();
    provider.destroy();
    provider.setCatalog(std::make_unique<CProviderCatalog>());
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    QTemporaryDir dir;
    const QStringList lstFiles = tz::bench::writeCameraFolder(dir.path(), 150, QSize(1600, 1200));
    const quint64 nFolder = db.addFolderChain(dir.path());
    if (lstFiles.isEmpty() || nFolder == 0)
    {
        std::fprintf(stderr, "the pictures could not be written or catalogued\n");
        return 1;
    }
    const QStringList lstDescriptions = {QStringLiteral("Утро на заливе, туман ещё не сошёл"),
                                         QStringLiteral("Старая пристань"), QString(),
                                         QStringLiteral("Чайки над водой, ветер с запада, волна и солнце")};
    const QList<QStringList> lstTags = {{QStringLiteral("море"), QStringLiteral("утро")},
                                        {QStringLiteral("пристань")},
                                        {},
                                        {QStringLiteral("море"), QStringLiteral("птицы"), QStringLiteral("ветер"),
                                         QStringLiteral("Финский залив"), QStringLiteral("лето")}};
    for (int i = 0; i < lstFiles.count(); ++i)
    {
        const QString strName = QFileInfo(lstFiles[i]).fileName();
        const quint64 nId = db.addImage(nullptr, {nFolder}, strName, lstFiles[i], true, false, nullptr, true);
        ImageItemContainer picture = provider.imageItem(nId);
        picture->setMetadata(QLM::MF_DESCRIPTION, lstDescriptions[i % 4]);
        provider.setKeywords(picture, lstTags[i % 4], false);
        if (i % 3 == 0)
            picture->setMetadata(QLM::MF_RATING, QStringLiteral("1"));
    }

    QWidget window;
    window.setFixedSize(1920, 1080);
    auto* pList = new LIST::CListGraphicsView(&window);
    pList->setGeometry(0, 0, 1920, 1080);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    pList->setThumbsMode(QLM::FRAME_IMZEL, QLM::THUMB_BROWSER);
    pList->setSortType(QLM::SORT_BY_NAME, true);
    QSignalSpy loaded(pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
    pList->loadFolders({provider.folderItem(nFolder, provider.rootFolders(COvideraDB::FT_DESKTOP))});
    if (!QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 60000))
    {
        std::fprintf(stderr, "the list did not fill\n");
        return 1;
    }
    // Every picture decoded once, so that the frames measure the lines, not the decoding.
    CContentExtractor::getInstance().request(pList->listScene()->metaFolder()->images(false), QSize(150, 150));
    if (!QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 120000))
        std::fprintf(stderr, "the extractor did not finish\n");
    scrollThrough(pList);

    std::printf("1920 x 1080 browser list of 150 thumbnails, every meta line on\n");
    for (int nLimitKiB : {10240, 65536})
    {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(nLimitKiB);
        CImageThumbMetaViewer::resetBackgroundCounts();
        const SFrames cold = scrollThrough(pList);
        const CImageThumbMetaViewer::SBackgroundCounts first = CImageThumbMetaViewer::backgroundCounts();
        CImageThumbMetaViewer::resetBackgroundCounts();
        const SFrames frames = scrollThrough(pList);
        const CImageThumbMetaViewer::SBackgroundCounts counts = CImageThumbMetaViewer::backgroundCounts();
        const int nCalls = counts.nHits + counts.nMisses;
        const int nFirstCalls = first.nHits + first.nMisses;
        std::printf("pixmap cache %d MiB\n", nLimitKiB / 1024);
        std::printf("  %-60s %8.2f ms   goal %4.0f ms   ratio %.3f\n", "full repaint per scroll step, median",
                    frames.dMedianMs, c_dFrameGoalMs, frames.dMedianMs / c_dFrameGoalMs);
        std::printf("  %-60s %8.2f ms   goal %4.0f ms   ratio %.3f\n", "full repaint per scroll step, worst",
                    frames.dWorstMs, c_dFrameGoalMs, frames.dWorstMs / c_dFrameGoalMs);
        std::printf("  %-60s %8.2f ms   goal %4.0f ms   ratio %.3f\n", "first pass over a cleared cache, worst",
                    cold.dWorstMs, c_dFrameGoalMs, cold.dWorstMs / c_dFrameGoalMs);
        std::printf("  %-60s %8.1f %%  of %d (%.1f KiB drawn)\n", "panel backgrounds from the cache, first pass",
                    nFirstCalls ? 100.0 * first.nHits / nFirstCalls : 0.0, nFirstCalls, first.nBytesMade / 1024.0);
        std::printf("  %-60s %8.1f %%  of %d (%.1f KiB drawn)\n", "panel backgrounds from the cache, second pass",
                    nCalls ? 100.0 * counts.nHits / nCalls : 0.0, nCalls, counts.nBytesMade / 1024.0);
        std::fflush(stdout);
    }
    CContentExtractor::getInstance().request({}, QSize(1, 1));
    return 0;
}
