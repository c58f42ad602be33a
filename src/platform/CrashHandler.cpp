/*
 * Writes a crash note from inside a fatal signal's handler, relying on state laid out beforehand.
 * The constructor fills g_state with the folder's descriptor and the names, then installs
 * onFatalSignal for the listed signals. The handler writes the note, calls the callback and lets
 * the default action end the process. The destructor puts the earlier handlers back before it
 * clears that state. The clock helper for handlers depends on an offset that
 * prepareSignalSafeClock has to store first.
 */
#include "platform/CrashHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr int c_aSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr int c_nSignals = int(sizeof(c_aSignals) / sizeof(c_aSignals[0]));

// The handler's whole state, set up before it is installed.
struct SCrashState
{
    int nFolder = -1;
    // Fixed arrays, because the handler can read them without allocating or touching Qt objects.
    char szFolder[4096] = {};
    char szId[64] = {};
    char szNoteName[80] = {};
    FCrashCallback fnCallback = nullptr;
    void* pContext = nullptr;
    struct sigaction aPrevious[c_nSignals] = {};
    stack_t previousStack = {};
    bool bOwnStack = false;
};
SCrashState g_state;
std::atomic<bool> g_bInstalled{false};
// Set on the first entry into the handler, so that a nested one does not start a second note.
volatile sig_atomic_t g_nInside = 0;
// An alternate stack, so that a stack overflow can still be reported.
alignas(16) char g_aStack[64 * 1024];

// Stays 0, which means UTC, until prepareSignalSafeClock has run.
std::atomic<long> g_nUtcOffsetSeconds{0};

