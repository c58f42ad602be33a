/*
 * Answers questions about an item's name, path, metadata and dates from caches filled on first
 * use, and passes renames and metadata edits on to the content provider. An empty text slot or map
 * counts as not loaded, so invalidate() only has to clear them and the next question fetches
 * again. Dates are derived from the metadata texts and kept in a map of their own. The item lock
 * is recursive, and dateTime() relies on that when it calls metadata() with the lock held.
 */
#include "Items/CAbstractItem.h"

#include <QMutexLocker>

#include "Provider/CContentProvider.h"
#include "tools/FileTime.h"

CAbstractItem::CAbstractItem(quint64 nId, bool bFolder, QObject* /*pParent*/) : m_bFolder(bFolder), m_nId(nId) {}

QString CAbstractItem::name(bool bFullPath)
{
    QMutexLocker locker(&m_oItemLock);
    QString& strSlot = bFullPath ? m_strFullPath : m_strName;
    if (strSlot.isEmpty())
        strSlot = CContentProvider::getInstance().itemName(AbstractItemContainer(this), bFullPath);
    return strSlot;
}

QString CAbstractItem::metadata(int nKey)
{
    QMutexLocker locker(&m_oItemLock);
    if (m_mapMetadata.isEmpty())
        loadMetadata();
    // The empty entry keeps the map non-empty, so a row without metadata is not asked again and again.
    return m_mapMetadata[nKey];
}

void CAbstractItem::invalidate()
{
    {
        QMutexLocker locker(&m_oItemLock);
        forgetCachedTexts();
    }
    // Outside the lock: a view that hears of it takes its own lock and then asks this item again, while
    // a paint holding that view's lock asks the item too.
    emit signal_ItemUpdated();
}

void CAbstractItem::forgetCachedTexts()
{
    m_strFullPath.clear();
    m_strName.clear();
    m_mapMetadata.clear();
    m_mapDates.clear();
}

QDateTime CAbstractItem::dateTime(int nKind)
{
    QMutexLocker locker(&m_oItemLock);
    const QDateTime cached = m_mapDates.value(nKind);
    if (cached.isValid())
        return cached;
    int nField = 29; // no row has it: a null date
    switch (nKind)
    {
    case 0:
        nField = QLM::MF_CREATED;
        break;
    case 1:
        nField = QLM::MF_MODIFIED;
        break;
    case 2:
        nField = QLM::MF_DATE_TAKEN;
        break;
    default:
        break;
    }
    // The call is virtual, so a subclass's own way of loading fields applies to dates too.
    const QString strText = metadata(nField);
    if (strText.isEmpty())
        return QDateTime();
    bool bOk = false;
    const qint64 nFileTime = strText.toLongLong(&bOk);
    if (!bOk)
        return QDateTime();
    const QDateTime dateTime = fileTimeToDateTime(nFileTime);
    // Only a valid date is kept; a missing or unreadable one is worked out again on each call.
    if (dateTime.isValid())
        m_mapDates.insert(nKind, dateTime);
    return dateTime;
}

void CAbstractItem::rename(const QString& strNewName)
{
    CContentProvider::getInstance().setItemName(AbstractItemContainer(this), strNewName);
    QMutexLocker locker(&m_oItemLock);
    m_strName = strNewName;
    emit signal_ItemUpdated();
}

void CAbstractItem::setMetadata(int nKey, const QString& strValue)
{
    QMutexLocker locker(&m_oItemLock);
    // A map not loaded yet stays empty: a single inserted field would make it pass for loaded, and
    // metadata() would not fetch the others.
    if (!m_mapMetadata.isEmpty())
    {
        if (strValue.isEmpty())
            m_mapMetadata.remove(nKey);
        else
            m_mapMetadata.insert(nKey, strValue);
    }
    CContentProvider::getInstance().setMetadata(m_nId, m_bFolder, QLM::METADATA_FIELDS(nKey), strValue, 0);
    emit signal_ItemUpdated();
}

void CAbstractItem::setCachedName(const QString& strName)
{
    QMutexLocker locker(&m_oItemLock);
    m_strName = strName;
}

void CAbstractItem::seedCachedTexts(const QString& strName, const QString& strFullPath)
{
    QMutexLocker locker(&m_oItemLock);
    // A name set earlier by rename() or setCachedName() wins over the bulk value.
    if (m_strName.isEmpty())
        m_strName = strName;
    if (m_strFullPath.isEmpty())
        m_strFullPath = strFullPath;
}

QDateTime CAbstractItem::fileTimeToDateTime(qint64 nFileTime)
{
    SYSTEMTIME time{};
    if (!g_fileTimeToSystemTime(nFileTime, &time))
        return QDateTime();
    // FILETIME 0 gives 1 January 1601, 00:00, which is a valid date and not a null one.
    return QDateTime(QDate(time.wYear, time.wMonth, time.wDay),
                     QTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds));
}
