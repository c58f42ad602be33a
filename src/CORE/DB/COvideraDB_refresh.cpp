// Bringing a picture's row up to date after its file changed on disk (saved by the program, put back from
// the backup copy, written by another program) or got a new name. The picture keeps its id in both cases,
// and with it its tags, albums, rating and calendar links.

#include "DB/COvideraDB.h"

#include <QFile>
#include <QFileInfo>

#include "tools/CLogger.h"

namespace
{
struct SFileState
{
    qint64 nCreation = 0;
    qint64 nLastWrite = 0;
    quint64 nSize = 0;
};

// From the listing the caller already has, or else from the file system; false when neither answers.
bool readFileState(const QString& strPath, const COvideraDB::SFileAttributeData* pAttributes, SFileState& rState)
{
    if (pAttributes)
    {
        rState.nCreation = g_fileTimeToInt64(&pAttributes->ftCreationTime);
        rState.nLastWrite = g_fileTimeToInt64(&pAttributes->ftLastWriteTime);
        rState.nSize = (quint64(pAttributes->nFileSizeHigh) << 32) | pAttributes->nFileSizeLow;
        return true;
    }
    if (strPath.isEmpty() || !g_fileTimes(strPath, &rState.nCreation, &rState.nLastWrite))
        return false;
    const QFileInfo info(strPath);
    if (!info.exists())
        return false;
    rState.nSize = quint64(info.size());
    return true;
}

// A name that stays inside the picture's folder.
bool isPlainFileName(const QString& strName)
{
    return !strName.isEmpty() && strName != QLatin1String(".") && strName != QLatin1String("..") &&
           !strName.contains(QLatin1Char('/')) && !strName.contains(QChar(0));
}
} // namespace

bool COvideraDB::updateImage(bool bNoTagsAndCalendar, quint64 nId, const QString& strPath,
                             const SFileAttributeData* pAttributes, bool bRefillMetadata, bool bNotify, bool bForce)
{
    // Held to the end: a refresh never reads a half-written file of the program's own, and two refreshes
    // of one picture run one after the other. It comes before the main lock that the statements take.
    CCriticalSectionLocker pictureLocker(imageLock(nId));

    QString strFile = strPath;
    if (!strFile.isNull())
    {
        QFile file(strFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
    }
    else
    {
        strFile = fullPath(nId, DBI_IMAGE);
    }

    // A vanished file must not store zero times and size: the caller decides whether to remove it.
    SFileState state;
    if (!readFileState(strFile, pAttributes, state))
        return false;
    if (!bForce && quint64(state.nLastWrite) == modificationTime(nId, DBI_IMAGE))
        return false;

    // The picture gets a new thumbnail when it is next shown.
    removeThumbnail(nId);
    setMetadataW(nId, DBI_IMAGE, QLM::MF_CREATED, QString::number(state.nCreation), quint64(state.nCreation));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_MODIFIED, QString::number(state.nLastWrite), quint64(state.nLastWrite));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(state.nSize), state.nSize);

    if (bRefillMetadata)
        refillImageMetadata(nId, strFile, bNoTagsAndCalendar);
    if (bNotify)
        tellImage(nId, false, 0);
    return true;
}

bool COvideraDB::renameImage(quint64 nId, const QString& strNewName)
{
    if (!isPlainFileName(strNewName))
        return false;
    const QString strOldPath = fullPath(nId, DBI_IMAGE);
    if (strOldPath.isEmpty() || strOldPath.size() >= MAX_PATH_LENGTH)
        return false;
    const int nSlash = strOldPath.lastIndexOf(QLatin1Char('/'));
    if (nSlash < 0)
        return false;
    // The same limit as the old path: a longer one could never be renamed again.
    const QString strNewPath = strOldPath.left(nSlash + 1) + strNewName;
    if (strNewPath.size() >= MAX_PATH_LENGTH)
        return false;

    // Only the path changes: the short name is what the user sees and stays as it was.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    const int nResult = execW(DBC_MAIN, QStringLiteral("UPDATE Images SET FullPath=?1 WHERE ID=?2"), {strNewPath, nId});
    if (nResult != SQLITE_OK)
    {
        // Another picture already at the new path keeps its row and this one keeps the old path.
        ASSERT(0);
        return false;
    }
    return true;
}
