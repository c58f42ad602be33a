#pragma once

// One recorded version of a picture in its undo history: a byte-for-byte copy of the picture file in the
// run's temporary folder. Restoring it writes the copy back over the picture and decodes the picture again;
// no bitmap of the history stays in memory.
//
// Saved and restored on whichever thread edits the picture (task-runner workers, the GUI thread); like the
// filters it lives on the GUI thread and is deleted there, taking its file with it.

#include <QMutex>
#include <QObject>
#include <QString>

#include "Image/CFIBitmap.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

class CImageItem;

class CState : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    CState(const TIfaceContainer<CImageItem>& item, const QString& strName);
    ~CState() override;

    // Copies the picture file as it is on disk to a new file of the temporary folder. A copy that cannot be
    // made disables the picture's history (CUndoRedo::disableUndo) and answers false.
    bool save();
    // Writes the copy back over the picture file and decodes the picture at full size, or for a size hint
    // at least that large (CFIBitmap::loadImage). When the copy cannot be written back the picture file
    // stays as it was and is decoded as it is.
    TIfaceContainer<CFIBitmap> loadImage(const QSize& size = QSize(0, 0));

    QString name() const { return m_strName; }

    // As a background task a state saves itself (context null); the history saves its states directly.
    bool onStart(void* pContext) override { return true; }
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override {}
    // The copy's full path; empty until saved.
    QString fileName() const;

private:
    mutable QMutex m_oMutex;
    QString m_strFileName;
    TIfaceContainer<CImageItem> m_Item;
    QString m_strName;
};

// Replaces strTarget's content by strSource's through a scratch file beside it (named without a picture
// extension, so the folder watcher never takes it for a picture) renamed over it. False with strTarget
// untouched when anything fails. The caller holds the picture's lock.
bool g_restoreFileCopy(const QString& strSource, const QString& strTarget);
