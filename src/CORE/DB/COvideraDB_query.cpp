// The picture query: which pictures a view shows, in which order.

#include "DB/COvideraDB.h"

#include "DB/CImageQueryBuilder.h"
#include "tools/CLogger.h"

namespace
{
constexpr quint64 FAVORITES_FOLDER = COvideraDB::FT_FAVORITES;
thread_local bool t_bLastQueryBusy = false;
} // namespace

bool COvideraDB::lastImageQueryBusy()
{
    return t_bLastQueryBusy;
}

unsigned int COvideraDB::images(std::stack<quint64>& folders, std::stack<quint64>& out, QLM::SORTING_TYPE eSort,
                                std::map<int, QString>* pSearchMap, std::map<int, QString>* pFilterMap, bool bAscending)
{
    if (m_oOptions.bMonitor)
    {
        // The monitor only needs a folder's pictures, never the user's searches or filters.
        eSort = QLM::SORT_BY_NAME;
        pSearchMap = nullptr;
        pFilterMap = nullptr;
        bAscending = true;
    }
    if (folders.size() == 1 && folders.top() == FAVORITES_FOLDER)
        return images(out, eSort, pFilterMap, bAscending);

    t_bLastQueryBusy = false;
    CImageQueryBuilder builder(eSort);
    if (!builder.build(folders, pSearchMap, pFilterMap, bAscending))
        return 0;
    return runImageQuery(builder, out);
}

unsigned int COvideraDB::images(std::stack<quint64>& out, QLM::SORTING_TYPE eSort, std::map<int, QString>* pFilterMap,
                                bool bAscending)
{
    if (m_oOptions.bMonitor)
    {
        eSort = QLM::SORT_BY_NAME;
        pFilterMap = nullptr;
        bAscending = true;
    }
    CImageQueryBuilder builder(eSort);
    builder.buildFavourites(pFilterMap, bAscending);
    return runImageQuery(builder, out);
}

unsigned int COvideraDB::runImageQuery(const CImageQueryBuilder& builder, std::stack<quint64>& out)
{
    // The text was built without a lock; only the run holds the main connection.
    const int nResult = execW(DBC_MAIN, builder.sql(), builder.values(), DBREAD::append(out));
    t_bLastQueryBusy = nResult == SQLITE_BUSY;
    // Busy is the one failure a well-built statement meets.
    if (nResult != SQLITE_OK && nResult != SQLITE_BUSY)
        ASSERT(0);
    return static_cast<unsigned int>(out.size());
}
