/*
 * Uses an flock on a file, created if missing, as a lock between cooperating processes. The
 * returned descriptor is the lock: keep it open and give it to unlockFile, which leaves the file
 * in place.
 */
#include "FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
int lockFileExclusive(const QString& strPath, bool bWait)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    if (baPath.isEmpty())
        return -1;
    int nFd;
    do
        nFd = ::open(baPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (nFd < 0 && errno == EINTR);
    if (nFd < 0)
        return -1;
    // Without bWait, a lock held elsewhere gives -1 at once.
    const int nOperation = LOCK_EX | (bWait ? 0 : LOCK_NB);
    int nResult;
    do
        nResult = ::flock(nFd, nOperation);
    while (nResult != 0 && errno == EINTR);
    if (nResult != 0)
    {
        ::close(nFd);
        return -1;
    }
    return nFd;
}

void unlockFile(int nDescriptor)
{
    if (nDescriptor < 0)
        return;
    ::flock(nDescriptor, LOCK_UN);
    ::close(nDescriptor);
}
} // namespace platform
