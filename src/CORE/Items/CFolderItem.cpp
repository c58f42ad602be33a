/*
 * Caches what trees and lists ask of a folder: its children, its picture count and the answers a
 * tree row needs. These are fetched from the content provider with the subclass lock released and
 * stored under it. The background route runs from childFolders(true) to onTick(), which lists the
 * children, prefetches their rows and emits signal_ItemUpdated(), so that a view asking again
 * finds them cached. invalidate() clears the children, count and row answers and raises a
 * generation number, by which rowAnswer() drops an answer begun earlier.
 */
#include "Items/CFolderItem.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <future>
#include <vector>

#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CLogger.h"

QString g_folderKeyOfIds(quint64 nId, quint64 nParentId)
{
    // Folder 12 under parent 5 gives "12_5", under parent 7 "12_7". The separator keeps 1 under 23
    // ("1_23") apart from 12 under 3 ("12_3").
    return QString::number(nId) + QLatin1Char('_') + QString::number(nParentId);
}

QString g_folderKey(quint64 nId, const TIfaceContainer<CFolderItem>& parent)
{
    return g_folderKeyOfIds(nId, parent.isEmpty() ? 0 : parent.getIface()->id());
}

CFolderItem::CFolderItem(quint64 nId, int nType, CFolderItem* pParent, QObject* pQParent)
    : CAbstractItem(nId, true, pQParent), m_pSelf(std::make_shared<SAnchor>()), m_nType(nType)
{
    setObjectName(QStringLiteral("CFolderItem"));
    setPriority(c_nTaskPriority);
    m_pSelf->pItem = this;
    if (pParent)
    {
        // The child shares the parent's anchor, not the parent itself. The anchor outlives the
        // parent and then holds null.
        m_pParent = pParent->m_pSelf;
        m_nParentId = pParent->id();
    }
}

CFolderItem::~CFolderItem()
{
    // A child asking for its parent from here on gets nothing; one that asked before holds a handle, so
    // this destruction cannot have begun under it.
    QMutexLocker locker(&m_pSelf->oMutex);
    m_pSelf->pItem = nullptr;
}

TIfaceContainer<CFolderItem> CFolderItem::parent() const
{
    if (!m_pParent)
        return {};
    // The parent's destructor takes this mutex first, so while it is held here pItem is either
    // null or an object whose members still exist.
    QMutexLocker locker(&m_pParent->oMutex);
    CFolderItem* pParent = m_pParent->pItem;
    // Above the self-reference: a parent whose last handle went is on its way out and stays so.
    if (!pParent || !pParent->addRefAbove(1))
        return {};
    // addRefAbove() has already counted this handle, so the container is told not to count it
    // again.
    return TIfaceContainer<CFolderItem>(pParent, false);
}

QList<TIfaceContainer<CFolderItem>> CFolderItem::childFolders(bool bAsync)
{
    {
        QMutexLocker locker(&m_oSubclassLock);
        if (!m_lstChildren.isEmpty())
            return m_lstChildren;
    }
    if (bAsync)
    {
        // The context is a plain number passed as a pointer: onTick() compares it and onEnd() has
        // nothing to free.
        CActionProcessor::getInstance().addTask(this, reinterpret_cast<void*>(TC_LOAD_CHILDREN));
        return {};
    }
    const QList<TIfaceContainer<CFolderItem>> lstChildren =
        CContentProvider::getInstance().folders(FolderItemContainer(this), true, sorting(), filter(), QString());
    // Locked again only to store. Two threads may both have listed the children, and the later
    // list then replaces the earlier one.
    QMutexLocker locker(&m_oSubclassLock);
    m_lstChildren = lstChildren;
    return lstChildren;
}

void CFolderItem::setFilter(const QString& strFilter)
{
    {
        QMutexLocker locker(&m_oItemLock);
        m_strFilter = strFilter;
    }
    // The cached children were listed with the old filter. The call comes after the item lock is
    // released, because invalidate() announces the change.
    invalidate();
}

QString CFolderItem::filter() const
{
    QMutexLocker locker(&m_oItemLock);
    return m_strFilter;
}

