// The folder tree's levels in the order the trees show them, and the small look-ups of one value or one
// list that the item objects, the trees and the folder watcher make: parents, a picture's folders, the
// watched folders, stored metadata texts, names, and the two folder-list helpers the tree levels need.

#include "DB/COvideraDB.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/MountTable.h"
#include "platform/ShellNamespace.h"
#include "tools/CLogger.h"

namespace
{
// The ordering the trees use for names, paths and places.
int compareNoCase(const QString& strA, const QString& strB)
{
    // Ties are by case only: "Alps" and "alps" compare as 0, so the stable sort below leaves such
    // rows as they came. No locale rules take part.
    return QString::compare(strA, strB, Qt::CaseInsensitive);
}

// A reader of (number, text) rows into a stack of _SIDFullPath.
FRowReader idTextRows(std::stack<_SIDFullPath>& stackOut)
{
    // The reader keeps a reference to the caller's stack, so it may only run while that stack is
    // alive.
    return [&stackOut](const CDBRow& row)
    {
        // A row with a null id or text is skipped with the same 0 that a stored row returns, so
        // the caller's stack never gets a half-filled entry.
        if (row.columnCount() != 2 || row.isNull(0) || row.isNull(1))
            return 0;
        stackOut.push({quint64(row.toInt64(0)), row.toText(1)});
        return 0;
    };
}

// One child of a level sorted in memory, with the keys its ordering needs read once.
struct SChildKeys
{
    quint64 nId = 0;
    QString strText;    // full path, name or place
    QString strName;    // name, for ties
    qint64 nNumber = 0; // year, date or count
    // Lower groups stand first in the sorted vector and are therefore pushed first, which puts
    // them at the bottom of the stack, popped after the higher ones.
    int nGroup = 0;     // lower groups come first
};
} // namespace

