#include "WiaDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <limits>

#include "platform/FileRename.h"
#include "platform/FileSync.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

using namespace platform::imaging;

namespace
{
constexpr qsizetype c_nMaxPath = 259;
constexpr qsizetype c_nMaxNameBytes = 255;
const QString c_strUnnamed = QStringLiteral("Изображение");
const QString c_strCopyOf = QStringLiteral("copy_of_");

QString extensionOfFormat(ITEM_FORMAT eFormat)
{
    switch (eFormat)
    {
    case IF_JPEG:
        return QStringLiteral("JPG");
    case IF_BMP:
        return QStringLiteral("BMP");
    case IF_PNG:
        return QStringLiteral("PNG");
    case IF_TIFF:
        return QStringLiteral("TIFF");
    default:
        return {};
    }
}

// A device's text becomes one name inside the target folder: no separator, no NUL, never "." or "..".
QString oneName(const QString& strText)
{
    QString strName = strText;
    strName.replace(QLatin1Char('/'), QLatin1Char('_'));
    strName.replace(QChar(0), QLatin1Char('_'));
    if (strName == QLatin1String(".") || strName == QLatin1String(".."))
        return c_strUnnamed;
    return strName;
}

// strBase cut on a character boundary so that strBase + strTail fits in c_nMaxNameBytes bytes and
// nMaxChars characters.
QString cutToFit(const QString& strBase, const QString& strTail, qsizetype nMaxChars)
{
    QString strCut = strBase;
    const qsizetype nTailBytes = strTail.toUtf8().size();
    while (!strCut.isEmpty() &&
           (strCut.size() + strTail.size() > nMaxChars || strCut.toUtf8().size() + nTailBytes > c_nMaxNameBytes))
    {
        qsizetype nCut = strCut.size() - 1;
        if (nCut > 0 && strCut.at(nCut).isLowSurrogate() && strCut.at(nCut - 1).isHighSurrogate())
            --nCut;
        strCut.truncate(nCut);
    }
    return strCut;
}

// The name for a clash: "copy_of_" once more before it, cut before the extension to the limits.
QString copyName(const QString& strName)
{
    const qsizetype nDot = strName.lastIndexOf(QLatin1Char('.'));
    const QString strBase = nDot < 0 ? strName : strName.left(nDot);
    const QString strTail = nDot < 0 ? QString() : strName.mid(nDot);
    return cutToFit(c_strCopyOf + strBase, strTail, c_nMaxPath) + strTail;
}

QString joinPath(const QString& strFolder, const QString& strName)
{
    return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName : strFolder + QLatin1Char('/') + strName;
}

// The scratch file of a transfer goes on every path that does not put it in place.
class CScratch
{
public:
    explicit CScratch(QString strPath) : m_strPath(std::move(strPath)) {}
    ~CScratch()
    {
        if (!m_bKept && QFileInfo(m_strPath).isFile())
            QFile::remove(m_strPath);
    }
    void keep() { m_bKept = true; }

private:
    QString m_strPath;
    bool m_bKept = false;
};

// Puts the finished scratch file at strPath; RR_TARGET_EXISTS when a file came there meanwhile (without
// overwrite). Where it cannot be renamed, it is copied and removed.
platform::RENAME_RESULT putInPlace(const QString& strScratch, const QString& strPath, bool bOverwrite)
{
    if (bOverwrite)
    {
        if (std::rename(QFile::encodeName(strScratch).constData(), QFile::encodeName(strPath).constData()) == 0)
            return platform::RR_OK;
    }
    else
    {
        const platform::RENAME_RESULT eResult = platform::renameNoReplace(strScratch, strPath);
        if (eResult != platform::RR_FAILED)
            return eResult;
        if (QFileInfo::exists(strPath))
            return platform::RR_TARGET_EXISTS;
    }
    if (bOverwrite && QFileInfo::exists(strPath) && !QFile::remove(strPath))
        return platform::RR_FAILED;
    if (!QFile::copy(strScratch, strPath))
        return platform::RR_FAILED;
    QFile::remove(strScratch);
    return platform::RR_OK;
}
} // namespace

