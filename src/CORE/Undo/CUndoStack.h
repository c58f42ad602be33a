#pragma once

// One picture's undo history: the current state, the states an undo steps back to and those a redo steps
// forward to (each list oldest first, the next one to take at its end). It only rearranges states; saving
// and restoring their files is done by the caller once the stack's lock is released, because writing a
// picture takes the picture's lock, which the image processor already holds when it records a step.
//
// Reached from the GUI thread (the editor's queries) and from task-runner workers (recording, undo, redo).

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <list>

#include "Undo/CState.h"
#include "tools/CAbstract.h"
#include "tools/CUncopyable.h"
#include "tools/TIfaceContainer.h"

class CImageItem;

class CUndoStack : public QObject, public CUncopyable, public CAbstract
{
    Q_OBJECT

public:
    explicit CUndoStack(const TIfaceContainer<CImageItem>& item);
    ~CUndoStack() override;

    // Makes a new current state named strName (the old one goes to the undo list, the redo list is emptied)
    // and answers it, still to be saved.
    TIfaceContainer<CState> push(const QString& strName);
    // Step back or forward: the state to restore, or an empty handle when there is nothing to step to or
    // the stack is disabled.
    TIfaceContainer<CState> undo();
    TIfaceContainer<CState> redo();

    bool canUndo() const;
    bool canRedo() const;
    bool hadChanges() const;
    bool isDisabled() const;
    TIfaceContainer<CState> currentState() const;
    QString currentStateName() const;
    // The step an undo takes back is the one that produced the current state.
    QString currentUndoStateName() const { return currentStateName(); }
    QString currentRedoStateName() const;
    bool clear();

public slots:
    // A state could not be saved: the history is emptied and refuses undo and redo from now on.
    void slot_disableUndo();

private:
    using STATES = std::list<TIfaceContainer<CState>>;
    TIfaceContainer<CState> _update(STATES& from, STATES& to);

    TIfaceContainer<CState> m_oCurrentState;
    STATES m_lstUndo;
    STATES m_lstRedo;
    TIfaceContainer<CImageItem> m_oItem;
    bool m_bDisabled = false;
    bool m_bHadChanges = false;
    mutable QRecursiveMutex m_oMutex;
};
