/*
 * Builds the SQL statement that lists pictures as pairs of id and sort value, together with the
 * texts to bind to it. The sort order chosen at construction fixes the leading table and the
 * columns; build() then forms a base set either from search criteria or from a stack of folders,
 * narrows it with the filters and orders it. Each part is a complete SELECT joined to the others
 * by UNION, INTERSECT or EXCEPT, which SQLite applies from left to right, so the order of
 * appending is part of the meaning. Numbers are written into the statement, texts become numbered
 * parameters.
 */
#include "DB/CImageQueryBuilder.h"

#include <QStringList>

namespace
{
// Metadata fields the query reads (QLM::METADATA_FIELDS).
constexpr int FIELD_AUTHOR = QLM::MF_AUTHOR;
constexpr int FIELD_DESCRIPTION = QLM::MF_DESCRIPTION;
constexpr int FIELD_FILE_SIZE = QLM::MF_FILE_SIZE;
constexpr int FIELD_WIDTH = QLM::MF_WIDTH;
constexpr int FIELD_HEIGHT = QLM::MF_HEIGHT;
constexpr int FIELD_RATING = QLM::MF_RATING;
constexpr int FIELD_DATE_TAKEN = QLM::MF_DATE_TAKEN;

// Folder types of the tag and album criteria (COvideraDB::DB_FOLDER_TYPES).
constexpr int TYPE_EVENTS = 2;
constexpr int TYPE_KEYWORDS = 4;
// This is a folder's id, not a folder type: build() compares it with the ids it pops. The pictures
// of that folder are found by their rating row in Metadata, not through FolderList.
constexpr int FAVORITES_FOLDER = 8;

// The picture-size filter's stand-in for "no upper bound".
constexpr qint64 NO_DIMENSION_LIMIT = 1000000;

// Only integers come through here, so the result can be joined into the SQL as it is; texts have
// to take the way through textParameter().
QString number(qint64 n)
{
    return QString::number(n);
}

// Points into the caller's map, so the map must stay unchanged while the result is in use. Null
// means the key is absent; a key with an empty text still counts as present.
const QString* criterion(const CImageQueryBuilder::CRITERIA& map, int nKey)
{
    const auto it = map.find(nKey);
    return it == map.end() ? nullptr : &it->second;
}
} // namespace

CImageQueryBuilder::CImageQueryBuilder(QLM::SORTING_TYPE eSort) : m_eSort(eSort)
{
    // A user's catalogue has no planner statistics, and the engine then takes the index on the field number
    // for a short one and walks every picture's date or size. The unary plus keeps that term off the index,
    // so the row is looked up by picture once the folders or criteria have found the pictures.
    switch (eSort)
    {
    // The name stands in the picture's own row, so m_strTag stays empty. The other sorts read
    // Metadata, which has a row per field: without the field condition a picture would come back
    // once for each field, and with it a picture lacking that field is not listed at all.
    case QLM::SORT_BY_NAME:
        m_strBase = QStringLiteral(" Images ");
        m_strId = QStringLiteral("Images.ID");
        m_strSortColumn = QStringLiteral(" Images.ShortName ");
        break;
    case QLM::SORT_BY_SIZE:
        m_strBase = QStringLiteral(" Metadata ");
        m_strId = QStringLiteral("Metadata.IDItem");
        m_strSortColumn = QStringLiteral(" Metadata.SortingValue ");
        m_strTag = QStringLiteral(" AND +Metadata.IDMetaTag=") + number(FIELD_FILE_SIZE) + QStringLiteral(" ");
        break;
    default:
        // Any other sort value falls back to the date, and the member is corrected too, so that it
        // agrees with the columns chosen here.
        m_eSort = QLM::SORT_BY_DATE;
        m_strBase = QStringLiteral(" Metadata ");
        m_strId = QStringLiteral("Metadata.IDItem");
        m_strSortColumn = QStringLiteral(" Metadata.SortingValue ");
        m_strTag = QStringLiteral(" AND +Metadata.IDMetaTag=") + number(FIELD_DATE_TAKEN) + QStringLiteral(" ");
        break;
    }
}

