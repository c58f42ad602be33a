#include "WiaDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "ImportFileCopy.h"
#include "platform/FileCopy.h"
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

bool isTakenOnDisk(const QString& strPath)
{
    // A dangling link is a name taken too.
    return QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink();
}

// Puts the synced scratch file at strPath; RR_TARGET_EXISTS when a file is there (without overwrite).
// Where it cannot be renamed (another file system under the folder), its bytes are copied, synced, and the
// scratch file removed.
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
        if (isTakenOnDisk(strPath))
            return platform::RR_TARGET_EXISTS;
    }
    if (bOverwrite && QFileInfo::exists(strPath) && !QFile::remove(strPath))
        return platform::RR_FAILED;
    const platform::SCopyResult copy = platform::copyFileBytes(strScratch, strPath);
    if (copy.nError == EEXIST)
        return platform::RR_TARGET_EXISTS;
    if (copy.nError != 0)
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
    // A scanner's picture is always written as a BMP and a camera's file comes as it is: the request asks
    // for what the devices do anyway.
    Q_UNUSED(bRequestBmpFile);
    CWiaTransferBatch batch(strFolder, bOverwrite);
    const WIA_RESULT eResult = batch.stage(pItem, pCallback, pOutName);
    if (eResult != DR_OK)
        return eResult;
    const SWiaTransfer transfer = batch.commit().value(0);
    if (pOutName && !transfer.strName.isEmpty())
        *pOutName = transfer.strName;
    if (pOutPath)
        *pOutPath = transfer.strPath;
    return transfer.eResult;
}

CWiaTransferBatch::CWiaTransferBatch(const QString& strFolder, bool bOverwrite)
    : m_strFolder(strFolder), m_bOverwrite(bOverwrite)
{
}

CWiaTransferBatch::~CWiaTransferBatch()
{
    for (const SStaged& staged : std::as_const(m_lstStaged))
        platform::abandonCopy(staged.nOpen, staged.strScratch);
}

bool CWiaTransferBatch::isTaken(const QString& strName, int nFromStaged) const
{
    if (isTakenOnDisk(joinPath(m_strFolder, strName)))
        return true;
    // The names that the batch's transfers before it will take (those from nFromStaged on, not yet in place).
    for (int i = std::max(nFromStaged, 0); i < int(m_lstStaged.size()); ++i)
    {
        if (m_lstStaged.at(i).strName == strName)
            return true;
    }
    return false;
}

// The first free name from *pName on, for a transfer after the staged ones from nFromStaged; false when the
// names run past the limits.
bool CWiaTransferBatch::freeName(QString* pName, int nFromStaged) const
{
    if (joinPath(m_strFolder, *pName).size() > c_nMaxPath)
        return false;
    if (m_bOverwrite)
        return !QFileInfo(joinPath(m_strFolder, *pName)).isDir();
    while (isTaken(*pName, nFromStaged))
    {
        const QString strNext = copyName(*pName);
        if (strNext == *pName || joinPath(m_strFolder, strNext).size() > c_nMaxPath)
            return false;
        *pName = strNext;
    }
    return true;
}

