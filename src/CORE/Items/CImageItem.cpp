/*
 * Delivers a picture's pixels along with its pixel size, file size, date taken and metadata texts,
 * all cached. image() returns the cached bitmap when it is large enough; otherwise an asynchronous
 * call queues the item as a task, and onTick() calls image() again synchronously. That call tries
 * the stored thumbnail, then decodes the file under the catalogue's picture lock, fills the cache
 * and emits signal_ItemUpdated(). The item lock guards the texts and the reload mark, the request
 * lock the pending size. Because texts can be seeded before the row is loaded, m_bSeededOnly tells
 * a partly filled map from a complete one.
 */
#include "Items/CImageItem.h"

#include <QMutexLocker>

#include <algorithm>

#include "Cache/CCache.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CLogger.h"

namespace
{
// Bitmaps are compared with requests by longer side, because scaling in proportion leaves the
// other side short of the box: for a request of 800 by 800, a bitmap of 800 by 533 is enough.
int longerSide(const QSize& size)
{
    return std::max(size.width(), size.height());
}

// A handle can be set while its bitmap has no pixels, for instance after a failed load, so both
// are tested.
bool holdsPixels(const TIfaceContainer<CFIBitmap>& bitmap)
{
    return !bitmap.isEmpty() && !bitmap.getIface()->isEmpty();
}
} // namespace

CImageItem::CImageItem(quint64 nId, QObject* pParent) : CAbstractItem(nId, false, pParent)
{
    setObjectName(QStringLiteral("CImageItem"));
}

bool CImageItem::isTemporary() const
{
    return CContentProvider::isTemporaryId(id());
}

TIfaceContainer<CFIBitmap> CImageItem::image(QSize size, bool bAsync, bool bAnyThumbnail)
{
    CContentProvider& provider = CContentProvider::getInstance();
    const int nWidth = width();
    const int nHeight = height();
    const bool bTemporary = isTemporary();
    if (!bTemporary)
    {
        // A request is cut to the picture's own size: 5000 by 5000 for a picture of 4000 by 3000
        // becomes 4000 by 3000. Temporary pictures skip this and the zero check below.
        size.setWidth(std::min(size.width(), nWidth));
        size.setHeight(std::min(size.height(), nHeight));
        if (nWidth == 0 || nHeight == 0)
        {
            ASSERT(0);
            LOG(1, "Critical Eroor: Image has zero size!");
            provider.checkImageFile(id(), name(true));
            return TIfaceContainer<CFIBitmap>();
        }
    }
    const QSize fullSize(nWidth, nHeight);

    TIfaceContainer<CFIBitmap> cached = CCache::getInstance().getImage(id());
    {
        QMutexLocker locker(&m_oItemLock);
        // A cached 1024 by 768 serves a request for 800 by 600 but not one for 1600 by 1200,
        // unless it is the full picture. An empty size is met only by the full picture, and a
        // pending reload turns down whatever is cached.
        if (holdsPixels(cached) && !m_bReload &&
            (cached->size() == fullSize || (!size.isEmpty() && longerSide(size) <= longerSide(cached->size()))))
            return cached;
    }

    if (bAsync)
    {
        QMutexLocker locker(&m_oRequestLock);
        m_nLargestShown = std::max(m_nLargestShown.load(), longerSide(size));
        // A queued request at least as wide and as high serves this one too: with 800 by 600
        // pending, 400 by 300 adds no task, while 1024 by 768 queues another.
        const bool bCovered =
            conveyorIndex() >= 0 && m_oPendingSize.width() >= size.width() && m_oPendingSize.height() >= size.height();
        if (!bCovered)
        {
            m_oPendingSize = size;
            // The QSize belongs to the task: onTick() reads it, and onEnd() or onDrop() deletes
            // it.
            CActionProcessor::getInstance().addTask(this, new QSize(size));
        }
        // This may be a smaller bitmap or an empty handle; the better one is announced by
        // signal_ItemUpdated().
        return cached;
    }

    bool bReload = false;
    {
        QMutexLocker locker(&m_oItemLock);
        // Read and cleared in one step under the lock, so a single call takes the reload, and a
        // mark set after this point is left for the next call.
        bReload = std::exchange(m_bReload, false);
    }

    // The stored thumbnail serves only when nothing is cached and no reload is due, since a reload
    // must read the file.
    if (!holdsPixels(cached) && !bReload)
    {
        if (!provider.checkImageFile(id(), name(true)))
            return TIfaceContainer<CFIBitmap>();
        const TIfaceContainer<CFIBitmap> thumbnail = provider.thumbnail(id());
        if (holdsPixels(thumbnail))
        {
            CCache::getInstance().pushImage(id(), thumbnail, false);
            // Announced before the decode below, so views can draw the thumbnail while the file is
            // still being read. The call ends with it only if any thumbnail will do or it is large
            // enough.
            emit signal_ItemUpdated();
            if (bAnyThumbnail || thumbnail->size() == fullSize ||
                (!size.isEmpty() && longerSide(size) <= longerSide(thumbnail->size())))
                return thumbnail;
        }
    }

    TIfaceContainer<CFIBitmap> result(new CFIBitmap(), false);
    {
        QMutexLocker locker(&m_oRequestLock);
        // Cleared before the decode starts, so that a request arriving from now on is not taken as
        // covered by the one being served.
        m_oPendingSize = QSize(-1, -1);
    }
    {
        // Serialises the decode with saving and the catalogue's own work on this file; another thread may
        // have cached a large enough bitmap meanwhile.
        CCriticalSectionLocker pictureLock(provider.catalog().imageLock(id()));
        TIfaceContainer<CFIBitmap> again;
        // A reload skips this second look and decodes in any case. Otherwise a bitmap too small
        // for the request is let go, so that the decode runs.
        if (!bReload)
        {
            again = CCache::getInstance().getImage(id());
            if (holdsPixels(again) &&
                !(again->size() == fullSize || (!size.isEmpty() && longerSide(again->size()) >= longerSide(size))))
                again = TIfaceContainer<CFIBitmap>();
        }
        if (holdsPixels(again))
            result = again;
        else
            result->loadImage(name(true), size);
        // Stored before the file is let go: a reload that waited for the file finds this decode.
        if (holdsPixels(result))
            CCache::getInstance().pushImage(id(), result, result->size() == fullSize || bReload);
    }

    if (holdsPixels(result))
    {
        // The views draw the decode from the cache while the catalogue's thumbnail is made from it.
        emit signal_ItemUpdated();
        provider.storeThumbnail(id(), result, false);
        return result;
    }
    provider.checkImageFile(id(), name(true));
    // A bitmap without pixels is no answer: callers test the handle.
    return TIfaceContainer<CFIBitmap>();
}

