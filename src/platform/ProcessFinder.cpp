#include "platform/ProcessFinder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{
int openDescriptor(qint64 nPid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(nPid), 0));
#else
    return -1;
#endif
}

bool isAlive(qint64 nPid)
{
    return ::kill(pid_t(nPid), 0) == 0 || errno == EPERM;
}
} // namespace

CProcessHandle::~CProcessHandle()
{
    close();
}

CProcessHandle::CProcessHandle(CProcessHandle&& other) noexcept
    : m_nPid(other.m_nPid), m_nDescriptor(other.m_nDescriptor)
{
    other.m_nPid = 0;
    other.m_nDescriptor = -1;
}

CProcessHandle& CProcessHandle::operator=(CProcessHandle&& other) noexcept
{
    if (this != &other)
    {
        close();
        m_nPid = other.m_nPid;
        m_nDescriptor = other.m_nDescriptor;
        other.m_nPid = 0;
        other.m_nDescriptor = -1;
    }
    return *this;
}

void CProcessHandle::close()
{
    if (m_nDescriptor >= 0)
        ::close(m_nDescriptor);
    m_nDescriptor = -1;
    m_nPid = 0;
}

bool CProcessHandle::waitForExit(int nTimeoutMs) const
{
    if (!isValid())
        return true;
    if (m_nDescriptor >= 0)
    {
        pollfd entry = {m_nDescriptor, POLLIN, 0};
        for (;;)
        {
            const int nResult = ::poll(&entry, 1, nTimeoutMs < 0 ? -1 : nTimeoutMs);
            if (nResult < 0 && errno == EINTR)
                continue;
            return nResult > 0;
        }
    }
    // Without a descriptor the number could be reused by a new process after the end; the wait is
    // short-lived enough for that not to matter in practice.
    QElapsedTimer timer;
    timer.start();
    while (isAlive(m_nPid))
    {
        if (nTimeoutMs >= 0 && timer.elapsed() >= nTimeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

CProcessHandle openProcessByName(const QString& strExeName)
{
    if (strExeName.isEmpty())
        return CProcessHandle();
    const QStringList lstEntries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& strEntry : lstEntries)
    {
        bool bNumber = false;
        const qint64 nPid = strEntry.toLongLong(&bNumber);
        if (!bNumber || nPid <= 0)
            continue;
        // The link names the file that was started; a deleted or replaced file reads "<path> (deleted)".
        QString strTarget = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(nPid));
        if (strTarget.isEmpty())
            continue;
        if (strTarget.endsWith(QLatin1String(" (deleted)")))
            strTarget.chop(10);
        if (QFileInfo(strTarget).fileName() != strExeName)
            continue;
        // Opened right after the match, and the match checked again, so that a number reused in between
        // does not hand out a stranger.
        const int nDescriptor = openDescriptor(nPid);
        QString strAgain = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(nPid));
        if (strAgain.endsWith(QLatin1String(" (deleted)")))
            strAgain.chop(10);
        if (QFileInfo(strAgain).fileName() != strExeName)
        {
            if (nDescriptor >= 0)
                ::close(nDescriptor);
            continue;
        }
        return CProcessHandle(nPid, nDescriptor);
    }
    return CProcessHandle();
}
} // namespace platform