WIA_RESULT CWiaTransferBatch::stage(const CWiaItem* pItem, CWiaDataCallback* pCallback, QString* pName)
{
    if (!pItem || !pItem->pDevice || m_strFolder.isEmpty())
        return DR_INVALID_ARGUMENT;
    SStaged staged;
    WIA_RESULT eResult = wiaItemFileName(pItem, &staged.strName, nullptr);
    if (eResult != DR_OK)
        return eResult;
    // The first free name: the clash is tested on the final name, never on the scratch one.
    if (!freeName(&staged.strName, 0))
        return DR_INVALID_ARGUMENT;
    if (pName)
        *pName = staged.strName;

    // Its own scratch file, also when another transfer of the batch is to replace the same name; those that
    // killed processes left for the same picture go.
    const QString strFinal = joinPath(m_strFolder, staged.strName);
    g_removeStaleScratchFiles(strFinal);
    int nError = 0;
    for (int n = 0; staged.nOpen < 0; ++n)
    {
        staged.strScratch = g_scratchPath(n == 0 ? strFinal : strFinal + QLatin1Char('.') + QString::number(n));
        staged.nOpen = platform::createNewFile(staged.strScratch, &nError);
        if (staged.nOpen < 0 && (nError != EEXIST || n >= 1000))
            return DR_FAILED;
    }

    CWiaDataCallback ownCallback;
    CWiaDataCallback* pSink = pCallback ? pCallback : &ownCallback;
    qint64 nBytes = 0;
    const FProgress fnProgress = [pSink, pItem, &nBytes](qint64 nAnnounced, qint64 nOffset, const char* pData,
                                                         qint64 nLength)
    {
        if (nLength == 0 && !pData)
        {
            SWiaDataHeader header;
            header.nBufferSize = nAnnounced;
            header.eFormat = pItem->info.eFormat;
            pSink->bandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, 0, &header, nullptr);
            return true;
        }
        nBytes = std::max(nBytes, nOffset + nLength);
        const int nPercent = nAnnounced > 0 ? int(std::min<qint64>(100, (nOffset + nLength) * 100 / nAnnounced)) : 0;
        pSink->bandedDataCallback(IT_MSG_DATA, 0, nPercent, nOffset, nLength, nullptr, pData);
        return true;
    };
    eResult = pItem->pDevice->fetch(pItem->info.strFullName, staged.nOpen, fnProgress);
    pSink->bandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr, nullptr);
    if (eResult != DR_OK)
    {
        platform::abandonCopy(staged.nOpen, staged.strScratch);
        return eResult;
    }
    // On its way to the disk while the next item comes; commit then waits for little.
    platform::startWriteback(staged.nOpen);
    if (m_lstStaged.isEmpty())
        m_oSince.start();
    m_lstStaged.append(staged);
    m_nStagedBytes += nBytes;
    return DR_OK;
}

bool CWiaTransferBatch::isDue() const
{
    return !m_lstStaged.isEmpty() && g_importBatchDue(int(m_lstStaged.size()), m_nStagedBytes, m_oSince.elapsed());
}

QList<SWiaTransfer> CWiaTransferBatch::commit()
{
    QList<SWiaTransfer> lstResults;
    // Every picture's bytes on the disk before any of them takes its name.
    for (const SStaged& staged : std::as_const(m_lstStaged))
    {
        SWiaTransfer result;
        result.strName = staged.strName;
        result.eResult = platform::finishCopy(staged.nOpen, staged.strScratch).nError == 0 ? DR_OK : DR_FAILED;
        lstResults.append(result);
    }
    bool bRenamed = false;
    for (int i = 0; i < int(m_lstStaged.size()); ++i)
    {
        SWiaTransfer& result = lstResults[i];
        if (result.eResult != DR_OK)
            continue;
        const QString strScratch = m_lstStaged.at(i).strScratch;
        for (;;)
        {
            const QString strPath = joinPath(m_strFolder, result.strName);
            const platform::RENAME_RESULT eRename = putInPlace(strScratch, strPath, m_bOverwrite);
            if (eRename == platform::RR_OK)
            {
                result.strPath = strPath;
                bRenamed = true;
                break;
            }
            // Another writer took the name since it was chosen: the next free one.
            if (eRename != platform::RR_TARGET_EXISTS || !freeName(&result.strName, i + 1))
            {
                QFile::remove(strScratch);
                result.eResult = DR_FAILED;
                break;
            }
        }
    }
    m_lstStaged.clear();
    m_nStagedBytes = 0;
    // The names, durable once for the whole batch, before anyone catalogues a picture or removes it from
    // the device.
    if (bRenamed && !g_syncFileToDisk(m_strFolder))
    {
        for (SWiaTransfer& result : lstResults)
        {
            if (result.eResult == DR_OK)
                result.eResult = DR_FAILED;
        }
    }
    return lstResults;
}

QByteArray CWiaDataCallback::data() const
{
    return m_buffer.isEmpty() && m_nBufferSize > 0 ? QByteArray(qsizetype(m_nBufferSize), '\0') : m_buffer;
}

WIA_RESULT CWiaDataCallback::bandedDataCallback(int nMessage, int, int, qint64 nOffset, qint64 nLength,
                                                const SWiaDataHeader* pHeader, const char* pBuffer)
{
    if (nMessage == IT_MSG_DATA_HEADER)
    {
        if (pHeader && pHeader->nBufferSize > 0 && pHeader->nBufferSize <= std::numeric_limits<qsizetype>::max())
        {
            m_buffer.clear();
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
            {
                if (m_buffer.isEmpty())
                    m_buffer = QByteArray(qsizetype(m_nBufferSize), '\0');
                memcpy(m_buffer.data() + nOffset, pBuffer, size_t(nLength));
            }
            m_nReceived += nLength;
        }
    }
    return DR_OK;
}
