#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <thread>

#include "Tasks/CActionProcessor.h"
#include "platform/ThreadPriority.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

// Readable failure messages for journals.
void PrintTo(const QString& str, std::ostream* pOut)
{
    *pOut << '"' << str.toStdString() << '"';
}
void PrintTo(const QStringList& lst, std::ostream* pOut)
{
    *pOut << '"' << lst.join(QStringLiteral(", ")).toStdString() << '"';
}

namespace
{
// The calls of every task of one test, in the order they happened.
class CJournal
{
public:
    void add(const QString& strLine)
    {
        QMutexLocker locker(&m_oMutex);
        m_lstLines << strLine;
    }
    // A list of its own rather than a shared copy: whether a shared list must be copied before the next
    // append is read without ordering, so reading a shared copy while tasks still write would race.
    QStringList lines()
    {
        QMutexLocker locker(&m_oMutex);
        QStringList lstLines;
        lstLines.reserve(m_lstLines.size());
        for (const QString& strLine : std::as_const(m_lstLines))
            lstLines << strLine;
        return lstLines;
    }
    int count(const QString& strLine)
    {
        QMutexLocker locker(&m_oMutex);
        return int(m_lstLines.count(strLine));
    }

private:
    QMutex m_oMutex;
    QStringList m_lstLines;
};

// A task that writes "<name>:<call>" for each call (with ":<context>" when the context is not null) and
// ticks a given number of times per entry.
class CJournalTask : public CAbstractTask
{
public:
    CJournalTask(CJournal* pJournal, const QString& strName, int nTicks = 1)
        : m_pJournal(pJournal), m_strName(strName), m_nTicks(nTicks)
    {
    }

    bool onStart(void* pContext) override
    {
        write("start", pContext);
        return m_bStart;
    }
    int onTick(void* pContext) override
    {
        write("tick", pContext);
        const int nDone = ++m_nTicksDone;
        if (m_pTickHook)
            m_pTickHook();
        return nDone % m_nTicks != 0 ? 1 : 0;
    }
    void onEnd(void* pContext) override
    {
        write("end", pContext);
        if (m_pEndHook)
            m_pEndHook();
    }
    void onDrop(void* pContext) override { write("drop", pContext); }
    int taskKind() override { return m_nKind; }
    bool isImageItemTask() const override { return m_bImageItem; }

    bool m_bStart = true;
    int m_nKind = 1;
    bool m_bImageItem = false;
    std::function<void()> m_pTickHook;
    std::function<void()> m_pEndHook;

private:
    void write(const char* szCall, void* pContext)
    {
        QString strLine = m_strName + ':' + QLatin1String(szCall);
        if (pContext)
            strLine += ':' + QString::number(quintptr(pContext));
        m_pJournal->add(strLine);
    }

