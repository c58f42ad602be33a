// The virtual folders that group pictures without moving files: albums (events), tags (keywords) and the
// favourites, with their links, lists, counts, album places and dates, and the cleaning of empty ones.

#include "DB/COvideraDB.h"

#include <QStringList>

#include "tools/CLogger.h"

namespace
{
constexpr int FAVORITES = COvideraDB::FT_FAVORITES;
// An album keeps its place and its date in the folder metadata fields of author and creation time.
constexpr int EVENT_PLACE = QLM::MF_AUTHOR;
constexpr int EVENT_DATE = QLM::MF_CREATED;

// Up to this many pictures the common folders are asked with an inline list; more go through a temporary
// table, so that neither the statement nor the engine's expression limits grow with the selection.
constexpr size_t COMMON_FOLDERS_INLINE = 256;
constexpr int COMMON_FOLDERS_CHUNK = 500;

QString number(quint64 n)
{
    return QString::number(n);
}

// The tags of a picture, by name; the favourites row never counts as a tag.
QString imageKeywordsStatement(const QString& strHead, quint64 nImage)
{
    return strHead + number(FAVORITES) +
           QStringLiteral(" AND FolderNames.ID=FolderList.IDFolder AND FolderNames.TYPE=") +
           number(COvideraDB::FT_KEYWORDS) + QStringLiteral(" AND FolderList.IDImage=") + number(nImage) +
           QStringLiteral(" ORDER BY FolderNames.Name");
}

QString imageEventsStatement(quint64 nImage)
{
    return QStringLiteral("SELECT IDFolder FROM FolderList WHERE TYPE=") + number(COvideraDB::FT_EVENTS) +
           QStringLiteral(" AND IDImage=") + number(nImage);
}

QString idList(std::set<quint64>::const_iterator itBegin, std::set<quint64>::const_iterator itEnd,
               const QString& strSeparator)
{
    QStringList lstIds;
    for (auto it = itBegin; it != itEnd; ++it)
        lstIds << number(*it);
    return lstIds.join(strSeparator);
}
} // namespace

quint64 COvideraDB::addEvent(quint64 nParent, const QString& strName, bool* pbExisted)
{
    // The look-up and the creation under one hold, so that two threads get one album.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    quint64 nId = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT FolderNames.ID FROM FolderNames, FolderTree WHERE FolderNames.ID=FolderTree.IDChild "
                         "AND FolderTree.IDParent=") +
              number(nParent) + QStringLiteral(" AND FolderNames.TYPE=") + number(FT_EVENTS) +
              QStringLiteral(" AND FolderNames.Name=?1"),
          {strName}, DBREAD::value(nId));
    if (pbExisted)
        *pbExisted = nId != 0;
    return nId ? nId : addFolder(nParent, FT_EVENTS, strName, QString());
}

quint64 COvideraDB::addKeyword(const QString& strName, bool* pbExisted)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const quint64 nId = findKeyword(strName);
    if (pbExisted)
        *pbExisted = nId != 0;
    return nId ? nId : addFolder(FT_KEYWORDS, FT_KEYWORDS, strName, QString());
}

quint64 COvideraDB::keywordID(const QString& strName, bool bCreate)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const quint64 nId = findKeyword(strName);
    return nId || !bCreate ? nId : addFolder(FT_KEYWORDS, FT_KEYWORDS, strName, QString());
}

quint64 COvideraDB::findKeyword(const QString& strName)
{
    quint64 nId = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE Name=?1 AND TYPE=") + number(FT_KEYWORDS),
          {strName}, DBREAD::value(nId));
    return nId;
}

quint64 COvideraDB::findEvent(const QString& strName)
{
    if (strName.isNull())
        return 0;
    quint64 nId = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE Name=?1 AND TYPE=") + number(FT_EVENTS), {strName},
          DBREAD::value(nId));
    return nId;
}

bool COvideraDB::addToEvent(quint64 nEvent, quint64 nImage)
{
    return addToFolder(nEvent, nImage, FT_EVENTS);
}

bool COvideraDB::addToKeyword(quint64 nKeyword, quint64 nImage)
{
    return addToFolder(nKeyword, nImage, FT_KEYWORDS);
}

bool COvideraDB::removeFromFolder(quint64 nFolder, quint64 nImage)
{
    return execW(DBC_MAIN, QStringLiteral("DELETE from FolderList WHERE IDImage=") + number(nImage) +
                               QStringLiteral(" AND IDFolder=") + number(nFolder)) == SQLITE_OK;
}

bool COvideraDB::removeFromFolders(quint64 nImage)
{
    return execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderList WHERE IDImage=") + number(nImage) +
                               QStringLiteral(" AND TYPE=") + number(FT_CALENDAR)) == SQLITE_OK;
}

