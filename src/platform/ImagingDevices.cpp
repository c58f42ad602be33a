/*
 * Lists, opens and watches imaging devices of three kinds: cameras, scanners, and folders that
 * stand for a camera. Callers take an id from the merged list or from a register call and open it,
 * and the id's prefix picks the backend: "folder:", "sane:", or a camera for the rest. The opened
 * device then lists its items, whose full names are the keys for finding, reading and fetching
 * them. Registrations and the watch flag sit behind one mutex. Between start and stop of the
 * watch, a worker thread compares successive camera probes and passes newly seen ids to
 * announceConnected.
 */
#include "platform/ImagingDevices.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <unistd.h>

#include <cerrno>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/FileCopy.h"
#include "platform/ImagingBackends.h"
#include "platform/ImagingDeviceEvents.h"

namespace platform
{
namespace imaging
{
// Fallback lookup that builds the whole listing on each call and scans it for an exact name. A
// listing error is passed on as it is, an unlisted name gives DR_INVALID_ARGUMENT, and pItem is
// written only on a match.
DEVICE_RESULT IDevice::findItem(const QString& strFullName, SItemInfo* pItem)
{
    if (!pItem || strFullName.isEmpty())
        return DR_INVALID_ARGUMENT;
    QList<SItemInfo> lstItems;
    DEVICE_RESULT eResult = listItems(&lstItems);
    if (eResult != DR_OK)
        return eResult;
    for (const SItemInfo& item : lstItems)
    {
        if (item.strFullName == strFullName)
        {
            *pItem = item;
            return DR_OK;
        }
    }
    return DR_INVALID_ARGUMENT;
}

// Default for a device that can't hand over an item as one block. It leaves the output untouched,
// so callers must go by the result. The folder device overrides this one but keeps the preview and
// EXIF defaults below.
DEVICE_RESULT IDevice::read(const QString&, QByteArray*)
{
    return DR_FAILED;
}

DEVICE_RESULT IDevice::preview(const QString&, QByteArray*)
{
    return DR_FAILED;
}

DEVICE_RESULT IDevice::exifData(const QString&, QByteArray*)
{
    return DR_FAILED;
}

// The scan calls answer DR_INVALID_ARGUMENT rather than DR_FAILED: on a device that doesn't
// override them the request itself makes no sense.
DEVICE_RESULT IDevice::scanChoices(SScanChoices*)
{
    return DR_INVALID_ARGUMENT;
}

DEVICE_RESULT IDevice::setScanSettings(const SScanSettings&)
{
    return DR_INVALID_ARGUMENT;
}

namespace detail
{
// Expects the extension without its dot, in any case: "JPG" gives IF_JPEG, while ".jpg", an empty
// string or an unknown extension gives IF_NONE. Only the name counts; the file's content is not
// looked at.
ITEM_FORMAT formatOfExtension(const QString& strExtension)
{
    const QString strLower = strExtension.toLower();
    if (strLower == QLatin1String("jpg") || strLower == QLatin1String("jpeg") || strLower == QLatin1String("jpe"))
        return IF_JPEG;
    if (strLower == QLatin1String("bmp"))
        return IF_BMP;
    if (strLower == QLatin1String("png"))
        return IF_PNG;
    if (strLower == QLatin1String("tif") || strLower == QLatin1String("tiff"))
        return IF_TIFF;
    return IF_NONE;
}

// Splits at the last dot, so "a.tar.gz" becomes "a.tar" and "gz".
void splitItemName(const QString& strFileName, SItemInfo* pItem)
{
    const qsizetype nDot = strFileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0): ".cfg" stays a whole name instead of becoming
    // an empty name with an extension.
    if (nDot <= 0)
    {
        pItem->strName = strFileName;
        pItem->strExtension.clear();
        return;
    }
    pItem->strName = strFileName.left(nDot);
    pItem->strExtension = strFileName.mid(nDot + 1);
}

// The path is the folder's identity, compared as plain text, so two spellings of one directory
// count as two devices. CDeviceManager::open recognises folders by this prefix.
QString folderId(const QString& strPath)
{
    return QStringLiteral("folder:") + strPath;
}

SDeviceInfo folderInfo(const SFolderDevice& device)
{
    SDeviceInfo info;
    info.strId = folderId(device.strPath);
    // An unnamed folder is shown by its last path component: "/mnt/cam" gives "cam".
    info.strName = device.strName.isEmpty() ? QFileInfo(device.strPath).fileName() : device.strName;
    info.strDescription = device.strDescription.isEmpty() ? QStringLiteral("Папка") : device.strDescription;
    info.nType = device.nType;
    return info;
}

namespace
{
// A folder standing for a camera. Its files are read with plain file calls; the fault switches of the
// record play a device that goes away in the middle of a transfer.
class CFolderDevice final : public IDevice
{
public:
    explicit CFolderDevice(const SFolderDevice& device) : m_device(device), m_info(folderInfo(device)) {}