// Two routes fill the stack: SQL sorts the levels whose order is a plain column, and the others
// are sorted in memory from keys read per child. The sorted orders run backwards, because a stack
// gives back last what it got first. The count returned is the size of the whole stack, including
// what the caller left in it, except on the early exits, which return 0.
int COvideraDB::childFolders(quint64 nParent, DB_FOLDER_TYPES eParentType, std::stack<quint64>& stackOut,
                             QLM::SORTING_TYPE eSort, const QString& strFilter)
{
    if (nParent == FT_FAVORITES)
        return 0;
    // Held across the child list and every key look-up after it, so that no other thread taking
    // this lock can change the level halfway through.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const bool bFilter = !strFilter.isEmpty();
    const bool bComputer = nParent == computerFolderID();
    // These levels are ordered by something worked out per child: a path and its group, a number
    // kept as a name, a metadata text or a picture count. The albums root by name goes to SQL, by
    // date it is sorted here; the tags root comes here only when sorted by count.
    const bool bInMemory = nParent == FT_DESKTOP || bComputer || eParentType == FT_CALENDAR ||
                           (nParent == FT_EVENTS && eSort != QLM::SORT_BY_NAME) ||
                           (nParent == FT_KEYWORDS && eSort == QLM::SORT_BY_COUNT);
    if (!bInMemory)
    {
        // The clause holds the statement's only bound parameter. It must be present exactly when
        // the filter is added to the values further down, or the two would not match.
        const QString strFilterClause = bFilter ? QStringLiteral(" AND ovsearch(FolderNames.Name, ?1) ") : QString();
        QString strSql;
        // This level is collected by folder type and not from FolderTree, so nParent plays no part
        // in the text. The join means that a folder without a FolderMetadata row is not listed.
        if (nParent == FT_PELTO_FILES)
            strSql = QStringLiteral("SELECT FolderMetadata.IDItem FROM FolderMetadata, FolderNames WHERE "
                                    "FolderMetadata.IDItem=FolderNames.ID and FolderNames.TYPE=%1")
                         .arg(int(FT_PELTO_FILES)) +
                     strFilterClause + QStringLiteral(" ORDER BY FolderMetadata.SortingValue DESC");
        else
        {
            strSql = QStringLiteral("SELECT FolderNames.ID FROM FolderNames, FolderTree WHERE FolderTree.IDParent=%1 "
                                    "AND FolderNames.ID=FolderTree.IDChild ")
                         .arg(nParent) +
                     strFilterClause;
            // FT_FAVORITES is kept out of the tags listed here, and the in-memory route excludes
            // it in the same way. Change both together, or the level's content would depend on its
            // sorting.
            if (nParent == FT_KEYWORDS)
                strSql += QStringLiteral(" AND FolderTree.IDChild<>%1 ").arg(int(FT_FAVORITES));
            // Descending on purpose: A, B, C are pushed as C, B, A, which leaves A on top to be
            // popped first.
            strSql += QStringLiteral(" ORDER BY FolderNames.Name DESC");
        }
        SQL_VALUES values;
        if (bFilter)
            values << strFilter;
        execW(DBC_MAIN, strSql, values, DBREAD::append(stackOut));
        return int(stackOut.size());
    }

    std::vector<quint64> vecChildren;
    // No order is asked for, so the rows come as SQLite finds them; the sort below gives them
    // their order.
    QString strChildren = QStringLiteral("SELECT IDChild FROM FolderTree WHERE IDParent = %1").arg(nParent);
    if (nParent == FT_KEYWORDS)
        strChildren += QStringLiteral(" AND IDChild<>%1").arg(int(FT_FAVORITES));
    execW(DBC_MAIN, strChildren, {}, DBREAD::append(vecChildren));
    if (vecChildren.empty())
        return 0;

    // Every key is read once before sorting: a look-up per comparison is far too slow for large levels.
    std::vector<SChildKeys> vecKeys;
    vecKeys.reserve(vecChildren.size());
    // Fetched once for the whole level and only where the grouping below needs it.
    const QStringList lstMountRoots = bComputer ? platform::computerRoots() : QStringList();
    const QString strFilterLower = strFilter.toLower();
    for (const quint64 nChild : vecChildren)
    {
        SChildKeys keys;
        keys.nId = nChild;
        if (nParent == FT_DESKTOP)
        {
            keys.strText = fullPath(nChild, DBI_FOLDER);
            // Popping turns the groups round: folders without a path come out first, then the
            // documents folder, then the rest from A to Z. The empty test has to stand first,
            // because m_strDocumentsPath may itself be empty and would then match every folder
            // without a path.
            keys.nGroup = keys.strText.isEmpty() ? 2 : (keys.strText == m_strDocumentsPath ? 1 : 0);
        }
        else if (bComputer)
        {
            keys.strText = fullPath(nChild, DBI_FOLDER);
            // Popped order is folders without a path, then paths that are no mount root, then the
            // roots. The match is exact and case-sensitive, so a root counts only when stored in
            // the spelling computerRoots gives.
            keys.nGroup = keys.strText.isEmpty() ? 2 : (lstMountRoots.contains(keys.strText) ? 0 : 1);
        }
        else if (eParentType == FT_CALENDAR)
            keys.nNumber = name(nChild, DBI_FOLDER).toLongLong();
        else if (nParent == FT_EVENTS)
        {
            // An album's date is its field 26, its place its field 16.
            keys.strName = name(nChild, DBI_FOLDER);
            // A missing date reads as an empty text and becomes 0, which sorts as the oldest.
            if (eSort == QLM::SORT_BY_DATE)
                keys.nNumber = folderMetadata(nChild, QLM::MF_CREATED).toLongLong();
            else if (eSort == QLM::SORT_BY_PLACE)
            {
                keys.strText = folderMetadata(nChild, QLM::MF_AUTHOR);
                // Albums without a place get the low group, so they are pushed first and popped
                // after all those with one.
                keys.nGroup = keys.strText.isEmpty() ? 0 : 1;
            }
        }
        else
        {
            keys.strName = name(nChild, DBI_FOLDER);
            // Only the tags root filters here; the other levels of this kind list every child.
            if (bFilter && !keys.strName.toLower().contains(strFilterLower))
                continue;
            // Counted only after the filter has passed the tag, since each count is a query of its
            // own.
            keys.nNumber = imageCount(nChild);
        }
        vecKeys.push_back(keys);
    }

    // Each comparator answers which child is pushed earlier, the reverse of which is popped
    // earlier. For the calendar, 2023 is pushed before 2022, so 2022 comes off the stack first.
    // Turning one comparator round turns the whole level round.
    std::function<bool(const SChildKeys&, const SChildKeys&)> fnBefore;
    if (nParent == FT_DESKTOP)
        fnBefore = [](const SChildKeys& a, const SChildKeys& b)
        {
            if (a.nGroup != b.nGroup)
                return a.nGroup < b.nGroup;
            // Within a group "b" goes before "A", so "A" is popped first.
            return compareNoCase(a.strText, b.strText) > 0;
        };
    else if (bComputer)
        // Whole paths, where drive letters were compared by their first character.
        fnBefore = [](const SChildKeys& a, const SChildKeys& b)
        {
            if (a.nGroup != b.nGroup)
                return a.nGroup < b.nGroup;
            // Compared by code unit, case included: of two paths that differ only in one letter,
            // the one with "Z" is popped before the one with "a".
            return a.strText > b.strText;
        };
    else if (eParentType == FT_CALENDAR)
        fnBefore = [](const SChildKeys& a, const SChildKeys& b) { return a.nNumber > b.nNumber; };
    else if (nParent == FT_EVENTS && eSort == QLM::SORT_BY_DATE)
        fnBefore = [](const SChildKeys& a, const SChildKeys& b)
        {
            // The latest date is pushed first, so popping begins with undated albums, then the
            // oldest. Equal dates fall back to the name, A before B.
            if (a.nNumber != b.nNumber)
                return a.nNumber > b.nNumber;
            return compareNoCase(a.strName, b.strName) > 0;
        };
    else if (nParent == FT_EVENTS && eSort == QLM::SORT_BY_PLACE)
        fnBefore = [](const SChildKeys& a, const SChildKeys& b)
        {
            if (a.nGroup != b.nGroup)
                return a.nGroup < b.nGroup;
            // Take Rome/Zoo, Paris/Beta, Paris/Alpha and one album without a place. They are
            // pushed as no place, Zoo, Beta, Alpha and popped as Alpha, Beta, Zoo, no place.
            const int nPlace = compareNoCase(a.strText, b.strText);
            if (nPlace != 0)
                return nPlace > 0;
            return compareNoCase(a.strName, b.strName) > 0;
        };
    else if (nParent == FT_KEYWORDS)
        fnBefore = [](const SChildKeys& a, const SChildKeys& b)
        {
            // Small counts are pushed first: tags with 3, 10 and 10 pictures pop as the two tens,
            // by name, and then the three.
            if (a.nNumber != b.nNumber)
                return a.nNumber < b.nNumber;
            return compareNoCase(a.strName, b.strName) > 0;
        };
    // Albums by any other sort keep the order of their tree rows.
    if (fnBefore)
        std::stable_sort(vecKeys.begin(), vecKeys.end(), fnBefore);
    for (const SChildKeys& keys : vecKeys)
        stackOut.push(keys.nId);
    return int(stackOut.size());
}

