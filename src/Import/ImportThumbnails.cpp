#include "ImportThumbnails.h"

#include <algorithm>

namespace
{
// How far ahead of the loop the decoders may run, in steps: enough to keep them busy while the loop copies,
// little enough that a stopped import has not decoded much for nothing.
constexpr int c_nAheadSteps = 24;
constexpr int c_nMaxThreads = 3;
} // namespace

CImportThumbnails::CImportThumbnails(const QStringList& lstPaths) : m_vSlots(size_t(lstPaths.size()))
{
    int nPlanned = 0;
    for (int i = 0; i < int(lstPaths.size()); ++i)
    {
        m_vSlots[size_t(i)].strPath = lstPaths.at(i);
        if (!lstPaths.at(i).isEmpty())
        {
            m_vSlots[size_t(i)].eState = SS_WAITING;
            ++nPlanned;
        }
    }
    if (nPlanned == 0)
        return;
    // One core stays with the loop itself.
    const int nThreads = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, std::min(c_nMaxThreads, nPlanned));
    for (int i = 0; i < nThreads; ++i)
        m_vThreads.emplace_back([this] { decodeLoop(); });
}

CImportThumbnails::~CImportThumbnails()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_vThreads)
        thread.join();
}

bool CImportThumbnails::changesPercent(int nIndex, int nCount)
{
    if (nIndex <= 0 || nCount <= 0)
        return true;
    return qint64(nIndex) * 100 / nCount != qint64(nIndex - 1) * 100 / nCount;
}

TIfaceContainer<CFIBitmap> CImportThumbnails::decode(const QString& strPath) const
{
    TIfaceContainer<CFIBitmap> decoded(new CFIBitmap(), false);
    if (decoded.getIface()->loadImage(strPath, c_importThumbnailBox) != QLM::REZ_OK)
        return TIfaceContainer<CFIBitmap>();
    return decoded;
}

void CImportThumbnails::decodeLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        while (!m_bStop && m_nNext < int(m_vSlots.size()) && m_vSlots[size_t(m_nNext)].eState != SS_WAITING)
            ++m_nNext;
        if (m_bStop || m_nNext >= int(m_vSlots.size()))
            return;
        if (m_nNext >= m_nConsumed + c_nAheadSteps)
        {
            m_changed.wait(lock);
            continue;
        }
        SSlot& slot = m_vSlots[size_t(m_nNext++)];
        slot.eState = SS_RUNNING;
        const QString strPath = slot.strPath;
        lock.unlock();
        TIfaceContainer<CFIBitmap> bitmap = decode(strPath);
        lock.lock();
        slot.bitmap = bitmap;
        slot.eState = SS_DONE;
        m_changed.notify_all();
    }
}

TIfaceContainer<CFIBitmap> CImportThumbnails::take(int nIndex, const QString& strPath)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (nIndex < 0 || nIndex >= int(m_vSlots.size()))
    {
        lock.unlock();
        return decode(strPath);
    }
    // The steps passed are never asked for again: their results go, and the decoders may move on.
    for (int i = m_nConsumed; i < nIndex; ++i)
        if (m_vSlots[size_t(i)].eState != SS_RUNNING)
        {
            m_vSlots[size_t(i)].eState = SS_NONE;
            m_vSlots[size_t(i)].bitmap = TIfaceContainer<CFIBitmap>();
        }
    m_nConsumed = std::max(m_nConsumed, nIndex);
    m_changed.notify_all();
    SSlot& slot = m_vSlots[size_t(nIndex)];
    if (slot.eState == SS_RUNNING)
        m_changed.wait(lock, [&slot] { return slot.eState == SS_DONE; });
    if (slot.eState == SS_DONE)
    {
        slot.eState = SS_NONE;
        const TIfaceContainer<CFIBitmap> bitmap = slot.bitmap;
        slot.bitmap = TIfaceContainer<CFIBitmap>();
        // A file that went meanwhile (a moved source) is decoded from where the step says it lies now.
        if (!bitmap.isEmpty() || slot.strPath == strPath)
            return bitmap;
        lock.unlock();
        return decode(strPath);
    }
    // Not begun yet (or never planned): decoded here rather than waited for.
    slot.eState = SS_NONE;
    lock.unlock();
    return decode(strPath);
}