void CFolderItem::setSorting(int nSorting)
{
    QMutexLocker locker(&m_oItemLock);
    // Children already cached keep their order; the new value counts when they are next listed.
    m_nSorting = nSorting;
}

int CFolderItem::sorting() const
{
    QMutexLocker locker(&m_oItemLock);
    return m_nSorting;
}

int CFolderItem::imagesCount()
{
    {
        QMutexLocker locker(&m_oSubclassLock);
        if (m_nImagesCount > 0)
            return m_nImagesCount;
    }
    const int nCount = CContentProvider::getInstance().imageCount(FolderItemContainer(this));
    QMutexLocker locker(&m_oSubclassLock);
    m_nImagesCount = nCount;
    return nCount;
}

void CFolderItem::seedImagesCount(int nCount)
{
    QMutexLocker locker(&m_oSubclassLock);
    if (m_nImagesCount <= 0)
        m_nImagesCount = nCount;
}

void CFolderItem::resetImagesCount()
{
    QMutexLocker locker(&m_oSubclassLock);
    m_nImagesCount = 0;
}

QIcon CFolderItem::icon()
{
    CContentProvider& provider = CContentProvider::getInstance();
    // The worker never writes m_nIconKey: it leaves its answer in m_nIconKeyAhead, which is copied
    // here under the lock, so the GUI thread uses its own member without one. The provider is
    // asked only when both are -1.
    if (m_nIconKey == -1)
    {
        {
            QMutexLocker locker(&m_oSubclassLock);
            m_nIconKey = m_nIconKeyAhead;
        }
        if (m_nIconKey == -1)
            m_nIconKey = provider.shellIconKey(FolderItemContainer(this));
    }
    return provider.shellIcon(m_nIconKey);
}

namespace
{
// A cached answer of the folder's row, or the one worked out now; kept unless the folder was invalidated
// meanwhile.
template <class T, class F> T rowAnswer(QMutex& oLock, T& rSlot, const quint64& rGeneration, F fnWorkOut)
{
    quint64 nGeneration = 0;
    {
        QMutexLocker locker(&oLock);
        if (rSlot != -1)
            return rSlot;
        nGeneration = rGeneration;
    }
    // Runs without the lock, as the provider is never called under it. Two threads may therefore
    // work out the same answer at once.
    const T answer = fnWorkOut();
    QMutexLocker locker(&oLock);
    // If the generation was 3 at the start and invalidate() has made it 4, this caller still gets
    // its answer, but the slot stays -1 and the next caller works it out afresh.
    if (nGeneration == rGeneration)
        rSlot = answer;
    return answer;
}
} // namespace

bool CFolderItem::rowCanDelete()
{
    // The answer is stored as 1 or 0, since -1 means not known yet.
    return rowAnswer(m_oSubclassLock, m_nRowCanDelete, m_nGeneration, [this] { return canDelete() ? 1 : 0; }) == 1;
}

bool CFolderItem::rowHasSubfolders()
{
    return rowAnswer(m_oSubclassLock, m_nRowHasSubfolders, m_nGeneration,
                     [this] { return CContentProvider::getInstance().isShellSpecialFolder(FolderItemContainer(this)); }) ==
           1;
}

void CFolderItem::prefetchRows(const QList<TIfaceContainer<CFolderItem>>& lstFolders)
{
    // Mostly the disk's answers (a listing per row, stats): a large level is shared among threads, each
    // taking every n-th row.
    constexpr int c_nRowsPerThread = 64;
    // One thread for each full 64 rows, within 1 and the ideal thread count: 50 folders give 1,
    // 200 give 200 / 64 = 3, and 6400 give 8 where the ideal count is 8.
    const int nThreads =
        int(std::clamp<qsizetype>(lstFolders.size() / c_nRowsPerThread, 1, std::max(1, QThread::idealThreadCount())));
    auto prefetchShare = [&lstFolders, nThreads](int nFirst)
    {
        // With 3 threads, share 0 takes rows 0, 3, 6 and share 1 takes rows 1, 4, 7, so
        // neighbouring slow rows are spread over the threads.
        for (qsizetype i = nFirst; i < lstFolders.size(); i += nThreads)
            if (!lstFolders[i].isEmpty())
                lstFolders[i].getIface()->prefetchRow();
    };
    std::vector<std::future<void>> vecShares;
    vecShares.reserve(size_t(nThreads - 1));
    for (int i = 1; i < nThreads; ++i)
        vecShares.push_back(std::async(std::launch::async, prefetchShare, i));
    // The calling thread works through share 0 itself, so a small level starts no thread.
    prefetchShare(0);
    // The shares read lstFolders by reference, so all of them must end before this call returns.
    for (std::future<void>& share : vecShares)
        share.wait();
}