// A folder can hang below several parents, and each is pushed. The result is the stack's size, so
// start with an empty stack if it is to be the number of parents.
int COvideraDB::parentIDs(quint64 nId, std::stack<quint64>& stackOut)
{
    // The parent of FT_FAVORITES is fixed and answered without the database, here and in parentID.
    if (nId == FT_FAVORITES)
    {
        stackOut.push(FT_KEYWORDS);
        return int(stackOut.size());
    }
    execW(DBC_MAIN, QStringLiteral("SELECT IDParent FROM FolderTree WHERE IDChild=?1"), {nId},
          DBREAD::append(stackOut));
    return int(stackOut.size());
}

// Gives one parent only. With several links, LIMIT 1 without an order leaves open which one;
// parentIDs gives them all. A result of 0 means that no link was read.
quint64 COvideraDB::parentID(quint64 nId)
{
    if (nId == FT_FAVORITES)
        return FT_KEYWORDS;
    quint64 nParent = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT IDParent FROM FolderTree WHERE IDChild=?1 LIMIT 1"), {nId},
          DBREAD::value(nParent));
    return nParent;
}

int COvideraDB::imageFolders(quint64 nImageId, std::stack<quint64>& stackOut, bool bLock)
{
    // The runner takes the main lock for the statement in any case (it is re-entrant); callers that hold
    // it already pass false.
    std::optional<CCriticalSectionLocker> locker;
    if (bLock)
        locker.emplace(&m_aoLocks[DBC_MAIN]);
    execW(DBC_MAIN, QStringLiteral("SELECT IDFolder FROM FolderList WHERE IDImage=?1"), {nImageId},
          DBREAD::append(stackOut));
    return int(stackOut.size());
}

void COvideraDB::dirsToMonitoring(std::stack<_SIDFullPath>& stackOut)
{
    // A folder is watched when at least one of its FolderList rows has the type FT_DESKTOP. GROUP
    // BY brings a folder with a thousand such pictures down to one id, and idTextRows drops
    // folders whose path is null.
    const int nResult = execW(DBC_MAIN,
                              QStringLiteral("SELECT ID, FullPath FROM FolderNames WHERE ID in (SELECT IDFolder FROM "
                                             "FolderList WHERE TYPE=%1 GROUP BY IDFolder)")
                                  .arg(int(FT_DESKTOP)),
                              {}, idTextRows(stackOut));
    // The watcher would silently watch nothing: the one look-up here whose failure is worth a line.
    if (nResult != SQLITE_OK)
        ASSERT(0);
}

