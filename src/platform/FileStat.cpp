#include "FileStat.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace platform
{
bool fileStamps(const QString& strPath, SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth, qint64* pSize)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    bHasBirth = false;
    if (baPath.isEmpty())
        return false;
    struct statx stx = {};
    if (::statx(AT_FDCWD, baPath.constData(), 0, STATX_MTIME | STATX_BTIME | STATX_SIZE, &stx) == 0)
    {
        if (!(stx.stx_mask & STATX_MTIME))
            return false;
        rModified = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
        if (pSize)
            *pSize = (stx.stx_mask & STATX_SIZE) ? qint64(stx.stx_size) : 0;
        if (stx.stx_mask & STATX_BTIME)
        {
            rBirth = {stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
            bHasBirth = true;
        }
        return true;
    }
    if (errno != ENOSYS)
        return false;
    struct stat st = {};
    if (::stat(baPath.constData(), &st) != 0)
        return false;
    rModified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (pSize)
        *pSize = qint64(st.st_size);
    return true;
}

bool fileIdentity(const QString& strPath, SFileIdentity& rIdentity)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    struct stat st = {};
    if (baPath.isEmpty() || ::lstat(baPath.constData(), &st) != 0)
        return false;
    rIdentity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

SUnixStamp currentStamp()
{
    struct timespec ts = {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return {ts.tv_sec, ts.tv_nsec};
}
} // namespace platform
