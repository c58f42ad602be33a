#pragma once

// A desktop session that ends, a service stop, a terminal closed under the program or a user's kill sends
// SIGTERM, SIGHUP or SIGINT; without a handler the process would die at once, losing the session's
// settings, the clean-run marker and the log's end. The handler installed here only writes the signal's
// number as one byte into a pipe (async-signal-safe); a CSessionSignalNotifier on the GUI thread reads the
// pipe and announces the request, so that the program ends in order as closing its last window does.
//
// Install first thing in main, before any thread starts. The handlers stay for the process's life (a
// second signal during the shutdown must not kill it half way); the crash layer keeps the fatal signals,
// and SIGKILL cannot be caught. A signal that comes before the notifier exists waits in the pipe.

#include <QObject>

class QSocketNotifier;

namespace platform
{
// Installs the handlers of SIGTERM, SIGHUP and SIGINT; once per process, later calls answer the first
// call's result.
bool installSessionSignals();

// GUI thread. Emits signal_sessionEnding for every signal read from the pipe (the receiver decides what a
// repeated one means).
class CSessionSignalNotifier : public QObject
{
    Q_OBJECT

public:
    explicit CSessionSignalNotifier(QObject* pParent = nullptr);
    ~CSessionSignalNotifier() override;

    // Reads the signals that came so far now, without waiting for the event loop to notice them.
    void readNow() { _slot_readPipe(); }

signals:
    void signal_sessionEnding(int nSignal);

private slots:
    void _slot_readPipe();

private:
    QSocketNotifier* m_pNotifier = nullptr;
};
} // namespace platform