// Accepts exactly two whole numbers with a comma between them, such as "100,200"; "100," and
// "1,2,3" are refused. The outputs are written only on success, so a caller's values survive a bad
// text.
bool CImageQueryBuilder::parseRange(const QString& strRange, qint64& nMin, qint64& nMax)
{
    const QStringList lstParts = strRange.split(QLatin1Char(','));
    if (lstParts.size() != 2 || lstParts[0].isEmpty() || lstParts[1].isEmpty())
        return false;
    // The bounds come from the search bar and its history: only numbers may reach the statement.
    bool bMin = false;
    bool bMax = false;
    const qint64 nFirst = lstParts[0].toLongLong(&bMin);
    const qint64 nSecond = lstParts[1].toLongLong(&bMax);
    if (!bMin || !bMax)
        return false;
    nMin = nFirst;
    nMax = nSecond;
    return true;
}

bool CImageQueryBuilder::parseDimensions(const QString& strRange, qint64& nMin, qint64& nMax)
{
    if (!parseRange(strRange, nMin, nMax))
        return false;
    // Only the upper bound has this special value: "500,-1" becomes 500 to 1000000.
    if (nMax == -1)
        nMax = NO_DIMENSION_LIMIT;
    return true;
}

// In SQLite a unary plus leaves the value alone but keeps the column's index from being used for
// that term. Without folders the index is welcome, and the prefix is empty.
QString CImageQueryBuilder::pin(const QString& strFolders)
{
    // A filter tied to folders must start from the folders' links; a field or folder type that the engine
    // could reach by index would lead it through every picture of that field instead.
    return strFolders.isEmpty() ? QString() : QStringLiteral("+");
}

// Every SELECT of a compound statement starts with these two columns. UNION, INTERSECT and EXCEPT
// compare whole rows, so a picture is recognised across the parts only because each part gives it
// the same id and the same sort value.
QString CImageQueryBuilder::head() const
{
    return QStringLiteral("SELECT ") + m_strId + QStringLiteral(",") + m_strSortColumn + QStringLiteral(" FROM ") +
           m_strBase;
}

// A picture linked to two matching folders or keywords is joined twice; grouping by its id leaves
// one row.
QString CImageQueryBuilder::group() const
{
    return QStringLiteral(" GROUP BY ") + m_strId + QStringLiteral(" ");
}

// Equal texts share one parameter: a search for "beach" in all five fields binds a single value
// and writes ?1 five times. The number is the list's size after appending, which matches SQLite's
// counting from 1, so m_values must not be reordered or added to elsewhere.
QString CImageQueryBuilder::textParameter(const QString& strText)
{
    auto it = m_mapParameters.find(strText);
    if (it == m_mapParameters.end())
    {
        m_values.append(CSqlValue(strText));
        it = m_mapParameters.emplace(strText, int(m_values.size())).first;
    }
    return QStringLiteral("?") + number(it->second);
}

QString CImageQueryBuilder::searchTextSelect(int nKey, const QString& strText)
{
    const QString strParameter = textParameter(strText);
    switch (nKey)
    {
    case QLM::SF_KEYWORD:
    case QLM::SF_EVENT:
        // Keywords and events are stored as folders of their own type, and a tagged picture is
        // linked to them through FolderList. ovsearch is not built into SQLite, so it must be
        // registered on the connection that prepares the statement.
        return head() + QStringLiteral(", FolderList, FolderNames WHERE FolderNames.TYPE=") +
               number(nKey == QLM::SF_KEYWORD ? TYPE_KEYWORDS : TYPE_EVENTS) +
               QStringLiteral(" AND FolderList.IDFolder=FolderNames.ID AND ovsearch(FolderNames.Name, ") +
               strParameter + QStringLiteral(") AND FolderList.IDImage=") + m_strId + QStringLiteral(" ") + m_strTag +
               group();
    case QLM::SF_DESCRIPTION:
    case QLM::SF_AUTHOR:
        // The alias keeps two Metadata rows of the same picture apart: Me holds the searched
        // field, while the unaliased row, present when sorting by date or size, delivers the sort
        // value.
        return head() + QStringLiteral(", Metadata as Me WHERE Me.IDMetaTag=") +
               number(nKey == QLM::SF_DESCRIPTION ? FIELD_DESCRIPTION : FIELD_AUTHOR) +
               QStringLiteral(" AND ovsearch(Me.SValue, ") + strParameter + QStringLiteral(") AND Me.IDItem=") +
               m_strId + QStringLiteral(" ") + m_strTag + group();
    case QLM::SF_NAME:
        // Images is joined under an alias because it is already the leading table when sorting by
        // name.
        return head() + QStringLiteral(" , Images AS Im WHERE ovsearch(Im.ShortName, ") + strParameter +
               QStringLiteral(") AND Im.ID=") + m_strId + QStringLiteral(" ") + m_strTag + group();
    }
    return QString();
}

