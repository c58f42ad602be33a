// The import window over a folder of 10 000 small camera-like JPEGs in a real catalogue:
// - from the scan's end to the list shown with every thumbnail selected, against the browser's list
//   filling a catalogued folder of the same 10 000 pictures in the same run (goal: within 1.5 times);
// - one rubber band over the whole list: the selection and the window's counters;
// - one report of the import list's updater, once every entry is filled in (goal: under 20 ms).
// Thumbnail requests go nowhere in both lists, so that the decoding of pictures stays out of the figures.
// Run by hand: build/bin/bench_import_window

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>

#include "Browser/List/CListGraphicsView.h"
#include "Browser/List/CListScene.h"
#include "DB/COvideraDB.h"
#include "Import/CImportImages.h"
#include "Import/CScanDeviceWindow.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/GuiBenchApplication.h"
#include "support/ImportFixtures.h"
#include "support/ListCatalog.h"

namespace
{
constexpr int c_nPictures = 10000;

void print(const char* szWhat, double dValue, const char* szUnit)
{
    std::printf("%-64s %10.2f %s\n", szWhat, dValue, szUnit);
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()>& fnDone, int nTimeoutMs = 300000)
{
    QElapsedTimer total;
    total.start();
    while (!fnDone())
    {
        if (total.elapsed() > nTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(100);
    }
    return true;
}

int selectedCount(LIST::CListGraphicsView* pList)
{
    QGraphicsScene* pScene = pList->scene();
    return pScene ? int(pScene->selectedItems().size()) : 0;
}

int thumbnailCount(LIST::CListGraphicsView* pList)
{
    LIST::CListScene* pScene = pList->listScene();
    if (!pScene)
        return 0;
    int n = 0;
    for (LIST::CItem_Category* pHeader : pScene->categories())
        n += int(pHeader->childs()->size());
    return n;
}

// The browser's list filling a catalogued folder: from the request to the list loaded, in ms.
double browserFill(const QString& strFolder)
{
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    CContentProvider& provider = CContentProvider::getInstance();
    const quint64 nFolder = tz::test::addListPictures(db, strFolder, c_nPictures);
    QWidget window;
    window.resize(883, 675);
    auto* pList = new LIST::CListGraphicsView(&window);
    pList->setGeometry(189, 38, 694, 536);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    pList->setThumbsMode(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER);
    pList->setSortType(QLM::SORT_BY_NAME, true);
    QSignalSpy loaded(pList, SIGNAL(signal_itemsLoaded(int, int, bool)));
    QElapsedTimer timer;
    timer.start();
    pList->loadFolders({provider.folderItem(nFolder, provider.rootFolders(COvideraDB::FT_DESKTOP))});
    if (!waitFor([&] { return loaded.count() > 0 && thumbnailCount(pList) == c_nPictures; }))
    {
        std::printf("the browser's list did not fill (%d)\n", thumbnailCount(pList));
        return -1;
    }
    pList->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    CContentProvider& provider = CContentProvider::getInstance();
    provider.setCatalog(std::make_unique<CProviderCatalog>());
    if (!TWindowsSingleton<COvideraDB>::getInstance().isOpened())
    {
        std::printf("the catalogue did not open\n");
        return 1;
    }
    LIST::CListScene::setThumbnailRequester([](const QList<ImageItemContainer>&, const QSize&) {});

    QTemporaryDir dir;
    const QString strCard = dir.filePath(QStringLiteral("DCIM"));
    QDir().mkpath(strCard);
    tz::test::SCameraJpeg spec;
    spec.size = QSize(64, 48);
    spec.thumbSize = QSize(32, 24);
    spec.baDateTaken = "2009:05:03 12:00:00";
    spec.baModel = "Камера A";
    const QString strFirst = strCard + QStringLiteral("/IMG_000000.JPG");
    if (!tz::test::writeCameraJpeg(strFirst, spec))
    {
        std::printf("the pictures could not be written\n");
        return 1;
    }
    for (int i = 1; i < c_nPictures; ++i)
        QFile::copy(strFirst, strCard + QStringLiteral("/IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')));

    std::printf("Import window 883 x 675 over %d pictures\n", c_nPictures);
    const double dBrowserMs = browserFill(dir.filePath(QStringLiteral("catalogued")));

    auto* pWindow = new CImportImages;
    pWindow->resize(883, 675);
    pWindow->show();
    QTest::qWaitForWindowExposed(pWindow);
    auto* pList = pWindow->findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView_list_images"));
    QStringList lstSources{strCard};
    pWindow->init(lstSources);
    QElapsedTimer timer;
    bool bScanned = false;
    // Connected after the window's own (queued) slot: this one runs at the signal itself.
    QObject::connect(pWindow->scanWindow(), &CScanDeviceWindow::signal_Scanned, pWindow,
                     [&]
                     {
                         bScanned = true;
                         timer.start();
                     });
    if (!waitFor([&] { return bScanned; }))
    {
        std::printf("the scan did not end\n");
        return 1;
    }
    if (!waitFor([&] { return thumbnailCount(pList) == c_nPictures && selectedCount(pList) == c_nPictures; }))
    {
        std::printf("the import list did not fill (%d shown, %d selected)\n", thumbnailCount(pList),
                    selectedCount(pList));
        return 1;
    }
    pList->viewport()->repaint();
    const double dImportMs = timer.nsecsElapsed() / 1e6;
    print("browser list: catalogued folder filled (anchor)", dBrowserMs, "ms");
    print("import window: scan end to the list shown and selected", dImportMs, "ms");
    std::printf("%-64s %10.2f (goal 1.5)\n", "ratio", dBrowserMs > 0 ? dImportMs / dBrowserMs : 0.0);

    pList->slot_deselectAll();
    QCoreApplication::processEvents();
    timer.start();
    pList->slot_selectAll();
    QCoreApplication::processEvents();
    print("one rubber band over the whole list, with the counters", timer.nsecsElapsed() / 1e6, "ms");

    // Every entry filled in, then one report as the updater sends it.
    if (!waitFor([&] { return provider.importList(false).size() == c_nPictures; }))
        std::printf("the updater did not fill every entry (%lld)\n", static_cast<long long>(provider.importList(false).size()));
    QCoreApplication::processEvents();
    timer.start();
    pWindow->slot_UpdateImport();
    print("one updater report (goal 20 ms)", timer.nsecsElapsed() / 1e6, "ms");

    delete pWindow;
    LIST::CListScene::setThumbnailRequester({});
    return 0;
}
