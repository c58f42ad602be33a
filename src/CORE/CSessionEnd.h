#pragma once

// Ends a program in order when its desktop session ends (SIGTERM, SIGHUP, SIGINT), as closing its last
// window does: boxes and dialogs open at that moment are closed without their action (as is any shown
// while the end runs), the windows are closed and the event loop ends, so that the program's own shutdown
// runs after it. An end asked for before the loop runs (during the splash, under an early box) takes effect
// as soon as the start-up reaches the loop, which then does not run. A second signal changes nothing.
// One per program, made on the GUI thread once the application object exists.

#include <QObject>

#include <functional>

namespace platform
{
class CSessionSignalNotifier;
}

class CSessionEnd : public QObject
{
    Q_OBJECT

public:
    // fnCloseWindows closes the program's windows; empty: every top-level window is closed.
    explicit CSessionEnd(std::function<void()> fnCloseWindows = {}, QObject* pParent = nullptr);
    ~CSessionEnd() override;

    // Whether the session's end is under way: a window that would ask before closing answers as the
    // session's end does, without writing anything the user did not confirm.
    static bool isEnding();
    // Runs the event loop (fnLoop) unless an end came before it; then the windows are closed and 0 comes
    // back at once.
    int exec(const std::function<int()>& fnLoop);

public slots:
    // What a signal does.
    void slot_requestEnd(int nSignal);

signals:
    void signal_ending();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    void _closeModalWindows();
    void _closeAndQuit();

    std::function<void()> m_fnCloseWindows;
    platform::CSessionSignalNotifier* m_pNotifier = nullptr;
    bool m_bLoopRunning = false;
};