TIfaceContainer<CFIBitmap> CImageItem::cachedImage()
{
    return CCache::getInstance().getImage(id());
}

void CImageItem::setNeedReload()
{
    QMutexLocker locker(&m_oItemLock);
    m_bReload = true;
}

void CImageItem::reloadImage()
{
    const TIfaceContainer<CFIBitmap> cached = cachedImage();
    if (!holdsPixels(cached))
        return;
    // A decode of the file that another thread stored while this one waited for the file is as fresh as
    // the reload would be: decoding again would only replace it, with a smaller picture perhaps (a view's
    // decode of a newly shown picture against the thumbnail the cache held when the reload was asked).
    CCriticalSectionLocker pictureLock(CContentProvider::getInstance().catalog().imageLock(id()));
    // The handle in cached keeps the old bitmap alive, so a new bitmap cannot have the same
    // address and a different pointer means a different decode.
    if (cachedImage().getIface() != cached.getIface())
        return;
    setNeedReload();
    // image() enters the picture lock again on this thread, so that lock must allow nested entry.
    // Asking for the cached size keeps the reloaded picture as large as the one it replaces.
    image(cached->size(), false, false);
}

void CImageItem::emitUpdated()
{
    QMutexLocker locker(&m_oItemLock);
    emit signal_ItemUpdated();
}

void CImageItem::fetchPixelSize()
{
    // No lock: the two sort values are read on their own, and two readers store the same numbers (the
    // members are atomic for that).
    if (m_nWidth == 0 || m_nHeight == 0)
    {
        // A zero on either side counts as unknown and both sides are read together; a picture
        // whose size the catalogue lacks is therefore asked for on each call.
        CContentProvider& provider = CContentProvider::getInstance();
        const ImageItemContainer self(this);
        m_nWidth = int(provider.sortingValue(self, QLM::MF_WIDTH));
        m_nHeight = int(provider.sortingValue(self, QLM::MF_HEIGHT));
    }
}

int CImageItem::width()
{
    fetchPixelSize();
    return m_nWidth;
}

