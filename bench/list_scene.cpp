// The thumbnail list's life over large lists, as the browser's view drives it (1024 x 768, default size):
// - the first fill of 10 000 and 50 000 pictures, from the query's return to the first screen painted
//   (against the goal of 1 s for 10 000), and the merge of the same lists with one picture changed,
//   with the thumbnails made and freed and the longest GUI frame, each also without Qt's spatial index;
// - a scripted fling through 20 000 camera-like pictures with the real extractor: requests per second,
//   pictures decoded that never came into sight, the decoded pictures the thumbnails keep, the longest
//   GUI frame (against 16 ms); the same fling through 50 000 without extraction, for its frames alone
//   (worst, mean and median, against 16 ms, against the same list without Qt's spatial index and against
//   that with every item drawn), once with the mouse resting over the list;
// - the replaced scene of 20 000 thumbnails going by itself: the longest GUI frame meanwhile (against
//   16 ms), beside deleting such a scene at once;
// - over a real catalogue, folders of 500, 2 000 and 8 000 pictures chosen by name and by date and a change
//   notice of each: the statements run on the GUI thread (against 100, and 0 for a notice) and the longest
//   GUI pass (against 50 ms).
// Run by hand: build/bin/bench_list_scene [fill] [fling] [scroll] [killer] [catalogue]

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/CameraPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/ListCatalog.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr double c_dFrameGoalMs = 16.0;
constexpr double c_dFirstScreenGoalMs = 1000.0;

void print(const char* szWhat, double dValue, const char* szUnit, double dGoal = 0)
{
    if (dGoal > 0)
        std::printf("%-64s %10.2f %-4s goal %7.0f %-4s ratio %.3f\n", szWhat, dValue, szUnit, dGoal, szUnit,
                    dValue / dGoal);
    else
        std::printf("%-64s %10.2f %s\n", szWhat, dValue, szUnit);
    std::fflush(stdout);
}

