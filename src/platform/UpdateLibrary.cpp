/*
 * Each call packs its arguments into a list and passes it through record() to the installed
 * recorder, or drops it when there is none. The recorder is the only state, shared by all threads
 * behind one mutex.
 */
#include "UpdateLibrary.h"

#include <QMutex>
#include <QMutexLocker>

namespace platform
{
namespace update
{
namespace
{
QMutex& recorderMutex()
{
    // Built on first use, so calls made during static initialisation elsewhere find it ready.
    static QMutex s_mutex;
    return s_mutex;
}

FRecorder& recorder()
{
    static FRecorder s_fnRecorder;
    return s_fnRecorder;
}

void record(const char* szCall, const QVariantList& args)
{
    FRecorder fnRecorder;
    {
        QMutexLocker locker(&recorderMutex());
        // Copied under the lock and run outside it: a recorder may itself call setRecorder or one
        // of these calls without deadlock.
        fnRecorder = recorder();
    }
    if (fnRecorder)
        fnRecorder(QByteArray(szCall), args);
}

QByteArray text(const char* sz)
{
    // Copies the characters, so a recorder may keep them. A null pointer becomes a null array and
    // still holds its place in the list.
    return sz ? QByteArray(sz) : QByteArray();
}
} // namespace

void DLLOnApplicationStartup(const char* szApplication, const char* szSystem, const char* szVersionFeed,
                             const char* szStatus, int nCheckIntervalSeconds, int nMajor, int nMinor, int nThird,
                             int nBuild, int nLast)
{
    record("DLLOnApplicationStartup", {text(szApplication), text(szSystem), text(szVersionFeed), text(szStatus),
                                       nCheckIntervalSeconds, nMajor, nMinor, nThird, nBuild, nLast});
}

void DLLSetApplicationState(const char* szApplication, const char* szState)
{
    record("DLLSetApplicationState", {text(szApplication), text(szState)});
}

void DLLUsageReport(const char* szApplication, const char* szExtra)
{
    record("DLLUsageReport", {text(szApplication), text(szExtra)});
}

void DLLIsUpgradeAvailable(const char* szApplication, int nTimeoutMs, bool* pbAvailable)
{
    // The answer is written whether or not a recorder is installed, and the caller may pass null.
    if (pbAvailable)
        *pbAvailable = false;
    record("DLLIsUpgradeAvailable", {text(szApplication), nTimeoutMs});
}

void DLLOnApplicationUninstall(const char* szApplication)
{
    record("DLLOnApplicationUninstall", {text(szApplication)});
}

void setRecorder(FRecorder fnRecorder)
{
    QMutexLocker locker(&recorderMutex());
    recorder() = std::move(fnRecorder);
}
} // namespace update
} // namespace platform
