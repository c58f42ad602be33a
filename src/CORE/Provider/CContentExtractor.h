#pragma once

// The one background task that turns the pictures a view shows without a picture into decoded pictures.
// The thumbnail list (every 100 ms), the viewer's neighbour pre-load and the decoded-picture cache (an
// empty request, to cancel) hand it the items in display order with the size they are drawn at. Every
// requested picture is loaded first accepting its stored thumbnail, then again at the requested size.
// Nothing is returned: the item caches what it loaded and announces it.
//
// The work is spread over the task runner's workers: besides the extractor itself (the lane of worker 0)
// there is one lane per further worker, each a task of the extractor's priority that loads one picture per
// tick from the shared lists. A request hands the work to every lane that is idle (up to one lane per
// picture), so that each worker loads at most one picture at once and a task of higher priority overtakes
// on its worker between two pictures. A lane takes the next picture only when it ticks: a picture not yet
// started when a request replaces the lists is never loaded.
//
// request runs on the GUI thread, the lanes on their workers. The extractor's own mutex guards the two
// lists and the size and is released before an item is asked for its picture; two lanes that meet on one
// picture (its quick load on one, its full load on another) are kept apart by the picture's own lock and
// the decoded-picture cache. Lock order: this mutex, then a task's own or the runner's queue lock.

#include <QList>
#include <QMutex>
#include <QSize>

#include <vector>

#include "Items/CImageItem.h"
#include "Tasks/CAbstractTask.h"
#include "tools/TSingleton.h"

class CActionProcessor;

class CContentExtractor : public CAbstractTask, public TSingleton<CContentExtractor>
{
    friend class TSingleton<CContentExtractor>;

public:
    static constexpr int c_nTaskPriority = 50;

    // An extractor on its own runner, for tests; only the process's instance answers the cache's hook.
    explicit CContentExtractor(CActionProcessor* pProcessor);
    ~CContentExtractor() override;

    // Replaces the pending work; hands it to the lanes that are not queued or running already.
    void request(const QList<ImageItemContainer>& lstItems, const QSize& size);

    // The task slots of the extractor's own lane.
    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;

    // Shutdown, before the task runner stops: nothing is scheduled again.
    void destroy() override;

    // What is still to be loaded (both passes) and the size of the last request.
    int pendingCount();
    QSize requestedSize();
    // The lanes (the extractor's own among them) and how many of them are queued or running.
    int laneCount();
    int scheduledLanes();

private:
    class CLane;

    CContentExtractor();
    CActionProcessor& processor();
    // Makes the lanes when first needed, one per worker of the runner.
    void makeLanesLocked();
    // Queues idle lanes while pictures wait for one; the mutex is held.
    void scheduleLocked();
    bool laneStart();
    int laneTick();
    void laneEnd();
    // The lane of worker nIndex: the extractor itself for 0.
    CAbstractTask* lane(int nIndex);

    QMutex m_oMutex;
    QList<ImageItemContainer> m_lstUrgent;
    QList<ImageItemContainer> m_lstNormal;
    QSize m_oSize{-1, -1};
    CActionProcessor* m_pProcessor = nullptr;
    bool m_bHookOwner = false;
    // Lanes 1 and up; each holds one reference of the extractor's.
    std::vector<CLane*> m_vecLanes;
    bool m_bLanesMade = false;
};
