// The calendar of years, months and days: folders of type 3 under root 3 that a picture joins by its date
// taken, their look-ups by number and the cleaning of the empty ones.

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"
#include "tools/FileTime.h"

#include <algorithm>
#include <vector>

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

quint64 COvideraDB::fileIntoCalendarLevel(quint64 nParent, int nNumber, quint64 nImage)
{
    const QString strType = number(FT_CALENDAR);
    // The look-up and the creation under one hold, so that two threads filing pictures of a new date get
    // one folder per level (the lock is re-entrant: addFolder takes it again).
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const QString strLookUp =
        nParent == FT_CALENDAR
            ? QStringLiteral("SELECT ID FROM FolderNames WHERE Name = ") + number(nNumber) +
                  QStringLiteral(" and Type = ") + strType
            : QStringLiteral("SELECT FolderTree.IDChild FROM FolderNames, FolderTree WHERE FolderTree.IDChild = "
                             "FolderNames.ID AND FolderTree.IDParent = ") +
                  number(qint64(nParent)) + QStringLiteral(" and FolderNames.Name = ") + number(nNumber) +
                  QStringLiteral(" and FolderNames.Type = ") + strType;
    quint64 nFolder = 0;
    if (execW(DBC_MAIN, strLookUp, {}, DBREAD::value(nFolder)) != SQLITE_OK)
    {
        ASSERT(0);
        return 0;
    }
    if (!nFolder)
        nFolder = addFolder(nParent, FT_CALENDAR, QString::number(nNumber), QString());
    if (!nFolder)
    {
        ASSERT(0);
        return 0;
    }
    if (execW(DBC_MAIN, QStringLiteral("INSERT OR REPLACE INTO FolderList (IDFolder, IDImage, TYPE) VALUES (") +
                            number(qint64(nFolder)) + QStringLiteral(", ") + number(qint64(nImage)) +
                            QStringLiteral(", ") + strType + QStringLiteral(")")) != SQLITE_OK)
    {
        ASSERT(0);
        return 0;
    }
    return nFolder;
}

void COvideraDB::makeCalendarEntry(quint64 nImage, _SImageCalendar* pCalendar)
{
    qint64 nDateTaken = 0;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (!m_apConnections[DBC_MAIN])
            return;
        if (execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM Metadata WHERE IDMetaTag=?1 AND IDItem=?2"),
                  {int(QLM::MF_DATE_TAKEN), nImage}, DBREAD::value(nDateTaken)) != SQLITE_OK)
        {
            ASSERT(0);
            return;
        }
    }
    fileIntoCalendar(nImage, pCalendar, nDateTaken);
}

void COvideraDB::fileIntoCalendar(quint64 nImage, _SImageCalendar* pCalendar, qint64 nDateTaken)
{
    // Without a date taken the picture would land in the year 1601.
    SYSTEMTIME date{};
    if (nDateTaken <= 0 || !g_fileTimeToSystemTime(nDateTaken, &date))
        return;
    // Pictures come by the day: when the day's folder is there already, one statement files the picture
    // under its year, month and day and answers the three folders. A folder is always made after its parent
    // (and ids only grow), so the smallest id is the year's and the largest the day's.
    std::vector<quint64> vecFolders;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (!m_apConnections[DBC_MAIN])
            return;
        static const QString s_strFileIntoDay = QStringLiteral(
            "WITH day(Y, M, D) AS MATERIALIZED (SELECT y.ID, m.ID, d.ID FROM FolderNames y, FolderTree ym, "
            "FolderNames m, FolderTree md, FolderNames d WHERE y.Name = ?1 AND y.TYPE = ?5 AND ym.IDParent = y.ID "
            "AND m.ID = ym.IDChild AND m.Name = ?2 AND m.TYPE = ?5 AND md.IDParent = m.ID AND d.ID = md.IDChild "
            "AND d.Name = ?3 AND d.TYPE = ?5 LIMIT 1) "
            "INSERT OR REPLACE INTO FolderList (IDFolder, IDImage, TYPE) "
            "SELECT Y, ?4, ?5 FROM day UNION ALL SELECT M, ?4, ?5 FROM day UNION ALL SELECT D, ?4, ?5 FROM day "
            "RETURNING IDFolder");
        execW(DBC_MAIN, s_strFileIntoDay, {int(date.wYear), int(date.wMonth), int(date.wDay), nImage, int(FT_CALENDAR)},
              DBREAD::append(vecFolders));
    }
    if (vecFolders.size() == 3)
    {
        std::sort(vecFolders.begin(), vecFolders.end());
        if (pCalendar)
            *pCalendar = {vecFolders[0], vecFolders[1], vecFolders[2]};
        return;
    }
    // A new day (or month, or year): level by level, each made when missing.
    const quint64 nYear = fileIntoCalendarLevel(FT_CALENDAR, date.wYear, nImage);
    const quint64 nMonth = nYear ? fileIntoCalendarLevel(nYear, date.wMonth, nImage) : 0;
    const quint64 nDay = nMonth ? fileIntoCalendarLevel(nMonth, date.wDay, nImage) : 0;
    if (nDay && pCalendar)
        *pCalendar = {nYear, nMonth, nDay};
}

void COvideraDB::updateCalendarEntry(quint64 nImage)
{
    // The old calendar folders and the new ones both change; a folder in both is reported twice.
    std::stack<quint64> folders;
    imageFolders(nImage, folders);
    removeFromFolders(nImage);
    makeCalendarEntry(nImage);
    imageFolders(nImage, folders);
    removeEmptyCalendarFolders();
    tellFolder(FT_CALENDAR);
    for (; !folders.empty(); folders.pop())
        tellFolder(folders.top());
}
