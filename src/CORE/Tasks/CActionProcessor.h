#pragma once

// The background task runner: every piece of background work that has no thread of its own (folder
// children, meta-folder queries, picture decoding, undo and redo, filters over a selection, printing)
// runs here as CAbstractTask entries. A pool of low-priority worker conveyors, each with its own queue,
// advances the most urgent entry of its queue by one tick at a time, so a more urgent entry overtakes a
// long job between two of its ticks. A task's entries all go to its home conveyor while any of them is
// queued or running (CAbstractTask::claimConveyor). The queue is kept ordered by priority and arrival, so a
// step finds its entry without asking every waiting one. One more conveyor, the dedicated one, runs only what is sent to it
// explicitly (the meta-folder queries), so those never wait behind picture loading.
//
// addTask, addDedicatedTask and removeImageItemTasks may be called from any thread, a task's own tick
// included. Each conveyor's queue has a lock of its own; no conveyor holds it while it calls into a task.

#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "Tasks/CAbstractTask.h"
#include "tools/TSingleton.h"

class CActionProcessor : public TSingleton<CActionProcessor>
{
    friend class TSingleton<CActionProcessor>;

public:
    // One queued entry: the runner holds one reference on the task while the entry is queued or running.
    struct STaskEntry
    {
        CAbstractTask* pTask = nullptr;
        void* pContext = nullptr;
        bool bStarted = false;
        unsigned int nArrival = 0;
    };

    // One worker thread with its queue. A stopped conveyor refuses new entries (they are dropped through
    // CAbstractTask::onDrop) until it is started again.
    class CActionConveyor : public QThread
    {
    public:
        CActionConveyor() = default;
        ~CActionConveyor() override;

        void setIndex(int nIndex) { m_nIndex = nIndex; }
        int index() const { return m_nIndex; }
        // Clears the stop flag and starts the thread, which lowers itself to the priority at once.
        void startConveyor(QThread::Priority ePriority);
        // Sets the stop flag and waits without time-out for the thread to end; every entry still queued
        // then gets onEnd and loses its reference.
        void stop();
        bool isStopping() const { return m_bStop.load(); }
        int queueSize();
        // A copy of the waiting entries by priority, then arrival (the running one is not among them).
        QList<STaskEntry> waitingEntries();

        // Queues {task, context} here, whatever the task's home; with bReplace every waiting entry of the
        // same task is dropped first.
        void addTask(CAbstractTask* pTask, void* pContext, bool bReplace);
        // The same for an entry whose task has already claimed this conveyor.
        void addClaimed(CAbstractTask* pTask, void* pContext, bool bReplace);
        // Takes out every waiting entry whose task passes the test (called with the queue lock held: a plain
        // read); the caller owns the entries' references.
        QList<STaskEntry> takeEntries(const std::function<bool(const CAbstractTask*)>& test);

        // One step of the worker loop: runs the most urgent entry by one tick. false when the queue was
        // empty (the arrival numbers then start again from 0). The thread calls it; a test may call it on a
        // conveyor that was never started.
        bool step();

    protected:
        void run() override;

    private:
        // The order of the queue: higher priority first, then the lower arrival number, then the order the
        // entries were put in.
        struct SOrder
        {
            int nPriority;
            unsigned int nArrival;
            quint64 nSeq;
            bool operator<(const SOrder& o) const
            {
                return std::tie(o.nPriority, nArrival, nSeq) < std::tie(nPriority, o.nArrival, o.nSeq);
            }
        };
        // Fresh (not started) entries of kinds other than 1, by priority and kind, then as SOrder.
        struct SFresh
        {
            int nPriority;
            int nKind;
            unsigned int nArrival;
            quint64 nSeq;
            bool operator<(const SFresh& o) const
            {
                return std::tie(o.nPriority, nKind, nArrival, nSeq) < std::tie(nPriority, o.nKind, o.nArrival, o.nSeq);
            }
        };
        struct SSlot
        {
            STaskEntry entry;
            int nKind = 1;
        };
        using QUEUE = std::map<SOrder, SSlot>;

        // Files an entry under its task's priority of this moment; the queue lock is held.
        void insertLocked(const STaskEntry& entry, quint64 nSeq);
        QUEUE::iterator eraseLocked(QUEUE::iterator it);
        // Asks every waiting entry afresh once a priority has changed; the queue lock is held.
        void refreshPrioritiesLocked();
        // The entry to run next; the queue lock is held and the queue is not empty.
        QUEUE::iterator selectNext();
        // onEnd and release for every waiting entry, taken out of the queue first so that an onEnd that
        // queues its task again does not meet a held lock.
        void drain();

        int m_nIndex = 0;
        std::atomic<bool> m_bStop{false};
        QUEUE m_mapQueue;
        std::set<SFresh> m_setFresh;
        quint64 m_nSeq = 0;
        quint64 m_nSeenEpoch = 0;
        QMutex m_oMutex;
        unsigned int m_nArrival = 0;
        QWaitCondition m_oWake;
        QThread::Priority m_ePriority = QThread::LowPriority;
    };

    // A runner for a machine with nIdealThreadCount processors. Without bStartThreads no conveyor thread
    // runs, so that a test can drive the conveyors with step().
    explicit CActionProcessor(int nIdealThreadCount, bool bStartThreads = true);
    ~CActionProcessor() override;

    // The number of worker conveyors for a processor count: one less than it, at least 1 (Qt answers -1
    // when it cannot tell).
    static int workerCountFor(int nIdealThreadCount);

    // Queues the entry on the task's home conveyor while it has one, else on the least loaded worker.
    void addTask(CAbstractTask* pTask, void* pContext, bool bReplace = false);
    // Queues the entry on the task's home conveyor while it has one, else on worker nWorker while that
    // worker lives, else on the least loaded worker: for work that is spread over the workers on purpose.
    void addTaskTo(CAbstractTask* pTask, void* pContext, int nWorker);
    // Queues the entry on the dedicated conveyor, or on the task's home while it has one.
    void addDedicatedTask(CAbstractTask* pTask, void* pContext);
    // Drops every waiting picture-item entry of the workers (not of the dedicated conveyor), without onEnd:
    // the loads were queued for a view that is no longer shown.
    void removeImageItemTasks();

    void destroy() override { stopAll(); }
    // Stops and deletes the workers in index order, then stops the dedicated conveyor.
    void stopAll();

    int workerCount() const { return m_nWorkers; }
    // Worker nIndex, or the dedicated conveyor for workerCount(); null once that worker was stopped.
    CActionConveyor* conveyor(int nIndex);

private:
    CActionProcessor();
    // The live worker with the fewest waiting entries, the lowest index on a tie; the list lock is held.
    CActionConveyor* leastLoaded();
    // The live conveyor of an index (the dedicated one included); the list lock is held.
    CActionConveyor* liveConveyor(int nIndex);
    // Claims the task's home, or nFallback when it has none or its home is gone, and queues the entry there;
    // the list lock is held.
    void route(CAbstractTask* pTask, void* pContext, bool bReplace, CActionConveyor* pFallback);

    // Indexed by conveyor index; an entry becomes null when stopAll takes the worker out.
    std::vector<CActionConveyor*> m_vecConveyors;
    CActionConveyor m_oDedicated;
    int m_nWorkers = 1;
    // The instance of getInstance(), whose conveyors the exit hook joins.
    bool m_bProcessWide = false;
    // Guards m_vecConveyors against stopAll while other threads queue work (a stopping conveyor's onEnd
    // calls may queue their tasks again).
    QReadWriteLock m_oConveyorsLock{QReadWriteLock::Recursive};
};