// Both bounds are exclusive: "1000,5000" matches 1001 to 4999. strFolders is either empty or a
// condition that ends in AND, so that the field condition can follow it directly; strFolderJoin
// must then bring in the table it names.
QString CImageQueryBuilder::rangeSelect(int nField, qint64 nMin, qint64 nMax, const QString& strFolders,
                                        const QString& strFolderJoin, bool bFilter) const
{
    return head() + strFolderJoin + QStringLiteral(", Metadata as Me WHERE ") + strFolders +
           (bFilter ? QStringLiteral(" ") : QString()) + pin(strFolders) + QStringLiteral("Me.IDMetaTag=") +
           number(nField) + QStringLiteral(" AND Me.SortingValue>") + number(nMin) +
           QStringLiteral(" AND Me.SortingValue<") + number(nMax) + QStringLiteral(" AND Me.IDItem=") + m_strId +
           m_strTag;
}

// Search criteria take precedence: with pSearch set the folders are neither read nor popped,
// otherwise the stack is emptied. False means that there was neither a search nor a folder, and
// the statement is then left empty.
bool CImageQueryBuilder::build(std::stack<quint64>& folders, const CRITERIA* pSearch, const CRITERIA* pFilter,
                               bool bAscending)
{
    // Text, values and parameter map are reset together: a number remembered from an earlier run
    // would point at a value that is no longer in the list.
    m_strSql.clear();
    m_values.clear();
    m_mapParameters.clear();

    QString strQuery;
    auto unite = [&strQuery](const QString& strOperator, const QString& strSelect)
    {
        if (!strQuery.isEmpty())
            strQuery += strOperator;
        strQuery += strSelect;
    };
    const QString strUnion = QStringLiteral(" UNION ");
    const QString strIntersect = QStringLiteral(" INTERSECT ");

    QString strFilterFolders; // {FC}
    QString strFolderJoin;    // {FO}
    if (pSearch)
    {
        // A free text is looked for in all five fields and a hit in one is enough; separate texts
        // for single fields are then ignored.
        if (const QString* pText = criterion(*pSearch, QLM::SF_TEXT))
        {
            for (int nKey : {int(QLM::SF_KEYWORD), int(QLM::SF_EVENT), int(QLM::SF_DESCRIPTION), int(QLM::SF_AUTHOR),
                             int(QLM::SF_NAME)})
                unite(strUnion, searchTextSelect(nKey, *pText));
        }
        else
        {
            for (int nKey : {int(QLM::SF_KEYWORD), int(QLM::SF_EVENT), int(QLM::SF_DESCRIPTION), int(QLM::SF_AUTHOR),
                             int(QLM::SF_NAME)})
                if (const QString* pText = criterion(*pSearch, nKey))
                    unite(strUnion, searchTextSelect(nKey, *pText));
        }
        // The ranges come after all the unions, so they narrow the whole text result: keyword
        // UNION name INTERSECT date is read as (keyword UNION name) INTERSECT date. With no text
        // criterion the first valid range starts the query; a range that does not parse adds
        // nothing.
        for (const auto& [nKey, nField] : {std::pair{int(QLM::SF_DATE_RANGE), FIELD_DATE_TAKEN},
                                           std::pair{int(QLM::SF_SIZE_RANGE), FIELD_FILE_SIZE}})
        {
            qint64 nMin = 0;
            qint64 nMax = 0;
            if (const QString* pRange = criterion(*pSearch, nKey); pRange && parseRange(*pRange, nMin, nMax))
                unite(strIntersect, rangeSelect(nField, nMin, nMax, QString(), QString(), false));
        }
    }
    else
    {
        if (folders.empty())
            return false;
        // The folder set travels as one bound JSON array: however many folders "Include subfolders" brings,
        // the statement stays the same size (a long OR chain passes the engine's limit on expression depth
        // and the statement is then refused).
        QString strIds;
        bool bFavorites = false;
        // With 12, 8 and 7 popped in this order, strIds grows to "[12,7" and the 8 only sets
        // bFavorites. The closing bracket is added once it is certain that there is an ordinary
        // folder.
        while (!folders.empty())
        {
            const quint64 nFolder = folders.top();
            folders.pop();
            if (nFolder == FAVORITES_FOLDER)
            {
                bFavorites = true;
                continue;
            }
            strIds += (strIds.isEmpty() ? QStringLiteral("[") : QStringLiteral(",")) + QString::number(nFolder);
        }
        if (strIds.isEmpty())
        {
            // Only the favourites folder, named more than once: its own form, not an empty folder condition.
            buildFavourites(pFilter, bAscending);
            return true;
        }
        strIds += QLatin1Char(']');
        // The condition is reused in the filters below, which therefore refer to the same bound
        // array.
        const QString strSet = QStringLiteral(" IN (SELECT value FROM json_each(") + textParameter(strIds) +
                               QStringLiteral(")) ");
        strQuery = head() + QStringLiteral(", FolderList WHERE FolderList.IDFolder") + strSet +
                   QStringLiteral(" AND FolderList.IDImage=") + m_strId + m_strTag + group();
        // UNION drops duplicates, so a rated picture that also lies in one of the folders is
        // listed once.
        if (bFavorites)
            strQuery += strUnion + head() + QStringLiteral(", Metadata as Mme WHERE Mme.IDMetaTag=") +
                        number(FIELD_RATING) + QStringLiteral(" AND Mme.IDItem=") + m_strId + m_strTag;
        // Each filter SELECT gets its own link to the folder set. The alias Fo is needed because
        // the keyword and event filters join FolderList a second time for the tag. After a search
        // both strings stay empty and the filters run over the whole catalogue, leaving the
        // restriction to INTERSECT.
        strFilterFolders = QStringLiteral("Fo.IDFolder") + strSet + QStringLiteral(" AND Fo.IDImage=") + m_strId +
                           QStringLiteral(" AND ");
        strFolderJoin = QStringLiteral(", FolderList as Fo");
    }
    m_strSql = strQuery;
    if (pFilter)
        appendFilters(*pFilter, strFilterFolders, strFolderJoin);
    appendOrder(bAscending);
    return true;
}

