// The calendar tree (years, months and days under root 3, named by their bare numbers) for the date
// navigator, and the chain of items from a root down to a folder, with which the browser shows a folder
// it reaches by id or by path. GUI thread.

#include <QDir>

#include <algorithm>

#include "Provider/CContentProvider.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
// The one id of a look-up that must find exactly one folder; 0 otherwise. Finding none is no error (a
// period without pictures); finding several is.
quint64 singleId(const std::stack<quint64>& stackIds)
{
    const int n = int(stackIds.size());
    if (n == 1)
        return stackIds.top();
    if (n != 0)
        ASSERT(!n);
    return 0;
}
} // namespace

QString CContentProvider::calendarFolderTitle(FolderItemContainer folder)
{
    if (folder.isEmpty())
        return QString();
    const quint64 nId = folder.getIface()->id();
    const quint64 nParent = m_pCatalog->parentID(nId);
    const QString strName = m_pCatalog->name(nId, COvideraDB::DBI_FOLDER);
    if (nParent == COvideraDB::FT_CALENDAR)
        return strName;
    const QString strParentName = m_pCatalog->name(nParent, COvideraDB::DBI_FOLDER);
    const quint64 nGrandParent = m_pCatalog->parentID(nParent);
    if (nGrandParent == COvideraDB::FT_CALENDAR)
        return g_monthNameCapitalized(strName.toInt()) + QLatin1Char(' ') + strParentName;
    return strName + QLatin1Char(' ') + g_monthNameGenitive(strParentName.toInt()) + QLatin1Char(' ') +
           m_pCatalog->name(nGrandParent, COvideraDB::DBI_FOLDER);
}

QList<FolderItemContainer> CContentProvider::caledarFoldersByDate(const CCalendarDate* pDate)
{
    if (!pDate)
    {
        ASSERT(pDate);
        return {};
    }
    // An arrow or a header has no period, hence no folders.
    if (pDate->state() == QLM::CS_NONE)
        return {};
    if (pDate->isNull())
    {
        ASSERT(!pDate->isNull());
        return {};
    }
    FolderItemContainer parent = rootFolders(COvideraDB::FT_CALENDAR);
    std::stack<quint64> stackIds;
    switch (pDate->state())
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
    case QLM::CS_YEAR:
        m_pCatalog->calendarYears(pDate->year(), pDate->lastYear(), stackIds);
        break;
    case QLM::CS_MONTH:
    {
        m_pCatalog->calendarMonth(pDate->year(), pDate->month(), stackIds);
        const quint64 nMonth = singleId(stackIds);
        if (nMonth == 0)
            return {};
        parent = folderItem(m_pCatalog->parentID(nMonth), parent);
        break;
    }
    case QLM::CS_DAY:
    {
        m_pCatalog->calendarDay(pDate->year(), pDate->month(), pDate->day(), stackIds);
        if (stackIds.size() != 1)
            break; // whatever was found is listed under the root
        std::stack<quint64> stackMonth;
        m_pCatalog->calendarMonth(pDate->year(), pDate->month(), stackMonth);
        const quint64 nMonth = singleId(stackMonth);
        if (nMonth == 0)
            return {};
        parent = folderItem(m_pCatalog->parentID(nMonth), parent);
        parent = folderItem(nMonth, parent);
        break;
    }
    default:
        return {};
    }
    QList<FolderItemContainer> lstFolders = _folderItems(parent, COvideraDB::FT_CALENDAR, stackIds);
    // The catalogue lists the years latest first into a stack, which hands them back earliest first; the
    // navigator announces the years of a period latest first, as the catalogue ordered them.
    if (pDate->state() == QLM::CS_CENTURY || pDate->state() == QLM::CS_DECADE || pDate->state() == QLM::CS_YEAR)
        std::reverse(lstFolders.begin(), lstFolders.end());
    return lstFolders;
}

FolderItemContainer CContentProvider::parentForDate(const CCalendarDate* pDate)
{
    if (!pDate)
    {
        ASSERT(pDate);
        return FolderItemContainer();
    }
    const FolderItemContainer root = rootFolders(COvideraDB::FT_CALENDAR);
    if (pDate->state() == QLM::CS_NONE)
        return root;
    if (pDate->isNull())
    {
        ASSERT(!pDate->isNull());
        return FolderItemContainer();
    }
    if (pDate->state() != QLM::CS_MONTH && pDate->state() != QLM::CS_DAY)
        return root;
    if (pDate->state() == QLM::CS_DAY)
    {
        std::stack<quint64> stackDay;
        m_pCatalog->calendarDay(pDate->year(), pDate->month(), pDate->day(), stackDay);
        if (stackDay.size() != 1)
            return root;
    }
    std::stack<quint64> stackMonth;
    m_pCatalog->calendarMonth(pDate->year(), pDate->month(), stackMonth);
    if (stackMonth.size() != 1)
        return root;
    const quint64 nMonth = stackMonth.top();
    const FolderItemContainer year = folderItem(m_pCatalog->parentID(nMonth), root);
    return pDate->state() == QLM::CS_MONTH ? year : folderItem(nMonth, year);
}

QList<FolderItemContainer> CContentProvider::chainToFolder(quint64 nFolderId)
{
    std::stack<quint64> stackIds;
    m_pCatalog->parentChain(nFolderId, stackIds);
    if (stackIds.empty())
        return {};
    const quint64 nRootId = stackIds.top();
    stackIds.pop();
    FolderItemContainer previous = _cachedFolder(g_folderKeyOfIds(nRootId, 0));
    if (previous.isEmpty())
    {
        // The trees hold their roots; one that was dropped is made again as rootFolders makes it.
        ASSERT(!previous.isEmpty());
        previous = rootFolders(int(nRootId));
        if (previous.isEmpty())
            return {};
    }
    QList<FolderItemContainer> lstChain{previous};
    for (; !stackIds.empty(); stackIds.pop())
    {
        const quint64 nId = stackIds.top();
        FolderItemContainer item = _cachedFolder(g_folderKey(nId, previous));
        if (item.isEmpty())
            item = makeFolderItem(nId, previous.getIface()->type(), previous);
        lstChain << item;
        previous = item;
    }
    return lstChain;
}

QList<FolderItemContainer> CContentProvider::chainToFolderByPath(const QString& strPath)
{
    if (strPath.isEmpty())
        return {};
    const quint64 nId = m_pCatalog->folderID(QDir::cleanPath(strPath));
    if (nId == 0)
        return {};
    return chainToFolder(nId);
}
