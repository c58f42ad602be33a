// The selection line of the browser over large selections of a catalogue's pictures: g_describeSelection
// over 1 000, 10 000 and 50 000 selected pictures, each picture with the metadata rows a camera picture
// has. Timed on the GUI thread, where the browser runs it on every selection change: first with the
// pictures' metadata not yet loaded (each picture reads its rows from the catalogue), then again with them
// loaded (the median of several runs).
// Run by hand: build/bin/bench_selection_text

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DB/COvideraDB.h"
#include "Items/SelectionText.h"
#include "Provider/CContentProvider.h"
#include "support/BenchCatalogue.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_anSizes[] = {1000, 10000, 50000};
constexpr int c_nWarmRuns = 7;

COvideraDB& db()
{
    return tz::bench::catalogue();
}

double describe(const QList<ImageItemContainer>& lstImages, QString& strText, QString& strSize)
{
    QElapsedTimer timer;
    timer.start();
    g_describeSelection(lstImages, strText, strSize);
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady() || !db().isOpened())
        return 1;
    const quint64 nFirst = tz::bench::nextPictureId();
    int nAll = 0;
    for (const int n : c_anSizes)
        nAll += n;
    db().beginTransaction();
    const bool bFilled = tz::bench::fillCameraRows(nFirst, nAll);
    if (!db().endTransaction() || !bFilled)
        return 1;
    std::printf("catalogue: %d pictures with 9 metadata rows each; every selection its own pictures\n", nAll);

    CContentProvider& provider = CContentProvider::getInstance();
    quint64 nNext = nFirst;
    for (const int n : c_anSizes)
    {
        // The list holds its pictures' items already: made before the clock starts.
        QList<ImageItemContainer> lstImages;
        lstImages.reserve(n);
        for (int i = 0; i < n; ++i)
            lstImages << provider.imageItem(nNext++);
        QString strText, strSize;
        const double dCold = describe(lstImages, strText, strSize);
        std::vector<double> vecWarm;
        for (int nRun = 0; nRun < c_nWarmRuns; ++nRun)
            vecWarm.push_back(describe(lstImages, strText, strSize));
        std::printf("%6d selected: %9.2f ms with metadata not yet loaded, %8.2f ms loaded (median of %d)  \"%s%s\"\n",
                    n, dCold, tz::bench::median(vecWarm), c_nWarmRuns, strText.toUtf8().constData(),
                    strSize.toUtf8().constData());
    }
    return 0;
}