QList<SWiaDevice> enumWiaDevices(CWiaDeviceManager* pManager, int nKind)
{
    QList<SWiaDevice> lstDevices;
    if (!pManager)
        return lstDevices;
    for (const SDeviceInfo& info : pManager->devices())
    {
        const bool bKeep = nKind == 8   ? (info.nType == DT_CAMERA || info.nType == DT_VIDEO)
                           : nKind == 7 ? info.nType == DT_SCANNER
                                        : true;
        if (bKeep)
            lstDevices.append({info.strName, info.strDescription, info.strId, info.nType});
    }
    return lstDevices;
}

std::unique_ptr<IWiaDevice> createWiaDevice(CWiaDeviceManager* pManager, const QString& strId, WIA_RESULT* pResult)
{
    if (!pManager || strId.isEmpty())
    {
        if (pResult)
            *pResult = DR_INVALID_ARGUMENT;
        return nullptr;
    }
    return pManager->open(strId, pResult);
}

WIA_RESULT wiaDeviceItems(IWiaDevice* pDevice, QList<CWiaItem>* pItems)
{
    if (!pDevice || !pItems)
        return DR_INVALID_ARGUMENT;
    pItems->clear();
    QList<SItemInfo> lstInfos;
    const WIA_RESULT eResult = pDevice->listItems(&lstInfos);
    if (eResult != DR_OK)
        return eResult;
    for (const SItemInfo& info : lstInfos)
        pItems->append({pDevice, info});
    return DR_OK;
}

WIA_RESULT findWiaItemByName(IWiaDevice* pDevice, const QString& strFullName, CWiaItem* pItem)
{
    if (!pDevice || !pItem || strFullName.isEmpty())
        return DR_INVALID_ARGUMENT;
    SItemInfo info;
    const WIA_RESULT eResult = pDevice->findItem(strFullName, &info);
    if (eResult != DR_OK)
        return eResult;
    *pItem = {pDevice, info};
    return DR_OK;
}

QString wiaItemFullName(const CWiaItem* pItem)
{
    return pItem ? pItem->info.strFullName : QString();
}

WIA_RESULT wiaItemFileName(const CWiaItem* pItem, QString* pName, quint64* pTime)
{
    if (!pItem)
        return DR_INVALID_ARGUMENT;
    if (pName)
    {
        const QString strBase = pItem->info.strName.isEmpty() ? c_strUnnamed : oneName(pItem->info.strName);
        const QString strExtension = pItem->info.strExtension.isEmpty() ? extensionOfFormat(pItem->info.eFormat)
                                                                        : oneName(pItem->info.strExtension);
        const QString strTail = QLatin1Char('.') + strExtension;
        QString strCut = cutToFit(strBase, strTail, c_nMaxPath);
        // An extension too long for any name keeps the start of the whole.
        *pName = strCut.isEmpty() ? cutToFit(strBase + strTail, QString(), c_nMaxPath) : strCut + strTail;
    }
    if (pTime)
        *pTime = pItem->info.bHasTime ? quint64(g_unixTimeToFileTime(pItem->info.nTime, 0)) : 0;
    return DR_OK;
}

