/*
 * Keeps a map from picture id to undo stack and joins each move within a stack to the file work it
 * calls for. Recording has the stack make a state and then saves it; undo and redo have the stack
 * pick a state, which then writes its copy back and decodes it. The map's lock covers just the
 * lookup or change of the map, and the handle copied out keeps the stack alive afterwards. A
 * failed save comes back in through disableUndo, which takes that same non-recursive lock, so no
 * caller may hold it while saving.
 */
#include "Undo/CUndoRedo.h"

#include <QMutexLocker>
#include <QStringList>

#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "Items/CImageItem.h"
#include "tools/CLogger.h"

TIfaceContainer<CUndoStack> CUndoRedo::stackOf(const TIfaceContainer<CImageItem>& item) const
{
    if (item.isEmpty())
    {
        ASSERT(!item.isEmpty());
        return TIfaceContainer<CUndoStack>();
    }
    // QMap::value adds nothing for an unknown id; it gives a default handle, which the callers
    // test with isEmpty.
    QMutexLocker locker(&m_oMapMutex);
    return m_mapStacks.value(item.getIface()->id());
}

void CUndoRedo::push(const TIfaceContainer<CImageItem>& item, const TIfaceContainer<CFIBitmap>& bitmap,
                     const QString& strStateName)
{
    if (item.isEmpty())
    {
        ASSERT(!item.isEmpty());
        return;
    }
    if (bitmap.isEmpty() || bitmap.getIface()->isEmpty())
    {
        ASSERT(!bitmap.isEmpty());
        return;
    }
    TIfaceContainer<CUndoStack> stack;
    {
        // Lookup and insertion share one lock, so two threads recording a picture's first step
        // cannot each make a stack and have one replace the other.
        QMutexLocker locker(&m_oMapMutex);
        const quint64 nId = item.getIface()->id();
        stack = m_mapStacks.value(nId);
        if (stack.isEmpty())
        {
            stack = TIfaceContainer<CUndoStack>(new CUndoStack(item), false);
            m_mapStacks.insert(nId, stack);
        }
    }
    // The state is already current before its file exists. If the save fails, the stack drops it
    // along with the others, and this local handle keeps it alive until save returns.
    TIfaceContainer<CState> state = stack->push(strStateName);
    // Saved with no history lock held: the copy waits for the picture's lock, which a worker recording
    // this step may hold already while another thread asks the history.
    state->save();
}

bool CUndoRedo::canUndo(const TIfaceContainer<CImageItem>& item) const
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    return !stack.isEmpty() && stack->canUndo();
}

bool CUndoRedo::canRedo(const TIfaceContainer<CImageItem>& item) const
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    return !stack.isEmpty() && stack->canRedo();
}

bool CUndoRedo::hasHistory(const TIfaceContainer<CImageItem>& item) const
{
    return !stackOf(item).isEmpty();
}

bool CUndoRedo::hasChanges(const TIfaceContainer<CImageItem>& item) const
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    // Disabling empties the undo list, so the flag remembers what was there. With A and B recorded
    // and B's save failing, the list held A: hadChanges stays true although canUndo is now false.
    return !stack.isEmpty() && (stack->hadChanges() || stack->canUndo());
}

TIfaceContainer<CFIBitmap> CUndoRedo::undo(const TIfaceContainer<CImageItem>& item, const QSize& size)
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    // A picture without a stack gives an empty handle, unlike one whose stack has no step left,
    // which gets its file decoded below.
    if (stack.isEmpty())
        return TIfaceContainer<CFIBitmap>();
    // The stack's lock is released again before loadImage waits for the picture's lock.
    TIfaceContainer<CState> state = stack->undo();
    TIfaceContainer<CFIBitmap> bitmap = state.isEmpty() ? TIfaceContainer<CFIBitmap>() : state->loadImage(size);
    if (bitmap.isEmpty())
    {
        // Nothing to step back to: the caller gets the picture as it is now.
        bitmap = TIfaceContainer<CFIBitmap>(new CFIBitmap, false);
        bitmap->loadImage(item.getIface()->name(true), size);
    }
    return bitmap;
}

