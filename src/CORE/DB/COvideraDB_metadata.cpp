// Single metadata values of pictures (Metadata) and folders (FolderMetadata).

#include "DB/COvideraDB.h"

#include "tools/CLogger.h"

namespace
{
QString metadataTable(COvideraDB::DB_ITEM eItem)
{
    switch (eItem)
    {
    case COvideraDB::DBI_IMAGE:
        return QStringLiteral("Metadata");
    case COvideraDB::DBI_FOLDER:
        return QStringLiteral("FolderMetadata");
    }
    return QString();
}
} // namespace

bool COvideraDB::setMetadata(quint64 nId, DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QByteArray& baValue,
                             quint64 nSortingValue)
{
    const QString strTable = metadataTable(eItem);
    ASSERT(!strTable.isEmpty());
    if (strTable.isEmpty())
        return false;
    // A zero size means the reader failed somewhere upstream; it is kept so that the picture still shows.
    ASSERT(!((eField == QLM::MF_WIDTH || eField == QLM::MF_HEIGHT) && baValue == "0"));
    // One statement, no lock held around it: a value the GUI thread sets while another program writes can
    // wait in the write queue.
    if (baValue.isEmpty())
        return execW(DBC_MAIN, QStringLiteral("DELETE FROM %1 WHERE IDItem=?1 AND IDMetaTag=?2").arg(strTable),
                     {nId, int(eField)}) == SQLITE_OK;
    return execW(DBC_MAIN,
                 QStringLiteral(
                     "INSERT OR REPLACE INTO %1 (IDItem, IDMetaTag, SortingValue, SValue) VALUES(?1, ?2, ?3, ?4)")
                     .arg(strTable),
                 {nId, int(eField), nSortingValue, CSqlValue::utf8(baValue)}) == SQLITE_OK;
}

bool COvideraDB::setMetadataW(quint64 nId, DB_ITEM eItem, QLM::METADATA_FIELDS eField, const QString& strValue,
                              quint64 nSortingValue)
{
    return setMetadata(nId, eItem, eField, strValue.toUtf8(), nSortingValue);
}

quint64 COvideraDB::modificationTime(quint64 nId, DB_ITEM eItem)
{
    const QString strTable = metadataTable(eItem);
    if (strTable.isEmpty())
        return 0;
    quint64 nTime = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM %1 WHERE IDItem=?1 AND IDMetaTag=?2").arg(strTable),
          {nId, int(QLM::MF_MODIFIED)}, DBREAD::value(nTime));
    return nTime;
}
