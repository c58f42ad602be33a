#pragma once

// Assembles the one compound statement of the picture query (COvideraDB::images) from its fixed
// fragments: the folders or the search criteria, then each of the user's filters as an INTERSECT, then
// the order. The folder set (one JSON array read through json_each) and the texts of the criteria are
// bound (?1, ?2, ...), never spliced; range bounds are parsed as numbers and written in decimal, and a
// bound that is no number drops its clause. Pure text work with no lock: the catalogue runs the result
// under the main connection's lock. Used on any thread.

#include <QString>

#include <map>
#include <stack>

#include "DB/CDBStatement.h"
#include "QLM.h"

class CImageQueryBuilder
{
public:
    using CRITERIA = std::map<int, QString>;

    // Sort types other than name and size sort by date taken.
    explicit CImageQueryBuilder(QLM::SORTING_TYPE eSort);

    // The general form. With a search map the folders are not used (nor popped); without one every folder
    // is popped, and an empty stack gives false and no statement. Folder 8 among the folders unites the
    // favourites with the folders' pictures.
    bool build(std::stack<quint64>& folders, const CRITERIA* pSearch, const CRITERIA* pFilter, bool bAscending);
    // The favourites form: every rated picture, restricted only by the filter's key 8.
    void buildFavourites(const CRITERIA* pFilter, bool bAscending);

    const QString& sql() const { return m_strSql; }
    const SQL_VALUES& values() const { return m_values; }

    // "min,max" split into exactly two non-empty parts that both read as 64-bit numbers; false otherwise.
    static bool parseRange(const QString& strRange, qint64& nMin, qint64& nMax);
    // The same for the picture-size filter, whose max of -1 stands for no upper bound.
    static bool parseDimensions(const QString& strRange, qint64& nMin, qint64& nMax);

private:
    // "+" before a filter's field test when the filter is tied to folders, else nothing.
    static QString pin(const QString& strFolders);
    QString head() const;
    QString group() const;
    // The bound parameter of a criterion's text; equal texts share one.
    QString textParameter(const QString& strText);
    // The search-form sub-select of a text key (tag, album, description, author, file name).
    QString searchTextSelect(int nKey, const QString& strText);
    // A filter's restriction to the folders ({FC}) comes between WHERE and the field test.
    QString rangeSelect(int nField, qint64 nMin, qint64 nMax, const QString& strFolders, const QString& strFolderJoin,
                        bool bFilter) const;
    void appendFilters(const CRITERIA& filter, const QString& strFolders, const QString& strFolderJoin);
    void appendOrder(bool bAscending);

    QLM::SORTING_TYPE m_eSort;
    QString m_strId;
    QString m_strSortColumn;
    QString m_strBase;
    QString m_strTag;
    QString m_strSql;
    SQL_VALUES m_values;
    std::map<QString, int> m_mapParameters; // text -> parameter number
};
