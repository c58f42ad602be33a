#pragma once

// File times straight from the kernel, to the nanosecond: the catalogue, the thumbnail store, folder
// synchronisation and the watcher compare them, so they must not pass through millisecond types.

#include <QString>
#include <QtGlobal>

namespace platform
{
struct SUnixStamp
{
    qint64 nSeconds = 0;     // since 1970-01-01 UTC
    qint64 nNanoseconds = 0; // 0 to 999999999
};

// Last modification and, where the file system records one, birth time of the file (symbolic links
// followed). bHasBirth is false when there is no birth time; the size in bytes into *pSize when asked, in
// the same call. False when the file cannot be queried.
bool fileStamps(const QString& strPath, SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth,
                qint64* pSize = nullptr);

// A file opened once for reading: a walk that looks at a file's first bytes and reads its stamps opens it
// once instead of once per question. Symbolic links are followed; any thread, one at a time.
class CReadOnlyFile
{
public:
    explicit CReadOnlyFile(const QString& strPath);
    ~CReadOnlyFile();
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;

    bool isOpen() const { return m_nFd >= 0; }
    // Up to nBytes from nOffset on (a short count at the end of the file); -1 on an error.
    qint64 readAt(qint64 nOffset, void* pBuffer, qint64 nBytes) const;
    // As fileStamps answers for the path.
    bool stamps(SUnixStamp& rModified, SUnixStamp& rBirth, bool& bHasBirth, qint64* pSize = nullptr) const;

private:
    int m_nFd = -1;
};

// Current time of the real-time clock.
SUnixStamp currentStamp();

// What makes a directory the same one when it is met again under another path (a bind mount).
struct SFileIdentity
{
    quint64 nDevice = 0;
    quint64 nInode = 0;
    bool operator<(const SFileIdentity& other) const
    {
        return nDevice != other.nDevice ? nDevice < other.nDevice : nInode < other.nInode;
    }
};

// The identity of the entry itself (a symbolic link is not followed); false when it cannot be queried.
bool fileIdentity(const QString& strPath, SFileIdentity& rIdentity);
} // namespace platform