int CImageItem::height()
{
    fetchPixelSize();
    return m_nHeight;
}

QSize CImageItem::size()
{
    fetchPixelSize();
    return QSize(m_nWidth, m_nHeight);
}

qint64 CImageItem::fileSize()
{
    QMutexLocker locker(&m_oItemLock);
    // Zero means not fetched, so a size that really is 0 is asked for each time.
    if (m_nFileSize == 0)
        m_nFileSize = CContentProvider::getInstance().sortingValue(ImageItemContainer(this), QLM::MF_FILE_SIZE);
    return m_nFileSize;
}

QDateTime CImageItem::dateTaken()
{
    QMutexLocker locker(&m_oItemLock);
    // A stored FILETIME of 0 becomes a valid date in 1601, so a picture without a date taken is
    // looked up once and not on every call.
    if (m_oDateTaken.isNull())
        m_oDateTaken = fileTimeToDateTime(
            CContentProvider::getInstance().sortingValue(ImageItemContainer(this), QLM::MF_DATE_TAKEN));
    return m_oDateTaken;
}

void CImageItem::setFileSizeText(const QString& strText)
{
    QMutexLocker locker(&m_oItemLock);
    // From here the map holds seeded texts only. The mark makes metadata() load the row later
    // instead of taking the non-empty map for complete.
    if (m_mapMetadata.isEmpty())
        m_bSeededOnly = true;
    m_mapMetadata.insert(QLM::MF_FILE_SIZE, strText);
}

bool CImageItem::hasFileSizeText()
{
    QMutexLocker locker(&m_oItemLock);
    return m_mapMetadata.contains(QLM::MF_FILE_SIZE);
}

void CImageItem::setDateTakenText(const QString& strText)
{
    QMutexLocker locker(&m_oItemLock);
    // Whichever text is seeded first sets the mark; the second finds the map filled and leaves the
    // mark as it is.
    if (m_mapMetadata.isEmpty())
        m_bSeededOnly = true;
    m_mapMetadata.insert(QLM::MF_DATE_TAKEN, strText);
}

void CImageItem::seedListValues(qint64 nFileSize, qint64 nDateTaken, int nWidth, int nHeight)
{
    QMutexLocker locker(&m_oItemLock);
    // Only values still unknown are filled, so one already set through setMetadata() is not
    // replaced by the list's reading.
    if (m_nFileSize == 0)
        m_nFileSize = nFileSize;
    // A picture without a date taken reads as FILETIME 0, as the single read answers it.
    if (m_oDateTaken.isNull())
        m_oDateTaken = fileTimeToDateTime(nDateTaken);
    // Both or neither, as fetchPixelSize reads them.
    if (nWidth > 0 && nHeight > 0 && (m_nWidth == 0 || m_nHeight == 0))
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
}

void CImageItem::setMetadata(int nKey, const QString& strText, qint64 nSortValue)
{
    {
        QMutexLocker locker(&m_oItemLock);
        // Only the numeric copies change here. The text map is left alone and no signal is sent,
        // so setPixelSize() sees to both itself.
        switch (nKey)
        {
        case QLM::MF_FILE_SIZE:
            m_nFileSize = nSortValue;
            break;
        case QLM::MF_WIDTH:
            m_nWidth = int(nSortValue);
            break;
        case QLM::MF_HEIGHT:
            m_nHeight = int(nSortValue);
            break;
        case QLM::MF_DATE_TAKEN:
            m_oDateTaken = fileTimeToDateTime(nSortValue);
            break;
        default:
            break;
        }
    }
    CContentProvider::getInstance().setMetadata(id(), false, QLM::METADATA_FIELDS(nKey), strText, nSortValue);
}

void CImageItem::setPixelSize(int nWidth, int nHeight, bool bNotify)
{
    QMutexLocker locker(&m_oItemLock);
    // The whole row is loaded first: two fields put into an empty map would make it pass for
    // loaded and hide the others.
    if (m_mapMetadata.isEmpty() || m_bSeededOnly)
        loadMetadata();
    m_mapMetadata.insert(QLM::MF_WIDTH, QString::number(nWidth));
    m_mapMetadata.insert(QLM::MF_HEIGHT, QString::number(nHeight));
    setMetadata(QLM::MF_WIDTH, QString::number(nWidth), nWidth);
    setMetadata(QLM::MF_HEIGHT, QString::number(nHeight), nHeight);
    // A single signal, sent when both sides are in place, so no receiver is told of a new width
    // with the old height.
    if (bNotify)
        emit signal_ItemUpdated();
}

