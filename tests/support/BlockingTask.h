#pragma once

// A task that holds its conveyor until released: lets a test see what is queued behind it. Make it on the
// heap and hold it by handle, since its conveyor may still be finishing it when the test ends.

#include <QSemaphore>

#include "Tasks/CAbstractTask.h"
#include "tools/TIfaceContainer.h"

namespace tz::test
{
class CBlockingTask : public CAbstractTask
{
public:
    bool onStart(void*) override { return true; }
    int onTick(void*) override
    {
        m_oStarted.release();
        m_oRelease.acquire();
        return 0;
    }
    void onEnd(void*) override {}

    // Waits until the conveyor runs the task.
    bool waitStarted() { return m_oStarted.tryAcquire(1, 10000); }
    void releaseConveyor() { m_oRelease.release(); }

private:
    QSemaphore m_oStarted;
    QSemaphore m_oRelease;
};
} // namespace tz::test
