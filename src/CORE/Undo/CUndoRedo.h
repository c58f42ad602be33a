#pragma once

// The per-picture undo history of the whole program: one CUndoStack per picture, keyed by its catalogue
// id. Picture editing records a step before and after each write (CImageItem::setImage), undo and redo
// write a recorded copy back over the picture file, and the editor asks for its buttons and captions.
//
// Used from the GUI thread and from task-runner workers. Lock order: the map's lock (held only to find,
// add or remove a stack), then a stack's lock, then a state's lock, then the picture's lock.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include "Image/CFIBitmap.h"
#include "QLM.h"
#include "Undo/CUndoStack.h"
#include "tools/TIfaceContainer.h"
#include "tools/TSingleton.h"

class CImageItem;

class CUndoRedo : public QObject, public TSingleton<CUndoRedo>
{
    Q_OBJECT
    friend class TSingleton<CUndoRedo>;

public:
    // Records the picture's file as it is on disk as a new step named strStateName. The bitmap is only
    // checked for being there.
    void push(const TIfaceContainer<CImageItem>& item, const TIfaceContainer<CFIBitmap>& bitmap,
              const QString& strStateName);
    bool canUndo(const TIfaceContainer<CImageItem>& item) const;
    bool canRedo(const TIfaceContainer<CImageItem>& item) const;
    bool hasHistory(const TIfaceContainer<CImageItem>& item) const;
    bool hasChanges(const TIfaceContainer<CImageItem>& item) const;
    // The picture one step back; when it cannot step back, the picture as it is on disk. Decoded whole, or
    // for a size hint at least that large.
    TIfaceContainer<CFIBitmap> undo(const TIfaceContainer<CImageItem>& item, const QSize& size = QSize(0, 0));
    // The picture one step forward; empty when it cannot step forward.
    TIfaceContainer<CFIBitmap> redo(const TIfaceContainer<CImageItem>& item, const QSize& size = QSize(0, 0));
    // The current state decoded again; for a disabled history the cached bitmap of the picture's current
    // size, if any.
    TIfaceContainer<CFIBitmap> currentState(const TIfaceContainer<CImageItem>& item);
    QString currentStateName(const TIfaceContainer<CImageItem>& item) const;
    QString currentUndoStateName(const TIfaceContainer<CImageItem>& item) const;
    QString currentRedoStateName(const TIfaceContainer<CImageItem>& item) const;
    // Drops the picture's history: 0 when it had one, 1 when not, 9 for an empty handle. The next push
    // starts a fresh history.
    QLM::RESULTS clear(const TIfaceContainer<CImageItem>& item);

    // A state of the picture could not be saved: warns the user (command 40, posted) and empties and
    // disables the picture's history until clear().
    void disableUndo(const TIfaceContainer<CImageItem>& item);

    // Drops every history.
    void destroy() override;

private:
    CUndoRedo() = default;
    ~CUndoRedo() override = default;

    // The picture's stack, empty when it has none; an empty handle is a soft assertion.
    TIfaceContainer<CUndoStack> stackOf(const TIfaceContainer<CImageItem>& item) const;

    mutable QMutex m_oMapMutex;
    QMap<quint64, TIfaceContainer<CUndoStack>> m_mapStacks;
};