void COvideraDB::linkFolders(quint64 nParent, quint64 nChild)
{
    execW(DBC_MAIN, QStringLiteral("INSERT OR REPLACE INTO FolderTree (IDParent, IDChild) VALUES (?1, ?2)"),
          {nParent, nChild});
}

// An empty result can mean no row, an empty value or a failed read. setMetadata deletes the row
// when given an empty value, so the first two amount to the same for callers.
QString COvideraDB::imageMetadata(quint64 nImageId, int nField)
{
    QString strValue;
    execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=?1 AND IDMetaTag=?2"), {nImageId, nField},
          DBREAD::value(strValue));
    return strValue;
}

QString COvideraDB::folderMetadata(quint64 nFolderId, int nField)
{
    QString strValue;
    execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM FolderMetadata WHERE IDItem=?1 AND IDMetaTag=?2"),
          {nFolderId, nField}, DBREAD::value(strValue));
    return strValue;
}

// The pairs are reused here for another purpose: the number is the metadata field and the text its
// value. Their order is not defined.
int COvideraDB::imageMetadataList(quint64 nImageId, std::stack<_SIDFullPath>& stackOut)
{
    execW(DBC_MAIN, QStringLiteral("SELECT IDMetaTag, SValue FROM Metadata WHERE IDItem=?1"), {nImageId},
          idTextRows(stackOut));
    return int(stackOut.size());
}

namespace
{
// The ids as one JSON array, bound as one value whatever their number.
QByteArray idArray(const QList<quint64>& lstIds)
{
    // The ids 7 and 12 become [7,12], which json_each turns back into two rows. The size reserved
    // is only an estimate; longer ids make the array grow.
    QByteArray baIds;
    baIds.reserve(lstIds.size() * 8 + 2);
    baIds += '[';
    for (qsizetype i = 0; i < lstIds.size(); ++i)
    {
        if (i)
            baIds += ',';
        baIds += QByteArray::number(lstIds[i]);
    }
    baIds += ']';
    return baIds;
}
} // namespace

// A picture without a stored size has no entry, so a caller has to tell "not in the hash" from a
// size. The sizes stay the texts they are stored as.
QHash<quint64, QString> COvideraDB::imageFileSizes(const QList<quint64>& lstImageIds)
{
    QHash<quint64, QString> hashSizes;
    if (lstImageIds.isEmpty())
        return hashSizes;
    hashSizes.reserve(lstImageIds.size());
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDItem, SValue FROM Metadata WHERE IDMetaTag=?1 AND IDItem IN (SELECT value FROM "
                         "json_each(?2))"),
          {int(QLM::MF_FILE_SIZE), CSqlValue::utf8(idArray(lstImageIds))},
          [&hashSizes](const CDBRow& row)
          {
              if (!row.isNull(0) && !row.isNull(1))
                  hashSizes.insert(quint64(row.toInt64(0)), row.toText(1));
              return 0;
          });
    return hashSizes;
}

// Unlike imageFileSizes, this gives an entry to every picture found in Images, even one without
// any metadata. Ids not found there are left out.
QHash<quint64, COvideraDB::SImageListRow> COvideraDB::imageListRows(const QList<quint64>& lstImageIds)
{
    QHash<quint64, SImageListRow> hashRows;
    if (lstImageIds.isEmpty())
        return hashRows;
    hashRows.reserve(lstImageIds.size());
    // One pass over the metadata index per field: the guard index holds (IDItem, IDMetaTag).
    execW(DBC_MAIN,
          QStringLiteral("SELECT I.ID, I.ShortName, "
                         "(SELECT SortingValue FROM Metadata WHERE IDItem=I.ID AND IDMetaTag=?2), "
                         "(SELECT SortingValue FROM Metadata WHERE IDItem=I.ID AND IDMetaTag=?3), "
                         "(SELECT SortingValue FROM Metadata WHERE IDItem=I.ID AND IDMetaTag=?4), "
                         "(SELECT SortingValue FROM Metadata WHERE IDItem=I.ID AND IDMetaTag=?5) "
                         "FROM Images AS I WHERE I.ID IN (SELECT value FROM json_each(?1))"),
          {CSqlValue::utf8(idArray(lstImageIds)), int(QLM::MF_FILE_SIZE), int(QLM::MF_DATE_TAKEN), int(QLM::MF_WIDTH),
           int(QLM::MF_HEIGHT)},
          [&hashRows](const CDBRow& row)
          {
              // The reference is used only within this row, as inserting the next key may move the
              // hash's entries.
              SImageListRow& picture = hashRows[quint64(row.toInt64(0))];
              picture.strName = row.toText(1);
              // A subquery that finds no row yields null, which becomes 0. Columns 2 to 5 follow
              // the subqueries, whose parameters ?2 to ?5 follow the bound values, so a new field
              // must be added at the same place in all three.
              picture.nFileSize = row.isNull(2) ? 0 : row.toInt64(2);
              picture.nDateTaken = row.isNull(3) ? 0 : row.toInt64(3);
              picture.nWidth = row.isNull(4) ? 0 : int(row.toInt64(4));
              picture.nHeight = row.isNull(5) ? 0 : int(row.toInt64(5));
              return 0;
          });
    return hashRows;
}