    CJournal* m_pJournal;
    QString m_strName;
    int m_nTicks;
    std::atomic<int> m_nTicksDone{0};
};

using HTask = TIfaceContainer<CJournalTask>;

HTask makeTask(CJournal* pJournal, const QString& strName, int nTicks = 1, int nPriority = 0)
{
    HTask task(new CJournalTask(pJournal, strName, nTicks), false);
    task->setPriority(nPriority);
    return task;
}

void* context(quintptr n)
{
    return reinterpret_cast<void*>(n);
}

// Steps the conveyor until its queue is empty.
void runOut(CActionProcessor::CActionConveyor* pConveyor)
{
    for (int i = 0; i < 10000 && pConveyor->step(); ++i)
    {
    }
}

// Waits (at most 20 s) until the condition holds; the workers are threads.
template <class TCondition> bool waitFor(TCondition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > 20000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A runner with one worker whose thread never starts: the test steps it.
class OneWorker : public ::testing::Test
{
protected:
    // A new task queued on the runner at once.
    HTask queued(const QString& strName, int nTicks = 1, int nPriority = 0, int nKind = 1)
    {
        HTask task = makeTask(&m_oJournal, strName, nTicks, nPriority);
        task->m_nKind = nKind;
        m_oRunner.addTask(task.getIface(), nullptr);
        return task;
    }
    QStringList journal() { return m_oJournal.lines(); }

    CJournal m_oJournal;
    CActionProcessor m_oRunner{2, false};
    CActionProcessor::CActionConveyor* m_pWorker = m_oRunner.conveyor(0);
};
} // namespace

TEST(ActionProcessor, WorkerCountIsOneLessThanTheProcessorsAndAtLeastOne)
{
    const struct
    {
        int nIdeal;
        int nWorkers;
    } cases[] = {{4, 3}, {2, 1}, {1, 1}, {0, 1}, {-1, 1}, {16, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(CActionProcessor::workerCountFor(c.nIdeal), c.nWorkers) << c.nIdeal;

    CActionProcessor runner(4, false);
    ASSERT_EQ(runner.workerCount(), 3);
    for (int i = 0; i <= 3; ++i)
    {
        ASSERT_NE(runner.conveyor(i), nullptr);
        EXPECT_EQ(runner.conveyor(i)->index(), i);
    }
    EXPECT_EQ(runner.conveyor(4), nullptr);
    EXPECT_EQ(runner.conveyor(-1), nullptr);
}

TEST_F(OneWorker, EqualKindOneTasksRunInTurnAndHigherPriorityOvertakesAtTheNextStep)
{
    HTask first = queued("A", 3);
    HTask second = queued("B", 2);
    ASSERT_TRUE(m_pWorker->step());
    HTask urgent = queued("U", 1, 5);
    runOut(m_pWorker);
    EXPECT_EQ(journal(), QStringList({"A:start", "A:tick", "U:start", "U:tick", "U:end", "A:tick", "A:tick", "A:end",
                                      "B:start", "B:tick", "B:tick", "B:end"}));
    EXPECT_EQ(first->ref(), 1);
    EXPECT_EQ(urgent->ref(), 1);
}

TEST_F(OneWorker, PriorityIsAskedAfreshAtEveryStep)
{
    HTask first = queued("A");
    HTask second = queued("B");
    second->setPriority(1);
    runOut(m_pWorker);
    EXPECT_EQ(journal(), QStringList({"B:start", "B:tick", "B:end", "A:start", "A:tick", "A:end"}));
}

TEST_F(OneWorker, NewKindZeroRunGoesBeforeStartedRunsOfEqualPriority)
{
    HTask running = queued("R", 3, 0, 0);
    ASSERT_TRUE(m_pWorker->step());
    HTask fresh = queued("N", 1, 0, 0);
    runOut(m_pWorker);
    EXPECT_EQ(journal(), QStringList({"R:start", "R:tick", "N:start", "N:tick", "N:end", "R:tick", "R:tick", "R:end"}));
}

TEST_F(OneWorker, MixedKindsAtEqualPriorityAreChosenDeterministically)
{
    // A started kind-0 entry (arrival 0), a kind-1 entry (1) and a new kind-0 entry (2) at equal priority:
    // the ordering rules form a cycle here. The fresh kind-0 run still goes first, then the earliest
    // arrival, and every entry runs to its end.
    HTask started = queued("S", 2, 0, 0);
    ASSERT_TRUE(m_pWorker->step());
    HTask plain = queued("P");
    HTask fresh = queued("F", 1, 0, 0);
    runOut(m_pWorker);
    EXPECT_EQ(journal(), QStringList({"S:start", "S:tick", "F:start", "F:tick", "F:end", "S:tick", "S:end", "P:start",
                                      "P:tick", "P:end"}));
}

TEST_F(OneWorker, ReplacingAddLeavesOneNewEntryAndReusesTheFirstArrivalNumber)
{
    HTask other = queued("O");
    HTask task = makeTask(&m_oJournal, "T");
    for (quintptr n = 1; n <= 3; ++n)
        m_oRunner.addTask(task.getIface(), context(n));
    EXPECT_EQ(task->ref(), 4);

    m_oRunner.addTask(task.getIface(), context(9), true);
    EXPECT_EQ(task->ref(), 2);
    EXPECT_EQ(journal(), QStringList({"T:drop:1", "T:drop:2", "T:drop:3"}));
    const auto entries = m_pWorker->waitingEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].pTask, other.getIface());
    EXPECT_EQ(entries[0].nArrival, 0u);
    EXPECT_EQ(entries[1].pTask, task.getIface());
    EXPECT_EQ(entries[1].pContext, context(9));
    EXPECT_FALSE(entries[1].bStarted);
    EXPECT_EQ(entries[1].nArrival, 1u);

    runOut(m_pWorker);
    EXPECT_EQ(m_oJournal.count("T:end:9"), 1);
    EXPECT_EQ(task->ref(), 1);
}

TEST_F(OneWorker, RefusedStartGetsNoTickNoEndAndLeavesTheConveyor)
{
    HTask task = makeTask(&m_oJournal, "T");
    task->m_bStart = false;
    m_oRunner.addTask(task.getIface(), nullptr);
    EXPECT_EQ(task->conveyorIndex(), 0);
    EXPECT_TRUE(m_pWorker->step());
    EXPECT_EQ(journal(), QStringList({"T:start"}));
    EXPECT_EQ(task->conveyorIndex(), -1);
    EXPECT_EQ(task->ref(), 1);
}

TEST(ActionProcessor, QueuedTaskStaysOnItsWorkerAndOthersGoToTheLeastLoaded)
{
    CJournal journal;
    CActionProcessor runner(4, false);
    HTask a = makeTask(&journal, "A");
    HTask b = makeTask(&journal, "B");
    HTask c = makeTask(&journal, "C");
    runner.addTask(a.getIface(), nullptr);
    runner.addTask(b.getIface(), nullptr);
    runner.addTask(c.getIface(), nullptr);
    EXPECT_EQ(a->conveyorIndex(), 0);
    EXPECT_EQ(b->conveyorIndex(), 1);
    EXPECT_EQ(c->conveyorIndex(), 2);

    runOut(runner.conveyor(0));
    ASSERT_EQ(runner.conveyor(0)->queueSize(), 0);
    runner.addTask(c.getIface(), context(2));
    EXPECT_EQ(runner.conveyor(2)->queueSize(), 2);
    EXPECT_EQ(runner.conveyor(0)->queueSize(), 0);

    // While its entry waits on the dedicated conveyor, that is the task's home; once the entry is done, the
    // task is balanced onto a worker.
    HTask d = makeTask(&journal, "D");
    runner.addDedicatedTask(d.getIface(), nullptr);
    EXPECT_EQ(d->conveyorIndex(), 3);
    runner.addTask(d.getIface(), context(1));
    EXPECT_EQ(d->conveyorIndex(), 3);
    EXPECT_EQ(runner.conveyor(3)->queueSize(), 2);
    runOut(runner.conveyor(3));
    EXPECT_EQ(d->conveyorIndex(), -1);
    runner.addTask(d.getIface(), nullptr);
    EXPECT_EQ(d->conveyorIndex(), 0);
    EXPECT_EQ(runner.conveyor(0)->queueSize(), 1);
    // And a task at home on a worker takes its dedicated entries there too.
    runner.addDedicatedTask(d.getIface(), context(2));
    EXPECT_EQ(runner.conveyor(0)->queueSize(), 2);
    EXPECT_EQ(runner.conveyor(3)->queueSize(), 0);
    runOut(runner.conveyor(0));
    runner.addTask(d.getIface(), nullptr);

    // Ties go to the lowest index: workers 0 and 1 now both hold one entry.
    runOut(runner.conveyor(0));
    runOut(runner.conveyor(1));
    HTask e = makeTask(&journal, "E");
    runner.addTask(e.getIface(), nullptr);
    EXPECT_EQ(e->conveyorIndex(), 0);
}

TEST_F(OneWorker, EmptyQueueRestartsArrivalNumbers)
{
    HTask a = queued("A");
    HTask b = queued("B");
    ASSERT_EQ(m_pWorker->waitingEntries().last().nArrival, 1u);
    runOut(m_pWorker);
    HTask c = queued("C");
    EXPECT_EQ(m_pWorker->waitingEntries().first().nArrival, 0u);
}

TEST(ActionProcessor, RemoveImageItemTasksDropsPictureEntriesOfTheWorkersOnly)
{
    CJournal journal;
    CActionProcessor runner(3, false);
    HTask picture = makeTask(&journal, "I");
    picture->m_bImageItem = true;
    HTask query = makeTask(&journal, "Q");
    HTask onDedicated = makeTask(&journal, "J");
    onDedicated->m_bImageItem = true;

    runner.addTask(picture.getIface(), context(1));
    runner.addTask(picture.getIface(), context(2));
    runner.addTask(query.getIface(), nullptr);
    runner.addDedicatedTask(onDedicated.getIface(), context(3));
    // The picture sits on worker 0 and the query on worker 1.
    ASSERT_EQ(picture->conveyorIndex(), 0);
    ASSERT_EQ(query->conveyorIndex(), 1);
    ASSERT_EQ(picture->ref(), 3);

    runner.removeImageItemTasks();
    EXPECT_EQ(picture->ref(), 1);
    EXPECT_EQ(picture->conveyorIndex(), -1);
    EXPECT_EQ(runner.conveyor(0)->queueSize(), 0);
    EXPECT_EQ(runner.conveyor(1)->queueSize(), 1);
    EXPECT_EQ(runner.conveyor(2)->queueSize(), 1);
    EXPECT_EQ(journal.lines(), QStringList({"I:drop:1", "I:drop:2"}));
    EXPECT_EQ(onDedicated->ref(), 2);
}

TEST(ActionProcessor, StopEndsEveryWaitingEntryOnceStartedOrNot)
{
    CJournal journal;
    CActionProcessor runner(2, false);
    HTask started = makeTask(&journal, "S", 5);
    HTask waiting = makeTask(&journal, "W");
    HTask dedicated = makeTask(&journal, "D");
    runner.addTask(started.getIface(), nullptr);
    ASSERT_TRUE(runner.conveyor(0)->step());
    runner.addTask(waiting.getIface(), context(7));
    runner.addDedicatedTask(dedicated.getIface(), nullptr);

    runner.destroy();
    EXPECT_EQ(journal.lines(), QStringList({"S:start", "S:tick", "S:end", "W:end:7", "D:end"}));
    EXPECT_EQ(started->ref(), 1);
    EXPECT_EQ(waiting->ref(), 1);
    EXPECT_EQ(dedicated->ref(), 1);
    EXPECT_EQ(runner.conveyor(0), nullptr);

    // A stopped runner takes nothing more: the context comes back through the drop hook.
    runner.addTask(waiting.getIface(), context(8));
    runner.addDedicatedTask(dedicated.getIface(), context(9));
    EXPECT_EQ(journal.count("W:drop:8"), 1);
    EXPECT_EQ(journal.count("D:drop:9"), 1);
    EXPECT_EQ(waiting->ref(), 1);
    EXPECT_EQ(dedicated->ref(), 1);
}

TEST(ActionProcessor, EndThatQueuesItsTaskAgainDuringStopDoesNotHang)
{
    CJournal journal;
    CActionProcessor runner(3, false);
    CActionProcessor* pRunner = &runner;
    HTask task = makeTask(&journal, "T");
    CJournalTask* pTask = task.getIface();
    task->m_pEndHook = [pRunner, pTask] { pRunner->addTask(pTask, nullptr); };
    HTask dedicated = makeTask(&journal, "D");
    CJournalTask* pDedicated = dedicated.getIface();
    dedicated->m_pEndHook = [pRunner, pDedicated] { pRunner->addDedicatedTask(pDedicated, nullptr); };
    runner.addTask(pTask, nullptr);
    runner.addDedicatedTask(pDedicated, nullptr);

    runner.destroy();
    // Ended on worker 0, queued again on worker 1 and ended there, then refused once no worker was left;
    // the dedicated conveyor refuses the entry its own stop handed back.
    EXPECT_EQ(journal.lines(), QStringList({"T:end", "T:end", "T:drop", "D:end", "D:drop"}));
    EXPECT_EQ(task->ref(), 1);
    EXPECT_EQ(dedicated->ref(), 1);
}

TEST(ActionProcessor, DestroyEndsWaitingEntriesAfterTheRunningTickAndWaitsForTheThreads)
{
    CJournal journal;
    CActionProcessor runner(2, true);
    auto* pWorker = runner.conveyor(0);
    QSemaphore gate;
    std::atomic<bool> bTicking{false};
    HTask blocker = makeTask(&journal, "B", 2);
    blocker->m_pTickHook = [&]
    {
        bTicking = true;
        gate.acquire();
    };
    runner.addTask(blocker.getIface(), nullptr);
    ASSERT_TRUE(waitFor([&] { return bTicking.load(); }));
    HTask first = makeTask(&journal, "W1");
    HTask second = makeTask(&journal, "W2");
    runner.addTask(first.getIface(), nullptr);
    runner.addTask(second.getIface(), nullptr);

    std::thread stopper([&] { runner.destroy(); });
    ASSERT_TRUE(waitFor([&] { return pWorker->isStopping(); }));
    gate.release();
    stopper.join();
    EXPECT_EQ(journal.lines(), QStringList({"B:start", "B:tick", "W1:end", "W2:end", "B:end"}));
    EXPECT_EQ(blocker->ref(), 1);
    EXPECT_EQ(first->ref(), 1);
    EXPECT_EQ(second->ref(), 1);
    EXPECT_TRUE(runner.conveyor(1)->isFinished());
}

TEST(ActionProcessor, ThreadsRunEveryEntryAtLoweredPriorityAndDestroyWaitsForThem)
{
    CJournal journal;
    CActionProcessor runner(4, true);
    std::atomic<int> nNice{-100};
    std::atomic<bool> bOnDedicatedThread{false};
    HTask probe = makeTask(&journal, "P");
    probe->m_pTickHook = [&] { nNice = platform::currentThreadNiceValue(); };
    HTask dedicated = makeTask(&journal, "D");
    auto* pDedicated = runner.conveyor(runner.workerCount());
    dedicated->m_pTickHook = [&] { bOnDedicatedThread = QThread::currentThread() == pDedicated; };

    QList<HTask> lstTasks;
    for (int i = 0; i < 40; ++i)
    {
        lstTasks << makeTask(&journal, QString("T%1").arg(i), 1 + i % 3, i % 4);
        runner.addTask(lstTasks.last().getIface(), nullptr);
    }
    runner.addTask(probe.getIface(), nullptr);
    runner.addDedicatedTask(dedicated.getIface(), nullptr);
    ASSERT_TRUE(waitFor([&] { return journal.count("P:end") == 1 && journal.count("D:end") == 1; }));
    ASSERT_TRUE(waitFor(
        [&]
        {
            for (const HTask& task : lstTasks)
                if (task->conveyorIndex() != -1)
                    return false;
            return true;
        }));
    runner.destroy();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(journal.count(QString("T%1:end").arg(i)), 1) << i;
        EXPECT_EQ(journal.count(QString("T%1:tick").arg(i)), 1 + i % 3) << i;
        EXPECT_EQ(lstTasks[i]->ref(), 1);
    }
    EXPECT_EQ(nNice.load(), std::min(19, platform::currentThreadNiceValue() +
                                             platform::niceValueOf(platform::EThreadPriority::BelowNormal)));
    EXPECT_TRUE(bOnDedicatedThread.load());
    EXPECT_TRUE(pDedicated->isFinished());
}