QString CImageItem::metadata(int nKey)
{
    QMutexLocker locker(&m_oItemLock);
    // These two fields are answered from a seeded text without loading the row, which spares a
    // list one catalogue read per picture. The numeric copy is filled from the text if it is still
    // unknown.
    if ((nKey == QLM::MF_FILE_SIZE || nKey == QLM::MF_DATE_TAKEN) && m_mapMetadata.contains(nKey))
    {
        const QString strText = m_mapMetadata.value(nKey);
        if (nKey == QLM::MF_FILE_SIZE && m_nFileSize == 0)
            m_nFileSize = strText.toLongLong();
        else if (nKey == QLM::MF_DATE_TAKEN && m_oDateTaken.isNull() && !strText.isEmpty())
            m_oDateTaken = fileTimeToDateTime(strText.toLongLong());
        return strText;
    }
    if (m_mapMetadata.isEmpty() || m_bSeededOnly)
        loadMetadata();
    // If the loaded map lacks this side, the provider is asked once more with its flag set, and
    // that answer replaces the whole map.
    if ((nKey == QLM::MF_WIDTH || nKey == QLM::MF_HEIGHT) && !m_mapMetadata.contains(nKey))
        m_mapMetadata = CContentProvider::getInstance().itemMetadata(ImageItemContainer(this), true);
    // operator[] leaves an empty entry for a missing field, so a side still missing after the
    // second request does not cause it again until the map is replaced or cleared.
    return m_mapMetadata[nKey];
}

QMap<int, QString> CImageItem::metadataFields()
{
    // Held across both calls and the copy, so no other thread can clear the map in between.
    QMutexLocker locker(&m_oItemLock);
    // The two calls load what metadata() would load for any field.
    metadata(QLM::MF_WIDTH);
    metadata(QLM::MF_HEIGHT);
    return m_mapMetadata;
}

void CImageItem::loadMetadata()
{
    QMutexLocker locker(&m_oItemLock);
    QMap<int, QString> mapLoaded = CContentProvider::getInstance().itemMetadata(ImageItemContainer(this), false);
    if (m_bSeededOnly)
    {
        // What the provider set while building the item stays unless the catalogue has its own text.
        for (auto it = m_mapMetadata.cbegin(); it != m_mapMetadata.cend(); ++it)
        {
            if (!mapLoaded.contains(it.key()))
                mapLoaded.insert(it.key(), it.value());
        }
        m_bSeededOnly = false;
    }
    m_mapMetadata = mapLoaded;
}

void CImageItem::invalidate()
{
    {
        QMutexLocker locker(&m_oItemLock);
        // Does the base class's work itself, so that numbers and texts are emptied under one hold
        // of the lock. The cached bitmap is not touched; reloadImage() renews that.
        m_oDateTaken = QDateTime();
        m_nFileSize = 0;
        m_nWidth = 0;
        m_nHeight = 0;
        m_bSeededOnly = false;
        forgetCachedTexts();
    }
    emit signal_ItemUpdated();
}

bool CImageItem::onStart(void* /*pContext*/)
{
    return true;
}

int CImageItem::priority(void* pContext)
{
    const quintptr nContext = reinterpret_cast<quintptr>(pContext);
    if (nContext == TC_REDO || nContext == TC_UNDO)
        return c_nUndoPriority;
    return CAbstractItem::priority(pContext);
}

int CImageItem::onTick(void* pContext)
{
    // A context is either one of the two small markers or the address of the QSize queued by
    // image(), which then runs again here in its synchronous form.
    const quintptr nContext = reinterpret_cast<quintptr>(pContext);
    if (nContext == TC_REDO)
        redo(false);
    else if (nContext == TC_UNDO)
        undo(false);
    else
        image(*static_cast<QSize*>(pContext), false, false);
    return 0;
}

void CImageItem::onEnd(void* pContext)
{
    // Values up to TC_UNDO are markers and not addresses; deleting one as a QSize would be
    // undefined behaviour.
    if (reinterpret_cast<quintptr>(pContext) > TC_UNDO)
        delete static_cast<QSize*>(pContext);
}

void CImageItem::onDrop(void* pContext)
{
    // A dropped task's QSize must be freed as well, by the same test.
    onEnd(pContext);
}
