// The thumbnail list's layout and grouping over large lists: a resize (the block recalculation the
// viewport's resize runs) and a full placement with 10 000 and 50 000 thumbnails in 1 and in 500 groups,
// and the grouping of 50 000 pictures by name, size and date (headers, thumbnails made or found again, and
// the placement that follows). Prints milliseconds, the median of several runs, against the goals of the
// whole list: a 10 000-picture folder's first screen within 1 s of the query, a GUI frame under 16 ms.
// Run by hand: build/bin/bench_list_layout

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/FileTime.h"

namespace
{
constexpr int c_nRuns = 5;
constexpr double c_dFrameGoalMs = 16.0;
constexpr double c_dFirstScreenGoalMs = 1000.0;

double medianMs(const std::function<void()>& fnPrepare, const std::function<void()>& fnRun)
{
    std::vector<double> vecMs;
    for (int i = 0; i < c_nRuns; ++i)
    {
        fnPrepare();
        QElapsedTimer timer;
        timer.start();
        fnRun();
        vecMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(vecMs.begin(), vecMs.end());
    return vecMs[vecMs.size() / 2];
}

void print(const char* szWhat, double dMs, double dGoalMs)
{
    if (dGoalMs > 0)
        std::printf("%-52s %9.3f ms   goal %7.0f ms   ratio %.4f\n", szWhat, dMs, dGoalMs, dMs / dGoalMs);
    else
        std::printf("%-52s %9.3f ms\n", szWhat, dMs);
    std::fflush(stdout);
}

// nCount pictures; the names start with one of nGroups letters or digits in runs, so that a name sort
// makes nGroups groups; sizes and dates spread over many classes and days.
QList<ImageItemContainer> makePictures(tz::test::CFakeProviderCatalog& catalog, int nCount, int nGroups,
                                       quint64 nFirstId)
{
    static const QString s_strStarts = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ0");
    QList<ImageItemContainer> lst;
    lst.reserve(nCount);
    const QDateTime first(QDate(2010, 1, 1), QTime(8, 0));
    const int nPerGroup = qMax(1, nCount / nGroups);
    for (int i = 0; i < nCount; ++i)
    {
        const quint64 nId = nFirstId + i;
        const int nGroup = qMin(i / nPerGroup, nGroups - 1);
        const QString strName = s_strStarts.at(nGroup % s_strStarts.size()) +
                                QStringLiteral("%1_%2.jpg").arg(nGroup).arg(i, 6, 10, QLatin1Char('0'));
        catalog.addImage(nId, strName, QStringLiteral("/photos/") + strName, 1);
        catalog.setSortValue(nId, QLM::MF_FILE_SIZE, 20000 + qint64(i % 997) * 9973);
        catalog.setSortValue(nId, QLM::MF_DATE_TAKEN, g_dateTimeToFileTime(first.addSecs(qint64(i) * 1700)));
        lst << CContentProvider::getInstance().imageItem(nId);
    }
    return lst;
}

LIST::SData description(int eSort)
{
    LIST::SData data;
    data.stcMetaFolderData.mapSearchData.insert(QLM::SF_TEXT, QStringLiteral("bench"));
    data.stcMetaFolderData.eSortType = eSort;
    data.eThumbnailMode = QLM::THUMB_BROWSER;
    data.eFrameId = QLM::FRAME_BROWSER;
    data.bShowCategories = true;
    return data;
}

struct SShownScene
{
    std::unique_ptr<LIST::CListScene> pScene;
    std::unique_ptr<QGraphicsView> pView;

    explicit SShownScene(int eSort)
    {
        pScene = std::make_unique<LIST::CListScene>(description(eSort), nullptr);
        // The layout alone: the scene keeps the pictures it is given (its meta folder's listing does not
        // reach it) and asks nobody for thumbnails.
        QObject::disconnect(pScene->metaFolder().getIface(), nullptr, pScene.get(), nullptr);
        LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});
        pView = std::make_unique<QGraphicsView>(pScene.get());
        pView->setFrameShape(QFrame::NoFrame);
        pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pView->setFixedSize(1024, 768);
        pView->show();
        QCoreApplication::processEvents();
        pView->viewport()->installEventFilter(pScene.get());
    }
    ~SShownScene()
    {
        pView.reset();
        pScene.reset();
    }
};
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;

    std::printf("Layout (browser list, 1024 x 768 view, default thumbnail size)\n");
    for (int nCount : {10000, 50000})
    {
        for (int nGroups : {1, 500})
        {
            SShownScene shown(QLM::SORT_BY_NAME);
            shown.pScene->_regroup(makePictures(*setup.pCatalog, nCount, nGroups, 1000000));
            int nWidth = 1024;
            const auto otherWidth = [&]
            {
                nWidth = nWidth == 1024 ? 900 : 1024;
                shown.pView->setFixedSize(nWidth, 768);
            };
            // The block recalculation a viewport resize runs, alone.
            const double dBlocks = medianMs([&] { otherWidth(); }, [&] { shown.pScene->_recalcBlocks(false); });
            // A whole resize as the GUI thread sees it: the view's resize, the recalculation and the repaint
            // (a scene without an index looks at every item to find the exposed ones).
            const double dResize = medianMs([&] { otherWidth(); }, [&] { QCoreApplication::processEvents(); });
            const double dPlaceAll = medianMs(
                [&]
                {
                    otherWidth();
                    QCoreApplication::processEvents();
                },
                [&] { shown.pScene->_placeAll(); });
            const auto label = [&](const char* szWhat)
            {
                return QStringLiteral("%1, %2 thumbnails in %3 groups")
                    .arg(QLatin1String(szWhat))
                    .arg(nCount)
                    .arg(nGroups)
                    .toLatin1();
            };
            print(label("block recalculation").constData(), dBlocks, c_dFrameGoalMs);
            print(label("resize with repaint").constData(), dResize, c_dFrameGoalMs);
            print(label("_placeAll").constData(), dPlaceAll, 0);
        }
    }

    std::printf("\nGrouping (first fill: headers, new thumbnails, placement; refill: the same list again)\n");
    struct SSort
    {
        int eSort;
        const char* szName;
    };
    for (const SSort& sort :
         {SSort{QLM::SORT_BY_NAME, "name"}, SSort{QLM::SORT_BY_SIZE, "size"}, SSort{QLM::SORT_BY_DATE, "date"}})
    {
        const QList<ImageItemContainer> lst = makePictures(*setup.pCatalog, 50000, 500, 2000000);
        std::unique_ptr<SShownScene> pShown;
        const double dFirst = medianMs([&] { pShown = std::make_unique<SShownScene>(sort.eSort); },
                                       [&] { pShown->pScene->_regroup(lst); });
        const double dAgain = medianMs([] {}, [&] { pShown->pScene->_regroup(lst); });
        const QByteArray strFirst = QStringLiteral("first fill of 50000 by %1 (%2 groups)")
                                        .arg(QLatin1String(sort.szName))
                                        .arg(pShown->pScene->categories().count())
                                        .toLatin1();
        const QByteArray strAgain =
            QStringLiteral("refill of the same 50000 by %1").arg(QLatin1String(sort.szName)).toLatin1();
        print(strFirst.constData(), dFirst, 0);
        print(strAgain.constData(), dAgain, 0);
        pShown.reset();
    }
    {
        const QList<ImageItemContainer> lst = makePictures(*setup.pCatalog, 10000, 1, 3000000);
        std::unique_ptr<SShownScene> pShown;
        const double dFirst = medianMs([&] { pShown = std::make_unique<SShownScene>(QLM::SORT_BY_DATE); },
                                       [&] { pShown->pScene->_regroup(lst); });
        print("first fill of 10000 by date (whole list laid out)", dFirst, c_dFirstScreenGoalMs);
    }
    return 0;
}
