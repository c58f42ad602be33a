// The calendar of years, months and days: folders of type 3 under root 3 that a picture joins by its date
// taken, their look-ups by number and the cleaning of the empty ones.

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"
#include "tools/FileTime.h"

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
        if (execW(DBC_MAIN,
                  QStringLiteral("SELECT SValue FROM Metadata WHERE IDMetaTag = ") + number(QLM::MF_DATE_TAKEN) +
                      QStringLiteral(" and IDItem = ") + number(qint64(nImage)),
                  {}, DBREAD::value(nDateTaken)) != SQLITE_OK)
        {
            ASSERT(0);
            return;
        }
    }
    // Without a date taken the picture would land in the year 1601.
    SYSTEMTIME date{};
    if (nDateTaken <= 0 || !g_fileTimeToSystemTime(nDateTaken, &date))
        return;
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
