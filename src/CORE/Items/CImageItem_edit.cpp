// Editing of a picture item: writing an edited bitmap over the file with the backup copy of the untouched
// file beside it, restoring that copy, and the steps of the undo history as the views see them.
//
// Every file access here holds the picture's own lock (the decoder takes it too), but never while the user
// is asked: the box runs on the GUI thread, which may itself be waiting for that lock to decode the
// picture.

#include "Items/CImageItem.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include "CCmdManager.h"
#include "CCriticalSection.h"
#include "Cache/CCache.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Tasks/CActionProcessor.h"
#include "Undo/CUndoRedo.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"

namespace
{
const QString g_strBackupSuffix = QStringLiteral(".original");
const QString g_strJpegSuffix = QStringLiteral(".jpg");

QString backupPath(const QString& strPath)
{
    return strPath + g_strBackupSuffix;
}

bool holdsPixels(const TIfaceContainer<CFIBitmap>& bitmap)
{
    return !bitmap.isEmpty() && !bitmap.getIface()->isEmpty();
}

// The backup copy keeps its plain name on every disk: there is no hidden attribute to set or clear here,
// and ".original" is no picture extension, so the watcher and the scanner never take it for a picture.
void setBackupHidden(const QString& /*strPath*/, bool /*bHidden*/) {}

// The untouched file does not carry the tags added since its first edit: the catalogue's tags are filed
// again, which writes them into a JPEG file too.
void restoreTags(CContentProvider& provider, quint64 nId, const QStringList& lstTags)
{
    provider.setKeywords(nId, lstTags, false);
}
} // namespace

int CImageItem::askUser(const QString& strText, int nButtons)
{
    return CCmdManager::getInstance().showThreadSaveWarning(QStringLiteral("Сохранение ") + name(false), strText,
                                                            QMessageBox::StandardButtons(nButtons), QMessageBox::Yes);
}

