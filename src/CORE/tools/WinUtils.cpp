#include "tools/WinUtils.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include "platform/FileLock.h"
#include "tools/CLogger.h"

struct SNamedMutex
{
    QString strName;
};

namespace
{
// One file lock per name and process: a second open of the same file would conflict with the first
// even inside one process, so nested holds are counted here instead.
struct SHeldLock
{
    int nDescriptor = -1;
    Qt::HANDLE hOwner = nullptr;
    int nCount = 0;
    bool bAcquiring = true;
};

QMutex g_heldMutex;
QWaitCondition g_heldChanged;
QHash<QString, SHeldLock> g_heldLocks;

bool isPlainFileName(const QString& strName)
{
    return !strName.isEmpty() && strName != QLatin1String(".") && strName != QLatin1String("..") &&
           !strName.contains(QLatin1Char('/')) && !strName.contains(QChar(0));
}
} // namespace

NAMED_MUTEX_HANDLE g_lockNamedMutex(const QString& strName)
{
    if (!isPlainFileName(strName))
    {
        ASSERT(isPlainFileName(strName));
        return nullptr;
    }
    const QString strFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvik/OV");
    if (!QDir().mkpath(strFolder))
        return nullptr;
    const Qt::HANDLE hSelf = QThread::currentThreadId();

    QMutexLocker locker(&g_heldMutex);
    for (;;)
    {
        auto it = g_heldLocks.find(strName);
        if (it == g_heldLocks.end())
            break;
        if (it->hOwner == hSelf && !it->bAcquiring)
        {
            ++it->nCount;
            return new SNamedMutex{strName};
        }
        g_heldChanged.wait(&g_heldMutex);
    }
    SHeldLock held;
    held.hOwner = hSelf;
    g_heldLocks.insert(strName, held);
    locker.unlock();

    // Waiting for the other processes happens outside the table's mutex so that unrelated names and
    // unlocks of this process never stall behind it.
    const int nDescriptor = platform::lockFileExclusive(strFolder + QLatin1Char('/') + strName + ".lock", true);

    locker.relock();
    if (nDescriptor < 0)
    {
        g_heldLocks.remove(strName);
        g_heldChanged.wakeAll();
        return nullptr;
    }
    SHeldLock& rHeld = g_heldLocks[strName];
    rHeld.nDescriptor = nDescriptor;
    rHeld.nCount = 1;
    rHeld.bAcquiring = false;
    return new SNamedMutex{strName};
}

void g_unlockNamedMutex(NAMED_MUTEX_HANDLE hMutex)
{
    if (!hMutex)
        return;
    {
        QMutexLocker locker(&g_heldMutex);
        auto it = g_heldLocks.find(hMutex->strName);
        if (it != g_heldLocks.end() && !it->bAcquiring && --it->nCount <= 0)
        {
            platform::unlockFile(it->nDescriptor);
            g_heldLocks.erase(it);
            g_heldChanged.wakeAll();
        }
    }
    delete hMutex;
}