    const SDeviceInfo& info() const override { return m_info; }

    DEVICE_RESULT listItems(QList<SItemInfo>* pItems) override
    {
        if (!pItems)
            return DR_INVALID_ARGUMENT;
        pItems->clear();
        // Checked on every call, since the directory can vanish while the device is open; that is
        // reported as a lost device, not as an empty one.
        if (!QFileInfo(m_device.strPath).isDir())
            return DR_DEVICE_GONE;
        QStringList lstPaths;
        QDirIterator it(m_device.strPath, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            lstPaths.append(it.next());
        // Directory iteration has no guaranteed order; sorting makes the listing the same from run
        // to run.
        lstPaths.sort();
        for (const QString& strPath : lstPaths)
        {
            SItemInfo item;
            if (itemOfPath(strPath, &item))
                pItems->append(item);
        }
        return DR_OK;
    }

    // Goes straight to the one file instead of listing the whole tree as the base version does. A
    // bad name is DR_INVALID_ARGUMENT, a missing folder DR_DEVICE_GONE, and pItem stays unchanged
    // unless the result is DR_OK.
    DEVICE_RESULT findItem(const QString& strFullName, SItemInfo* pItem) override
    {
        if (!pItem)
            return DR_INVALID_ARGUMENT;
        const QString strPath = pathOf(strFullName);
        if (strPath.isEmpty())
            return DR_INVALID_ARGUMENT;
        if (!QFileInfo(m_device.strPath).isDir())
            return DR_DEVICE_GONE;
        return itemOfPath(strPath, pItem) ? DR_OK : DR_INVALID_ARGUMENT;
    }

    // Copies the item into the open descriptor nTarget, which stays the caller's to close. After a
    // failure or a cancel, bytes already written are not taken back here.
    DEVICE_RESULT fetch(const QString& strFullName, int nTarget, const FProgress& fnProgress) override
    {
        const QString strPath = pathOf(strFullName);
        if (strPath.isEmpty() || nTarget < 0)
            return DR_INVALID_ARGUMENT;
        QFile source(strPath);
        if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return DR_DEVICE_GONE;
        const qint64 nSize = source.size();
        // A first call with zero bytes tells the caller the total size and lets it refuse before
        // anything is copied.
        if (fnProgress && !fnProgress(nSize, 0, nullptr, 0))
            return DR_FAILED;
        // The progress comes without the bytes: they stay in the kernel where the file systems allow it.
        qint64 nReported = 0;
        bool bCancelled = false;
        // The copy reports running totals, the caller gets an offset and a length: totals of 100
        // and then 250 become (0, 100) and (100, 150). Returning false asks the copy to stop.
        const auto progress = [&](qint64 nDone)
        {
            if (fnProgress && !fnProgress(nSize, nReported, nullptr, nDone - nReported))
                bCancelled = true;
            nReported = nDone;
            return !bCancelled;
        };
        // A device that goes after so many bytes gives those and no more.
        const bool bGoes = m_device.nFailAfterBytes >= 0 && m_device.nFailAfterBytes < nSize;
        const platform::SCopyResult copy =
            platform::copyDescriptorBytes(source.handle(), nTarget, bGoes ? m_device.nFailAfterBytes : -1, progress);
        // Tested before the copy's error, so a cancel is reported as DR_FAILED whatever the
        // stopped copy returned.
        if (bCancelled)
            return DR_FAILED;
        // A write error is the target's trouble; a read error means the source went away.
        if (copy.nError != 0)
            return copy.bWriteSide ? DR_FAILED : DR_DEVICE_GONE;
        return bGoes ? DR_DEVICE_GONE : DR_OK;
    }

    DEVICE_RESULT read(const QString& strFullName, QByteArray* pData) override
    {
        const QString strPath = pathOf(strFullName);
        if (strPath.isEmpty() || !pData)
            return DR_INVALID_ARGUMENT;
        QFile source(strPath);
        if (!source.open(QIODevice::ReadOnly))
            return DR_DEVICE_GONE;
        *pData = source.readAll();
        return DR_OK;
    }

private:
    // The file of an item's full name; empty when the name leaves the folder or names no file of it.
    QString pathOf(const QString& strFullName) const
    {
        if (!strFullName.startsWith(QLatin1Char('/')))
            return {};
        const QStringList lstParts = strFullName.mid(1).split(QLatin1Char('/'));
        for (const QString& strPart : lstParts)
        {
            if (strPart.isEmpty() || strPart.startsWith(QLatin1Char('.')))
                return {};
        }
        return m_device.strPath + strFullName;
    }

    // Fills pItem only after every check has passed, which findItem relies on. Symbolic links and
    // anything under a dot name are left out.
    bool itemOfPath(const QString& strPath, SItemInfo* pItem) const
    {
        const QFileInfo fileInfo(strPath);
        if (!fileInfo.isFile() || fileInfo.isSymLink())
            return false;
        // Keeps the leading slash that pathOf demands: "/mnt/cam/DCIM/1.jpg" under "/mnt/cam"
        // gives "/DCIM/1.jpg". This needs a folder path without a trailing slash.
        const QString strRelative = strPath.mid(m_device.strPath.size());
        for (const QString& strPart : strRelative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        {
            if (strPart.startsWith(QLatin1Char('.')))
                return false;
        }
        pItem->strFullName = strRelative;
        splitItemName(fileInfo.fileName(), pItem);
        pItem->eFormat = formatOfExtension(pItem->strExtension);
        pItem->bHasTime = true;
        pItem->nTime = fileInfo.lastModified().toSecsSinceEpoch();
        pItem->nSize = fileInfo.size();
        return true;
    }

    // A copy of the record, so registering the folder anew or unregistering it doesn't change a
    // device that is already open.
    SFolderDevice m_device;
    SDeviceInfo m_info;
};
} // namespace

std::unique_ptr<IDevice> openFolder(const SFolderDevice& device)
{
    return std::make_unique<CFolderDevice>(device);
}
} // namespace detail

// Two locks with separate duties: mutex guards the lists and bWatching, watchMutex guards
// bStopWatch. They are never held together here, so there is no lock order to keep.
struct CDeviceManager::SPrivate
{
    struct SFolderEntry
    {
        SFolderDevice device;
        // Kept beside the record rather than in it, so that replacing the record leaves the busy
        // state alone.
        bool bBusy = false;
    };

