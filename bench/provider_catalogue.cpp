// The content provider over the real catalogue, as the lists and trees use it: 5000 picture items made with a
// cold cache (each item made and entered) and found again with a warm one, the metadata of each read for the
// first time (one catalogue query a picture) and again from the item, and notifyFolder on an album-like
// folder linked under 50 parents, each with its cached item. The same work over the in-memory catalogue is
// bench_provider; the difference between the two is the catalogue's share.
// Run by hand: build/bin/bench_provider_catalogue

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "support/BenchCatalogue.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_nPictures = 5000;
constexpr int c_nParents = 50;
constexpr int c_nRuns = 5;
constexpr int c_nNotifyCalls = 2000;

COvideraDB& db()
{
    return tz::bench::catalogue();
}

double microseconds(const QElapsedTimer& timer, int nUnits)
{
    return double(timer.nsecsElapsed()) / 1000.0 / nUnits;
}

void dropDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Microseconds per item: every item made afresh, then every item found in the cache, then the first metadata
// read of each (from the catalogue), then the second (from the item).
struct SItemFigures
{
    double dCold = 0, dWarm = 0, dFirstMetadata = 0, dCachedMetadata = 0;
};

SItemFigures runItems(quint64 nFirst)
{
    CContentProvider& provider = CContentProvider::getInstance();
    SItemFigures figures;
    QList<ImageItemContainer> lstHeld;
    lstHeld.reserve(c_nPictures);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < c_nPictures; ++i)
        lstHeld << provider.imageItem(nFirst + quint64(i));
    figures.dCold = microseconds(timer, c_nPictures);
    timer.restart();
    for (int i = 0; i < c_nPictures; ++i)
        (void)provider.imageItem(nFirst + quint64(i)).getIface();
    figures.dWarm = microseconds(timer, c_nPictures);
    // The camera model is a field the provider does not set while it builds items: its first read loads the
    // picture's rows from the catalogue.
    qsizetype nFound = 0;
    timer.restart();
    for (const ImageItemContainer& item : lstHeld)
        nFound += item.getIface()->metadata(QLM::MF_MODEL).isEmpty() ? 0 : 1;
    figures.dFirstMetadata = microseconds(timer, c_nPictures);
    timer.restart();
    for (const ImageItemContainer& item : lstHeld)
        nFound += item.getIface()->metadata(QLM::MF_MODEL).isEmpty() ? 0 : 1;
    figures.dCachedMetadata = microseconds(timer, c_nPictures);
    if (nFound != qsizetype(2) * c_nPictures)
        std::fprintf(stderr, "the pictures' metadata did not come back (%lld of %d)\n", (long long)nFound,
                     2 * c_nPictures);
    lstHeld.clear();
    provider.clearImageCache();
    dropDeferred();
    return figures;
}

// Microseconds per notifyFolder call on a folder with a cached item under each of its 50 parents.
double runNotify()
{
    CContentProvider& provider = CContentProvider::getInstance();
    FolderItemContainer desktop = provider.rootFolders(COvideraDB::FT_DESKTOP);
    QList<quint64> lstParents;
    for (int i = 0; i < c_nParents; ++i)
        lstParents << db().addFolder(COvideraDB::FT_DESKTOP, COvideraDB::FT_DESKTOP, QStringLiteral("p%1").arg(i),
                                     QStringLiteral("/bench/p%1").arg(i));
    const quint64 nShared = db().addFolder(lstParents.first(), COvideraDB::FT_DESKTOP, QStringLiteral("shared"),
                                           QStringLiteral("/bench/s"));
    for (const quint64 nParent : lstParents)
        db().linkFolders(nParent, nShared);
    QList<FolderItemContainer> lstHeld;
    for (const quint64 nParent : lstParents)
        lstHeld << provider.folderItem(nShared, provider.folderItem(nParent, desktop));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < c_nNotifyCalls; ++i)
        provider.notifyFolder(nShared);
    const double dMicroseconds = microseconds(timer, c_nNotifyCalls);
    lstHeld.clear();
    dropDeferred();
    return dMicroseconds;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady() || !db().isOpened())
        return 1;
    const quint64 nFirst = tz::bench::nextPictureId();
    db().beginTransaction();
    const bool bFilled = tz::bench::fillCameraRows(nFirst, c_nPictures);
    if (!db().endTransaction() || !bFilled)
        return 1;
    std::printf("catalogue: %d pictures with 9 metadata rows each\n", c_nPictures);

    std::vector<double> vecCold, vecWarm, vecFirst, vecCached;
    for (int nRun = 0; nRun < c_nRuns; ++nRun)
    {
        const SItemFigures figures = runItems(nFirst);
        vecCold.push_back(figures.dCold);
        vecWarm.push_back(figures.dWarm);
        vecFirst.push_back(figures.dFirstMetadata);
        vecCached.push_back(figures.dCachedMetadata);
    }
    std::printf("%d picture items (median of %d runs): made %.2f us each, found %.3f us, first metadata read "
                "%.2f us, read again %.3f us\n",
                c_nPictures, c_nRuns, tz::bench::median(vecCold), tz::bench::median(vecWarm),
                tz::bench::median(vecFirst), tz::bench::median(vecCached));
    std::printf("notifyFolder on a folder under %d parents, each with its cached item: %.2f us a call\n", c_nParents,
                runNotify());
    return 0;
}