int COvideraDB::folderMetadataList(quint64 nFolderId, std::stack<_SIDFullPath>& stackOut)
{
    execW(DBC_MAIN, QStringLiteral("SELECT IDMetaTag, SValue FROM FolderMetadata WHERE IDItem=?1"), {nFolderId},
          idTextRows(stackOut));
    return int(stackOut.size());
}

// Every item type other than DBI_IMAGE is looked up among the folders. An unknown id gives an
// empty name.
QString COvideraDB::name(quint64 nId, DB_ITEM eItem)
{
    QString strName;
    const QString strSql = eItem == DBI_IMAGE ? QStringLiteral("SELECT ShortName FROM Images WHERE ID=?1")
                                              : QStringLiteral("SELECT Name FROM FolderNames WHERE ID=?1");
    execW(DBC_MAIN, strSql, {nId}, DBREAD::value(strName));
    return strName;
}

// An id without a row still gives true, since an UPDATE that changes nothing is no error. The name
// is bound, so quotes in it need no escaping.
bool COvideraDB::setName(quint64 nId, DB_ITEM eItem, const QString& strName)
{
    const QString strSql = eItem == DBI_IMAGE ? QStringLiteral("UPDATE Images SET ShortName=?1 WHERE ID=%1")
                                              : QStringLiteral("UPDATE FolderNames SET Name=?1 WHERE ID=%1");
    return execW(DBC_MAIN, strSql.arg(nId), {strName}) == SQLITE_OK;
}

QString COvideraDB::desktopName() const
{
    return platform::shell::desktopPath();
}

// Albums and tags keep the rest of their operations apart; these two serve the tree levels here.
bool COvideraDB::addToFolder(quint64 nFolderId, quint64 nImageId, int nType)
{
    // The type decides more than a label: a row stored with FT_DESKTOP makes dirsToMonitoring list
    // its folder.
    return execW(DBC_MAIN,
                 QStringLiteral("INSERT OR REPLACE INTO FolderList (IDFolder, IDImage, TYPE) VALUES(?1, ?2, ?3)"),
                 {nFolderId, nImageId, nType}) == SQLITE_OK;
}

// One statement brings names, paths and picture counts of a whole level, sparing three look-ups
// per child. The hash has no order, and FT_FAVORITES is not left out as it is in childFolders.
QHash<quint64, COvideraDB::SChildFolderRow> COvideraDB::childFolderRows(quint64 nParentId)
{
    QHash<quint64, SChildFolderRow> hashRows;
    execW(DBC_MAIN,
          QStringLiteral("SELECT FolderNames.ID, FolderNames.Name, FolderNames.FullPath, (SELECT Count(IDImage) FROM "
                         "FolderList WHERE IDFolder=FolderNames.ID) FROM FolderTree, FolderNames WHERE "
                         "FolderTree.IDParent=?1 AND FolderNames.ID=FolderTree.IDChild"),
          {nParentId},
          [&hashRows](const CDBRow& row)
          {
              SChildFolderRow& folder = hashRows[quint64(row.toInt64(0))];
              folder.strName = row.toText(1);
              folder.strFullPath = row.toText(2);
              folder.nImages = int(row.toInt64(3));
              return 0;
          });
    return hashRows;
}

// Favourites are counted by their rating rows and not by folder membership. Any stored rating
// counts, whatever its value, until setMetadata removes the row.
int COvideraDB::imageCount(quint64 nFolderId)
{
    int nCount = 0;
    if (nFolderId == FT_FAVORITES)
        execW(DBC_MAIN,
              QStringLiteral("SELECT Count(IDItem) FROM Metadata WHERE IDMetaTag=%1").arg(int(QLM::MF_RATING)), {},
              DBREAD::value(nCount));
    else
        execW(DBC_MAIN, QStringLiteral("SELECT Count(IDImage) FROM FolderList WHERE IDFolder=?1"), {nFolderId},
              DBREAD::value(nCount));
    return nCount;
}
