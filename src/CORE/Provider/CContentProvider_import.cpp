// The import list: the records the import window's scan made of pictures that are not catalogued yet, the
// picture items that show them, and the updater thread that completes them.

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <FreeImage.h>

#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Image/ExifPreview.h"
#include "Provider/CContentProvider.h"
#include "Provider/CImportUpdater.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
// Records filled between two announcements: the thumbnail list rebuilds itself for each one.
constexpr int c_nAnnounceEvery = 100;

bool isFinished(const SImportItemInfo& info)
{
    return info.nTaken != 0 && info.nWidth >= 1 && info.nHeight >= 1;
}

void deleteUpdater(CImportUpdater* pUpdater)
{
    pUpdater->wait();
    delete pUpdater;
}
} // namespace

void CContentProvider::setImportList(const QHash<quint64, SImportItemInfo>& hashList)
{
    // The updater looks records up between mutex holds; it must not outlive the list it was started for.
    stopImportUpdater();
    QList<quint64> lstOldIds;
    {
        QMutexLocker locker(&m_oImportMutex);
        lstOldIds = m_hashImportList.keys();
        m_hashImportList = hashList;
    }
    // Outside the import mutex: CCache's removal and the invalidation reach the items' views, which ask for
    // their records again. A view still holding an old item then reads empty texts, not the old picture's.
    for (const quint64 nId : std::as_const(lstOldIds))
    {
        const ImageItemContainer item = _cachedImage(nId);
        m_oImageCache.remove(nId);
        CCache::getInstance().remove(qint64(nId));
        if (!item.isEmpty())
            item.getIface()->invalidate();
    }
}

QHash<quint64, SImportItemInfo> CContentProvider::importList(bool bAll)
{
    QMutexLocker locker(&m_oImportMutex);
    if (bAll)
        return m_hashImportList;
    QHash<quint64, SImportItemInfo> hashResult;
    for (auto it = m_hashImportList.cbegin(); it != m_hashImportList.cend(); ++it)
        if (isFinished(it.value()))
            hashResult.insert(it.key(), it.value());
    return hashResult;
}

QList<ImageItemContainer> CContentProvider::importListImages(int nSortType, bool bAscending)
{
    QHash<quint64, SImportItemInfo> hashRecords;
    std::shared_ptr<CImportUpdater> pFinished;
    {
        QMutexLocker locker(&m_oImportMutex);
        m_bImportDelivered = false;
        if (m_hashImportList.isEmpty())
            return {};
        if (m_pImportUpdater && m_pImportUpdater->isFinished())
            pFinished = std::move(m_pImportUpdater);
        hashRecords = m_hashImportList;
    }
    pFinished.reset();
    m_bImportStop = false;

    bool bAllRead = true;
    QList<ImageItemContainer> lstImages;
    for (auto it = hashRecords.cbegin(); it != hashRecords.cend(); ++it)
    {
        const SImportItemInfo& info = it.value();
        if (info.nTaken != 0)
        {
            if (info.nWidth <= 0 || info.nHeight <= 0)
                continue;
        }
        else
        {
            bAllRead = false;
            QMutexLocker locker(&m_oImportMutex);
            if (!m_pImportUpdater)
            {
                m_pImportUpdater = std::shared_ptr<CImportUpdater>(new CImportUpdater, deleteUpdater);
                m_pImportUpdater->start(QThread::InheritPriority);
            }
        }
        const ImageItemContainer item = imageItem(it.key());
        CImageItem* pItem = item.getIface();
        pItem->setCachedName(info.strName);
        pItem->setDateTakenText(QString::number(info.nTaken));
        pItem->setFileSizeText(QString::number(info.nSize));
        lstImages << item;
    }

    if (bAllRead)
    {
        std::shared_ptr<CImportUpdater> pLast;
        {
            QMutexLocker locker(&m_oImportMutex);
            pLast = std::move(m_pImportUpdater);
        }
        // The handle's deleter waits for the thread, outside the mutex its announcements take.
        pLast.reset();
    }

    g_sortImages(lstImages, nSortType, bAscending ? 1 : 0);

    QMutexLocker locker(&m_oImportMutex);
    m_bImportDelivered = true;
    m_nImportSortType = nSortType;
    return lstImages;
}

void CContentProvider::stopImportUpdater()
{
    m_bImportStop = true;
    std::shared_ptr<CImportUpdater> pUpdater;
    {
        QMutexLocker locker(&m_oImportMutex);
        pUpdater = std::move(m_pImportUpdater);
    }
    // Waiting under the mutex would deadlock with the updater's next record; the deleter waits here.
    pUpdater.reset();
}

void CContentProvider::announceImportChanges(int nSortType)
{
    if (nSortType == QLM::SORT_BY_DATE)
        notifyFolder(COvideraDB::FT_IMPORT);
    CCmdManager::getInstance().runCommand(QLM::CMD_UPDATE_IMPORT, true, nullptr, false);
}

void CContentProvider::updateImportList()
{
    // The ids are taken once: a copy of the list handed out meanwhile makes the next write-back detach the
    // hash, so no iterator into it may be kept between two mutex holds.
    QList<quint64> lstIds;
    {
        QMutexLocker locker(&m_oImportMutex);
        lstIds = m_hashImportList.keys();
    }
    int nUpdated = 0;
    // The delivered flag and the sort type are read under the mutex and the announcement made after it is
    // released: notifyFolder and command 30 reach views that ask the import list for names and counts.
    auto announceIfDelivered = [this]
    {
        bool bDelivered = false;
        int nSortType = 0;
        {
            QMutexLocker locker(&m_oImportMutex);
            bDelivered = m_bImportDelivered;
            nSortType = m_nImportSortType;
        }
        if (bDelivered)
            announceImportChanges(nSortType);
    };

    for (const quint64 nId : std::as_const(lstIds))
    {
        SImportItemInfo info;
        if (!importRecord(nId, info))
            continue;
        if (m_bImportStop)
            return;
        if (info.nTaken == 0)
        {
            // A file that went away (a card pulled out, a file deleted) is skipped: the pictures after it
            // must still be completed, or they could never be imported.
            if (!QFileInfo::exists(info.strPath))
            {
                LOG(1, "CContentProvider::updateImportList: %s is gone", qUtf8Printable(info.strPath));
                QThread::msleep(1);
                continue;
            }
            if (!g_readExifPreview(info.strPath, &info.nTaken, &info.strModel, &info.nWidth, &info.nHeight,
                                   &info.preview))
                info.nTaken = info.nCreated;
            info.nInCatalog = m_pCatalog->hasImageHash(info.strName, info.nSize, info.nTaken) ? 1 : 0;
            const FREE_IMAGE_FORMAT eFormat = COvideraDB::formatOfName(info.strPath);
            if (g_isImageSizeSupported(info.nWidth, info.nHeight, eFormat))
            {
                bool bStored = false;
                {
                    QMutexLocker locker(&m_oImportMutex);
                    const auto it = m_hashImportList.find(nId);
                    if (it != m_hashImportList.end())
                    {
                        it.value() = info;
                        bStored = true;
                    }
                }
                if (bStored)
                {
                    ++nUpdated;
                    notifyImage(nId, false, info.nTaken);
                    if (nUpdated == c_nAnnounceEvery)
                    {
                        announceIfDelivered();
                        nUpdated = 0;
                    }
                }
            }
        }
        QThread::msleep(1);
    }
    if (nUpdated != 0)
        announceIfDelivered();
}

quint64 g_newImportItemId()
{
    static std::atomic<quint64> s_nCounter{0};
    return (++s_nCounter) | CContentProvider::c_nTemporaryBit;
}
