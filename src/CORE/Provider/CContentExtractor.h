#pragma once

// The one background task that turns the pictures a view shows without a picture into decoded pictures.
// The thumbnail list (every 100 ms), the viewer's neighbour pre-load and the decoded-picture cache (an
// empty request, to cancel) hand it the items in display order with the size they are drawn at. One
// picture per tick: every requested picture first accepting its stored thumbnail, then again at the
// requested size. Nothing is returned: the item caches what it loaded and announces it.
//
// request runs on the GUI thread, the task steps on one conveyor at a time. The extractor's own mutex
// guards the two lists and the size and is released before an item is asked for its picture. Lock order:
// this mutex, then the task's own or the runner's queue lock.

#include <QList>
#include <QMutex>
#include <QSize>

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

    // Replaces the pending work; schedules the task unless it is queued or running already.
    void request(const QList<ImageItemContainer>& lstItems, const QSize& size);

    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;

    // Shutdown, before the task runner stops: nothing is scheduled again.
    void destroy() override;

    // What is still to be loaded (both passes) and the size of the last request.
    int pendingCount();
    QSize requestedSize();

private:
    CContentExtractor();
    CActionProcessor& processor();
    // The mutex is held.
    void scheduleLocked();

    QMutex m_oMutex;
    QList<ImageItemContainer> m_lstUrgent;
    QList<ImageItemContainer> m_lstNormal;
    QSize m_oSize{-1, -1};
    CActionProcessor* m_pProcessor = nullptr;
    bool m_bHookOwner = false;
};