    mutable QMutex mutex;
    QList<detail::SCameraAddress> lstCameras; // registered, in registration order
    QList<SFolderEntry> lstFolders;
    bool bWatching = false;

    // The watch's worker: probes the autodetected cameras, at most once every c_nProbeMs.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool bStopWatch = false;
    std::thread watchThread;

    static constexpr int c_nProbeMs = 2000;

    void watch()
    {
        QSet<QString> setKnown;
        bool bFirst = true;
        std::unique_lock<std::mutex> lock(watchMutex);
        while (!bStopWatch)
        {
            // Probing can take long; without the unlock, stopWatching couldn't even set its flag
            // until the probe ended.
            lock.unlock();
            QSet<QString> setNow;
            for (const detail::SCameraAddress& address : detail::autodetectCameras())
                setNow.insert(detail::cameraId(address));
            // What was there when the watch began is no arrival.
            if (!bFirst)
            {
                for (const QString& strId : setNow)
                {
                    if (!setKnown.contains(strId))
                        announceConnected(strId);
                }
            }
            // Replaced, not merged, so a camera that is missing from one probe and back in a later
            // one is announced again. One that leaves and returns between two probes goes
            // unnoticed.
            setKnown = setNow;
            bFirst = false;
            lock.lock();
            // The predicate is tested before sleeping, so a stop requested during the probe ends
            // the loop at once instead of after the interval.
            watchWake.wait_for(lock, std::chrono::milliseconds(c_nProbeMs), [this] { return bStopWatch; });
        }
    }
};

CDeviceManager& CDeviceManager::instance()
{
    static CDeviceManager s_manager;
    return s_manager;
}

CDeviceManager::CDeviceManager() : m_p(std::make_unique<SPrivate>()) {}

// The worker uses SPrivate, and destroying a joinable std::thread terminates the program, so the
// watch must end before m_p goes.
CDeviceManager::~CDeviceManager()
{
    stopWatching();
}

QList<SDeviceInfo> CDeviceManager::devices()
{
    QList<SDeviceInfo> lstDevices;
    QSet<QString> setIds;
    // Probed before the lock is taken, so a slow probe doesn't hold up registrations; the lists
    // are copied for the same reason.
    QList<detail::SCameraAddress> lstCameras = detail::autodetectCameras();
    QList<SPrivate::SFolderEntry> lstFolders;
    {
        QMutexLocker locker(&m_p->mutex);
        lstCameras += m_p->lstCameras;
        lstFolders = m_p->lstFolders;
    }
    for (const detail::SCameraAddress& address : lstCameras)
    {
        SDeviceInfo info;
        // A camera both detected and registered appears once, with the detected entry first in
        // line. One whose info can't be had is left out.
        if (detail::cameraInfo(address, &info) && !setIds.contains(info.strId))
        {
            setIds.insert(info.strId);
            lstDevices.append(info);
        }
    }
    lstDevices += detail::scanners();
    for (const SPrivate::SFolderEntry& entry : lstFolders)
    {
        if (!entry.device.bPropertiesFail)
            lstDevices.append(detail::folderInfo(entry.device));
    }
    return lstDevices;
}

// Returns null with the reason in pResult, which may itself be null. Folders and registered
// cameras are looked up under the lock; scanners and cameras are opened outside it.
std::unique_ptr<IDevice> CDeviceManager::open(const QString& strId, DEVICE_RESULT* pResult)
{
    DEVICE_RESULT eDummy = DR_OK;
    DEVICE_RESULT& eResult = pResult ? *pResult : eDummy;
    eResult = DR_OK;
    if (strId.startsWith(QLatin1String("folder:")))
    {
        QMutexLocker locker(&m_p->mutex);
        for (const SPrivate::SFolderEntry& entry : m_p->lstFolders)
        {
            if (detail::folderId(entry.device.strPath) != strId)
                continue;
            if (entry.bBusy)
            {
                eResult = DR_BUSY;
                return nullptr;
            }
            if (!QFileInfo(entry.device.strPath).isDir())
            {
                eResult = DR_DEVICE_GONE;
                return nullptr;
            }
            return detail::openFolder(entry.device);
        }
        eResult = DR_DEVICE_GONE;
        return nullptr;
    }
    if (strId.startsWith(QLatin1String("sane:")))
    {
        std::unique_ptr<IDevice> pDevice = detail::openScanner(strId.mid(5), &eResult);
        return pDevice;
    }
    // A camera need not be registered: an id that matches no registration is parsed into its
    // address.
    detail::SCameraAddress address;
    {
        QMutexLocker locker(&m_p->mutex);
        // A registered camera's id is split as it was made, even where its model holds an "@".
        bool bFound = false;
        for (const detail::SCameraAddress& registered : m_p->lstCameras)
        {
            if (detail::cameraId(registered) == strId)
            {
                address = registered;
                bFound = true;
                break;
            }
        }
        if (!bFound && !detail::parseCameraId(strId, &address))
        {
            eResult = DR_INVALID_ARGUMENT;
            return nullptr;
        }
    }
    return detail::openCamera(address, &eResult);
}

QString CDeviceManager::registerCamera(const QString& strModel, const QString& strPort)
{
    detail::SCameraAddress address{strModel, strPort};
    const QString strId = detail::cameraId(address);
    bool bWatching = false;
    {
        QMutexLocker locker(&m_p->mutex);
        for (const detail::SCameraAddress& registered : m_p->lstCameras)
        {
            if (detail::cameraId(registered) == strId)
                return strId;
        }
        m_p->lstCameras.append(address);
        bWatching = m_p->bWatching;
    }
    // Announced after the lock is released, so this mutex is never held while announceConnected
    // takes its own. Without a watch, or for an id already registered, nothing is announced.
    if (bWatching)
        announceConnected(strId);
    return strId;
}

QString CDeviceManager::registerFolder(const SFolderDevice& device)
{
    const QString strId = detail::folderId(device.strPath);
    bool bWatching = false;
    {
        QMutexLocker locker(&m_p->mutex);
        for (SPrivate::SFolderEntry& entry : m_p->lstFolders)
        {
            if (detail::folderId(entry.device.strPath) == strId)
            {
                // Registering the same path again swaps in the new record, for instance with other
                // fault switches, without a second entry or an announcement.
                entry.device = device;
                return strId;
            }
        }
        m_p->lstFolders.append({device, false});
        bWatching = m_p->bWatching;
    }
    if (bWatching)
        announceConnected(strId);
    return strId;
}

void CDeviceManager::unregister(const QString& strId)
{
    QMutexLocker locker(&m_p->mutex);
    m_p->lstCameras.removeIf([&strId](const detail::SCameraAddress& a) { return detail::cameraId(a) == strId; });
    m_p->lstFolders.removeIf([&strId](const SPrivate::SFolderEntry& e)
                             { return detail::folderId(e.device.strPath) == strId; });
}

// Works on registered folders only; other ids are ignored. The flag is read when a device is
// opened, so devices already open carry on.
void CDeviceManager::setBusy(const QString& strId, bool bBusy)
{
    QMutexLocker locker(&m_p->mutex);
    for (SPrivate::SFolderEntry& entry : m_p->lstFolders)
    {
        if (detail::folderId(entry.device.strPath) == strId)
            entry.bBusy = bBusy;
    }
}

void CDeviceManager::startWatching()
{
    {
        QMutexLocker locker(&m_p->mutex);
        if (m_p->bWatching)
            return;
        m_p->bWatching = true;
    }
    {
        // Reset before the thread starts; a flag left over from an earlier stop would end the new
        // worker at once.
        std::lock_guard<std::mutex> lock(m_p->watchMutex);
        m_p->bStopWatch = false;
    }
    m_p->watchThread = std::thread([this] { m_p->watch(); });
}

void CDeviceManager::stopWatching()
{
    {
        QMutexLocker locker(&m_p->mutex);
        if (!m_p->bWatching)
            return;
        m_p->bWatching = false;
    }
    {
        // Setting the flag under watchMutex keeps the wake-up from slipping in between the
        // worker's test of the flag and its sleep.
        std::lock_guard<std::mutex> lock(m_p->watchMutex);
        m_p->bStopWatch = true;
    }
    m_p->watchWake.notify_all();
    // Waits for a probe in progress to finish, so this call can block for as long as a probe
    // takes. Once it returns, the worker announces nothing more.
    if (m_p->watchThread.joinable())
        m_p->watchThread.join();
}

bool CDeviceManager::isWatching() const
{
    QMutexLocker locker(&m_p->mutex);
    return m_p->bWatching;
}
} // namespace imaging
} // namespace platform