void CFolderItem::prefetchRow()
{
    imagesCount();
    rowCanDelete();
    // The subfolder check and the icon key are worked out ahead for FT_DESKTOP folders only.
    if (m_nType != COvideraDB::FT_DESKTOP)
        return;
    rowHasSubfolders();
    rowAnswer(m_oSubclassLock, m_nIconKeyAhead, m_nGeneration,
              [this] { return CContentProvider::getInstance().shellIconKeyOf(FolderItemContainer(this)); });
}

QString CFolderItem::displayName(bool bFullPath, bool bRaw)
{
    if (m_nType != COvideraDB::FT_CALENDAR || bRaw)
        return name(bFullPath);
    QMutexLocker locker(&m_oItemLock);
    QString& strSlot = bFullPath ? m_strFullPath : m_strName;
    if (strSlot.isEmpty())
        strSlot = CContentProvider::getInstance().calendarFolderTitle(FolderItemContainer(this));
    return strSlot;
}

QString CFolderItem::folderMetadataText()
{
    return CContentProvider::getInstance().catalog().eventPlace(id());
}

QString CFolderItem::dbName()
{
    return CContentProvider::getInstance().catalog().name(id(), COvideraDB::DBI_FOLDER);
}

bool CFolderItem::canDelete()
{
    return CContentProvider::getInstance().isEditableFolder(FolderItemContainer(this));
}

bool CFolderItem::rename(const QString& strName)
{
    return CContentProvider::getInstance().renameFolder(FolderItemContainer(this), strName);
}

bool CFolderItem::createChild(QWidget* pParent)
{
    return CContentProvider::getInstance().createFolder(FolderItemContainer(this), pParent);
}

int CFolderItem::removeChild(TIfaceContainer<CFolderItem> child)
{
    return CContentProvider::getInstance().removeFolder(FolderItemContainer(this), child);
}

void CFolderItem::loadMetadata()
{
    QMutexLocker locker(&m_oItemLock);
    m_mapMetadata = CContentProvider::getInstance().folderMetadata(FolderItemContainer(this));
}

void CFolderItem::invalidate()
{
    {
        QMutexLocker locker(&m_oSubclassLock);
        m_lstChildren.clear();
        m_nImagesCount = 0;
        m_nRowCanDelete = -1;
        m_nRowHasSubfolders = -1;
        m_nIconKeyAhead = -1;
        // Raised under the lock that rowAnswer() compares it under: an answer is either stored
        // before this and wiped above, or finds the number changed and is not kept.
        ++m_nGeneration;
    }
    // Called with the subclass lock released: it emits signal_ItemUpdated(), and a directly
    // connected receiver asking for the children would block on that lock, which is not recursive.
    CAbstractItem::invalidate();
}

bool CFolderItem::onStart(void* /*pContext*/)
{
    return true;
}

int CFolderItem::onTick(void* pContext)
{
    switch (reinterpret_cast<quintptr>(pContext))
    {
    case TC_LOAD_CHILDREN:
    {
        // What the rows show is worked out here too: the tree measures and lays out every row of a level
        // (its count, its expander, its flags), and would otherwise ask the catalogue and the disk for
        // each on the GUI thread.
        const QList<TIfaceContainer<CFolderItem>> lstChildren = childFolders(false);
        prefetchRows(lstChildren);
        break;
    }
    case TC_NOTHING:
        break;
    default:
        ASSERT(0);
        break;
    }
    // Sent once the rows are prefetched, so a view laying out the level on this signal finds the
    // answers ready.
    emit signal_ItemUpdated();
    return 0;
}

void CFolderItem::onEnd(void* /*pContext*/) {}
