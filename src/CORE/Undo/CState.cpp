#include "Undo/CState.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>

#include <future>

#include "CCriticalSection.h"
#include "DB/COvideraDB.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"

namespace
{
// Copies the whole content of one open file into another; false on any short read or write.
bool copyContent(QFile& source, QFile& target)
{
    constexpr qint64 nChunk = 1 << 20;
    QByteArray baBuffer;
    while (!source.atEnd())
    {
        baBuffer = source.read(nChunk);
        if (baBuffer.isEmpty() && source.error() != QFileDevice::NoError)
            return false;
        if (target.write(baBuffer) != baBuffer.size())
            return false;
    }
    return target.flush() && source.error() == QFileDevice::NoError;
}
} // namespace

bool g_restoreFileCopy(const QString& strSource, const QString& strTarget)
{
    const QString strWriteTarget = g_writeTarget(strTarget);
    const QString strScratch = g_scratchPath(strWriteTarget);
    if (!g_createScratchFile(strScratch))
        return false;
    bool bDone = false;
    {
        QFile source(strSource);
        QFile scratch(strScratch);
        if (source.open(QIODevice::ReadOnly) && scratch.open(QIODevice::WriteOnly | QIODevice::Truncate))
            bDone = copyContent(source, scratch) && scratch.size() == source.size();
    }
    if (bDone)
        bDone = g_replaceFile(strScratch, strWriteTarget);
    if (!bDone)
        QFile::remove(strScratch);
    return bDone;
}

CState::CState(const TIfaceContainer<CImageItem>& item, const QString& strName) : m_Item(item), m_strName(strName)
{
    if (g_bLogging)
        qDebug() << "CUndoStack::CState";
}

CState::~CState()
{
    if (!m_strFileName.isEmpty())
        QFile::remove(m_strFileName);
    if (g_bLogging)
        qDebug() << "==================== CUndoStack::~CState " << static_cast<void*>(this);
}

int CState::onTick(void* pContext)
{
    ASSERT(pContext == NULL);
    save();
    return 0;
}

QString CState::fileName() const
{
    QMutexLocker locker(&m_oMutex);
    return m_strFileName;
}

bool CState::save()
{
    bool bCopied = false;
    {
        QMutexLocker locker(&m_oMutex);
        // Only inside the run's own temporary folder: without one (the settings store not ready, the folder
        // not made) there is no copy either, and that is the same failure as a full disk.
        if (m_strFileName.isEmpty() &&
            !CSettings::getInstance().value(CSettings::SETTING_TEMP_FOLDER, QString()).toString().isEmpty())
            m_strFileName = CSettings::getInstance().value(CSettings::SETTING_TEMP_FILE, QString()).toString();
        if (!m_strFileName.isEmpty() && !m_Item.isEmpty())
        {
            CCriticalSectionLocker pictureLock(COvideraDB::getInstance().imageLock(m_Item->id()));
            bCopied = QFile::copy(m_Item->name(true), m_strFileName);
        }
        // A copy refused because the name was taken must not later delete the file that holds it.
        if (!bCopied)
            m_strFileName.clear();
    }
    if (!bCopied)
    {
        if (g_bLogging)
            qDebug() << "Disable undo";
        // Outside the state's lock: disabling takes the history's locks, which come before it.
        CUndoRedo::getInstance().disableUndo(m_Item);
    }
    return bCopied;
}

TIfaceContainer<CFIBitmap> CState::loadImage(const QSize& size)
{
    QMutexLocker locker(&m_oMutex);
    if (m_strFileName.isEmpty() || m_Item.isEmpty())
    {
        ASSERT(!m_strFileName.isEmpty());
        return TIfaceContainer<CFIBitmap>();
    }
    // The copy is decoded while it is written back over the picture (the write's flush to the disk is the
    // longer part of that): the same bytes the restored file holds.
    const QString strCopy = m_strFileName;
    const QString strPicture = m_Item->name(true);
    const quint64 nId = m_Item->id();
    // 1 restored, 0 not restored, -1 left alone without its rewrite mark.
    std::future<int> restored = std::async(std::launch::async,
                                           [strCopy, strPicture, nId]
                                           {
                                               COvideraDB& db = COvideraDB::getInstance();
                                               CCriticalSectionLocker pictureLock(db.imageLock(nId));
                                               if (!db.addRotateImage(nId))
                                                   return -1;
                                               return g_restoreFileCopy(strCopy, strPicture) ? 1 : 0;
                                           });
    TIfaceContainer<CFIBitmap> img(new CFIBitmap, false);
    const bool bDecoded = img->loadImage(strCopy, size) == QLM::REZ_OK;
    const int nRestored = restored.get();
    ASSERT(nRestored != 0);
    const bool bRestored = nRestored == 1;
    // A copy not put back, or not read: the picture as its file is.
    if (!bRestored || !bDecoded)
    {
        img = TIfaceContainer<CFIBitmap>(new CFIBitmap, false);
        VERIFY(img->loadImage(strPicture, size) == QLM::REZ_OK);
    }
    return img;
}
