/*
 * Copies bytes between files with system calls and keeps the errno and the side that failed.
 * copyFileBytes and copyDescriptorBytes share copyInto, which tries the kernel's own copying first
 * and then a buffer. A new file is either synced and closed at once or handed out as an open
 * descriptor, which the caller must pass to finishCopy or abandonCopy exactly once. The hooks are
 * global and guarded by one mutex, so copies may run in several threads.
 */
#include "platform/FileCopy.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
QMutex g_seamMutex;
FCopyChunkHook g_fnChunkHook;
FCopyRedirect g_fnRedirect;
FCopySyncHook g_fnSyncHook;

constexpr qint64 c_nChunk = 1 << 20;

// Owns a descriptor and closes it on the early returns; -1 means that it owns none.
class CDescriptor
{
public:
    explicit CDescriptor(int nFd) : m_nFd(nFd) {}
    ~CDescriptor()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int get() const { return m_nFd; }
    int release()
    {
        const int nFd = m_nFd;
        m_nFd = -1;
        return nFd;
    }
    // Closes now: a close can report a write that failed late (network and FAT file systems).
    int close()
    {
        // The descriptor is given up even when close fails: Linux has freed the number by then,
        // and a second close could hit another thread's file.
        const int nResult = ::close(m_nFd);
        m_nFd = -1;
        return nResult;
    }

private:
    int m_nFd;
};

// write may take fewer bytes than asked, so the loop moves on by what was taken. An interrupted
// call is repeated.
bool writeAll(int nFd, const char* pData, qint64 nLength, int& nError)
{
    while (nLength > 0)
    {
        const ssize_t nWritten = ::write(nFd, pData, size_t(nLength));
        if (nWritten < 0)
        {
            if (errno == EINTR)
                continue;
            nError = errno;
            return false;
        }
        pData += nWritten;
        nLength -= nWritten;
    }
    return true;
}

// Copies nLength bytes (-1: to the end) from nFrom to nTo: fnHook sees each chunk before it is written (the
// test seam), fnProgress the bytes done after it.
SCopyResult copyInto(int nFrom, int nTo, qint64 nLength, const QString& strTo, const FCopyChunkHook& fnHook,
                     const FCopyProgress& fnProgress)
{
    qint64 nDone = 0;
    qint64 nHooked = -1; // the offset whose chunk the hook has seen
    const auto hook = [&]() -> int
    {
        // Keeps the hook to one call per offset. If the kernel copy is refused at offset 0, the
        // buffer loop starts at 0 again, and the hook is not asked twice.
        if (!fnHook || nHooked == nDone)
            return 0;
        nHooked = nDone;
        return fnHook(strTo, nDone);
    };
    // For 2.5 MiB the chunks are 1, 1 and 0.5 MiB; with -1 each request is a full chunk, and the
    // end of the file stops the loop.
    const auto chunkOf = [&]() { return nLength < 0 ? c_nChunk : std::min(c_nChunk, nLength - nDone); };
    // In the kernel, without the bytes passing through our memory, where both files allow it; any refusal
    // (another kind of file, an old kernel, a full disk) goes on below, which also tells a read from a
    // write failure.
    while (nLength < 0 || nDone < nLength)
    {
        if (const int nInjected = hook())
            return {nInjected, true};
        // The null offsets make the call advance both descriptors' own positions, so the buffer
        // loop below can carry on from wherever this one breaks off.
        const ssize_t nCopied = ::copy_file_range(nFrom, nullptr, nTo, nullptr, size_t(chunkOf()), 0);
        if (nCopied > 0)
        {
            nDone += nCopied;
            // Cancelling counts as neither side's fault: bWriteSide stays false, and the bytes
            // copied so far remain in the target for the caller to deal with.
            if (fnProgress && !fnProgress(nDone))
                return {ECANCELED, false};
            continue;
        }
        if (nCopied == 0)
            return {};
        if (errno != EINTR)
            break;
    }
    std::unique_ptr<char[]> pBuffer(new char[c_nChunk]);
    while (nLength < 0 || nDone < nLength)
    {
        const ssize_t nRead = ::read(nFrom, pBuffer.get(), size_t(chunkOf()));
        if (nRead < 0)
        {
            if (errno == EINTR)
                continue;
            return {errno, false};
        }
        if (nRead == 0)
            return {};
        if (const int nInjected = hook())
            return {nInjected, true};
        int nError = 0;
        if (!writeAll(nTo, pBuffer.get(), nRead, nError))
            return {nError, true};
        nDone += nRead;
        if (fnProgress && !fnProgress(nDone))
            return {ECANCELED, false};
    }
    return {};
}
} // namespace

void setCopyChunkHook(FCopyChunkHook fnHook)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnChunkHook = std::move(fnHook);
}

void setCopySyncHook(FCopySyncHook fnHook)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnSyncHook = std::move(fnHook);
}

void setCopyRedirect(FCopyRedirect fnRedirect)
{
    QMutexLocker locker(&g_seamMutex);
    g_fnRedirect = std::move(fnRedirect);
}

