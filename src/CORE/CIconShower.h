#pragma once

// The folder monitor's notification-area icon: a thread of its own adds, animates and removes the one icon
// through the desktop's icon sink, driven by a small state that any thread sets. The monitor starts it
// once its message server exists, sets 2 while it searches folders, 1 when the search ends, and 3 for good
// while the main program runs. The main program carries the class too but never starts it (its own icon is
// CTrayIcon).

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "CCriticalSection.h"
#include "tools/TSingleton.h"

namespace platform
{
class INotifyIconSink;
}

class CIconShower : public TWindowsSingleton<CIconShower>
{
    friend class TWindowsSingleton<CIconShower>;

public:
    enum STATE
    {
        STATE_STOP = 0,      // the animation thread ends; the icon stays where it is
        STATE_QUIET = 1,     // not in the notification area
        STATE_BUSY = 2,      // in the notification area, animated
        STATE_WITHDRAWN = 3, // not in the notification area, and the state no longer changes
    };

    // The tip of the icon: "Тарвик.Имзел монитор вер." and the monitor's version.
    static QString toolTip();
    static constexpr int c_nStepMs = 300;
    static constexpr int c_nFrames = 6;

    // What the thread waits with between two looks at the state; tests pass one they drive by hand. It is
    // called on the animation thread and must return once the step is over. Null: c_nStepMs, cut short
    // by destroy().
    using FStep = std::function<void()>;

    // Tests make animators of their own; the monitor uses getInstance().
    explicit CIconShower(FStep fnStep);
    ~CIconShower() override;

    // Keeps the sink and starts the animation thread at the lowest priority; once only. The sink must
    // outlive the thread (destroy()).
    void start(platform::INotifyIconSink* pSink);
    // Under the lock: nothing changes in state 3; otherwise the state becomes the value. A value outside
    // 0-3 is refused (soft assertion).
    void setState(int nState);
    // The monitor's watch of the main program, the one way into state 3 and out of it: 3 while the main
    // program runs, then 1 (quiet) again, under the lock.
    void setMainProgramRunning(bool bRunning);
    int state() const;
    bool isRunning() const;

    // Asks for state 0 and ends the thread, also in state 3, which no state change leaves: a stop flag of
    // its own is read at every step. Returns once the thread has ended.
    void destroy() override;

private:
    CIconShower();

    void _run();
    // One step of the thread; false when the animator stops.
    bool _step();
    bool _stopping() const { return m_bStop.load(); }

    std::thread m_oThread;
    platform::INotifyIconSink* m_pSink = nullptr;
    mutable CCriticalSection m_oLock;
    int m_nState = STATE_QUIET;

    FStep m_fnStep;
    std::atomic<bool> m_bStop{false};
    // Wakes a step of the built-in wait when destroy() asks the thread to stop.
    std::mutex m_oWakeMutex;
    std::condition_variable m_oWake;
};