// Expects m_strSql to hold the base set already and narrows it by one SELECT per criterion
// present, so a picture must satisfy all of them.
void CImageQueryBuilder::appendFilters(const CRITERIA& filter, const QString& strFolders, const QString& strFolderJoin)
{
    const QString strIntersect = QStringLiteral(" INTERSECT ");
    auto intersect = [this, &strIntersect](const QString& strSelect)
    {
        // When the base set is empty text, the first filter opens the statement, since an operator
        // needs a SELECT on its left.
        if (!m_strSql.isEmpty())
            m_strSql += strIntersect;
        m_strSql += strSelect;
    };
    const QString strHead = head() + strFolderJoin;
    const QString strPin = pin(strFolders);
    for (int nKey :
         {int(QLM::SF_KEYWORD), int(QLM::SF_EVENT), int(QLM::SF_DESCRIPTION), int(QLM::SF_AUTHOR), int(QLM::SF_RATED),
          int(QLM::SF_NAME), int(QLM::SF_DATE_RANGE), int(QLM::SF_SIZE_RANGE), int(QLM::SF_DIMENSIONS)})
    {
        const QString* pValue = criterion(filter, nKey);
        if (!pValue)
            continue;
        qint64 nMin = 0;
        qint64 nMax = 0;
        switch (nKey)
        {
        case QLM::SF_KEYWORD:
        case QLM::SF_EVENT:
            intersect(strHead + QStringLiteral(", FolderList, FolderNames WHERE ") + strFolders + QStringLiteral(" ") +
                      strPin + QStringLiteral("FolderNames.TYPE=") +
                      number(nKey == QLM::SF_KEYWORD ? TYPE_KEYWORDS : TYPE_EVENTS) +
                      QStringLiteral(" AND FolderList.IDFolder=FolderNames.ID AND ovsearch(FolderNames.Name, ") +
                      textParameter(*pValue) + QStringLiteral(") AND FolderList.IDImage=") + m_strId +
                      QStringLiteral(" ") + m_strTag);
            break;
        case QLM::SF_DESCRIPTION:
        case QLM::SF_AUTHOR:
            intersect(strHead + QStringLiteral(", Metadata as Me WHERE ") + strFolders + QStringLiteral(" ") + strPin +
                      QStringLiteral("Me.IDMetaTag=") +
                      number(nKey == QLM::SF_DESCRIPTION ? FIELD_DESCRIPTION : FIELD_AUTHOR) +
                      QStringLiteral(" AND ovsearch(Me.SValue, ") + textParameter(*pValue) +
                      QStringLiteral(") AND Me.IDItem=") + m_strId + m_strTag);
            break;
        // Having a rating row is enough; neither the criterion's text nor the rating's value is
        // looked at.
        case QLM::SF_RATED:
            intersect(strHead + QStringLiteral(", Metadata as Me WHERE ") + strFolders + QStringLiteral(" ") + strPin +
                      QStringLiteral("Me.IDMetaTag=") + number(FIELD_RATING) + QStringLiteral(" AND Me.IDItem=") +
                      m_strId + m_strTag);
            break;
        case QLM::SF_NAME:
            intersect(strHead + QStringLiteral(" , Images AS Im WHERE ") + strFolders +
                      QStringLiteral(" ovsearch(Im.ShortName, ") + textParameter(*pValue) +
                      QStringLiteral(") AND Im.ID=") + m_strId + m_strTag);
            break;
        // A range that does not parse leaves the result as it was instead of emptying it.
        case QLM::SF_DATE_RANGE:
        case QLM::SF_SIZE_RANGE:
            if (parseRange(*pValue, nMin, nMax))
                intersect(rangeSelect(nKey == QLM::SF_DATE_RANGE ? FIELD_DATE_TAKEN : FIELD_FILE_SIZE, nMin, nMax,
                                      strFolders, strFolderJoin, true));
            break;
        case QLM::SF_DIMENSIONS:
            if (parseDimensions(*pValue, nMin, nMax))
            {
                // Together the two parts demand that the longer side lies in the range. With
                // "800,1600", 1200x900 passes; 2000x900 enters through its height and is taken out
                // again for its width; 700x500 does not enter.
                const QString strW = number(FIELD_WIDTH);
                const QString strH = number(FIELD_HEIGHT);
                const QString strMin = number(nMin);
                const QString strMax = number(nMax);
                // A side in range, minus the pictures with a side at or above the maximum.
                intersect(strHead + QStringLiteral(", Metadata as Me WHERE ") + strFolders + QStringLiteral(" ((") +
                          strPin + QStringLiteral("Me.IDMetaTag=") + strW + QStringLiteral(" AND Me.SortingValue>=") +
                          strMin + QStringLiteral(" AND Me.SortingValue<") + strMax + QStringLiteral(") OR (") +
                          strPin + QStringLiteral("Me.IDMetaTag=") + strH + QStringLiteral(" AND Me.SortingValue>=") +
                          strMin + QStringLiteral(" AND Me.SortingValue<") + strMax +
                          QStringLiteral(")) AND Me.IDItem=") + m_strId + m_strTag + QStringLiteral(" GROUP BY ") +
                          m_strId);
                // EXCEPT acts on everything to its left, and the INTERSECT just added ensures that
                // there is something. Folder condition and columns are the same as above, so the
                // rows to be removed compare equal.
                m_strSql += QStringLiteral(" EXCEPT ") + strHead + QStringLiteral(", Metadata as Me WHERE ") +
                            strFolders + QStringLiteral(" ((") + strPin + QStringLiteral("Me.IDMetaTag=") + strW +
                            QStringLiteral(" AND Me.SortingValue>=") + strMax + QStringLiteral(") OR (") + strPin +
                            QStringLiteral("Me.IDMetaTag=") + strH + QStringLiteral(" AND Me.SortingValue>=") + strMax +
                            QStringLiteral(")) AND Me.IDItem=") + m_strId + m_strTag + QStringLiteral(" GROUP BY ") +
                            m_strId;
            }
            break;
        }
    }
}