TEST(ActionProcessor, NullTaskIsRefusedWithAnAssertion)
{
    tz::test::CMessageCapture capture;
    const bool bOld = g_bLogging;
    g_bLogging = true;
    CActionProcessor runner(2, false);
    runner.addTask(nullptr, nullptr);
    runner.addDedicatedTask(nullptr, nullptr);
    g_bLogging = bOld;
    EXPECT_EQ(runner.conveyor(0)->queueSize(), 0);
    EXPECT_EQ(runner.conveyor(1)->queueSize(), 0);
    EXPECT_TRUE(capture.contains("VERIFY(pTask) == 0"));
}

TEST(ActionProcessor, TaskKeepsItsHomeWhileAnyOfItsEntriesIsQueued)
{
    CJournal journal;
    CActionProcessor runner(4, false);
    CActionProcessor::CActionConveyor* pHome = runner.conveyor(0);
    HTask task = makeTask(&journal, "T", 1, 5);
    runner.addTask(task.getIface(), context(1));
    runner.addTask(task.getIface(), context(2));
    // Worker 0 is the busiest: any task without a home would go elsewhere.
    HTask other = makeTask(&journal, "O");
    for (quintptr n = 1; n <= 3; ++n)
        pHome->addTask(other.getIface(), context(n), false);
    ASSERT_EQ(task->conveyorIndex(), 0);
    ASSERT_TRUE(pHome->step());
    ASSERT_EQ(journal.lines(), QStringList({"T:start:1", "T:tick:1", "T:end:1"}));
    EXPECT_EQ(task->entryCount(), 1);

    // One entry ended, one still waits: a new entry joins it on worker 0.
    runner.addTask(task.getIface(), context(3));
    EXPECT_EQ(task->conveyorIndex(), 0);
    EXPECT_EQ(pHome->queueSize(), 5);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(runner.conveyor(i)->queueSize(), 0) << i;

    // A tick that queues its own task again keeps it at home as well.
    task->m_pTickHook = [&] { runner.addTask(task.getIface(), context(4)); };
    ASSERT_TRUE(pHome->step());
    task->m_pTickHook = nullptr;
    EXPECT_EQ(pHome->queueSize(), 5);
    runOut(pHome);
    EXPECT_EQ(task->conveyorIndex(), -1);
    EXPECT_EQ(task->entryCount(), 0);
    EXPECT_EQ(other->conveyorIndex(), -1);
    EXPECT_EQ(task->ref(), 1);
    EXPECT_EQ(journal.count("T:end:4"), 1);
}

