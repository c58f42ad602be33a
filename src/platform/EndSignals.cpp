/*
 * Carries a termination signal out of the handler and into the Qt event loop through a pipe:
 * onSignal writes a byte, the notifier on the read end drains the pipe and calls the function. The
 * pipe and the previous handlers are process-wide, so a second object installs nothing while the
 * first lives.
 */
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform
{
namespace
{
int g_nPipe[2] = {-1, -1};
const int c_nSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction g_previous[3];

void onSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int nSaved = errno;
    const char c = 1;
    // A full pipe already holds an end that has not been read: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_nPipe[1], &c, 1);
    errno = nSaved;
}
} // namespace

CEndSignals::CEndSignals(std::function<void()> fnEnd) : m_fnEnd(std::move(fnEnd))
{
    if (g_nPipe[0] >= 0 || ::pipe2(g_nPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_pNotifier = new QSocketNotifier(g_nPipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this,
            [this]
            {
                char buffer[64];
                // Emptied before the call, so signals that piled up give one call, and one
                // arriving during it gives another.
                while (::read(g_nPipe[0], buffer, sizeof(buffer)) > 0)
                {
                }
                if (m_fnEnd)
                    m_fnEnd();
            });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(c_nSignals[i], &action, &g_previous[i]);
    m_bInstalled = true;
}

CEndSignals::~CEndSignals()
{
    if (!m_bInstalled)
        return;
    // The old handlers return before the pipe closes; otherwise a late signal would write to a
    // closed or reused descriptor.
    for (int i = 0; i < 3; ++i)
        sigaction(c_nSignals[i], &g_previous[i], nullptr);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    ::close(g_nPipe[0]);
    ::close(g_nPipe[1]);
    g_nPipe[0] = g_nPipe[1] = -1;
}
} // namespace platform