TIfaceContainer<CFIBitmap> CUndoRedo::redo(const TIfaceContainer<CImageItem>& item, const QSize& size)
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    if (stack.isEmpty())
        return TIfaceContainer<CFIBitmap>();
    TIfaceContainer<CState> state = stack->redo();
    return state.isEmpty() ? TIfaceContainer<CFIBitmap>() : state->loadImage(size);
}

TIfaceContainer<CFIBitmap> CUndoRedo::currentState(const TIfaceContainer<CImageItem>& item)
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    if (stack.isEmpty())
        return TIfaceContainer<CFIBitmap>();
    if (stack->isDisabled())
    {
        TIfaceContainer<CFIBitmap> cached = CCache::getInstance().getImage(item);
        // The cache may hold a reduced bitmap: for a 4000x3000 picture an 800x600 one is turned
        // down and the caller gets an empty handle.
        if (!cached.isEmpty() && cached->size() == item.getIface()->size())
            return cached;
        return TIfaceContainer<CFIBitmap>();
    }
    TIfaceContainer<CState> state = stack->currentState();
    // Not a pure query: loadImage also writes the state's copy back over the picture file.
    return state.isEmpty() ? TIfaceContainer<CFIBitmap>() : state->loadImage();
}

QString CUndoRedo::currentStateName(const TIfaceContainer<CImageItem>& item) const
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    return stack.isEmpty() ? QString() : stack->currentStateName();
}

QString CUndoRedo::currentUndoStateName(const TIfaceContainer<CImageItem>& item) const
{
    return currentStateName(item);
}

QString CUndoRedo::currentRedoStateName(const TIfaceContainer<CImageItem>& item) const
{
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    return stack.isEmpty() ? QString() : stack->currentRedoStateName();
}

QLM::RESULTS CUndoRedo::clear(const TIfaceContainer<CImageItem>& item)
{
    if (item.isEmpty())
    {
        ASSERT(!item.isEmpty());
        return 9;
    }
    TIfaceContainer<CUndoStack> stack;
    {
        QMutexLocker locker(&m_oMapMutex);
        // Taking the stack out of the map also ends a disabled history, since the next push finds
        // none and makes a new stack.
        stack = m_mapStacks.take(item.getIface()->id());
    }
    if (stack.isEmpty())
        return 1;
    // Another thread may still hold a handle to this stack, so its states are dropped explicitly
    // rather than left to its destruction.
    stack->clear();
    return QLM::REZ_OK;
}

void CUndoRedo::disableUndo(const TIfaceContainer<CImageItem>& item)
{
    auto* pTexts = new QStringList{QStringLiteral("Ошибка сохранения истории изменений изображения."),
                                   QStringLiteral("Недостаточно места для хранения файлов во временной папке, "
                                                  "сохранение истории будет временно приостановлено.")};
    // Sent before the handle is checked, so the user is warned even when there is no picture to
    // disable.
    CCmdManager::getInstance().runCommand(QLM::CMD_SHOW_WARNING, true, pTexts, true);
    if (item.isEmpty())
        return;
    TIfaceContainer<CUndoStack> stack = stackOf(item);
    if (!stack.isEmpty())
        stack->slot_disableUndo();
}

void CUndoRedo::destroy()
{
    QMap<quint64, TIfaceContainer<CUndoStack>> mapStacks;
    {
        QMutexLocker locker(&m_oMapMutex);
        // The swap leaves an empty map behind, so a push arriving during the clearing below starts
        // a new stack there.
        mapStacks.swap(m_mapStacks);
    }
    // The stacks (and their states' handles) go here, outside the map's lock.
    for (auto& stack : mapStacks)
        stack->clear();
}