namespace
{
// Counts the calls of its own that overlap; the context is the entry's number of ticks left.
class COverlapProbe : public CAbstractTask
{
public:
    bool onStart(void* pContext) override
    {
        enter();
        leave();
        return true;
    }
    int onTick(void* pContext) override
    {
        enter();
        int* pLeft = static_cast<int*>(pContext);
        QThread::yieldCurrentThread();
        const int nLeft = --*pLeft;
        leave();
        return nLeft > 0 ? 1 : 0;
    }
    void onEnd(void* pContext) override
    {
        delete static_cast<int*>(pContext);
        s_nEnded.fetch_add(1);
    }
    void onDrop(void* pContext) override { delete static_cast<int*>(pContext); }

    static inline std::atomic<int> s_nEnded{0};
    std::atomic<int> m_nOverlaps{0};
    std::atomic<int> m_nMaxInside{0};

private:
    void enter()
    {
        const int nInside = m_nInside.fetch_add(1) + 1;
        if (nInside > 1)
            m_nOverlaps.fetch_add(1);
        int nMax = m_nMaxInside.load();
        while (nInside > nMax && !m_nMaxInside.compare_exchange_weak(nMax, nInside))
        {
        }
    }
    void leave() { m_nInside.fetch_sub(1); }
    std::atomic<int> m_nInside{0};
};
} // namespace

