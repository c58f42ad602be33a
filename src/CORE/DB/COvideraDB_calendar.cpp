// The calendar of years, months and days: folders of type 3 under root 3 that a picture joins by its date
// taken, their look-ups by number and the cleaning of the empty ones.

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"

namespace
{
QString number(qint64 n)
{
    return QString::number(n);
}

// The calendar folder of that name (a number) whose parent is the result of the parent select.
QString childNamed(const QString& strParentSelect, int nName)
{
    const QString strType = number(COvideraDB::FT_CALENDAR);
    return QStringLiteral("SELECT IDChild FROM FolderTree WHERE FolderTree.IDParent = ") + strParentSelect +
           QStringLiteral(" AND IDChild in (select id from FolderNames where name = ") + number(nName) +
           QStringLiteral(" and type = ") + strType + QStringLiteral(")");
}

QString yearSelect(int nYear)
{
    return QStringLiteral("( select id from FolderNames where name = ") + number(nYear) +
           QStringLiteral(" and type = ") + number(COvideraDB::FT_CALENDAR) + QStringLiteral(")");
}
} // namespace

int COvideraDB::calendarYears(int nFirstYear, int nLastYear, std::stack<quint64>& out)
{
    const QString strType = number(FT_CALENDAR);
    execW(
        DBC_MAIN,
        QStringLiteral("SELECT FolderNames.ID FROM FolderNames,FolderTree WHERE FolderNames.ID=FolderTree.IDChild AND "
                       "FolderTree.IDParent=") +
            strType + QStringLiteral(" AND CAST(FolderNames.Name AS INT) >= ") + number(nFirstYear) +
            QStringLiteral(" AND CAST(FolderNames.Name AS INT) <= ") + number(nLastYear) +
            QStringLiteral(" AND FolderNames.TYPE=") + strType + QStringLiteral(" ORDER BY FolderNames.Name DESC"),
        {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::calendarMonth(int nYear, int nMonth, std::stack<quint64>& out)
{
    execW(DBC_MAIN, childNamed(yearSelect(nYear), nMonth), {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::calendarDay(int nYear, int nMonth, int nDay, std::stack<quint64>& out)
{
    execW(DBC_MAIN, childNamed(QStringLiteral("(") + childNamed(yearSelect(nYear), nMonth) + QStringLiteral(")"), nDay),
          {}, DBREAD::append(out));
    return int(out.size());
}

void COvideraDB::removeEmptyCalendarFolders()
{
    removeEmptyVirtualFolders(FT_CALENDAR);
}
