#include "Provider/CProviderCatalog.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}
} // namespace

// Folder tree: waiting for the catalogue's folder operations.
QString CProviderCatalog::fullPath(quint64, COvideraDB::DB_ITEM)
{
    return QString();
}

QString CProviderCatalog::name(quint64, COvideraDB::DB_ITEM)
{
    return QString();
}

void CProviderCatalog::setName(quint64, COvideraDB::DB_ITEM, const QString&) {}

void CProviderCatalog::childFolders(quint64, int, std::stack<quint64>&, int, const QString*) {}

QList<quint64> CProviderCatalog::parentIDs(quint64)
{
    return {};
}

quint64 CProviderCatalog::parentID(quint64)
{
    return 0;
}

bool CProviderCatalog::folderExists(quint64)
{
    return false;
}

// Folder synchronisation: waiting for the catalogue's syncFolder.
void CProviderCatalog::syncFolder(quint64) {}

// Until the folder tree's g_isNetworkPath is there, only "//" names count as network paths.
bool CProviderCatalog::isNetworkPath(const QString& strPath)
{
    return strPath.startsWith(QLatin1String("//"));
}

bool CProviderCatalog::isNetworkName(const QString&)
{
    return false;
}

bool CProviderCatalog::hasSubfolders(const QString&)
{
    return false;
}

qint64 CProviderCatalog::defaultFolderID()
{
    return 0;
}

int CProviderCatalog::imageCount(quint64)
{
    return 0;
}

QMap<int, QString> CProviderCatalog::folderMetadataList(quint64)
{
    return {};
}

// Albums and tags: waiting for the catalogue's album operations.
QString CProviderCatalog::eventPlace(quint64)
{
    return QString();
}

QList<quint64> CProviderCatalog::imageFolders(quint64)
{
    return {};
}

void CProviderCatalog::removeEmptyCalendarFolders() {}

void CProviderCatalog::removeEmptyEvents() {}

void CProviderCatalog::removeEmptyKeywords() {}

// Picture values: waiting for the catalogue's single-value look-ups.
QMap<int, QString> CProviderCatalog::imageMetadataList(quint64)
{
    return {};
}

void CProviderCatalog::setMetadataW(quint64 nId, COvideraDB::DB_ITEM eItem, QLM::METADATA_FIELDS eField,
                                    const QString& strValue, quint64 nSortingValue)
{
    db().setMetadataW(nId, eItem, eField, strValue, nSortingValue);
}

qint64 CProviderCatalog::sortingValue(quint64, int)
{
    return 0;
}

qint64 CProviderCatalog::lastUpdateTime()
{
    return 0;
}

void CProviderCatalog::setLastUpdateTime(qint64) {}

// Removal and thumbnails: waiting for the catalogue's thumbnail store and picture removal.
void CProviderCatalog::removeImage(quint64) {}

FIBITMAP* CProviderCatalog::thumbnail(quint64)
{
    return nullptr;
}

bool CProviderCatalog::thumbnailSize(quint64, int&, int&)
{
    return false;
}

void CProviderCatalog::setThumbnail(quint64, FIBITMAP*, FREE_IMAGE_FORMAT) {}

void CProviderCatalog::createThumbnail(quint64, QString&, QString&) {}
