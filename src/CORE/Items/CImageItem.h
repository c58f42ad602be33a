#pragma once

// The in-memory object of one catalogue picture (or, with a temporary id, of one import-list entry).
// Besides the texts of CAbstractItem it keeps the picture's file size and date taken and hands out the
// decoded picture through the decoded-picture cache. Views, the thumbnail extractor, the viewer and the
// editor ask it for image(); it runs as a background task for loads at a size (and for undo and redo).
//
// Used from the GUI thread and the task runner's workers: the numeric caches and the reload flag are
// guarded by the recursive item lock, the pending request size by the request lock. Never call CCache
// while holding the item lock: the cache's eviction hook takes the item lock after the cache's own.

#include <QDateTime>
#include <QMetaType>
#include <QMutex>
#include <QSize>
#include <QStringList>

#include <atomic>

#include "Image/CFIBitmap.h"
#include "Items/CAbstractItem.h"

class CImageItem : public CAbstractItem
{
    Q_OBJECT

public:
    // Task contexts below 2 are the undo history's steps; any other context is a heap QSize to load at.
    static constexpr quintptr TC_REDO = 0;
    static constexpr quintptr TC_UNDO = 1;

    explicit CImageItem(quint64 nId, QObject* pParent = nullptr);
    ~CImageItem() override = default;

    // The decoded picture at least as large as the request (clamped to the picture's own size): the cached
    // bitmap when it is large enough, else a decode of the file. With bAsync nothing is decoded here: the
    // cached bitmap (possibly none or smaller) is returned and a load is queued.
    TIfaceContainer<CFIBitmap> image(QSize size, bool bAsync, bool bAnyThumbnail = false);
    // CCache's bitmap of the item, without loading.
    TIfaceContainer<CFIBitmap> cachedImage();
    // The next synchronous image() decodes the file even when the cache holds a bitmap.
    void setNeedReload();
    // Decodes the file again at the size CCache holds, replacing that entry; nothing when none is cached.
    void reloadImage();
    // Emits signal_ItemUpdated() under the item lock: the cache dropped the item's bitmap.
    void emitUpdated();

    int width();
    int height();
    QSize size();
    qint64 fileSize();
    QDateTime dateTaken();

    // Metadata 21 and 25 into the text cache only, for the provider while it builds items.
    void setFileSizeText(const QString& strText);
    // true when the file-size text is in the text cache, read or seeded.
    bool hasFileSizeText();
    void setDateTakenText(const QString& strText);
    // The numbers a list groups and first paints by, read with the picture query: each fills only a cache
    // still unknown, so that a value set since (an edit, a rewrite) stays. invalidate() forgets them.
    void seedListValues(qint64 nFileSize, qint64 nDateTaken, int nWidth, int nHeight);

    // Writes one field with its sort value and updates the numeric caches (not the text cache).
    void setMetadata(int nKey, const QString& strText, qint64 nSortValue);
    using CAbstractItem::setMetadata;
    // Stores the pixel size as fields 22 and 23, loading the metadata first when they are not loaded.
    void setPixelSize(int nWidth, int nHeight, bool bNotify);

    QString metadata(int nKey) override;
    // Every stored field at once, as metadata() answers them field by field (the pixel size included), under
    // one lock: for comparing many pictures field by field.
    QMap<int, QString> metadataFields();
    void invalidate() override;
    void loadMetadata() override;
    // The field's text as the EXIF view and the properties show it: units, Russian names, dates.
    QString metadataText(int nKey);
    // The names of the tags that hold the picture (the favourites folder is not one), read from the
    // catalogue under the item lock; the thumbnail's tag line shows them.
    QStringList tags();

    // ---- Editing (CImageItem_edit.cpp) ----
    // Writes the bitmap over the picture's file (a format the program cannot write turns the file into
    // "<name>.jpg" first), keeping the untouched file as "<name>.original" before the first write; with
    // bUndo the write becomes a step of the undo history. False for an empty bitmap or when the user
    // aborts; the file, its name and its row are then as they were.
    bool setImage(TIfaceContainer<CFIBitmap> bitmap, bool bUndo, const QString& strStateName);
    // Makes the backup copy unless it exists; false only when the copy failed and the user chose to abort.
    bool saveOriginal();
    // The backup copy and the file both exist and differ; false when either cannot be read.
    bool isModified();
    // Puts the backup copy back in place of the file (and the file's first name back) with the tags the
    // picture has now; false, changing nothing, without a backup copy. The undo history stays.
    bool undoAll();
    // One step of the undo history; with bAsync queued on the task runner, answering whether the step can
    // be taken.
    bool undo(bool bAsync);
    bool redo(bool bAsync);
    // Shows the bitmap as the picture again after a preview was withdrawn, with the file's record re-read.
    void updateImage(TIfaceContainer<CFIBitmap> bitmap);

    int priority(void* pContext) override;
    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;
    void onDrop(void* pContext) override;
    bool isImageItemTask() const override { return true; }

signals:
    void signal_UndoChanged();

private:
    // Undo and redo run before any load of the same worker.
    static constexpr int c_nUndoPriority = 10000;

    // One synchronous step back (bUndo) or forward.
    bool stepHistory(bool bUndo);
    // Renames the file by appending ".jpg" and moves the row with it; false when the user aborts.
    bool renameToJpeg();
    // Gives the file and the row their old name back after an aborted write.
    void renameBack(const QString& strOldPath);
    // The user's answer to a failed copy, rename or write of this picture.
    int askUser(const QString& strText, int nButtons);

    // Loads both numbers from the catalogue's sort values when either is unknown.
    void fetchPixelSize();
    bool isTemporary() const;

    // The texts set by setFileSizeText/setDateTakenText before the metadata were loaded: they must not
    // pass for a loaded map, or every other field would read empty until invalidate().
    bool m_bSeededOnly = false;
    bool m_bReload = false;
    QSize m_oPendingSize{-1, -1};
    // The longer side of the largest picture a view asked for without waiting (the size it shows it at);
    // an undo step decodes at that size. Written under the request lock.
    std::atomic<int> m_nLargestShown{0};
    QMutex m_oRequestLock;
    qint64 m_nFileSize = 0;
    QDateTime m_oDateTaken;
    // Atomic: fetchPixelSize stores them without the item lock while other threads read them.
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
};

using ImageItemContainer = TIfaceContainer<CImageItem>;
Q_DECLARE_METATYPE(ImageItemContainer)

// Sorts the pictures by kind 0 date taken, 1 short name in lower case, 2 file size; nOrder 1 ascending,
// any other value descending. Any other kind leaves the list as it is.
void g_sortImages(QList<ImageItemContainer>& lstImages, int nKind, int nOrder);
