#pragma once

// A unit of background work for CActionProcessor. The runner calls onStart once per queued entry, then
// onTick until it answers 0, then onEnd, all on one conveyor thread and with the same opaque context
// (which the runner never reads). Folder and picture items, meta-folders, the thumbnail extractor, the
// image processor and printing are tasks.
//
// priority and taskKind are asked afresh at every step of a conveyor with its queue lock held: they must
// be plain reads that take no lock and call nothing that could queue work.

#include <QMutex>

#include <atomic>

#include "tools/CAbstract.h"

class CAbstractTask : public CAbstract
{
public:
    CAbstractTask() = default;
    ~CAbstractTask() override = default;

    // false: the entry is dropped without onTick or onEnd.
    virtual bool onStart(void* pContext) = 0;
    // Non-zero: run this entry again later; 0: finished, onEnd follows.
    virtual int onTick(void* pContext) = 0;
    // End of a started entry, or of any entry still queued when its conveyor stops.
    virtual void onEnd(void* pContext) = 0;
    // Kind 1 is ordinary work; for any other kind an entry not yet started overtakes started entries of
    // the same kind and priority (a new image-processor run goes before runs in progress).
    virtual int taskKind() { return 1; }
    // Higher runs first; the stored priority whatever the context by default.
    virtual int priority(void* pContext) { return m_nPriority.load(std::memory_order_relaxed); }
    // The conveyor that holds or runs the task's entries, -1 for none.
    virtual void setConveyorIndex(int nIndex);

    // An entry that leaves the queue without onEnd (replaced by a later addTask with the replace flag,
    // removed with the picture-item tasks, or refused by a stopped runner) hands its context back here,
    // so that a task passing heap contexts can free them. Nothing by default.
    virtual void onDrop(void* pContext) {}
    // true for the picture items, whose queued loads CActionProcessor::removeImageItemTasks drops when
    // the view they were meant for is left.
    virtual bool isImageItemTask() const { return false; }

    int conveyorIndex() const;
    void setPriority(int nPriority) { m_nPriority.store(nPriority, std::memory_order_relaxed); }

private:
    std::atomic<int> m_nPriority{0};
    mutable QMutex m_oMutex;
    int m_nConveyorIndex = -1;
};
