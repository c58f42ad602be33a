// The list's interaction over large lists: one mouse move of a rubber band (the band follows the mouse and
// every thumbnail's state is decided), alone and with the repaint it causes, over 10 000 and 50 000
// thumbnails; and one arrow key (the probe from the current thumbnail, the selection and the scroll into
// sight) over 10 000 thumbnails in 500 groups.
// Prints milliseconds, the median of many runs, against the goal of a GUI frame under 16 ms.
// Run by hand: build/bin/bench_list_interaction

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "List/CImageViewer.h"
#include "List/CListGraphicsView.h"
#include "List/CListScene.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr double c_dFrameGoalMs = 16.0;

void print(const char* szWhat, double dMs, double dGoalMs)
{
    std::printf("%-60s %9.3f ms   goal %5.0f ms   ratio %.4f\n", szWhat, dMs, dGoalMs, dMs / dGoalMs);
    std::fflush(stdout);
}

double median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec.empty() ? 0 : vec[vec.size() / 2];
}

// nCount pictures whose names start with one of nGroups letters in runs (a name sort makes nGroups groups).
QList<quint64> makePictures(tz::test::CFakeProviderCatalog& catalog, int nCount, int nGroups, quint64 nFirstId)
{
    QList<quint64> lst;
    const int nPerGroup = qMax(1, nCount / nGroups);
    for (int i = 0; i < nCount; ++i)
    {
        const quint64 nId = nFirstId + i;
        const int nGroup = qMin(i / nPerGroup, nGroups - 1);
        const QString strName = QStringLiteral("g%1_%2.jpg").arg(nGroup, 4, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0'));
        catalog.addImage(nId, strName, QStringLiteral("/photos/") + strName, 1);
        lst << nId;
    }
    return lst;
}

// A shown browser list over a search the catalogue answers with the pictures; waits until they are listed.
std::unique_ptr<LIST::CListGraphicsView> showList(tz::test::CFakeProviderCatalog& catalog, const QList<quint64>& lstIds,
                                                  bool bGroups)
{
    QList<quint64> lstPushed(lstIds.crbegin(), lstIds.crend());
    catalog.setQueryAnswer(lstPushed);
    auto pView = std::make_unique<LIST::CListGraphicsView>();
    pView->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
    pView->setFixedSize(1024, 768);
    pView->show();
    (void)QTest::qWaitForWindowExposed(pView.get());
    pView->setSortType(QLM::SORT_BY_NAME, true);
    pView->setShowCategories(bGroups);
    pView->loadSearchingRequest({{QLM::SF_TEXT, QStringLiteral("bench")}});
    (void)QTest::qWaitFor(
        [&]
        {
            LIST::CListScene* pScene = pView->listScene();
            if (!pScene)
                return false;
            int n = 0;
            for (LIST::CItem_Category* pGroup : pScene->categories())
                n += pGroup->childsCount();
            return n == lstIds.count();
        },
        120000);
    pView->viewport()->repaint();
    QCoreApplication::processEvents();
    return pView;
}

void send(QWidget* pTarget, QEvent* pEvent)
{
    QCoreApplication::sendEvent(pTarget, pEvent);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    tz::test::SProviderSetup setup;
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});

    std::printf("Rubber band (browser list, 1024 x 768 view): one mouse move\n");
    for (int nCount : {10000, 50000})
    {
        std::unique_ptr<LIST::CListGraphicsView> pView =
            showList(*setup.pCatalog, makePictures(*setup.pCatalog, nCount, 1, 1000000 + quint64(nCount) * 10), false);
        QWidget* pViewport = pView->viewport();
        // The band starts in the left margin, where no thumbnail is.
        const QPointF ptStart(4, 4);
        QMouseEvent press(QEvent::MouseButtonPress, ptStart, pViewport->mapToGlobal(ptStart), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        send(pViewport, &press);
        std::vector<double> vecMs;
        std::vector<double> vecFrameMs;
        for (int i = 0; i < 400; ++i)
        {
            // Back and forth over the view, so that thumbnails enter and leave the band.
            const int k = i % 40;
            const QPointF pt(20 + (k < 20 ? k : 40 - k) * 48, 20 + (k < 20 ? k : 40 - k) * 36);
            QMouseEvent move(QEvent::MouseMove, pt, pViewport->mapToGlobal(pt), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QElapsedTimer timer;
            timer.start();
            send(pViewport, &move);
            if (i % 2 == 0)
                vecMs.push_back(timer.nsecsElapsed() / 1e6);
            else
            {
                // The whole frame: the move and the repaint of the view it asked for.
                QCoreApplication::processEvents();
                vecFrameMs.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        QMouseEvent release(QEvent::MouseButtonRelease, ptStart, pViewport->mapToGlobal(ptStart), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        send(pViewport, &release);
        const QByteArray strWhat = QStringLiteral("band move over %1 thumbnails").arg(nCount).toLatin1();
        print(strWhat.constData(), median(vecMs), c_dFrameGoalMs);
        const QByteArray strFrame = QStringLiteral("band move with repaint over %1 thumbnails").arg(nCount).toLatin1();
        print(strFrame.constData(), median(vecFrameMs), c_dFrameGoalMs);
    }

    std::printf("\nArrow keys (browser list, 1024 x 768 view, 10000 thumbnails in 500 groups): one key\n");
    {
        std::unique_ptr<LIST::CListGraphicsView> pView =
            showList(*setup.pCatalog, makePictures(*setup.pCatalog, 10000, 500, 3000000), true);
        LIST::CListScene* pScene = pView->listScene();
        // The first thumbnail is the current one.
        CImageViewer* pFirst = static_cast<CImageViewer*>(pScene->categories().first()->childs()->first());
        const QPoint pt = pView->mapFromScene(pFirst->mapToScene(QRectF(pFirst->imageAreaRect()).center()));
        QMouseEvent press(QEvent::MouseButtonPress, pt, pView->viewport()->mapToGlobal(pt), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        send(pView->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pt, pView->viewport()->mapToGlobal(pt), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        send(pView->viewport(), &release);
        struct SKey
        {
            int nKey;
            const char* szWhat;
        };
        // Down and Up walk 200 rows over the groups and back; Right and Left alternate inside a row, so that
        // every key finds its thumbnail.
        for (const SKey& key : {SKey{Qt::Key_Down, "Down (crossing the groups)"}, SKey{Qt::Key_Up, "Up"},
                                SKey{Qt::Key_Right, "Right and Left"}})
        {
            std::vector<double> vecMs;
            for (int i = 0; i < 200; ++i)
            {
                const int nKey = key.nKey == Qt::Key_Right && i % 2 == 1 ? Qt::Key_Left : key.nKey;
                QKeyEvent event(QEvent::KeyPress, nKey, Qt::NoModifier);
                QElapsedTimer timer;
                timer.start();
                send(pView.get(), &event);
                vecMs.push_back(timer.nsecsElapsed() / 1e6);
            }
            const QByteArray strWhat = QStringLiteral("arrow key %1").arg(QLatin1String(key.szWhat)).toLatin1();
            print(strWhat.constData(), median(vecMs), c_dFrameGoalMs);
        }
    }
    return 0;
}