bool CImageItem::saveOriginal()
{
    CContentProvider& provider = CContentProvider::getInstance();
    CCriticalSection* pLock = provider.catalog().imageLock(id());
    const QString strPath = name(true);
    const QString strBackup = backupPath(strPath);
    {
        CCriticalSectionLocker locker(pLock);
        // The first copy is the untouched file: it is never replaced.
        if (QFileInfo::exists(strBackup))
            return true;
    }
    for (;;)
    {
        {
            CCriticalSectionLocker locker(pLock);
            if (QFile::copy(strPath, strBackup))
            {
                setBackupHidden(strBackup, true);
                return true;
            }
        }
        const int nAnswer = askUser(QStringLiteral("Не удается сохранить оригинал изображения.\n Прервать операцию?"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry);
        if (nAnswer == QMessageBox::Yes)
            return false;
        if (nAnswer == QMessageBox::No)
            return true;
    }
}

bool CImageItem::renameToJpeg()
{
    CContentProvider& provider = CContentProvider::getInstance();
    CCriticalSection* pLock = provider.catalog().imageLock(id());
    for (;;)
    {
        {
            CCriticalSectionLocker locker(pLock);
            // Without its mark the file keeps its name (the catalogue is busy): asked as a failed rename.
            const QString strPath = name(true);
            if (provider.catalog().addRotateImage(id()) && QFile::rename(strPath, strPath + g_strJpegSuffix))
            {
                VERIFY(provider.catalog().renameImage(id(), QFileInfo(strPath).fileName() + g_strJpegSuffix));
                QMutexLocker itemLocker(&m_oItemLock);
                m_strFullPath.clear();
                return true;
            }
        }
        const int nAnswer =
            askUser(QStringLiteral("Не удается конвертировать изображение в формат Jpeg.\n Прервать операцию?"),
                    QMessageBox::Yes | QMessageBox::Retry);
        if (nAnswer == QMessageBox::Yes)
            return false;
    }
}

void CImageItem::renameBack(const QString& strOldPath)
{
    CContentProvider& provider = CContentProvider::getInstance();
    CCriticalSectionLocker locker(provider.catalog().imageLock(id()));
    const QString strPath = name(true);
    // The old name is free unless someone took it meanwhile; then (or without the mark) the file keeps the
    // ".jpg" name and the row follows the file, so nothing points at a file that is not there.
    if (strPath != strOldPath && provider.catalog().addRotateImage(id()) && QFile::rename(strPath, strOldPath))
    {
        VERIFY(provider.catalog().renameImage(id(), QFileInfo(strOldPath).fileName()));
        QMutexLocker itemLocker(&m_oItemLock);
        m_strFullPath.clear();
    }
}

bool CImageItem::setImage(TIfaceContainer<CFIBitmap> bitmap, bool bUndo, const QString& strStateName)
{
    if (!holdsPixels(bitmap))
    {
        ASSERT(0);
        return false;
    }
    CContentProvider& provider = CContentProvider::getInstance();
    const ImageItemContainer self(this);
    CCriticalSection* pLock = provider.catalog().imageLock(id());

    const QString strOldPath = name(true);
    const FREE_IMAGE_FORMAT eFormat = bitmap->format();
    bool bRenamed = false;
    if (CFIBitmap::saveFormat(eFormat) != eFormat)
    {
        if (!renameToJpeg())
            return false;
        bRenamed = true;
    }

    bitmap->resetCache();

    const bool bHadBackup = QFileInfo::exists(backupPath(name(true)));
    if (!saveOriginal())
    {
        if (bRenamed)
            renameBack(strOldPath);
        reloadImage();
        return false;
    }

    CUndoRedo& undoRedo = CUndoRedo::getInstance();
    // The first step records the file as it is before the write, the one after it the new file.
    if (bUndo && !undoRedo.hasHistory(self))
        undoRedo.push(self, bitmap, strStateName);

    for (;;)
    {
        bool bSaved = false;
        QString strPath;
        {
            CCriticalSectionLocker locker(pLock);
            strPath = name(true);
            // Without its mark the file is not written: asked as a failed save.
            bSaved = provider.catalog().addRotateImage(id()) && bitmap->saveImage(strPath, FIF_UNKNOWN) == QLM::REZ_OK;
        }
        if (bSaved)
        {
            // The record first: a refresh drops the stored thumbnail, which must be the new one afterwards.
            // Forced, as a disk with coarse file times may show the same last-write time after a quick edit.
            provider.catalog().updateImage(true, id(), strPath, true, true);
            provider.storeThumbnail(id(), bitmap, true);
            CCache::getInstance().pushImage(id(), bitmap, true);
            invalidate();
            if (bUndo)
            {
                undoRedo.push(self, bitmap, strStateName);
                emit signal_UndoChanged();
            }
            LOG(1, "CImageItem::setImage complete");
            emit signal_ItemUpdated();
            return true;
        }
        const int nAnswer = askUser(QStringLiteral("Не удается сохранить изображение.\n Прервать сохранение?"),
                                    QMessageBox::Yes | QMessageBox::Retry);
        if (nAnswer == QMessageBox::Yes)
            break;
    }

    // Aborted: the file was never touched (the save replaces it in one step or not at all); what this call
    // added around it goes.
    if (!bHadBackup)
    {
        CCriticalSectionLocker locker(pLock);
        QFile::remove(backupPath(name(true)));
    }
    if (bRenamed)
        renameBack(strOldPath);
    reloadImage();
    return false;
}

bool CImageItem::isModified()
{
    const QString strPath = name(true);
    const QString strBackup = backupPath(strPath);
    const QFileInfo backup(strBackup);
    const QFileInfo current(strPath);
    if (!backup.exists() || !current.exists())
        return false;
    // Files of different sizes differ. Otherwise the bytes are compared up to the first difference: the
    // picture menu asks this of every selected picture as it opens, and a digest would read both files to
    // the end every time.
    if (backup.size() != current.size())
        return true;
    QFile original(strBackup);
    QFile file(strPath);
    // A file that cannot be read (it vanished meanwhile) is not known to differ.
    if (!original.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 c_nChunk = 256 * 1024;
    QByteArray baOriginal(c_nChunk, Qt::Uninitialized);
    QByteArray baFile(c_nChunk, Qt::Uninitialized);
    for (;;)
    {
        const qint64 nOriginal = original.read(baOriginal.data(), c_nChunk);
        const qint64 nFile = file.read(baFile.data(), c_nChunk);
        if (nOriginal < 0 || nFile < 0)
            return false;
        if (nOriginal != nFile || std::memcmp(baOriginal.constData(), baFile.constData(), size_t(nFile)) != 0)
            return true;
        if (nFile == 0)
            return false;
    }
}

bool CImageItem::undoAll()
{
    CContentProvider& provider = CContentProvider::getInstance();
    const ImageItemContainer self(this);
    // Held to the end; the tag writing below takes it again on this thread.
    CCriticalSectionLocker locker(provider.catalog().imageLock(id()));

    const QString strPath = name(true);
    const QString strBackup = backupPath(strPath);
    if (!QFileInfo::exists(strBackup))
        return false;

    // Without its mark neither file is touched.
    if (!provider.catalog().addRotateImage(id()))
        return false;
    const QStringList lstTags = provider.imageKeywords(id());

    // A picture whose format the program cannot write was renamed "<name>.jpg" on its first edit.
    const int nFormat = provider.catalog().origFormat(id());
    const bool bRenamed = nFormat != FIF_UNKNOWN &&
                          CFIBitmap::saveFormat(FREE_IMAGE_FORMAT(nFormat)) != FREE_IMAGE_FORMAT(nFormat) &&
                          strPath.endsWith(g_strJpegSuffix, Qt::CaseInsensitive);
    QString strRestored = strPath;
    if (bRenamed)
    {
        strRestored = strPath.left(strPath.size() - g_strJpegSuffix.size());
        // Never over another file that took the first name meanwhile; the edited file goes only once the
        // untouched one is back.
        if (!QFile::rename(strBackup, strRestored))
        {
            ASSERT(0);
            return false;
        }
        if (!QFile::remove(strPath))
            ASSERT(0);
        VERIFY(provider.catalog().renameImage(id(), QFileInfo(strRestored).fileName()));
        QMutexLocker itemLocker(&m_oItemLock);
        m_strFullPath = strRestored;
    }
    else if (!g_replaceFile(strBackup, strPath))
    {
        // One step: either the edited file or the untouched one is there under the picture's name.
        ASSERT(0);
        return false;
    }

    setBackupHidden(strRestored, false);
    restoreTags(provider, id(), lstTags);
    provider.catalog().updateImage(false, id(), strRestored, true, true);
    provider.notifyImage(id(), false, 0);
    provider.reloadImage(self);
    return true;
}

bool CImageItem::undo(bool bAsync)
{
    if (bAsync)
    {
        // Asked before the step is queued: a worker may take it at once, and the answer is whether this
        // step has something to undo, not what is left once it ran.
        const bool bCan = CUndoRedo::getInstance().canUndo(ImageItemContainer(this));
        CActionProcessor::getInstance().addTask(this, reinterpret_cast<void*>(TC_UNDO));
        return bCan;
    }
    return stepHistory(true);
}

bool CImageItem::redo(bool bAsync)
{
    if (bAsync)
    {
        const bool bCan = CUndoRedo::getInstance().canRedo(ImageItemContainer(this));
        CActionProcessor::getInstance().addTask(this, reinterpret_cast<void*>(TC_REDO));
        return bCan;
    }
    return stepHistory(false);
}

bool CImageItem::stepHistory(bool bUndo)
{
    CUndoRedo& undoRedo = CUndoRedo::getInstance();
    const ImageItemContainer self(this);
    bool bOk = bUndo ? undoRedo.canUndo(self) : undoRedo.canRedo(self);
    if (bOk)
    {
        // The views show the picture at the size they asked for: the step decodes it at that size, which
        // the decoder makes at its own reduced scale; whole when a view showed it whole (or none asked).
        // Whoever needs the whole picture (a filter's apply) decodes it then.
        QSize hint(0, 0);
        const int nShown = m_nLargestShown;
        if (nShown > 0 && nShown < std::max(width(), height()))
            hint = QSize(nShown, nShown);
        const TIfaceContainer<CFIBitmap> bitmap = bUndo ? undoRedo.undo(self, hint) : undoRedo.redo(self, hint);
        // A state without a picture to show cannot be undone to, and nothing is announced.
        if (bUndo && !bitmap.isEmpty() && (bitmap->width() == 0 || bitmap->height() == 0))
            return false;
        if (holdsPixels(bitmap))
        {
            const QSize size =
                hint.isEmpty() || !bitmap->pictureSize().isValid() ? bitmap->size() : bitmap->pictureSize();
            LOG(1, "%s %dx%d", bUndo ? "Do undo " : "Do redo ", size.width(), size.height());
            // The step put an earlier file back: the row takes that file's size and time (and its metadata),
            // so the next pass does not see it as changed, and the thumbnail is the step's.
            CContentProvider& provider = CContentProvider::getInstance();
            provider.catalog().updateImage(true, id(), name(true), true, true);
            provider.storeThumbnail(id(), bitmap, true);
            CCache::getInstance().pushImage(id(), bitmap, true);
            setPixelSize(size.width(), size.height(), true);
            emitUpdated();
        }
        else
        {
            // The history moved but gave nothing to show: not a step the views can follow.
            ASSERT(0);
            bOk = false;
        }
    }
    emit signal_UndoChanged();
    return bOk;
}

void CImageItem::updateImage(TIfaceContainer<CFIBitmap> bitmap)
{
    CContentProvider& provider = CContentProvider::getInstance();
    invalidate();
    provider.catalog().updateImage(true, id(), name(true), false, false);
    if (holdsPixels(bitmap))
        CCache::getInstance().pushImage(id(), bitmap, true);
    emit signal_ItemUpdated();
}
