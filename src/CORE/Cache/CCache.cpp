/*
 * Keeps decoded bitmaps by picture id in one store whose total cost is capped by a budget fixed at
 * construction. Lookups and removals go straight to that store, while a push first decides whether
 * the new bitmap replaces the cached one and what to charge for it. Shutdown turns the hooks off
 * before emptying the store.
 */
#include "Cache/CCache.h"

#include <QDebug>

#include <algorithm>

#include "platform/Memory.h"

namespace
{
int largerSide(const CFIBitmap& bitmap)
{
    return std::max(bitmap.width(), bitmap.height());
}
} // namespace

CCache::CCache() : CCache(platform::availablePhysicalMemory()) {}

CCache::CCache(quint64 nAvailableMemory) : m_oCache(100, true), m_nBudget(budgetFor(nAvailableMemory))
{
    LOG(1, "Cache used %d Bytes", m_nBudget);
    m_oCache.setMaxCost(m_nBudget);
}

int CCache::budgetFor(quint64 nAvailableMemory)
{
    const quint64 nHalf = nAvailableMemory / 2;
    // Clamping in 64 bits keeps the narrowing to int from overflowing: 600 MiB free gives 300 MiB,
    // 8 GiB gives 512 MiB.
    return int(std::clamp<quint64>(nHalf, quint64(s_nMinBudget), quint64(s_nMaxBudget)));
}

qint64 CCache::costOf(const CFIBitmap& bitmap)
{
    // The bitmap's memory, its pixels counted once.
    return bitmap.memoryBytes();
}

TIfaceContainer<CFIBitmap> CCache::getImage(quint64 nImageId)
{
    return m_oCache.object(nImageId);
}

QLM::RESULTS CCache::pushImage(quint64 nImageId, const TIfaceContainer<CFIBitmap>& bitmap, bool bForce)
{
    if (bitmap.isEmpty())
    {
        qDebug().noquote() << QStringLiteral("removed image from cache %1").arg(nImageId);
        m_oCache.remove(nImageId);
        return QLM::REZ_OK;
    }
    const TIfaceContainer<CFIBitmap> cached = m_oCache.object(nImageId);
    if (!cached.isEmpty())
    {
        // A tie keeps the cached bitmap: 800x600 stays when 600x800 arrives.
        if (!bForce && largerSide(*cached.getIface()) >= largerSide(*bitmap.getIface()))
            return QLM::REZ_OK;
        if (bForce)
            qDebug().noquote() << QStringLiteral("CCache::pushImage Forced push image id = %1").arg(nImageId);
    }
    qint64 nCost = costOf(*bitmap.getIface());
    // An entry already cached under this id stays as it was.
    if (nCost == 0)
        return 1;
    if (nCost > m_nBudget)
    {
        LOG(1, "Image too large for cache (cost = %lld)", static_cast<long long>(nCost));
        // The 64-bit product matters: 536870912 * 9 exceeds an int, and the charge becomes
        // 483183820.
        nCost = qint64(m_nBudget) * 9 / 10;
        // A picture of that size is about to push everything else out: the pending thumbnails would only
        // be decoded to be evicted again.
        if (m_bHooksOn.load())
            g_requestEmptyExtraction(QSize(1, 1));
    }
    return m_oCache.insert(nImageId, bitmap, int(nCost)) ? QLM::REZ_OK : 1;
}

bool CCache::remove(qint64 nImageId)
{
    return m_oCache.remove(quint64(nImageId));
}

void CCache::destroy()
{
    m_bHooksOn.store(false);
    m_oCache.setNotify(false);
    m_oCache.clear();
}
