/*
 * Turns termination signals into Qt signals by way of a pipe. The handler may run on any thread at
 * any moment, so it only writes a byte; the notifier watches the read end from the event loop and
 * emits once per byte, in the order written. Both sides share one process-wide pipe, created by
 * the first install call.
 */
#include "SessionSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Read end, then write end; -1 until install has run.
int s_aPipe[2] = {-1, -1};

void onSessionSignal(int nSignal)
{
    // The handler can interrupt code between a failed call and its look at errno, so the value is
    // put back.
    const int nSavedErrno = errno;
    const unsigned char cSignal = static_cast<unsigned char>(nSignal);
    // A full pipe drops the byte: the requests already waiting say the same.
    [[maybe_unused]] const ssize_t nWritten = ::write(s_aPipe[1], &cSignal, 1);
    errno = nSavedErrno;
}

bool install()
{
    // The pipe comes before the handlers, which write to it. Non-blocking serves both ends: a full
    // pipe cannot stall the handler, and an empty one ends the loop in _slot_readPipe.
    if (::pipe2(s_aPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = &onSessionSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted on other threads go on; only sleeps may end early.
    action.sa_flags = SA_RESTART;
    bool bAll = true;
    for (const int nSignal : {SIGTERM, SIGHUP, SIGINT})
        bAll = ::sigaction(nSignal, &action, nullptr) == 0 && bAll;
    return bAll;
}
} // namespace

bool installSessionSignals()
{
    // The static's initialiser runs once even with concurrent callers, so a failure is remembered
    // and not tried again.
    static const bool s_bInstalled = install();
    return s_bInstalled;
}

CSessionSignalNotifier::CSessionSignalNotifier(QObject* pParent) : QObject(pParent)
{
    if (!installSessionSignals())
        return;
    m_pNotifier = new QSocketNotifier(s_aPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CSessionSignalNotifier::_slot_readPipe);
}

CSessionSignalNotifier::~CSessionSignalNotifier() = default;

void CSessionSignalNotifier::_slot_readPipe()
{
    unsigned char aSignals[64];
    for (;;)
    {
        // An empty pipe gives -1 here, not a wait; more than 64 waiting bytes take further rounds.
        const ssize_t nRead = ::read(s_aPipe[0], aSignals, sizeof aSignals);
        if (nRead <= 0)
            break;
        for (ssize_t i = 0; i < nRead; ++i)
            emit signal_sessionEnding(int(aSignals[i]));
    }
}
} // namespace platform