// The longest single pass of the GUI thread's event loop (or of one step run through the meter).
class CFrameMeter
{
public:
    void reset() { m_dLongestMs = 0; }
    double longestMs() const { return m_dLongestMs; }
    // The step's time in ms.
    double run(const std::function<void()>& fnStep, const char* szWhat = "events")
    {
        QElapsedTimer timer;
        timer.start();
        fnStep();
        const double dMs = timer.nsecsElapsed() / 1e6;
        m_dLongestMs = std::max(m_dLongestMs, dMs);
        // TZ_BENCH_FRAMES=1 names every pass over the frame goal.
        static const bool s_bVerbose = qEnvironmentVariableIsSet("TZ_BENCH_FRAMES");
        if (s_bVerbose && dMs > 16)
            std::printf("    slow pass (%s): %.1f ms\n", szWhat, dMs);
        return dMs;
    }
    // Runs the event loop pass by pass until the condition holds; false after nTimeoutMs.
    bool waitFor(const std::function<bool()>& fnDone, int nTimeoutMs)
    {
        QElapsedTimer total;
        total.start();
        while (!fnDone())
        {
            if (total.elapsed() > nTimeoutMs)
                return false;
            run([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            QThread::usleep(200);
        }
        return true;
    }

private:
    double m_dLongestMs = 0;
};

// The browser's arrangement: the trees' pane and the list in the main splitter.
struct SBrowserList
{
    std::unique_ptr<QWidget> pWindow;
    LIST::CListGraphicsView* pList = nullptr;
    std::unique_ptr<QSignalSpy> pLoaded;

    SBrowserList()
    {
        pWindow = std::make_unique<QWidget>();
        QVBoxLayout* pLayout = new QVBoxLayout(pWindow.get());
        pLayout->setContentsMargins(0, 0, 0, 0);
        QSplitter* pSplitter = new QSplitter(Qt::Horizontal);
        pSplitter->setObjectName(QStringLiteral("splitter_main_h"));
        pSplitter->setHandleWidth(0);
        pSplitter->addWidget(new QWidget);
        pList = new LIST::CListGraphicsView;
        pSplitter->addWidget(pList);
        pLayout->addWidget(pSplitter);
        pWindow->setFixedSize(1224, 768);
        pWindow->show();
        if (!QTest::qWaitForWindowExposed(pWindow.get()))
            std::fprintf(stderr, "the list's window was not shown\n");
        pSplitter->setSizes({200, 1024});
        pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
        pList->setSortType(QLM::SORT_BY_NAME, true);
        pLoaded = std::make_unique<QSignalSpy>(pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
    }
    ~SBrowserList()
    {
        pWindow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool waitForLoad(qsizetype nBefore, CFrameMeter* pMeter = nullptr)
    {
        CFrameMeter meter;
        return (pMeter ? pMeter : &meter)->waitFor([&] { return pLoaded->count() > nBefore; }, 60000);
    }
    QSet<quint64> visibleIds() const
    {
        QSet<quint64> set;
        LIST::CListScene* pScene = pList->listScene();
        if (!pScene)
            return set;
        const QRectF rcVisible = pList->mapToScene(pList->viewport()->rect()).boundingRect();
        for (LIST::CItem* pItem : pScene->_itemsByViewport(int(rcVisible.top()), int(rcVisible.bottom())))
        {
            if (!pItem->isCategory() && rcVisible.intersects(pItem->sceneBoundingRect()))
                set.insert(pItem->image()->id());
        }
        return set;
    }
    QSet<const LIST::CItem*> thumbnails() const
    {
        QSet<const LIST::CItem*> set;
        for (LIST::CItem_Category* pHeader : pList->listScene()->categories())
            for (LIST::CItem* pItem : *pHeader->childs())
                set.insert(pItem);
        return set;
    }
};

// nCount pictures of the search's answer, ids from nFirst, named in their order; their files cycle over
// lstFiles when given.
QList<quint64> addPictures(tz::test::CFakeProviderCatalog& catalog, int nCount, quint64 nFirst,
                           const QStringList& lstFiles = {})
{
    QList<quint64> lstIds;
    for (int i = 0; i < nCount; ++i)
    {
        const quint64 nId = nFirst + quint64(i);
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        catalog.addImage(nId, strName,
                         lstFiles.isEmpty() ? QStringLiteral("/photos/") + strName : lstFiles[i % lstFiles.count()], 1);
        catalog.setSortValue(nId, QLM::MF_FILE_SIZE, 4000000);
        catalog.setSortValue(nId, QLM::MF_WIDTH, 2000);
        catalog.setSortValue(nId, QLM::MF_HEIGHT, 1500);
        catalog.setSortValue(nId, QLM::MF_DATE_TAKEN, 0);
        lstIds << nId;
    }
    return lstIds;
}

void answer(tz::test::CFakeProviderCatalog& catalog, const QList<quint64>& lstIds)
{
    catalog.setQueryAnswer(QList<quint64>(lstIds.crbegin(), lstIds.crend()));
}

QHash<int, QString> search(const char* szText)
{
    QHash<int, QString> map;
    map.insert(QLM::SF_TEXT, QLatin1String(szText));
    return map;
}

void fillAndMerge(tz::test::CFakeProviderCatalog& catalog, int nCount, bool bIndexed = true)
{
    CFrameMeter meter;
    LIST::CListScene::setSpatialIndex(bIndexed);
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
    const QList<quint64> lstIds = addPictures(catalog, nCount, 1000000 + quint64(nCount) * 10);
    answer(catalog, lstIds);
    SBrowserList shown;

    // From the query's return, on its worker, to the first screen painted.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> nReturned{-1};
    const qsizetype nBefore = shown.pLoaded->count();
    shown.pList->loadSearchingRequest(search("fill"));
    QObject::connect(
        shown.pList->listScene()->metaFolder().getIface(), &CMetaFolder::signal_ItemUpdated, shown.pList->listScene(),
        [&] { nReturned.store(clock.nsecsElapsed()); }, Qt::DirectConnection);
    meter.reset();
    if (!shown.waitForLoad(nBefore, &meter))
    {
        std::printf("no fill of %d\n", nCount);
        return;
    }
    shown.pList->viewport()->repaint();
    const double dFirstScreen = (clock.nsecsElapsed() - nReturned.load()) / 1e6;
    const double dFillFrame = meter.longestMs();
    const int nMade = int(shown.thumbnails().count());

    // One picture replaced by another.
    const QSet<const LIST::CItem*> before = shown.thumbnails();
    QList<quint64> lstChanged = lstIds;
    lstChanged[nCount / 2] = lstIds.last() + 1;
    addPictures(catalog, 1, lstIds.last() + 1);
    answer(catalog, lstChanged);
    QTest::qWait(200);
    meter.reset();
    const qsizetype nMerges = shown.pLoaded->count();
    meter.run([&] { shown.pList->updateMetaFolder(); });
    shown.waitForLoad(nMerges, &meter);
    const double dMergeFrame = meter.longestMs();
    const QSet<const LIST::CItem*> after = shown.thumbnails();
    const int nNew = int((after - before).count());
    const int nFreed = int((before - after).count());

    const auto label = [&](const QString& strText)
    { return (strText.arg(nCount) + (bIndexed ? QString() : QStringLiteral(", no index"))).toLatin1(); };
    print(label(QStringLiteral("first fill of %1: query return to first screen painted")).constData(), dFirstScreen,
          "ms", nCount == 10000 ? c_dFirstScreenGoalMs : 0);
    print(label(QStringLiteral("first fill of %1: longest GUI frame")).constData(), dFillFrame, "ms");
    std::printf("%-64s %10d made 0 freed\n", label(QStringLiteral("first fill of %1: thumbnails")).constData(), nMade);
    print(label(QStringLiteral("merge of %1 with one changed: longest GUI frame")).constData(), dMergeFrame, "ms");
    std::printf("%-64s %10d made %d freed\n",
                label(QStringLiteral("merge of %1 with one changed: thumbnails")).constData(), nNew, nFreed);
    LIST::CListScene::setThumbnailRequester({});
    LIST::CListScene::setSpatialIndex(true);
}

// Counts the paints a widget receives.
class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QWidget* pWidget) { pWidget->installEventFilter(this); }
    int paints() const { return m_nPaints; }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            ++m_nPaints;
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    int m_nPaints = 0;
};

// Scrolls down for about two seconds, fast at first and slowing down as a flung list does, one step per
// 16 ms; the ids seen in sight at every step. A frame is a step's scroll and the passes of the event loop
// up to the one that painted the list; its time goes to pFrames.
QSet<quint64> fling(SBrowserList& shown, double& dSeconds, CFrameMeter& meter, QList<double>* pFrames = nullptr)
{
    QSet<quint64> setShown = shown.visibleIds();
    QScrollBar* pBar = shown.pList->verticalScrollBar();
    CPaintCounter counter(shown.pList->viewport());
    QElapsedTimer clock;
    clock.start();
    const int nSteps = 125;
    for (int i = 0; i < nSteps; ++i)
    {
        const int nStep = 900 * (nSteps - i) / nSteps + 20;
        const int nPaints = counter.paints();
        double dFrameMs = meter.run([&] { pBar->setValue(pBar->value() + nStep); }, "scroll");
        bool bPainted = false;
        QElapsedTimer frame;
        frame.start();
        while (frame.elapsed() < 16)
        {
            const double dPassMs = meter.run([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            if (!bPainted)
            {
                dFrameMs += dPassMs;
                bPainted = counter.paints() > nPaints;
            }
            QThread::usleep(200);
        }
        if (pFrames && bPainted)
            pFrames->append(dFrameMs);
        setShown.unite(shown.visibleIds());
    }
    dSeconds = clock.nsecsElapsed() / 1e9;
    return setShown;
}

void flingWithExtraction(tz::test::CFakeProviderCatalog& catalog, const QStringList& lstFiles)
{
    const int nCount = 20000;
    const QList<quint64> lstIds = addPictures(catalog, nCount, 5000000, lstFiles);
    answer(catalog, lstIds);
    int nRequests = 0;
    LIST::CListScene::setThumbnailRequester(
        [&](const QList<ImageItemContainer>& lstPictures, const QSize& size)
        {
            ++nRequests;
            CContentExtractor::getInstance().request(lstPictures, size);
        });
    SBrowserList shown;
    const qsizetype nBefore = shown.pLoaded->count();
    shown.pList->loadSearchingRequest(search("fling"));
    shown.waitForLoad(nBefore);
    // The first screen with its pictures.
    if (!QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 60000))
        std::fprintf(stderr, "the extractor did not finish\n");
    QTest::qWait(300);

    CFrameMeter meter;
    nRequests = 0;
    double dSeconds = 0;
    const QSet<quint64> setShown = fling(shown, dSeconds, meter);
    const double dFlingFrame = meter.longestMs();
    const int nFlingRequests = nRequests;
    if (!QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 60000))
        std::fprintf(stderr, "the extractor did not finish\n");
    QTest::qWait(300);

    const QSet<quint64> setIds(lstIds.cbegin(), lstIds.cend());
    int nDecoded = 0;
    int nNeverShown = 0;
    for (const quint64 nId : CCache::getInstance().imageIds())
    {
        if (!setIds.contains(nId))
            continue;
        ++nDecoded;
        if (!setShown.contains(nId))
            ++nNeverShown;
    }
    int nHeld = 0;
    for (const LIST::CItem* pItem : shown.thumbnails())
        nHeld += static_cast<const CImageViewer*>(pItem)->hasBitmap() ? 1 : 0;

    print("fling through 20000: requests per second (at most 10)", nFlingRequests / dSeconds, "/s", 10);
    print("fling through 20000: longest GUI frame", dFlingFrame, "ms", c_dFrameGoalMs);
    std::printf("%-64s %10d of %d decoded (%d came into sight)\n", "fling through 20000: decoded, never shown",
                nNeverShown, nDecoded, int(setShown.count()));
    std::printf("%-64s %10d of %d thumbnails (%d in sight now)\n", "fling through 20000: thumbnails holding a picture",
                nHeld, nCount, int(shown.visibleIds().count()));
    LIST::CListScene::setThumbnailRequester({});
    CContentExtractor::getInstance().request({}, QSize(1, 1));
    for (const quint64 nId : CCache::getInstance().imageIds())
        CCache::getInstance().remove(qint64(nId));
}

// The frames of a fling through 50 000 without extraction: the worst, the mean and the median frame, and
// the longest pass of the event loop meanwhile.
struct SFlingFrames
{
    double dWorstMs = 0;
    double dMeanMs = 0;
    double dMedianMs = 0;
    double dLongestPassMs = 0;
    int nFrames = 0;
};

SFlingFrames flingWithoutExtraction(tz::test::CFakeProviderCatalog& catalog, bool bNearViewportOnly, bool bIndexed,
                                    bool bMouseOver)
{
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
    LIST::CListScene::setDrawingNearViewportOnly(bNearViewportOnly);
    LIST::CListScene::setSpatialIndex(bIndexed);
    static quint64 s_nFirst = 7000000;
    const QList<quint64> lstIds = addPictures(catalog, 50000, s_nFirst);
    s_nFirst += 100000;
    answer(catalog, lstIds);
    SFlingFrames result;
    {
        SBrowserList shown;
        const qsizetype nBefore = shown.pLoaded->count();
        shown.pList->loadSearchingRequest(search(bNearViewportOnly ? "scroll" : "scroll all"));
        shown.waitForLoad(nBefore);
        QTest::qWait(300);
        if (bMouseOver)
        {
            // The view replays the last mouse move at every scroll: the hover follows the list under it.
            QWidget* pViewport = shown.pList->viewport();
            const QPointF pt(pViewport->width() / 2, pViewport->height() / 2);
            QMouseEvent move(QEvent::MouseMove, pt, pViewport->mapToGlobal(pt), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(pViewport, &move);
            QTest::qWait(100);
        }
        CFrameMeter meter;
        double dSeconds = 0;
        QList<double> lstFrames;
        fling(shown, dSeconds, meter, &lstFrames);
        result.dLongestPassMs = meter.longestMs();
        result.nFrames = int(lstFrames.count());
        if (!lstFrames.isEmpty())
        {
            std::sort(lstFrames.begin(), lstFrames.end());
            result.dWorstMs = lstFrames.last();
            result.dMedianMs = lstFrames[lstFrames.count() / 2];
            double dSum = 0;
            for (double dMs : std::as_const(lstFrames))
                dSum += dMs;
            result.dMeanMs = dSum / double(lstFrames.count());
        }
    }
    LIST::CListScene::setDrawingNearViewportOnly(true);
    LIST::CListScene::setSpatialIndex(true);
    LIST::CListScene::setThumbnailRequester({});
    return result;
}

// Ours against the scene without Qt's spatial index (as before it kept one) and against that with every
// item drawn (as before it drew only what is near the viewport); all against the frame goal.
void scrollFrames(tz::test::CFakeProviderCatalog& catalog, bool bMouseOver)
{
    const SFlingFrames all = flingWithoutExtraction(catalog, false, false, bMouseOver);
    const SFlingFrames unindexed = flingWithoutExtraction(catalog, true, false, bMouseOver);
    const SFlingFrames ours = flingWithoutExtraction(catalog, true, true, bMouseOver);
    const char* szHow = bMouseOver ? "with the mouse over the list" : "without pictures";
    const auto line = [&](const char* szWhat, double dOurs, double dUnindexed, double dAll)
    {
        const QByteArray strWhat =
            QStringLiteral("fling through 50000 %1: %2").arg(QLatin1String(szHow), QLatin1String(szWhat)).toLatin1();
        std::printf("%-64s %8.2f ms   no index %7.2f ms ratio %.3f   every item drawn %7.2f ms ratio %.3f   goal %3.0f "
                    "ms ratio %.3f\n",
                    strWhat.constData(), dOurs, dUnindexed, dUnindexed > 0 ? dOurs / dUnindexed : 0.0, dAll,
                    dAll > 0 ? dOurs / dAll : 0.0, c_dFrameGoalMs, dOurs / c_dFrameGoalMs);
        std::fflush(stdout);
    };
    line("worst frame", ours.dWorstMs, unindexed.dWorstMs, all.dWorstMs);
    line("mean frame", ours.dMeanMs, unindexed.dMeanMs, all.dMeanMs);
    line("median frame", ours.dMedianMs, unindexed.dMedianMs, all.dMedianMs);
    line("longest GUI pass", ours.dLongestPassMs, unindexed.dLongestPassMs, all.dLongestPassMs);
    std::printf("%-64s %8d of 125 steps (no index: %d, every item drawn: %d)\n", "  frames painted", ours.nFrames,
                unindexed.nFrames, all.nFrames);
}

void killer(tz::test::CFakeProviderCatalog& catalog)
{
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
    const QList<quint64> lstIds = addPictures(catalog, 20000, 9000000);
    answer(catalog, lstIds);
    SBrowserList shown;
    qsizetype nBefore = shown.pLoaded->count();
    shown.pList->loadSearchingRequest(search("killer"));
    shown.waitForLoad(nBefore);
    QTest::qWait(300);

    // Replaced by an empty list: the old scene goes tick by tick.
    catalog.setQueryAnswer({});
    QPointer<LIST::CListScene> pOld = shown.pList->listScene();
    CFrameMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.run([&] { shown.pList->loadSearchingRequest(search("nothing")); });
    meter.waitFor([&] { return pOld.isNull(); }, 120000);
    const double dGoneMs = clock.nsecsElapsed() / 1e6;
    const double dKillFrame = meter.longestMs();

    // The same scene deleted at once, for comparison.
    answer(catalog, lstIds);
    nBefore = shown.pLoaded->count();
    shown.pList->loadSearchingRequest(search("again"));
    shown.waitForLoad(nBefore);
    QTest::qWait(300);
    LIST::CListScene* pScene = shown.pList->listScene();
    shown.pList->setScene(nullptr);
    QElapsedTimer at;
    at.start();
    delete pScene;
    const double dAtOnce = at.nsecsElapsed() / 1e6;

    print("replaced scene of 20000 going by itself: longest GUI frame", dKillFrame, "ms", c_dFrameGoalMs);
    print("replaced scene of 20000 going by itself: gone after", dGoneMs, "ms");
    print("the same scene deleted at once (one GUI frame)", dAtOnce, "ms", c_dFrameGoalMs);
    LIST::CListScene::setThumbnailRequester({});
}
// Over a real catalogue: the statements the GUI thread runs and its longest pass while a folder of 500,
// 2 000 or 8 000 picture rows is chosen (by name and by date) and while a change notice of the shown folder
// is merged, against the budget of 100 statements and 50 ms. Replaces the provider's catalogue for good:
// the part runs last.
void realCatalogue()
{
    constexpr quint64 c_nStatementBudget = 100;
    constexpr double c_dStallGoalMs = 50;
    CContentProvider& provider = CContentProvider::getInstance();
    provider.destroy();
    provider.setCatalog(std::make_unique<CProviderCatalog>());
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    if (!db.isOpened())
    {
        std::printf("the catalogue did not open\n");
        return;
    }
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
    QTemporaryDir dir;
    QList<std::pair<int, quint64>> lstFolders;
    for (const int nCount : {500, 2000, 8000})
        lstFolders.append({nCount, tz::test::addListPictures(db, dir.filePath(QStringLiteral("f%1").arg(nCount)),
                                                             nCount)});
    const auto folder = [&](quint64 nId)
    { return provider.folderItem(nId, provider.rootFolders(COvideraDB::FT_DESKTOP)); };
    SBrowserList shown;
    for (const QLM::SORTING_TYPE eSort : {QLM::SORT_BY_NAME, QLM::SORT_BY_DATE})
    {
        shown.pList->setSortType(eSort, true);
        const char* szSort = eSort == QLM::SORT_BY_NAME ? "name" : "date";
        for (const auto& [nCount, nFolder] : lstFolders)
        {
            CFrameMeter meter;
            const qsizetype nBefore = shown.pLoaded->count();
            const quint64 nStatements = db.statementCounts().nRunOnGui;
            meter.run([&] { shown.pList->loadFolders({folder(nFolder)}); });
            if (!shown.waitForLoad(nBefore, &meter))
            {
                std::printf("no list of %d\n", nCount);
                return;
            }
            meter.run([&] { shown.pList->viewport()->repaint(); });
            const quint64 nRun = db.statementCounts().nRunOnGui - nStatements;
            const QByteArray baWhat = QStringLiteral("choose %1 by %2 (catalogue)").arg(nCount).arg(szSort).toLatin1();
            std::printf("%-64s %10llu statements on the GUI thread, budget %llu\n", baWhat.constData(),
                        static_cast<unsigned long long>(nRun), static_cast<unsigned long long>(c_nStatementBudget));
            print((baWhat + ": longest GUI pass").constData(), meter.longestMs(), "ms", c_dStallGoalMs);

            // The shown folder announces a change.
            meter.reset();
            const qsizetype nMerges = shown.pLoaded->count();
            const quint64 nNotice = db.statementCounts().nRunOnGui;
            FolderItemContainer item = folder(nFolder);
            meter.run([&] { emit item->signal_ItemUpdated(); });
            if (!shown.waitForLoad(nMerges, &meter))
            {
                std::printf("no merge of %d\n", nCount);
                return;
            }
            const QByteArray baNotice = QStringLiteral("notice of %1 by %2 (catalogue)").arg(nCount).arg(szSort).toLatin1();
            std::printf("%-64s %10llu statements on the GUI thread, budget 0\n", baNotice.constData(),
                        static_cast<unsigned long long>(db.statementCounts().nRunOnGui - nNotice));
            print((baNotice + ": longest GUI pass").constData(), meter.longestMs(), "ms", c_dStallGoalMs);
        }
    }
    LIST::CListScene::setThumbnailRequester({});
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;
    // Parts may be named on the command line: fill, fling, scroll, killer, catalogue; none runs them all.
    QStringList lstParts = bench.app().arguments().mid(1);
    if (lstParts.isEmpty())
        lstParts = {QStringLiteral("fill"), QStringLiteral("fling"), QStringLiteral("scroll"), QStringLiteral("killer"),
                    QStringLiteral("catalogue")};

    std::printf("Browser list 1024 x 768, default thumbnail size\n");
    if (lstParts.contains(QStringLiteral("fill")))
        for (int nCount : {10000, 50000})
        {
            fillAndMerge(*setup.pCatalog, nCount);
            // Against the scene without Qt's spatial index, as it was before it kept one.
            fillAndMerge(*setup.pCatalog, nCount, false);
        }
    if (lstParts.contains(QStringLiteral("fling")))
    {
        QTemporaryDir dir;
        const QStringList lstFiles = tz::bench::writeCameraFolder(dir.path(), 64, QSize(2000, 1500));
        if (lstFiles.isEmpty())
        {
            std::fprintf(stderr, "the pictures could not be written\n");
            return 1;
        }
        flingWithExtraction(*setup.pCatalog, lstFiles);
    }
    if (lstParts.contains(QStringLiteral("scroll")))
    {
        scrollFrames(*setup.pCatalog, false);
        scrollFrames(*setup.pCatalog, true);
    }
    if (lstParts.contains(QStringLiteral("killer")))
        killer(*setup.pCatalog);
    if (lstParts.contains(QStringLiteral("catalogue")))
        realCatalogue();
    return 0;
}
