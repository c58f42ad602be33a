/*
 * Fills the shared catalogue database with generated picture rows by SQL alone, with no image
 * files made. The next free ID can start a new block of rows; the picture rows go in first, then
 * nine metadata rows for each, and the first failed statement ends the fill, leaving earlier rows
 * in place.
 */
#include "BenchCatalogue.h"

#include <QString>

#include <cstdio>

#include "DB/COvideraDB.h"
#include "tools/TSingleton.h"

namespace tz::bench
{
COvideraDB& catalogue()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

bool runFillStatement(const QString& strSql)
{
    if (catalogue().execW(COvideraDB::DBC_MAIN, strSql) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "fill failed: %s\n", qPrintable(strSql.left(120)));
    return false;
}

// nCount must be at least 1, since the recursive series gives its starting row even for 0. IDs 5
// with count 3 run 5, 6, 7.
bool fillCameraRows(quint64 nFirst, int nCount)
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
    // Multiplying before the remainder scatters the sorting values: x = 1 leaves 2654435761, x = 2
    // only 2155271522.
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

quint64 nextPictureId()
{
    quint64 nLast = 0;
    // MAX is NULL in an empty table; COALESCE makes it 0, so IDs begin at 1.
    catalogue().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Images"), {},
                      DBREAD::value(nLast));
    return nLast + 1;
}
} // namespace tz::bench
