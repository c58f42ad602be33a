#include "FileStat.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform
{
namespace
{
// The stamps of the path, or of the open descriptor with an empty path.
bool stampsAt(int nDirFd, const char* szPath, int nFlags, SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth,
              qint64* pSize)
{
    bHasBirth = false;
    struct statx stx = {};
    if (::statx(nDirFd, szPath, nFlags, STATX_MTIME | STATX_BTIME | STATX_SIZE, &stx) == 0)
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
    if (::fstatat(nDirFd, szPath, &st, nFlags) != 0)
        return false;
    rModified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (pSize)
        *pSize = qint64(st.st_size);
    return true;
}
} // namespace

bool fileStamps(const QString& strPath, SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth, qint64* pSize)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    bHasBirth = false;
    if (baPath.isEmpty())
        return false;
    return stampsAt(AT_FDCWD, baPath.constData(), 0, rModified, rBirth, bHasBirth, pSize);
}

CReadOnlyFile::CReadOnlyFile(const QString& strPath)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    // Not blocking: a pipe that took a file's name after the listing must not hold the walk. A look at a
    // file leaves its access time alone where the owner may ask that (the file is ours, or we are root):
    // a scan of a card or a disk then writes nothing to it, and its first scan reads as fast as the next.
    if (baPath.isEmpty())
        return;
    m_nFd = ::open(baPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
    if (m_nFd < 0 && errno == EPERM)
        m_nFd = ::open(baPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

CReadOnlyFile::~CReadOnlyFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

qint64 CReadOnlyFile::readAt(qint64 nOffset, void* pBuffer, qint64 nBytes) const
{
    if (m_nFd < 0 || nOffset < 0 || nBytes < 0)
        return -1;
    qint64 nDone = 0;
    while (nDone < nBytes)
    {
        const ssize_t nRead =
            ::pread(m_nFd, static_cast<char*>(pBuffer) + nDone, size_t(nBytes - nDone), off_t(nOffset + nDone));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead < 0)
            return nDone > 0 ? nDone : -1;
        if (nRead == 0)
            break;
        nDone += nRead;
    }
    return nDone;
}

bool CReadOnlyFile::stamps(SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth, qint64* pSize) const
{
    bHasBirth = false;
    if (m_nFd < 0)
        return false;
    return stampsAt(m_nFd, "", AT_EMPTY_PATH, rModified, rBirth, bHasBirth, pSize);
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
