// Thumbnails with every meta line on, in a 1920 x 1080 browser list of 150 catalogued camera-like pictures
// with names, descriptions, tags and favourites: a full repaint at each step of a scroll through the list
// (ms per frame, against the 16 ms frame), with the hover panel following a resting mouse over the
// thumbnails it passes, and the cache hits and bytes made of the panel backgrounds and of the tag chips'
// pixmaps, at Qt's default pixmap cache of 10 MiB and at 64 MiB. The anchor is the same list with every
// meta line off (the pictures, their frames and the hover panel alone), scrolled the same way; its cells
// are shorter, so more pictures are in sight at each step.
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
#include "List/CTumbTagsViewer.h"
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

    // The anchor: the same list and scroll with every meta line off.
    const QList<CSettings::SETTING_ID> lstLines = {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_61,
                                                   CSettings::SETTING_THUMB_SHOW_62, CSettings::SETTING_THUMB_SHOW_DESCR,
                                                   CSettings::SETTING_THUMB_SHOW_TAGS};
    const auto allLines = [&](bool bOn)
    {
        for (CSettings::SETTING_ID id : lstLines)
            settings.setValue(id, QString(), bOn);
        if (!QTest::qWaitFor([&] { return !pList->listScene()->timerAutoplace().isActive(); }, 60000))
            std::fprintf(stderr, "the list was not placed again\n");
    };
    QPixmapCache::setCacheLimit(10240);
    allLines(false);
    scrollThrough(pList);
    const SFrames anchor = scrollThrough(pList);
    allLines(true);
    scrollThrough(pList);

    const auto frameLine = [&](const char* szWhat, double dMs, double dAnchorMs)
    {
        std::printf("  %-44s %8.2f ms   no meta lines %8.2f ms   ratio %.3f   goal %4.0f ms   ratio %.3f\n", szWhat,
                    dMs, dAnchorMs, dMs / dAnchorMs, c_dFrameGoalMs, dMs / c_dFrameGoalMs);
    };
    const auto cacheLine = [](const char* szWhat, int nHits, int nMisses, qint64 nBytes)
    {
        const int nCalls = nHits + nMisses;
        std::printf("  %-44s %8.1f %%  of %d (%.1f KiB drawn)\n", szWhat, nCalls ? 100.0 * nHits / nCalls : 0.0,
                    nCalls, nBytes / 1024.0);
    };
    std::printf("1920 x 1080 browser list of 150 thumbnails, every meta line on\n");
    for (int nLimitKiB : {10240, 65536})
    {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(nLimitKiB);
        CImageThumbMetaViewer::resetBackgroundCounts();
        CTumbTagsViewer::resetPixmapCounts();
        const SFrames cold = scrollThrough(pList);
        const CImageThumbMetaViewer::SBackgroundCounts first = CImageThumbMetaViewer::backgroundCounts();
        const CTumbTagsViewer::SPixmapCounts firstChips = CTumbTagsViewer::pixmapCounts();
        CImageThumbMetaViewer::resetBackgroundCounts();
        CTumbTagsViewer::resetPixmapCounts();
        const SFrames frames = scrollThrough(pList);
        const CImageThumbMetaViewer::SBackgroundCounts counts = CImageThumbMetaViewer::backgroundCounts();
        const CTumbTagsViewer::SPixmapCounts chips = CTumbTagsViewer::pixmapCounts();
        std::printf("pixmap cache %d MiB\n", nLimitKiB / 1024);
        frameLine("full repaint per scroll step, median", frames.dMedianMs, anchor.dMedianMs);
        frameLine("full repaint per scroll step, worst", frames.dWorstMs, anchor.dWorstMs);
        frameLine("first pass over a cleared cache, worst", cold.dWorstMs, anchor.dWorstMs);
        cacheLine("panel backgrounds from the cache, first pass", first.nHits, first.nMisses, first.nBytesMade);
        cacheLine("panel backgrounds from the cache, second pass", counts.nHits, counts.nMisses, counts.nBytesMade);
        cacheLine("tag chip pixmaps from the cache, first pass", firstChips.nHits, firstChips.nMisses,
                  firstChips.nBytesMade);
        cacheLine("tag chip pixmaps from the cache, second pass", chips.nHits, chips.nMisses, chips.nBytesMade);
        std::fflush(stdout);
    }
    CContentExtractor::getInstance().request({}, QSize(1, 1));
    return 0;
}
