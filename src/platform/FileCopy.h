#pragma once

// Copying a file's bytes into a new file of our own, with the cause of a failure kept: the import must tell
// a full disk or a read-only card from a source that went away, and must never leave a half-written file
// behind. The bytes are forced to the disk before the call returns, so that a caller may remove the source.

#include <QString>

#include <functional>

namespace platform
{
struct SCopyResult
{
    int nError = 0;          // 0, or the errno of the call that failed
    bool bWriteSide = false; // the failure was in creating, writing, syncing or closing the new file
};

// Sees each chunk as it is about to be written into strTo (nDone bytes written before it); answers 0 to go
// on or an errno that the copy then fails with, as a write would. Tests hold a copy half-way or make the
// disk fail with it.
using FCopyChunkHook = std::function<int(const QString& strTo, qint64 nDone)>;
void setCopyChunkHook(FCopyChunkHook fnHook);
// Names the file that the bytes are really written into in place of strTo (an empty answer keeps strTo);
// strTo is still created and removed as usual. Tests answer "/dev/full" for a disk that has no room.
using FCopyRedirect = std::function<QString(const QString& strTo)>;
void setCopyRedirect(FCopyRedirect fnRedirect);

// Answers an errno that finishCopy of strTo then fails with, as its sync would (0: sync as usual). Tests make
// the disk refuse a copy's bytes only when they are flushed.
using FCopySyncHook = std::function<int(const QString& strTo)>;
void setCopySyncHook(FCopySyncHook fnHook);

// Creates strTo (it must not exist; mode 0644 less the umask), copies strFrom's bytes into it, gives it
// strFrom's modification time and syncs it to the disk. On any failure strTo is removed again.
// With pnOpen the sync is left to the caller: the disk is only told to start writing, and the new file's
// descriptor is handed over open (-1 on failure) for finishCopy or abandonCopy. Several copies then share
// the wait for the disk, and a late write error still reaches the descriptor that wrote the bytes.
SCopyResult copyFileBytes(const QString& strFrom, const QString& strTo, int* pnOpen = nullptr);
// Syncs and closes a descriptor that copyFileBytes handed over; on failure strTo is removed.
SCopyResult finishCopy(int nOpen, const QString& strTo);
// Closes such a descriptor and removes strTo.
void abandonCopy(int nOpen, const QString& strTo);

// Creates strTo for reading and writing (it must not exist; mode 0644 less the umask) and answers its descriptor, or -1
// with the errno in *pnError. For bytes that come from elsewhere (a camera, a scanner), made durable later
// with startWriteback and finishCopy or dropped with abandonCopy.
int createNewFile(const QString& strTo, int* pnError = nullptr);
// Tells the disk to start writing what was written through nFd (whole file, or nLength bytes from nOffset),
// without waiting: a later finishCopy then waits for little.
void startWriteback(int nFd, qint64 nOffset = 0, qint64 nLength = 0);

// Sees the bytes copied so far after each chunk; answering false stops the copy (it then fails with ECANCELED).
using FCopyProgress = std::function<bool(qint64 nDone)>;
// Copies nLength bytes (-1: up to the end) from nFrom's current offset to nTo's, in the kernel where both
// files allow, else through a buffer. The result tells a read from a write failure. The chunk hook above sees
// these copies too (under the target's path).
SCopyResult copyDescriptorBytes(int nFrom, int nTo, qint64 nLength, const FCopyProgress& fnProgress = {});

// Whether the errno says that the disk cannot take the file (no room, quota, read-only, I/O error).
bool isDiskWriteError(int nError);
} // namespace platform
