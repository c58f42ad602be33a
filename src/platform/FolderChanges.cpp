#include "platform/FolderChanges.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr uint32_t g_nWatchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t g_nWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// Reads of one call: a flood of reports cannot keep the caller from its other work for long.
constexpr int g_nMaxReadsPerCall = 64;

class CInotifySource final : public IFolderChangeSource
{
public:
    CInotifySource() : m_nFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~CInotifySource() override
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    CInotifySource(const CInotifySource&) = delete;
    CInotifySource& operator=(const CInotifySource&) = delete;

    int addWatch(const QString& strFolder) override
    {
        const QByteArray baPath = QFile::encodeName(strFolder);
        if (m_nFd < 0 || baPath.isEmpty())
            return -1;
        QMutexLocker locker(&m_oLock);
        // The kernel answers the same descriptor for a folder it already watches.
        const int nWd = ::inotify_add_watch(m_nFd, baPath.constData(), g_nWatchMask | IN_ONLYDIR);
        if (nWd < 0)
            return -1;
        const int nHandle = m_nNextHandle++;
        m_mapWdHandles[nWd].append(nHandle);
        m_mapHandleWd.insert(nHandle, nWd);
        return nHandle;
    }

    void removeWatch(int nWatch) override
    {
        QMutexLocker locker(&m_oLock);
        const auto it = m_mapHandleWd.find(nWatch);
        if (it == m_mapHandleWd.end())
            return;
        const int nWd = it.value();
        m_mapHandleWd.erase(it);
        QList<int>& lstHandles = m_mapWdHandles[nWd];
        lstHandles.removeAll(nWatch);
        if (lstHandles.isEmpty())
        {
            m_mapWdHandles.remove(nWd);
            ::inotify_rm_watch(m_nFd, nWd);
        }
    }

    bool read(int nTimeoutMs, QList<SFolderChange>& rChanges, QList<int>& rEnded) override
    {
        if (m_nFd < 0)
            return true;
        pollfd poller{m_nFd, POLLIN, 0};
        const int nReady = ::poll(&poller, 1, nTimeoutMs);
        QList<SFolderChange> lstChanges;
        QMutexLocker locker(&m_oLock);
        if (nReady <= 0 || !(poller.revents & POLLIN))
        {
            // Nothing followed the old name held from the last read: it left the folder.
            flushHeld(lstChanges);
            rChanges += lstChanges;
            return true;
        }

        bool bLost = false;
        alignas(inotify_event) char buffer[64 * 1024];
        for (int nRead = 0; nRead < g_nMaxReadsPerCall; ++nRead)
        {
            const ssize_t nBytes = ::read(m_nFd, buffer, sizeof(buffer));
            if (nBytes < 0 && errno == EINTR)
                continue;
            if (nBytes < 0 && errno != EAGAIN)
                bLost = true;
            if (nBytes <= 0)
                break;
            // The kernel hands over whole events only.
            for (ssize_t nOffset = 0; nOffset + ssize_t(sizeof(inotify_event)) <= nBytes;)
            {
                const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + nOffset);
                nOffset += ssize_t(sizeof(inotify_event)) + pEvent->len;
                if (pEvent->mask & IN_Q_OVERFLOW)
                    bLost = true;
                else
                    takeEvent(*pEvent, lstChanges, rEnded);
            }
        }
        if (bLost)
        {
            m_oHeld.reset();
            return false;
        }
        rChanges += lstChanges;
        return true;
    }

private:
    struct SHeldOldName
    {
        int nWd;
        uint32_t nCookie;
        QString strName;
    };

    void emitChange(int nWd, int nAction, const QString& strName, QList<SFolderChange>& rOut) const
    {
        for (const int nHandle : m_mapWdHandles.value(nWd))
            rOut.append({nHandle, nAction, strName});
    }

    void flushHeld(QList<SFolderChange>& rOut)
    {
        if (m_oHeld)
            emitChange(m_oHeld->nWd, FCA_REMOVED, m_oHeld->strName, rOut);
        m_oHeld.reset();
    }

    void takeEvent(const inotify_event& event, QList<SFolderChange>& rOut, QList<int>& rEnded)
    {
        if (!m_mapWdHandles.contains(event.wd))
            return;
        const bool bPairsHeld =
            (event.mask & IN_MOVED_TO) && m_oHeld && m_oHeld->nWd == event.wd && m_oHeld->nCookie == event.cookie;
        // The kernel queues the two halves of a rename side by side: anything else between them means
        // the old name left for a folder that is not this one.
        if (!bPairsHeld)
            flushHeld(rOut);

        if (event.mask & g_nWatchEnded)
        {
            for (const int nHandle : m_mapWdHandles.take(event.wd))
            {
                m_mapHandleWd.remove(nHandle);
                rEnded.append(nHandle);
            }
            // A folder moved away keeps its kernel watch, which would report under the old path.
            if (event.mask & IN_MOVE_SELF)
                ::inotify_rm_watch(m_nFd, event.wd);
            return;
        }
        if (event.len == 0)
            return;
        const QString strName = QFile::decodeName(QByteArray(event.name, int(::strnlen(event.name, event.len))));
        if (event.mask & IN_MOVED_FROM)
            m_oHeld = SHeldOldName{event.wd, event.cookie, strName};
        else if (bPairsHeld)
        {
            emitChange(event.wd, FCA_RENAMED_OLD_NAME, m_oHeld->strName, rOut);
            emitChange(event.wd, FCA_RENAMED_NEW_NAME, strName, rOut);
            m_oHeld.reset();
        }
        else if (event.mask & (IN_MOVED_TO | IN_CREATE))
            emitChange(event.wd, FCA_ADDED, strName, rOut);
        else if (event.mask & IN_DELETE)
            emitChange(event.wd, FCA_REMOVED, strName, rOut);
        else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE))
            emitChange(event.wd, FCA_MODIFIED, strName, rOut);
    }

    const int m_nFd;
    QMutex m_oLock; // the maps and the held old name
    int m_nNextHandle = 0;
    QMap<int, QList<int>> m_mapWdHandles;
    QMap<int, int> m_mapHandleWd;
    // An old name that came last in a read: its new name may come with the next one.
    std::optional<SHeldOldName> m_oHeld;
};
} // namespace

std::unique_ptr<IFolderChangeSource> createFolderChangeSource()
{
    return std::make_unique<CInotifySource>();
}
} // namespace platform