int COvideraDB::keywordNames(quint64 nImage, std::stack<QString>& out)
{
    execW(DBC_MAIN,
          imageKeywordsStatement(
              QStringLiteral("SELECT FolderNames.Name FROM FolderNames, FolderList WHERE FolderNames.ID<>"), nImage),
          {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::imageKeywords(quint64 nImage, std::stack<std::pair<quint64, QString>>& out)
{
    execW(DBC_MAIN,
          imageKeywordsStatement(
              QStringLiteral(
                  "SELECT FolderNames.ID, FolderNames.Name FROM FolderNames, FolderList WHERE FolderNames.ID<>"),
              nImage),
          {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::imageKeywordIDs(quint64 nImage, std::stack<quint64>& out)
{
    execW(DBC_MAIN,
          imageKeywordsStatement(
              QStringLiteral("SELECT FolderNames.ID FROM FolderNames, FolderList WHERE  FolderNames.ID<>"), nImage),
          {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::allKeywordNames(std::stack<QString>& out)
{
    execW(DBC_MAIN,
          QStringLiteral("SELECT Name FROM FolderNames WHERE ID<>") + number(FAVORITES) + QStringLiteral(" AND TYPE=") +
              number(FT_KEYWORDS) + QStringLiteral(" ORDER BY Name"),
          {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::allEvents(std::stack<quint64>& out)
{
    execW(DBC_MAIN,
          QStringLiteral("SELECT FolderNames.ID FROM FolderNames WHERE FolderNames.ID>") + number(FAVORITES) +
              QStringLiteral(" AND FolderNames.TYPE=") + number(FT_EVENTS) +
              QStringLiteral(" ORDER BY FolderNames.Name DESC"),
          {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::imageEvents(quint64 nImage, std::stack<quint64>& out)
{
    execW(DBC_MAIN, imageEventsStatement(nImage), {}, DBREAD::append(out));
    return int(out.size());
}

int COvideraDB::imageEventSet(quint64 nImage, std::set<quint64>& out)
{
    execW(DBC_MAIN, imageEventsStatement(nImage), {}, DBREAD::insert(out));
    return int(out.size());
}

void COvideraDB::allEventPlaces(std::stack<QString>& out)
{
    execW(DBC_MAIN,
          QStringLiteral("SELECT SValue FROM FolderMetadata WHERE IDMetaTag=") + number(EVENT_PLACE) +
              QStringLiteral(" ORDER BY SValue Desc"),
          {}, DBREAD::append(out));
}

int COvideraDB::commonFolders(std::stack<quint64>& images, int nType, std::stack<quint64>& out)
{
    // A picture named twice is still one picture that every folder must hold.
    std::set<quint64> setImages;
    while (!images.empty())
    {
        setImages.insert(images.top());
        images.pop();
    }
    if (setImages.empty())
        return int(out.size());
    // A folder common to all holds the first picture too: where that one is in no folder of the type, neither
    // is the selection, and the large statement below is not needed.
    bool bFirstHeld = false;
    execW(DBC_MAIN, QStringLiteral("SELECT 1 FROM FolderList WHERE TYPE=?1 AND IDImage=?2 LIMIT 1"),
          {nType, *setImages.begin()},
          [&bFirstHeld](const CDBRow&)
          {
              bFirstHeld = true;
              return 1;
          });
    if (!bFirstHeld)
        return int(out.size());

    // One grouped statement in place of a self-join per picture, which the engine caps at 64 tables.
    const QString strHead = QStringLiteral("SELECT IDFolder FROM FolderList WHERE TYPE=") + number(quint64(nType)) +
                            QStringLiteral(" AND IDImage IN (");
    const QString strTail =
        QStringLiteral(") GROUP BY IDFolder HAVING COUNT(DISTINCT IDImage)=") + number(quint64(setImages.size()));
    if (setImages.size() <= COMMON_FOLDERS_INLINE)
    {
        execW(DBC_MAIN, strHead + idList(setImages.begin(), setImages.end(), QStringLiteral(",")) + strTail, {},
              DBREAD::append(out));
        return int(out.size());
    }

    // The temporary table is private to the main connection; its lock keeps other callers out meanwhile.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    if (execW(DBC_MAIN, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS CommonImages (ID INTEGER PRIMARY KEY)")) !=
            SQLITE_OK ||
        execW(DBC_MAIN, QStringLiteral("DELETE FROM temp.CommonImages")) != SQLITE_OK)
    {
        ASSERT(0);
        return int(out.size());
    }
    bool bFilled = true;
    for (auto it = setImages.begin(); bFilled && it != setImages.end();)
    {
        auto itEnd = it;
        for (int i = 0; i < COMMON_FOLDERS_CHUNK && itEnd != setImages.end(); ++i)
            ++itEnd;
        bFilled = execW(DBC_MAIN, QStringLiteral("INSERT INTO temp.CommonImages (ID) VALUES (") +
                                      idList(it, itEnd, QStringLiteral("),(")) + QStringLiteral(")")) == SQLITE_OK;
        it = itEnd;
    }
    // A partly filled table would answer for fewer pictures than the selection.
    if (VERIFY(bFilled))
        execW(DBC_MAIN, strHead + QStringLiteral("SELECT ID FROM temp.CommonImages") + strTail, {},
              DBREAD::append(out));
    execW(DBC_MAIN, QStringLiteral("DELETE FROM temp.CommonImages"));
    return int(out.size());
}

bool COvideraDB::setEventPlace(quint64 nEvent, const QString& strPlace)
{
    return setMetadataW(nEvent, DBI_FOLDER, QLM::METADATA_FIELDS(EVENT_PLACE), strPlace, 0);
}

QString COvideraDB::eventPlace(quint64 nEvent)
{
    return folderMetadata(nEvent, EVENT_PLACE);
}

qint64 COvideraDB::eventDate(quint64 nEvent)
{
    qint64 nDate = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT SValue from FolderMetadata where IDItem=") + number(nEvent) +
              QStringLiteral(" and IDMetaTag=") + number(EVENT_DATE),
          {}, DBREAD::value(nDate));
    return nDate;
}

bool COvideraDB::folderHasImages(quint64 nFolder)
{
    quint64 nImage = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDImage FROM FolderList WHERE IDFolder=") + number(nFolder) +
              QStringLiteral(" LIMIT 1"),
          {}, DBREAD::value(nImage));
    return nImage != 0;
}

bool COvideraDB::hasChildren(quint64 nFolder)
{
    quint64 nChild = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDChild FROM FolderTree WHERE IDParent=") + number(nFolder) +
              QStringLiteral(" LIMIT 1"),
          {}, DBREAD::value(nChild));
    return nChild != 0;
}

bool COvideraDB::folderExists(quint64 nFolder)
{
    if (nFolder == FAVORITES)
        return true;
    quint64 nId = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM FolderNames WHERE ID=") + number(nFolder), {}, DBREAD::value(nId));
    return nId != 0;
}

int COvideraDB::folderType(quint64 nFolder)
{
    int nType = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT TYPE FROM FolderNames WHERE ID=") + number(nFolder), {},
          DBREAD::value(nType));
    return nType;
}

bool COvideraDB::isInFolders(std::stack<quint64>& folders, quint64 nImage)
{
    // One bound JSON array however many folders a view names (an OR chain passes the engine's limits).
    QString strIds;
    for (; !folders.empty(); folders.pop())
        strIds += (strIds.isEmpty() ? QStringLiteral("[") : QStringLiteral(",")) + number(folders.top());
    if (strIds.isEmpty())
        return false;
    strIds += QLatin1Char(']');
    quint64 nFound = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDImage FROM FolderList WHERE IDImage=?1 AND IDFolder IN "
                         "(SELECT value FROM json_each(?2)) LIMIT 1"),
          {nImage, strIds}, DBREAD::value(nFound));
    return nFound != 0;
}

bool COvideraDB::isNotInCalendar(quint64 nImage)
{
    quint64 nFound = 0;
    execW(DBC_MAIN,
          QStringLiteral("SELECT IDImage FROM FolderList WHERE TYPE=") + number(FT_CALENDAR) +
              QStringLiteral(" AND IDImage=") + number(nImage) + QStringLiteral(" LIMIT 1"),
          {}, DBREAD::value(nFound));
    return nFound == 0;
}

void COvideraDB::notifyImageFolders(quint64 nImage)
{
    std::stack<quint64> folders;
    imageFolders(nImage, folders);
    for (; !folders.empty(); folders.pop())
        tellFolder(folders.top());
}

void COvideraDB::removeEmptyVirtualFolders(DB_FOLDER_TYPES eType)
{
    const QString strType = number(eType);
    // The favourites row is of its own type but hangs under the tags root; it holds no FolderList rows.
    const QString strNotFavorites =
        eType == FT_KEYWORDS ? QStringLiteral("ID<>") + number(FAVORITES) + QStringLiteral(" AND ") : QString();
    const QString strFilled = QStringLiteral("(SELECT IDFolder FROM FolderList WHERE TYPE=") + strType +
                              QStringLiteral(" GROUP BY IDFolder)");
    // One hold for both, so that no reader sees the links gone and the rows still there.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderTree WHERE IDChild IN (SELECT ID FROM FolderNames WHERE ") +
                        strNotFavorites + QStringLiteral("TYPE=") + strType + QStringLiteral(") AND IDChild NOT IN ") +
                        strFilled);
    execW(DBC_MAIN, QStringLiteral("DELETE FROM FolderNames WHERE ID<>") + strType + QStringLiteral(" AND ") +
                        strNotFavorites + QStringLiteral("TYPE=") + strType + QStringLiteral(" AND ID NOT IN ") +
                        strFilled);
}

void COvideraDB::removeEmptyEvents()
{
    removeEmptyVirtualFolders(FT_EVENTS);
}

void COvideraDB::removeEmptyKeywords()
{
    removeEmptyVirtualFolders(FT_KEYWORDS);
}
