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
} // namespace tz::bench