// Lists the pictures that have a rating row, here called M, in a single SELECT. Of the filter only
// the dimensions take part, and no text is bound, so m_values stays empty.
void CImageQueryBuilder::buildFavourites(const CRITERIA* pFilter, bool bAscending)
{
    m_strSql.clear();
    m_values.clear();
    m_mapParameters.clear();

    QString strWhere = QStringLiteral(" WHERE ");
    QString strGroup;
    qint64 nMin = 0;
    qint64 nMax = 0;
    const QString* pDimensions = pFilter ? criterion(*pFilter, QLM::SF_DIMENSIONS) : nullptr;
    // The size rule is put into one condition: Me is a side inside the range, Me2 the other side,
    // which must be below the maximum. Both sides therefore need a row in Metadata. With
    // "800,1600", 2000x900 fails because its height fits but its width as Me2 does not.
    if (pDimensions && parseDimensions(*pDimensions, nMin, nMax))
    {
        const QString strW = number(FIELD_WIDTH);
        const QString strH = number(FIELD_HEIGHT);
        const QString strMin = number(nMin);
        const QString strMax = number(nMax);
        // The rated pictures lead; every picture's width or height would be far more rows.
        strWhere = QStringLiteral(", Metadata as Me, Metadata as Me2 WHERE ((+Me.IDMetaTag=") + strW +
                   QStringLiteral(" AND Me.SortingValue>=") + strMin + QStringLiteral(" AND Me.SortingValue<") +
                   strMax + QStringLiteral(" AND Me2.IDMetaTag=") + strH + QStringLiteral(" AND Me2.SortingValue<") +
                   strMax + QStringLiteral(" AND Me2.IDItem=Me.IDItem) OR (+Me.IDMetaTag=") + strH +
                   QStringLiteral(" AND Me.SortingValue>=") + strMin + QStringLiteral(" AND Me.SortingValue<") +
                   strMax + QStringLiteral(" AND Me2.IDMetaTag=") + strW + QStringLiteral(" AND Me2.SortingValue<") +
                   strMax + QStringLiteral(" AND Me2.IDItem=Me.IDItem)) AND M.IDItem=Me.IDItem AND ");
        // When both sides are in range, as with 1200x900 for "800,1600", both halves of the OR
        // match with Me and Me2 swapped, and the picture would appear twice without the grouping.
        strGroup = QStringLiteral(" GROUP BY M.IDItem ");
    }
    // strWhere ends either in WHERE or in AND, so the join conditions can follow in both cases.
    // The selected columns have to be those the constructor chose, because appendOrder() sorts by
    // m_strSortColumn.
    if (m_eSort == QLM::SORT_BY_NAME)
        m_strSql = QStringLiteral("SELECT Images.ID, Images.ShortName FROM Images, Metadata as M ") + strWhere +
                   QStringLiteral(" Images.ID=M.IDItem AND M.IDMetaTag=") + number(FIELD_RATING) + strGroup;
    else
        m_strSql = QStringLiteral("SELECT Metadata.IDItem, Metadata.SortingValue FROM Metadata, Metadata as M ") +
                   strWhere + QStringLiteral(" Metadata.IDItem=M.IDItem AND +Metadata.IDMetaTag=") +
                   number(m_eSort == QLM::SORT_BY_SIZE ? FIELD_FILE_SIZE : FIELD_DATE_TAKEN) +
                   QStringLiteral(" AND M.IDMetaTag=") + number(FIELD_RATING) + strGroup;
    appendOrder(bAscending);
}

// Has to be the last step: in a compound statement ORDER BY may stand only after the final SELECT,
// where it sorts the combined result, and its term must be one of the result columns, which head()
// ensures. For an ascending list of a, b, c the rows arrive as c, b, a.
void CImageQueryBuilder::appendOrder(bool bAscending)
{
    // The caller pops the stack and so reads the rows last first.
    m_strSql += QStringLiteral(" ORDER BY ") + m_strSortColumn +
                (bAscending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}
