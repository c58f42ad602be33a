#pragma once

// The decoded-picture cache: CFIBitmaps by picture id, within a byte budget of half the physical memory
// that was free at start-up, held between 128 MiB and 512 MiB, the least recently used pictures going
// first. Picture items ask it before they decode and put in what they decoded; the lossless rotation, the
// undo history and the content provider read and remove entries. When trimming pushes a picture out, the
// item is told through g_notifyImageChanged so that views showing it ask again.
//
// Called from the task runner's workers and the GUI thread. Each operation takes the cache's lock;
// pushImage as a whole is not atomic (another thread may store the same id meanwhile: the later insert
// wins). The eviction hook runs under the cache's lock and takes the provider's and the item's locks
// after it, so nobody may call the cache while holding an item's lock.

#include <QList>

#include <atomic>

#include "Cache/TSafeCache.h"
#include "Image/CFIBitmap.h"
#include "QLM.h"
#include "tools/TSingleton.h"

class CCache : public TSingleton<CCache>
{
    friend class TSingleton<CCache>;

public:
    static constexpr int s_nMinBudget = 134217728; // 128 MiB
    static constexpr int s_nMaxBudget = 536870912; // 512 MiB

    // A cache whose budget comes from nAvailableMemory bytes of free physical memory.
    explicit CCache(quint64 nAvailableMemory);

    // Half the available memory, held between the two bounds.
    static int budgetFor(quint64 nAvailableMemory);
    // What a bitmap is charged: its height times its line length plus its memory size, in 64 bits so that
    // a very large picture does not wrap round to a small or negative cost.
    static qint64 costOf(const CFIBitmap& bitmap);
    int budget() const { return m_nBudget; }

    // The cached bitmap of the picture, which becomes the most recently used; empty when none.
    TIfaceContainer<CFIBitmap> getImage(quint64 nImageId);
    // Stores the bitmap unless the cache holds one of the picture at least as large (its larger side) and
    // bForce is false. An empty handle removes the entry. 0 when stored, kept or removed; 1 when nothing
    // was stored (a bitmap without pixels).
    QLM::RESULTS pushImage(quint64 nImageId, const TIfaceContainer<CFIBitmap>& bitmap, bool bForce);
    // Removes the picture's entry; true when there was one.
    bool remove(qint64 nImageId);

    // The same for a picture item (any handle whose object answers id()).
    template <class TItem> TIfaceContainer<CFIBitmap> getImage(const TIfaceContainer<TItem>& item)
    {
        if (item.isEmpty())
        {
            ASSERT(!item.isEmpty());
            return TIfaceContainer<CFIBitmap>();
        }
        return getImage(quint64(item.getIface()->id()));
    }
    template <class TItem>
    QLM::RESULTS pushImage(const TIfaceContainer<TItem>& item, const TIfaceContainer<CFIBitmap>& bitmap, bool bForce)
    {
        if (item.isEmpty())
        {
            ASSERT(!item.isEmpty());
            return 1;
        }
        return pushImage(quint64(item.getIface()->id()), bitmap, bForce);
    }

    // The cached picture ids, most recently used first.
    QList<quint64> imageIds() const { return m_oCache.keys(); }

    // Shutdown: the hooks into later code stop, and every bitmap is released. The budget stays, so the
    // cache still works for whoever comes late.
    void destroy() override;

private:
    CCache();

    TSafeCache<quint64, CFIBitmap> m_oCache;
    int m_nBudget = s_nMinBudget;
    std::atomic<bool> m_bHooksOn{true};
};