SCopyResult copyFileBytes(const QString& strFrom, const QString& strTo, int* pnOpen)
{
    if (pnOpen)
        *pnOpen = -1;
    FCopyChunkHook fnHook;
    QString strRedirect;
    {
        // The redirect runs under the lock and must not call a setter, as QMutex is not recursive.
        // The chunk hook is copied out and runs without the lock.
        QMutexLocker locker(&g_seamMutex);
        fnHook = g_fnChunkHook;
        if (g_fnRedirect)
            strRedirect = g_fnRedirect(strTo);
    }
    const QByteArray baTo = QFile::encodeName(strTo);
    CDescriptor from(::open(QFile::encodeName(strFrom).constData(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0)
        return {errno, false};
    struct stat source = {};
    if (::fstat(from.get(), &source) != 0)
        return {errno, false};
    if (!S_ISREG(source.st_mode))
        return {EINVAL, false};
    ::posix_fadvise(from.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // O_EXCL makes an existing strTo fail with EEXIST, and the return comes before the unlink
    // below, so a file that was already there is not removed.
    CDescriptor created(::open(baTo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (created.get() < 0)
        return {errno, true};
    SCopyResult result;
    {
        CDescriptor redirected(
            strRedirect.isEmpty() ? -1 : ::open(QFile::encodeName(strRedirect).constData(), O_WRONLY | O_CLOEXEC));
        const int nTo = strRedirect.isEmpty() ? created.get() : redirected.get();
        if (nTo < 0)
            result = {errno, true};
        else
            result = copyInto(from.get(), nTo, qint64(source.st_size), strTo, fnHook, {});
        // A redirected target is synced here because the syncs below only reach strTo. EINVAL
        // means that the target, a device for example, does not support syncing.
        if (result.nError == 0 && nTo != created.get() && ::fsync(nTo) != 0 && errno != EINVAL)
            result = {errno, true};
    }
    if (result.nError == 0)
    {
        // Set after the last write, which would change the modification time again, and before the
        // sync, which then covers it.
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        ::futimens(created.get(), times);
        if (pnOpen)
        {
            // Written back while the caller copies the next files; its own sync then waits for little.
            ::sync_file_range(created.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            *pnOpen = created.release();
            return result;
        }
        if (::fsync(created.get()) != 0)
            result = {errno, true};
    }
    // Closed after an earlier failure too, but the first error is the one reported.
    if (created.close() != 0 && result.nError == 0)
        result = {errno, true};
    if (result.nError != 0)
        ::unlink(baTo.constData());
    return result;
}

SCopyResult finishCopy(int nOpen, const QString& strTo)
{
    FCopySyncHook fnHook;
    {
        QMutexLocker locker(&g_seamMutex);
        fnHook = g_fnSyncHook;
    }
    CDescriptor created(nOpen);
    SCopyResult result;
    // An injected error takes the place of the sync; closing and removal then run as for a real
    // failure.
    if (const int nInjected = fnHook ? fnHook(strTo) : 0)
        result = {nInjected, true};
    else if (::fsync(created.get()) != 0)
        result = {errno, true};
    if (created.close() != 0 && result.nError == 0)
        result = {errno, true};
    if (result.nError != 0)
        ::unlink(QFile::encodeName(strTo).constData());
    return result;
}

// The path is removed even when nOpen is -1, so call this only for a file that the caller's own
// copy or createNewFile made.
void abandonCopy(int nOpen, const QString& strTo)
{
    if (nOpen >= 0)
        ::close(nOpen);
    ::unlink(QFile::encodeName(strTo).constData());
}

int createNewFile(const QString& strTo, int* pnError)
{
    const int nFd = ::open(QFile::encodeName(strTo).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (pnError)
        *pnError = nFd < 0 ? errno : 0;
    return nFd;
}

void startWriteback(int nFd, qint64 nOffset, qint64 nLength)
{
    if (nFd >= 0)
        ::sync_file_range(nFd, off_t(nOffset), off_t(nLength), SYNC_FILE_RANGE_WRITE);
}

// Neither descriptor is synced or closed here, and a partly written target stays; both remain the
// caller's.
SCopyResult copyDescriptorBytes(int nFrom, int nTo, qint64 nLength, const FCopyProgress& fnProgress)
{
    if (nFrom < 0 || nTo < 0)
        return {EBADF, nTo < 0};
    FCopyChunkHook fnHook;
    {
        QMutexLocker locker(&g_seamMutex);
        fnHook = g_fnChunkHook;
    }
    // The seam names the file by its path, as for the copies of files.
    QString strTo;
    // The path is looked up only when a hook will see it. The nLength inside is readlink's result
    // and hides the parameter, which copyInto gets afterwards.
    if (fnHook)
    {
        char szPath[4096] = {};
        const QByteArray baLink = "/proc/self/fd/" + QByteArray::number(nTo);
        const ssize_t nLength = ::readlink(baLink.constData(), szPath, sizeof(szPath) - 1);
        strTo = nLength > 0 ? QFile::decodeName(QByteArray(szPath, qsizetype(nLength))) : QString();
    }
    return copyInto(nFrom, nTo, nLength, strTo, fnHook, fnProgress);
}

// EIO can also come from reading the source, so look at bWriteSide as well before blaming the
// target disk.
bool isDiskWriteError(int nError)
{
    return nError == ENOSPC || nError == EDQUOT || nError == EROFS || nError == EIO;
}
} // namespace platform
