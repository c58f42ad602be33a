/*
 * Keeps a set of members per folder and a text log of calls on top of the base fake, so a test can
 * check what a deletion changed and in which order. Removals shrink the sets, and folder counts
 * follow them. The sets, tags and log share m_oCallMutex, which is not recursive: log() takes it
 * itself, so it is called outside any locked block, and the base class is called outside it too.
 * The recorder at the end collects folder ids from item signals under its own mutex.
 */
#include "support/DeletionCatalog.h"

#include <QMutexLocker>

namespace tz::test
{
void CDeletionCatalog::addMember(quint64 nFolderId, quint64 nImageId)
{
    setAlbumOfImage(nFolderId, nImageId);
    QMutexLocker locker(&m_oCallMutex);
    m_mapMembers[nFolderId].insert(nImageId);
}

QSet<quint64> CDeletionCatalog::members(quint64 nFolderId) const
{
    QMutexLocker locker(&m_oCallMutex);
    return m_mapMembers.value(nFolderId);
}

QStringList CDeletionCatalog::calls() const
{
    QMutexLocker locker(&m_oCallMutex);
    return m_lstCalls;
}

QList<quint64> CDeletionCatalog::removedWithoutLock() const
{
    QMutexLocker locker(&m_oCallMutex);
    return m_lstWithoutLock;
}

void CDeletionCatalog::log(const QString& strCall)
{
    QMutexLocker locker(&m_oCallMutex);
    m_lstCalls << strCall;
}

// A folder that has a set is counted by it even when the set has become empty, which gives 0. The
// base count answers only for folders without a set.
int CDeletionCatalog::imageCount(quint64 nFolderId)
{
    {
        QMutexLocker locker(&m_oCallMutex);
        if (m_mapMembers.contains(nFolderId))
            return int(m_mapMembers.value(nFolderId).size());
    }
    return CFakeProviderCatalog::imageCount(nFolderId);
}

void CDeletionCatalog::removeFromFolder(quint64 nFolderId, quint64 nImageId)
{
    log(QStringLiteral("unlink:%1:%2").arg(nFolderId).arg(nImageId));
    QMutexLocker locker(&m_oCallMutex);
    m_mapMembers[nFolderId].remove(nImageId);
}

bool CDeletionCatalog::removeFolder(quint64 nFolderId)
{
    log(QStringLiteral("removeFolder:%1").arg(nFolderId));
    QMutexLocker locker(&m_oCallMutex);
    m_mapMembers.remove(nFolderId);
    return true;
}

void CDeletionCatalog::writeKeywords(quint64 nImageId)
{
    log(QStringLiteral("keywords:%1").arg(nImageId));
}

void CDeletionCatalog::removeImage(quint64 nImageId)
{
    // Checked on the calling thread before the picture goes; the result is stored below, under the
    // mutex.
    const bool bLocked = imageLock(nImageId)->heldByCurrentThread() > 0;
    log(QStringLiteral("remove:%1").arg(nImageId));
    {
        QMutexLocker locker(&m_oCallMutex);
        if (!bLocked)
            m_lstWithoutLock << nImageId;
        // Tags keep their members in the same map, so the picture leaves albums and tags alike.
        // Emptied sets stay.
        for (QSet<quint64>& setMembers : m_mapMembers)
            setMembers.remove(nImageId);
    }
    CFakeProviderCatalog::removeImage(nImageId);
}

void CDeletionCatalog::removeEmptyCalendarFolders()
{
    log(QStringLiteral("emptyCalendar"));
}

void CDeletionCatalog::removeEmptyKeywords()
{
    log(QStringLiteral("emptyTags"));
}

quint64 CDeletionCatalog::keywordID(const QString& strName, bool bCreate)
{
    QMutexLocker locker(&m_oCallMutex);
    if (!m_mapTags.contains(strName))
    {
        if (!bCreate)
            return 0;
        // The first tag gets 500, the second 501. Nothing takes names out of the map, so ids do
        // not repeat.
        m_mapTags.insert(strName, quint64(500 + m_mapTags.size()));
    }
    return m_mapTags.value(strName);
}

void CDeletionCatalog::addToKeyword(quint64 nTagId, quint64 nImageId)
{
    QString strName;
    {
        QMutexLocker locker(&m_oCallMutex);
        // Looks the name up by id; an unknown id gives an empty name, logged as "addTag::7" for
        // picture 7.
        strName = m_mapTags.key(nTagId);
        m_mapMembers[nTagId].insert(nImageId);
    }
    log(QStringLiteral("addTag:%1:%2").arg(strName).arg(nImageId));
}

void CDeletionCatalog::setEventPlace(quint64 nEventId, const QString& strPlace)
{
    log(QStringLiteral("place:%1:%2").arg(nEventId).arg(strPlace));
}

// The connected lambdas hold this, and a watched item may live longer than the recorder.
CNotifyRecorder::~CNotifyRecorder()
{
    for (const QMetaObject::Connection& connection : m_lstConnections)
        QObject::disconnect(connection);
}

void CNotifyRecorder::watch(const FolderItemContainer& folder)
{
    if (folder.isEmpty())
        return;
    CFolderItem* pFolder = folder.getIface();
    const quint64 nId = pFolder->id();
    m_lstWatched << folder;
    // The direct connection records in the emitting thread, before the emit returns, hence the
    // mutex. The id is captured by value, so the slot does not touch the item. Watching an item
    // twice records its changes twice.
    m_lstConnections << QObject::connect(
        pFolder, &CAbstractItem::signal_ItemUpdated, pFolder,
        [this, nId]
        {
            QMutexLocker locker(&m_oMutex);
            m_lstIds << nId;
        },
        Qt::DirectConnection);
}

QList<quint64> CNotifyRecorder::ids() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstIds;
}

void CNotifyRecorder::clear()
{
    QMutexLocker locker(&m_oMutex);
    m_lstIds.clear();
}
} // namespace tz::test
