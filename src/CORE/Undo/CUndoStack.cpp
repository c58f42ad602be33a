/*
 * Moves state handles between an undo list, a current slot and a redo list under one lock. Undo
 * and redo are the same move with the lists exchanged, while a push opens a new branch and drops
 * the redo list. No file is read or written here, but letting go of a state's last handle deletes
 * its copy.
 */
#include "Undo/CUndoStack.h"

#include <QDebug>
#include <QMutexLocker>

#include "Items/CImageItem.h"
#include "tools/CLogger.h"

CUndoStack::CUndoStack(const TIfaceContainer<CImageItem>& item) : m_oItem(item)
{
    if (g_bLogging)
        qDebug() << "CUndoStack";
}

CUndoStack::~CUndoStack()
{
    if (g_bLogging)
        qDebug() << "~CUndoStack";
}

TIfaceContainer<CState> CUndoStack::push(const QString& strName)
{
    QMutexLocker locker(&m_oMutex);
    // After pushes A, B, C the undo list is A, B with C current. An undo makes B current and puts
    // C in the redo list; pushing D then leaves A, B to undo and nothing to redo. The very first
    // push has no old state to keep.
    if (!m_oCurrentState.isEmpty())
    {
        m_lstUndo.push_back(m_oCurrentState);
        // The states of the redo list go with their last handle; they delete their files then.
        m_lstRedo.clear();
    }
    m_oCurrentState = TIfaceContainer<CState>(new CState(m_oItem, strName), false);
    return m_oCurrentState;
}

TIfaceContainer<CState> CUndoStack::undo()
{
    QMutexLocker locker(&m_oMutex);
    return _update(m_lstUndo, m_lstRedo);
}

TIfaceContainer<CState> CUndoStack::redo()
{
    QMutexLocker locker(&m_oMutex);
    return _update(m_lstRedo, m_lstUndo);
}

TIfaceContainer<CState> CUndoStack::_update(STATES& from, STATES& to)
{
    // Checked before anything moves, so a refused step leaves both lists and the current state as
    // they were.
    if (from.empty() || m_bDisabled)
    {
        ASSERT(!from.empty() && !m_bDisabled);
        return TIfaceContainer<CState>();
    }
    to.push_back(m_oCurrentState);
    m_oCurrentState = from.back();
    from.pop_back();
    if (m_oCurrentState.isEmpty())
    {
        ASSERT(!m_oCurrentState.isEmpty());
        return TIfaceContainer<CState>();
    }
    return m_oCurrentState;
}

bool CUndoStack::canUndo() const
{
    QMutexLocker locker(&m_oMutex);
    return !m_lstUndo.empty();
}

bool CUndoStack::canRedo() const
{
    QMutexLocker locker(&m_oMutex);
    return !m_lstRedo.empty();
}

bool CUndoStack::hadChanges() const
{
    QMutexLocker locker(&m_oMutex);
    return m_bHadChanges;
}

bool CUndoStack::isDisabled() const
{
    QMutexLocker locker(&m_oMutex);
    return m_bDisabled;
}

TIfaceContainer<CState> CUndoStack::currentState() const
{
    QMutexLocker locker(&m_oMutex);
    return m_oCurrentState;
}

QString CUndoStack::currentStateName() const
{
    QMutexLocker locker(&m_oMutex);
    return m_oCurrentState.isEmpty() ? QString() : m_oCurrentState.getIface()->name();
}

QString CUndoStack::currentRedoStateName() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstRedo.empty() || m_lstRedo.back().isEmpty() ? QString() : m_lstRedo.back().getIface()->name();
}

bool CUndoStack::clear()
{
    QMutexLocker locker(&m_oMutex);
    m_lstUndo.clear();
    m_lstRedo.clear();
    m_oCurrentState = nullptr;
    return true;
}

void CUndoStack::slot_disableUndo()
{
    QMutexLocker locker(&m_oMutex);
    m_bDisabled = true;
    // Must be read before clear empties the undo list. Both calls lock the mutex again, which
    // works because it is recursive.
    m_bHadChanges = canUndo();
    clear();
}