// Many producers queue entries of a few tasks while eight worker threads run them: a task's onStart and
// onTick calls never overlap, and every entry ends exactly once.
TEST(ActionProcessor, EntriesOfOneTaskNeverRunOnTwoConveyorsAtOnce)
{
    constexpr int TASKS = 24;
    constexpr int PRODUCERS = 3;
    constexpr int PER_PRODUCER = 1000;
    COverlapProbe::s_nEnded = 0;
    CActionProcessor runner(9, true);
    ASSERT_EQ(runner.workerCount(), 8);
    std::vector<TIfaceContainer<COverlapProbe>> vecTasks;
    for (int i = 0; i < TASKS; ++i)
    {
        vecTasks.emplace_back(new COverlapProbe, false);
        vecTasks.back()->setPriority(i % 3);
    }
    std::vector<std::thread> vecProducers;
    for (int p = 0; p < PRODUCERS; ++p)
        vecProducers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < PER_PRODUCER; ++i)
                {
                    const int nTask = (i * 7 + p * 5) % TASKS;
                    runner.addTask(vecTasks[size_t(nTask)].getIface(), new int(1 + (i + p) % 3));
                    if (i % 50 == 0)
                        QThread::yieldCurrentThread();
                }
            });
    for (std::thread& producer : vecProducers)
        producer.join();
    ASSERT_TRUE(waitFor([] { return COverlapProbe::s_nEnded.load() == PRODUCERS * PER_PRODUCER; }));
    runner.destroy();
    for (int i = 0; i < TASKS; ++i)
    {
        EXPECT_EQ(vecTasks[size_t(i)]->m_nOverlaps.load(), 0) << i;
        EXPECT_EQ(vecTasks[size_t(i)]->m_nMaxInside.load(), 1) << i;
        EXPECT_EQ(vecTasks[size_t(i)]->entryCount(), 0) << i;
        EXPECT_EQ(vecTasks[size_t(i)]->ref(), 1) << i;
    }
    EXPECT_EQ(COverlapProbe::s_nEnded.load(), PRODUCERS * PER_PRODUCER);
}

