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
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_anSizes[] = {1000, 10000, 50000};
constexpr int c_nWarmRuns = 7;

using tz::bench::runFillStatement;

COvideraDB& db()
{
    return tz::bench::catalogue();
}

// nCount pictures from nFirst on, each with a date taken, a file size, width and height, maker and model,
// exposure, aperture and sensitivity: the rows the catalogue keeps for a camera's JPEG.
bool fill(quint64 nFirst, int nCount)
{
    const QString strSeries =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT %1 UNION ALL SELECT x+1 FROM c WHERE x<%2) ")
            .arg(nFirst)
            .arg(nFirst + quint64(nCount) - 1);
    if (!runFillStatement(
            QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) ") + strSeries +
            QStringLiteral("SELECT x, 'IMG_'||x||'.JPG', '/photos/'||(x%500)||'/IMG_'||x||'.JPG' FROM c")))
        return false;
    const QString strMeta =
        QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) ") + strSeries;
    const char* const aszRows[] = {
        "SELECT x, 25, 128000000000000000 + ((x*2654435761)%3153600000)*10000000, "
        "CAST(128000000000000000 + ((x*2654435761)%3153600000)*10000000 AS TEXT) FROM c",
        "SELECT x, 21, 1000000 + (x*7919)%9000000, CAST(1000000 + (x*7919)%9000000 AS TEXT) FROM c",
        "SELECT x, 22, 4000, '4000' FROM c",
        "SELECT x, 23, 3000, '3000' FROM c",
        "SELECT x, 0, 0, 'Camera maker' FROM c",
        "SELECT x, 1, 0, 'Camera model '||(x%7) FROM c",
        "SELECT x, 12, 0, '1/'||(60+(x%500)) FROM c",
        "SELECT x, 13, 0, '28/10' FROM c",
        "SELECT x, 14, 0, CAST(100*(1+(x%16)) AS TEXT) FROM c",
    };
    for (const char* szRows : aszRows)
        if (!runFillStatement(strMeta + QString::fromLatin1(szRows)))
            return false;
    return true;
}

double median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec[vec.size() / 2];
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
    quint64 nFirst = 0;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Images"), {},
               DBREAD::value(nFirst));
    ++nFirst;
    int nAll = 0;
    for (const int n : c_anSizes)
        nAll += n;
    db().beginTransaction();
    const bool bFilled = fill(nFirst, nAll);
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
                    n, dCold, median(vecWarm), c_nWarmRuns, strText.toUtf8().constData(), strSize.toUtf8().constData());
    }
    return 0;
}
