#pragma once

// A unit of background work for CActionProcessor. The runner calls onStart once per queued entry, then
// onTick until it answers 0, then onEnd, all on one conveyor thread and with the same opaque context
// (which the runner never reads). Folder and picture items, meta-folders, the thumbnail extractor, the
// image processor and printing are tasks.
//
// A task has one home conveyor while any of its entries is queued or running: every entry queued in that
// time joins the others there, so no two onStart or onTick calls of one task ever run at once.
//
// The runner asks priority when an entry is queued and asks every entry afresh whenever a priority has
// changed (setPriority, or priorityChanged for an override whose answer moves); taskKind is asked when an
// entry is queued. Both are called with a queue lock held: they must be plain reads that take no lock and
// call nothing that could queue work.

#include <QMutex>

#include <atomic>
#include <functional>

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

    // The runner's routing. claimConveyor counts one more entry of the task and answers the conveyor it
    // goes to: fnChoose gets the home conveyor (-1 when no entry is queued or running) and answers where
    // the entry goes (the home while that conveyor lives), or -1 for nowhere, which counts nothing.
    // releaseConveyor counts one entry out; the last one leaves the task without a home.
    int claimConveyor(const std::function<int(int nHome)>& fnChoose);
    void releaseConveyor();
    // Queued or running entries of the task.
    int entryCount() const;

    // Bumped by every change of a task's priority; a conveyor that sees it move asks its entries afresh.
    static quint64 priorityEpoch() { return s_nPriorityEpoch.load(std::memory_order_acquire); }

    // An entry that leaves the queue without onEnd (replaced by a later addTask with the replace flag,
    // removed with the picture-item tasks, or refused by a stopped runner) hands its context back here,
    // so that a task passing heap contexts can free them. Nothing by default.
    virtual void onDrop(void* pContext) {}
    // true for the picture items, whose queued loads CActionProcessor::removeImageItemTasks drops when
    // the view they were meant for is left.
    virtual bool isImageItemTask() const { return false; }

    int conveyorIndex() const;
    void setPriority(int nPriority)
    {
        if (m_nPriority.exchange(nPriority, std::memory_order_relaxed) != nPriority)
            priorityChanged();
    }

protected:
    // For an override of priority whose answer changes other than through setPriority.
    static void priorityChanged() { s_nPriorityEpoch.fetch_add(1, std::memory_order_acq_rel); }

private:
    static inline std::atomic<quint64> s_nPriorityEpoch{0};
    std::atomic<int> m_nPriority{0};
    mutable QMutex m_oMutex;
    int m_nConveyorIndex = -1;
    int m_nEntries = 0;
};