namespace
{
// A service made after the task runner, so destroyed before it at exit; it notes its destruction.
std::atomic<bool> g_bProbeGone{false};

class CExitProbe : public TSingleton<CExitProbe>
{
    friend class TSingleton<CExitProbe>;

public:
    void destroy() override {}
    void touch() { m_nTouches.fetch_add(1); }

private:
    CExitProbe() = default;
    ~CExitProbe() override { g_bProbeGone.store(true); }
    std::atomic<int> m_nTouches{0};
};

// Ticks without end, using the probe on every tick and in onEnd; a call after the probe went fails the
// process at once.
class CProbeUser : public CAbstractTask
{
public:
    bool onStart(void*) override
    {
        m_oRunning.release();
        return true;
    }
    int onTick(void*) override
    {
        use();
        QThread::msleep(20);
        use();
        return 1;
    }
    void onEnd(void*) override { use(); }
    QSemaphore m_oRunning;

private:
    static void use()
    {
        if (g_bProbeGone.load())
        {
            fputs("service used after its destruction\n", stderr);
            std::_Exit(3);
        }
        CExitProbe::getInstance().touch();
    }
};
} // namespace

// The process-wide runner with a task still running at exit: its conveyors are joined before any
// service the task uses is destroyed, whatever the order the services were made in.
TEST(ActionProcessorExitTest, ConveyorsJoinedBeforeServicesAreDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CActionProcessor& runner = CActionProcessor::getInstance();
            CExitProbe::getInstance();
            auto* pTask = new CProbeUser; // the runner holds the only reference: ending the entry frees it
            runner.addTask(pTask, nullptr);
            pTask->m_oRunning.acquire();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}
