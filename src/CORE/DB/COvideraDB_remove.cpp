// Removing a picture from the catalogue. Two marks keep it: a NotDeleteImages row stops one removal and is
// used up by it; a RotateImages row means the program itself is rewriting the file, so its brief absence is
// no deletion. The callers collect the picture's folders first and refresh them themselves.

#include "DB/COvideraDB.h"

bool COvideraDB::removeImage(quint64 nId)
{
    // Also when the picture stays: its file changed or went, so the stored thumbnail is no longer its own.
    removeThumbnail(nId);

    // One hold of the main lock over the mark tests and the deletion: a mark set by another thread is
    // either seen here or set after the picture is gone.
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    quint64 nKept = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM NotDeleteImages WHERE ID=?1"), {nId}, DBREAD::value(nKept));
    if (nKept != 0)
    {
        execW(DBC_MAIN, QStringLiteral("DELETE FROM NotDeleteImages WHERE ID=?1"), {nId});
        return false;
    }
    quint64 nRewriting = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM RotateImages WHERE ID=?1"), {nId}, DBREAD::value(nRewriting));
    if (nRewriting != 0)
        return false;

    beginTransaction();
    execW(DBC_MAIN, QStringLiteral("DELETE from Metadata WHERE IDItem=?1"), {nId});
    execW(DBC_MAIN, QStringLiteral("DELETE from FolderList WHERE IDImage=?1"), {nId});
    execW(DBC_MAIN, QStringLiteral("DELETE from Images WHERE ID=?1"), {nId});
    return endTransaction();
}

bool COvideraDB::removeImageByPath(const QString& strPath)
{
    const quint64 nId = imageID(strPath);
    return nId != 0 && removeImage(nId);
}