WIA_RESULT transferWiaItem(const CWiaItem* pItem, const QString& strFolder, bool bOverwrite, QString* pOutName,
                           QString* pOutPath, bool bRequestBmpFile, CWiaDataCallback* pCallback)
{
    if (pOutPath)
        pOutPath->clear();
    if (!pItem || !pItem->pDevice || strFolder.isEmpty())
        return DR_INVALID_ARGUMENT;
    QString strName;
    WIA_RESULT eResult = wiaItemFileName(pItem, &strName, nullptr);
    if (eResult != DR_OK)
        return eResult;

    // The first free name: the clash is tested on the final name, never on the scratch one.
    QString strPath = joinPath(strFolder, strName);
    if (strPath.size() > c_nMaxPath)
        return DR_INVALID_ARGUMENT;
    const auto nextFreeName = [&]() -> bool
    {
        while (QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink())
        {
            if (bOverwrite)
                return true;
            const QString strNext = copyName(strName);
            if (strNext == strName)
                return false;
            strName = strNext;
            strPath = joinPath(strFolder, strName);
            if (strPath.size() > c_nMaxPath)
                return false;
        }
        return true;
    };
    if (!nextFreeName())
        return DR_INVALID_ARGUMENT;
    if (bOverwrite && QFileInfo(strPath).isDir())
        return DR_INVALID_ARGUMENT;
    if (bOverwrite && QFileInfo::exists(strPath) && !QFile::remove(strPath))
        return DR_INVALID_ARGUMENT;
    if (pOutName)
        *pOutName = strName;

    // A scanner's picture is always written as a BMP and a camera's file comes as it is: the request asks
    // for what the devices do anyway.
    Q_UNUSED(bRequestBmpFile);

    CWiaDataCallback ownCallback;
    CWiaDataCallback* pSink = pCallback ? pCallback : &ownCallback;
    const QString strScratch = g_scratchPath(strPath);
    if (!g_createScratchFile(strScratch))
        return DR_FAILED;
    CScratch scratch(strScratch);
    const FProgress fnProgress = [pSink, pItem](qint64 nAnnounced, qint64 nOffset, const char* pData, qint64 nLength)
    {
        if (nLength == 0 && !pData)
        {
            SWiaDataHeader header;
            header.nBufferSize = nAnnounced;
            header.eFormat = pItem->info.eFormat;
            pSink->bandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, 0, &header, nullptr);
            return true;
        }
        const int nPercent = nAnnounced > 0 ? int(std::min<qint64>(100, (nOffset + nLength) * 100 / nAnnounced)) : 0;
        pSink->bandedDataCallback(IT_MSG_DATA, 0, nPercent, nOffset, nLength, nullptr, pData);
        return true;
    };
    eResult = pItem->pDevice->fetch(pItem->info.strFullName, strScratch, fnProgress);
    pSink->bandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr, nullptr);
    if (eResult != DR_OK)
        return eResult;
    if (!g_syncFileToDisk(strScratch))
        return DR_FAILED;
    for (;;)
    {
        const platform::RENAME_RESULT eRename = putInPlace(strScratch, strPath, bOverwrite);
        if (eRename == platform::RR_OK)
            break;
        // Another writer took the name between the test and the rename: the next free one.
        if (eRename != platform::RR_TARGET_EXISTS || !nextFreeName())
            return DR_FAILED;
        if (pOutName)
            *pOutName = strName;
    }
    scratch.keep();
    g_syncFileToDisk(strFolder);
    if (pOutPath)
        *pOutPath = strPath;
    return DR_OK;
}

WIA_RESULT CWiaDataCallback::bandedDataCallback(int nMessage, int, int, qint64 nOffset, qint64 nLength,
                                                const SWiaDataHeader* pHeader, const char* pBuffer)
{
    if (nMessage == IT_MSG_DATA_HEADER)
    {
        if (pHeader && pHeader->nBufferSize > 0 && pHeader->nBufferSize <= std::numeric_limits<qsizetype>::max())
        {
            m_buffer = QByteArray(qsizetype(pHeader->nBufferSize), '\0');
            m_nBufferSize = pHeader->nBufferSize;
            m_nReceived = 0;
            m_eFormat = pHeader->eFormat;
        }
    }
    else if (nMessage == IT_MSG_DATA && m_nBufferSize > 0)
    {
        // Data past the announced size, or whose place overflows, is dropped.
        if (nOffset >= 0 && nLength > 0 && nOffset <= m_nBufferSize && nLength <= m_nBufferSize - nOffset)
        {
            if (pBuffer)
                memcpy(m_buffer.data() + nOffset, pBuffer, size_t(nLength));
            m_nReceived += nLength;
        }
    }
    return DR_OK;
}
