#pragma once

// The crash-dump kit of the original system has no build here; this layer stands in for it. While a
// CCrashHandler lives, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS) writes a short crash
// note, "<id>.txt" in the folder given (the signal, the process id and a backtrace), calls the callback with
// the folder, the id and whether the note was written, then lets the process die of the signal as it
// would have: the default action is restored and the signal raised again.
//
// Everything that runs inside the handler is async-signal-safe: the folder is opened and the id made when
// the handler is installed, the note is written with write(2) and nothing allocates. The callback must
// keep to that too (the signal-safe helpers below are for it). One handler at a time per process; made and
// destroyed on one thread.

#include <QByteArray>
#include <QString>

namespace platform
{
// Runs inside the signal handler: async-signal-safe code only. Answers whether the dump counts as written.
using FCrashCallback = bool (*)(const char* szDumpFolder, const char* szDumpId, void* pContext, bool bSucceeded);

class CCrashHandler
{
public:
    // Makes the folder when missing. Without a usable folder the handler is still installed and reports
    // a failed dump.
    CCrashHandler(const QString& strFolder, FCrashCallback fnCallback, void* pContext);
    // Puts back the handlers that were there before.
    ~CCrashHandler();
    CCrashHandler(const CCrashHandler&) = delete;
    CCrashHandler& operator=(const CCrashHandler&) = delete;

    bool isInstalled() const { return m_bInstalled; }
    // The identifier the note of a crash gets, and its file.
    QString dumpId() const;
    QString notePath() const;

private:
    bool m_bInstalled = false;
};

// Async-signal-safe helpers. Appends the parts to the file (made when missing, user-only); false when it
// cannot be opened or written.
bool signalSafeAppend(const char* szPath, const char* const* aszParts, int nParts);
// The local time of day; the offset from UTC is the one taken by prepareSignalSafeClock.
void signalSafeTimeOfDay(int& nHour, int& nMinute, int& nSecond, int& nMillisecond);
// Reads the local time zone's current offset (not signal-safe: call it before a handler may need it).
void prepareSignalSafeClock();
// Writes the decimal digits of the value and a terminating zero into the buffer (at least 21 bytes);
// returns the buffer.
char* signalSafeDecimal(unsigned long long nValue, char* szBuffer);
} // namespace platform
