// The blob store's rows: the settings blob, the integer rows and the two folder lists with their defaults.

#include "DB/COvideraDB.h"

#include <QDir>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

#include "platform/FixedVolumes.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

bool COvideraDB::writeStorage(qint64 nRow, const char* pData, int nLength)
{
    if (nLength < 0 || (nLength > 0 && !pData))
    {
        ASSERT(0);
        return false;
    }
    // One statement, no lock held around it, so that it may wait in the GUI thread's write queue.
    return exec(DBC_STORAGE,
                QByteArrayLiteral("INSERT OR REPLACE INTO DataStorage (ID, ValueSize, Value) VALUES(?1, ?2, ?3)"),
                {CSqlValue(nRow), CSqlValue(nLength), CSqlValue::blob(QByteArray(pData ? pData : "", nLength))}) ==
           SQLITE_OK;
}

bool COvideraDB::readStorage(qint64 nRow, char* pBuffer, int* pnSize)
{
    if (!pBuffer && !pnSize)
        return false;
    CCriticalSectionLocker locker(&m_aoLocks[DBC_STORAGE]);
    if (!pBuffer)
    {
        qint64 nSize = -1;
        exec(DBC_STORAGE, QByteArrayLiteral("SELECT ValueSize FROM DataStorage WHERE ID=?1"), {CSqlValue(nRow)},
             DBREAD::value(nSize));
        *pnSize = nSize < 0 ? 0 : static_cast<int>(nSize);
        return nSize >= 0;
    }
    // Without a capacity the copy could not be bounded.
    if (!pnSize || *pnSize < 0)
    {
        ASSERT(pnSize && *pnSize >= 0);
        return false;
    }
    const int nCapacity = *pnSize;
    QByteArray baValue;
    bool bFound = false;
    exec(DBC_STORAGE, QByteArrayLiteral("SELECT ID, Value FROM DataStorage WHERE ID=?1"), {CSqlValue(nRow)},
         [&](const CDBRow& row)
         {
             if (row.toInt(0) != 0)
             {
                 baValue = row.toBlob(1);
                 bFound = true;
             }
             return 0;
         });
    if (!bFound || baValue.isEmpty())
        return false;
    *pnSize = int(baValue.size());
    const int nCopy = qMin(nCapacity, int(baValue.size()));
    if (nCopy <= 0)
        return false;
    std::memcpy(pBuffer, baValue.constData(), size_t(nCopy));
    return true;
}

int COvideraDB::readStorageInt(qint64 nRow, int nDefault)
{
    char aBytes[4] = {};
    int nSize = int(sizeof(aBytes));
    if (!readStorage(nRow, aBytes, &nSize) || nSize < int(sizeof(aBytes)))
        return nDefault;
    return qFromLittleEndian<qint32>(aBytes);
}

bool COvideraDB::writeStorageInt(qint64 nRow, int nValue)
{
    char aBytes[4];
    qToLittleEndian<qint32>(nValue, aBytes);
    return writeStorage(nRow, aBytes, int(sizeof(aBytes)));
}

namespace
{
constexpr int c_nRecordBytes = COvideraDB::MAX_PATH_LENGTH * 2;
} // namespace

void COvideraDB::writePathList(qint64 nRow, std::stack<QString>& stkPaths)
{
    QByteArray baRecords;
    baRecords.reserve(int(stkPaths.size()) * c_nRecordBytes);
    for (; !stkPaths.empty(); stkPaths.pop())
    {
        const QString& strPath = stkPaths.top();
        // Without room for the terminating zero the path would run into the next record.
        ASSERT(strPath.size() < MAX_PATH_LENGTH);
        if (strPath.size() >= MAX_PATH_LENGTH)
            continue;
        // The records are UTF-16LE whatever the width of wchar_t: the other program reads the same bytes.
        baRecords += g_toUtf16LeRecord(strPath, c_nRecordBytes);
    }
    writeStorage(nRow, baRecords.constData(), int(baRecords.size()));
}

bool COvideraDB::readPathList(qint64 nRow, std::stack<QString>& stkPaths)
{
    int nSize = 0;
    if (!readStorage(nRow, nullptr, &nSize))
        return false;
    if (nSize <= 0)
        return true;
    QByteArray baRecords(nSize, '\0');
    if (!readStorage(nRow, baRecords.data(), &nSize))
        return true;
    // The row may have changed between the two reads; only what both the buffer and the value hold counts.
    const int nRecords = qMin(nSize, int(baRecords.size())) / c_nRecordBytes;
    for (int nRecord = 0; nRecord < nRecords; ++nRecord)
        stkPaths.push(g_fromUtf16LeRecord(baRecords.mid(nRecord * c_nRecordBytes, c_nRecordBytes)));
    return true;
}

void COvideraDB::searchFolders(std::stack<QString>& stkPaths)
{
    if (!readPathList(DS_SEARCH_FOLDERS, stkPaths))
        defaultSearchFolders(stkPaths);
}

void COvideraDB::defaultSearchFolders(std::stack<QString>& stkPaths)
{
    const QString strHome = QDir::cleanPath(QDir::homePath());
    if (!strHome.isEmpty())
        stkPaths.push(strHome);
    // The home folder already covers the volume it lies on.
    for (const QString& strRoot : platform::fixedVolumeRoots())
        if (!isPathInFolders(strHome, {strRoot}))
            stkPaths.push(strRoot);
    const QString strPictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!strPictures.isEmpty())
        stkPaths.push(QDir::cleanPath(strPictures));
}

void COvideraDB::setSearchFolders(std::stack<QString>& stkPaths)
{
    writePathList(DS_SEARCH_FOLDERS, stkPaths);
}

void COvideraDB::excludedFolders(std::stack<QString>& stkPaths)
{
    if (!readPathList(DS_EXCLUDED_FOLDERS, stkPaths))
        defaultExcludedFolders(stkPaths);
}

void COvideraDB::defaultExcludedFolders(std::stack<QString>& stkPaths)
{
    stkPaths.push(QStringLiteral("/usr"));
    stkPaths.push(QStringLiteral("/opt"));
    const QString strCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!strCache.isEmpty())
        stkPaths.push(QDir::cleanPath(strCache));
}