const char* signalName(int nSignal)
{
    switch (nSignal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

bool writeAll(int nFile, const char* szText)
{
    size_t nLeft = std::strlen(szText);
    while (nLeft > 0)
    {
        // write may take only part of the text, so the loop moves on by what was accepted; an
        // interrupted call is simply repeated.
        const ssize_t nWritten = ::write(nFile, szText, nLeft);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return false;
        szText += nWritten;
        nLeft -= size_t(nWritten);
    }
    return true;
}

bool writeNote(int nSignal)
{
    if (g_state.nFolder < 0)
        return false;
    // Opened relative to the folder's descriptor, so no path has to be put together here.
    const int nFile =
        ::openat(g_state.nFolder, g_state.szNoteName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (nFile < 0)
        return false;
    // One buffer serves both numbers: && runs left to right, so the signal number is written out
    // before the process id overwrites it.
    char szNumber[32];
    bool bOk = writeAll(nFile, "Crash dump ") && writeAll(nFile, g_state.szId) && writeAll(nFile, "\nsignal ") &&
               writeAll(nFile, signalSafeDecimal(unsigned(nSignal), szNumber)) && writeAll(nFile, " (") &&
               writeAll(nFile, signalName(nSignal)) && writeAll(nFile, ")\nprocess ") &&
               writeAll(nFile, signalSafeDecimal(unsigned(::getpid()), szNumber)) && writeAll(nFile, "\nbacktrace:\n");
    if (bOk)
    {
        // At most 64 frames are kept. backtrace_symbols_fd writes straight to the descriptor,
        // where backtrace_symbols would allocate its result.
        void* apFrames[64];
        const int nFrames = ::backtrace(apFrames, 64);
        ::backtrace_symbols_fd(apFrames, nFrames, nFile);
    }
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write.
    bOk = ::close(nFile) == 0 && bOk;
    return bOk;
}

void onFatalSignal(int nSignal, siginfo_t*, void*)
{
    // If another of these signals arrives during the note or the callback, such as SIGABRT from
    // the callback, it goes directly to the default action instead of recursing.
    if (!g_nInside)
    {
        g_nInside = 1;
        const bool bWritten = writeNote(nSignal);
        if (g_state.fnCallback)
            g_state.fnCallback(g_state.szFolder, g_state.szId, g_state.pContext, bWritten);
    }
    // The process dies of the signal as it would have without us: the signal is blocked while the
    // handler runs, so the raised one arrives with the default action once the handler returns.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(nSignal, &defaultAction, nullptr);
    ::raise(nSignal);
}

void copyText(char* szTarget, size_t nSize, const QByteArray& baText)
{
    // One byte is kept for the terminator, so longer text is cut: a 5000-byte folder keeps 4095
    // bytes in szFolder.
    const size_t nLength = qMin(size_t(baText.size()), nSize - 1);
    std::memcpy(szTarget, baText.constData(), nLength);
    szTarget[nLength] = '\0';
}
} // namespace

CCrashHandler::CCrashHandler(const QString& strFolder, FCrashCallback fnCallback, void* pContext)
{
    // The first object wins; a later one made while it lives keeps m_bInstalled false, and its
    // destructor then changes nothing.
    if (g_bInstalled.exchange(true))
        return;
    prepareSignalSafeClock();
    // backtrace() loads its unwinder on first use, which allocates: never let that happen in the handler.
    void* pFrame = nullptr;
    ::backtrace(&pFrame, 1);

    QDir().mkpath(strFolder);
    const QByteArray baFolder = QFile::encodeName(QDir::cleanPath(strFolder));
    const QByteArray baId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    // The state is complete before the first sigaction below, since a signal may arrive as soon as
    // its handler is in place.
    copyText(g_state.szFolder, sizeof(g_state.szFolder), baFolder);
    copyText(g_state.szId, sizeof(g_state.szId), baId);
    copyText(g_state.szNoteName, sizeof(g_state.szNoteName), baId + ".txt");
    g_state.nFolder = ::open(baFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_state.fnCallback = fnCallback;
    g_state.pContext = pContext;
    g_nInside = 0;

    stack_t stack = {};
    stack.ss_sp = g_aStack;
    stack.ss_size = sizeof(g_aStack);
    // The alternate stack belongs to the calling thread, so the destructor has to run on this same
    // thread to undo it.
    g_state.bOwnStack = ::sigaltstack(&stack, &g_state.previousStack) == 0;

    struct sigaction action = {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < c_nSignals; ++i)
        ::sigaction(c_aSignals[i], &action, &g_state.aPrevious[i]);
    m_bInstalled = true;
}

CCrashHandler::~CCrashHandler()
{
    if (!m_bInstalled)
        return;
    // Handlers go back first: once they are replaced, no new signal enters onFatalSignal while the
    // stack, descriptor and state are taken away.
    for (int i = 0; i < c_nSignals; ++i)
        ::sigaction(c_aSignals[i], &g_state.aPrevious[i], nullptr);
    if (g_state.bOwnStack)
        ::sigaltstack(&g_state.previousStack, nullptr);
    if (g_state.nFolder >= 0)
        ::close(g_state.nFolder);
    g_state = SCrashState();
    // Cleared last, so the next object finds the state already reset.
    g_bInstalled = false;
}

QString CCrashHandler::dumpId() const
{
    return m_bInstalled ? QString::fromLatin1(g_state.szId) : QString();
}

QString CCrashHandler::notePath() const
{
    if (!m_bInstalled)
        return QString();
    return QFile::decodeName(g_state.szFolder) + QLatin1Char('/') + QString::fromLatin1(g_state.szNoteName);
}

bool signalSafeAppend(const char* szPath, const char* const* aszParts, int nParts)
{
    if (!szPath || !*szPath)
        return false;
    const int nFile = ::open(szPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (nFile < 0)
        return false;
    bool bOk = true;
    for (int i = 0; i < nParts && bOk; ++i)
        bOk = writeAll(nFile, aszParts[i]);
    return ::close(nFile) == 0 && bOk;
}

void prepareSignalSafeClock()
{
    g_nUtcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
}

void signalSafeTimeOfDay(int& nHour, int& nMinute, int& nSecond, int& nMillisecond)
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The remainder keeps the sign of the sum, hence the correction: -3600 becomes 82800, which is
    // 23:00. For 01:00 UTC and an offset of 10800 the result is 14400, so the hour is 4.
    long long nSeconds = (static_cast<long long>(now.tv_sec) + g_nUtcOffsetSeconds.load()) % 86400;
    if (nSeconds < 0)
        nSeconds += 86400;
    nHour = int(nSeconds / 3600);
    nMinute = int(nSeconds / 60 % 60);
    nSecond = int(nSeconds % 60);
    nMillisecond = int(now.tv_nsec / 1000000);
}

char* signalSafeDecimal(unsigned long long nValue, char* szBuffer)
{
    char szReversed[24];
    int nLength = 0;
    // The digits come out lowest first and are turned round below: 305 is collected as "503". The
    // do loop runs once even for 0, which yields "0".
    do
    {
        szReversed[nLength++] = char('0' + nValue % 10);
        nValue /= 10;
    } while (nValue > 0);
    for (int i = 0; i < nLength; ++i)
        szBuffer[i] = szReversed[nLength - 1 - i];
    szBuffer[nLength] = '\0';
    return szBuffer;
}
} // namespace platform
