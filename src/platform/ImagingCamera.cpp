// Cameras through libgphoto2. The driver and port lists are loaded once per process and shared under one
// lock (the library's plug-in loader is not safe to enter from two threads); a camera handle belongs to the
// thread that opened it.

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

#include "platform/ImagingBackends.h"

namespace platform
{
namespace imaging
{
namespace detail
{
namespace
{
// Guards the loading and use of the three lists below; the owner that frees them at the process's
// end does not take it.
QMutex g_listMutex;
CameraAbilitiesList* g_pAbilities = nullptr;
// Looking up a folder's port adds it to the list: detection keeps a list of the system's ports alone, or
// every registered folder would come back as a mass-storage camera.
GPPortInfoList* g_pPorts = nullptr;
GPPortInfoList* g_pDetectPorts = nullptr;

// Frees the shared lists at the process's end.
struct SListsOwner
{
    ~SListsOwner()
    {
        if (g_pAbilities)
            gp_abilities_list_free(g_pAbilities);
        if (g_pPorts)
            gp_port_info_list_free(g_pPorts);
        if (g_pDetectPorts)
            gp_port_info_list_free(g_pDetectPorts);
    }
} g_listsOwner;

// Loads the lists at their first use; g_listMutex held. False when libgphoto2 has none.
bool loadLists(GPContext* pContext)
{
    if (g_pAbilities && g_pPorts && g_pDetectPorts)
        return true;
    // Each pointer is set only once its list has loaded in full, so a failed call keeps the lists
    // already loaded and the next call goes on with the missing ones.
    if (!g_pAbilities)
    {
        CameraAbilitiesList* pList = nullptr;
        if (gp_abilities_list_new(&pList) < GP_OK)
            return false;
        if (gp_abilities_list_load(pList, pContext) < GP_OK)
        {
            gp_abilities_list_free(pList);
            return false;
        }
        g_pAbilities = pList;
    }
    for (GPPortInfoList** ppList : {&g_pPorts, &g_pDetectPorts})
    {
        if (*ppList)
            continue;
        GPPortInfoList* pList = nullptr;
        if (gp_port_info_list_new(&pList) < GP_OK)
            return false;
        if (gp_port_info_list_load(pList) < GP_OK)
        {
            gp_port_info_list_free(pList);
            return false;
        }
        *ppList = pList;
    }
    return true;
}

// Ties a libgphoto2 context to a scope or, as a member of CCamera, to the life of the device.
struct SContext
{
    GPContext* p = gp_context_new();
    ~SContext()
    {
        if (p)
            gp_context_unref(p);
    }
};

// Sorts libgphoto2's codes, where errors are negative, into the few results callers act on. A
// missing file and a broken connection both become DR_DEVICE_GONE, so a caller that needs the
// difference has to ask the camera again, as findItem does.
DEVICE_RESULT resultOf(int nError)
{
    if (nError >= GP_OK)
        return DR_OK;
    switch (nError)
    {
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
    case GP_ERROR_CAMERA_BUSY:
        return DR_BUSY;
    case GP_ERROR_BAD_PARAMETERS:
        return DR_INVALID_ARGUMENT;
    case GP_ERROR_IO:
    case GP_ERROR_IO_INIT:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_UPDATE:
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_TIMEOUT:
    case GP_ERROR_MODEL_NOT_FOUND:
    case GP_ERROR_DIRECTORY_NOT_FOUND:
    case GP_ERROR_FILE_NOT_FOUND:
    case GP_ERROR_UNKNOWN_PORT:
        return DR_DEVICE_GONE;
    default:
        return DR_FAILED;
    }
}

// The driver's type wins when it names one of the four formats; a null, empty or other type leaves
// the format found by the extension.
ITEM_FORMAT formatOfMime(const char* szMime, ITEM_FORMAT eByExtension)
{
    const QByteArray strMime(szMime ? szMime : "");
    if (strMime == GP_MIME_JPEG)
        return IF_JPEG;
    if (strMime == GP_MIME_BMP || strMime == "image/x-ms-bmp")
        return IF_BMP;
    if (strMime == GP_MIME_PNG)
        return IF_PNG;
    if (strMime == GP_MIME_TIFF)
        return IF_TIFF;
    return eByExtension;
}

// Splits "/DCIM/100TEST/IMG_0001.JPG" into its folder and file name; false for a malformed name.
bool splitFullName(const QString& strFullName, QByteArray* pFolder, QByteArray* pName)
{
    // A trailing slash leaves no name, and "/" alone fails the same way, with nSlash 0 equal to
    // size 1 minus 1. In "/a.jpg" the slash is at 0 too, but the size is 6, so the folder is "/"
    // and the name "a.jpg".
    const qsizetype nSlash = strFullName.lastIndexOf(QLatin1Char('/'));
    if (!strFullName.startsWith(QLatin1Char('/')) || nSlash == strFullName.size() - 1)
        return false;
    *pFolder = nSlash == 0 ? QByteArray("/") : strFullName.left(nSlash).toUtf8();
    *pName = strFullName.mid(nSlash + 1).toUtf8();
    // A zero byte inside would cut short the C string given to the library, which would then look
    // for another name.
    return !pName->contains('\0') && !pFolder->contains('\0');
}

// An opened camera as a device. It takes over the caller's reference to a camera that
// gp_camera_init has already connected, and splits each full name into the folder and file that
// libgphoto2 asks for. Its context carries progress and cancel callbacks during a fetch only;
// listings and reads into memory run without them.
class CCamera final : public IDevice
{
public:
    CCamera(Camera* pCamera, SDeviceInfo info) : m_pCamera(pCamera), m_info(std::move(info)) {}

    ~CCamera() override
    {
        // The context is a member and so outlives this body: the exit can still use it.
        gp_camera_exit(m_pCamera, m_context.p);
        gp_camera_unref(m_pCamera);
    }

    const SDeviceInfo& info() const override { return m_info; }

    DEVICE_RESULT listItems(QList<SItemInfo>* pItems) override
    {
        if (!pItems)
            return DR_INVALID_ARGUMENT;
        pItems->clear();
        // When a later folder fails, the items found before it stay in the list beside the error.
        return listFolder(QByteArray("/"), pItems, 0);
    }

    DEVICE_RESULT findItem(const QString& strFullName, SItemInfo* pItem) override
    {
        QByteArray strFolder;
        QByteArray strName;
        if (!pItem || !splitFullName(strFullName, &strFolder, &strName))
            return DR_INVALID_ARGUMENT;
        const DEVICE_RESULT eResult = itemInfo(strFolder, strName, pItem);
        // A file the camera does not have is an unknown item, not a vanished device.
        if (eResult == DR_DEVICE_GONE && isConnected())
            return DR_INVALID_ARGUMENT;
        return eResult;
    }

    // Writes one item to the caller's descriptor. The item's record is read first for its size,
    // which turns the driver's progress units into bytes. Progress calls carry the total, the
    // bytes reported before, no data and the bytes added. When one of them answers false the fetch
    // ends with DR_FAILED, and the target may then hold part of the file.
    DEVICE_RESULT fetch(const QString& strFullName, int nTarget, const FProgress& fnProgress) override
    {
        QByteArray strFolder;
        QByteArray strName;
        if (!splitFullName(strFullName, &strFolder, &strName) || nTarget < 0)
            return DR_INVALID_ARGUMENT;
        SItemInfo item;
        DEVICE_RESULT eResult = itemInfo(strFolder, strName, &item);
        if (eResult != DR_OK)
            return eResult;
        // An unknown size of -1 becomes 0: the caller then gets the opening call below and no
        // other, as update clamps to 0 and the closing report finds nothing left.
        const qint64 nSize = std::max<qint64>(item.nSize, 0);
        if (fnProgress && !fnProgress(nSize, 0, nullptr, 0))
            return DR_FAILED;

        // The driver writes its blocks straight into the target, never into memory first; the file takes a
        // descriptor of its own and closes it when it goes, the caller's stays open for the sync.
        const int nFd = ::fcntl(nTarget, F_DUPFD_CLOEXEC, 0);
        if (nFd < 0)
            return DR_FAILED;
        CameraFile* pFile = nullptr;
        // Until the file object exists the duplicate descriptor has no other owner, so a failure
        // has to close it here.
        if (gp_file_new_from_fd(&pFile, nFd) < GP_OK)
        {
            ::close(nFd);
            return DR_FAILED;
        }
        SProgress progress{fnProgress, nSize};
        gp_context_set_progress_funcs(m_context.p, &SProgress::start, &SProgress::update, &SProgress::stop, &progress);
        gp_context_set_cancel_func(m_context.p, &SProgress::cancel, &progress);
        const int nError = gp_camera_file_get(m_pCamera, strFolder.constData(), strName.constData(),
                                              GP_FILE_TYPE_NORMAL, pFile, m_context.p);
        // The callbacks point at a local variable: left on the context, which lives as long as the
        // device, they would be called later with a dead pointer.
        gp_context_set_progress_funcs(m_context.p, nullptr, nullptr, nullptr, nullptr);
        gp_context_set_cancel_func(m_context.p, nullptr, nullptr);
        gp_file_unref(pFile);
        // Tested before the error code, because a driver may finish the transfer without asking
        // for the cancel, and the caller's refusal still has to count.
        if (progress.bCancelled)
            return DR_FAILED;
        if (nError < GP_OK)
        {
            eResult = resultOf(nError);
            // A file taken off the camera after the listing: the item is gone, whatever the driver says.
            if (eResult == DR_FAILED && itemInfo(strFolder, strName, &item) != DR_OK)
                eResult = DR_DEVICE_GONE;
            return eResult;
        }
        // Brings the reported sum up to the announced size when the driver reported too little or
        // nothing: with 1000 bytes and 600 reported, this call adds 400. A refusal here still
        // fails the fetch, though the data has arrived.
        if (fnProgress && progress.nReported < nSize &&
            !fnProgress(nSize, progress.nReported, nullptr, nSize - progress.nReported))
            return DR_FAILED;
        return DR_OK;
    }

    DEVICE_RESULT read(const QString& strFullName, QByteArray* pData) override
    {
        return readAs(strFullName, GP_FILE_TYPE_NORMAL, pData);
    }

    DEVICE_RESULT preview(const QString& strFullName, QByteArray* pData) override
    {
        return readAs(strFullName, GP_FILE_TYPE_PREVIEW, pData);
    }

    DEVICE_RESULT exifData(const QString& strFullName, QByteArray* pData) override
    {
        return readAs(strFullName, GP_FILE_TYPE_EXIF, pData);
    }

private:
    // The context's progress, turned into bytes of the announced size.
    struct SProgress
    {
        FProgress fnProgress;
        qint64 nSize = 0;
        // The driver's own total for the running operation, in units of its choice; while it is 0,
        // update reports nothing.
        float fTarget = 0;
        // Bytes already announced to fnProgress. It only grows, so an operation that starts
        // counting anew within one fetch stays silent until it passes this mark.
        qint64 nReported = 0;
        bool bCancelled = false;

        static unsigned int start(GPContext*, float fTarget, const char*, void* pData)
        {
            static_cast<SProgress*>(pData)->fTarget = fTarget;
            // The library hands this id back to update and stop, which ignore it, so one constant
            // serves every operation.
            return 1;
        }
        static void update(GPContext*, unsigned int, float fCurrent, void* pData)
        {
            SProgress* p = static_cast<SProgress*>(pData);
            if (!p->fnProgress || p->fTarget <= 0 || p->bCancelled)
                return;
            // With a target of 200, a current value of 50 and 1000 bytes, nNow is 250. The clamp
            // holds a driver that runs past its target to the announced size.
            const qint64 nNow =
                std::clamp<qint64>(std::llround(double(fCurrent) / double(p->fTarget) * double(p->nSize)), 0, p->nSize);
            if (nNow <= p->nReported)
                return;
            // A refusal cannot stop the driver from here: it sets the flag that cancel answers
            // with when the driver next asks.
            if (!p->fnProgress(p->nSize, p->nReported, nullptr, nNow - p->nReported))
                p->bCancelled = true;
            p->nReported = nNow;
        }
        static void stop(GPContext*, unsigned int, void*) {}
        static GPContextFeedback cancel(GPContext*, void* pData)
        {
            return static_cast<SProgress*>(pData)->bCancelled ? GP_CONTEXT_FEEDBACK_CANCEL : GP_CONTEXT_FEEDBACK_OK;
        }
    };

    // Asks for the root's folders only to see whether the camera answers; the names are dropped. A
    // list that cannot be created counts as not connected.
    bool isConnected()
    {
        CameraList* pList = nullptr;
        if (gp_list_new(&pList) < GP_OK)
            return false;
        const int nError = gp_camera_folder_list_folders(m_pCamera, "/", pList, m_context.p);
        gp_list_free(pList);
        return nError >= GP_OK;
    }

    // Fills the item from the driver's record, using a value only where its bit in fields says the
    // driver supplied it. On an error the item is left as it was.
    DEVICE_RESULT itemInfo(const QByteArray& strFolder, const QByteArray& strName, SItemInfo* pItem)
    {
        CameraFileInfo info;
        const int nError =
            gp_camera_file_get_info(m_pCamera, strFolder.constData(), strName.constData(), &info, m_context.p);
        if (nError < GP_OK)
            return resultOf(nError);
        const QString strFileName = QString::fromUtf8(strName);
        // The root contributes no text, or a file in it would be named "//a.jpg". splitFullName
        // takes the name built here apart again.
        pItem->strFullName =
            QString::fromUtf8(strFolder == "/" ? QByteArray() : strFolder) + QLatin1Char('/') + strFileName;
        splitItemName(strFileName, pItem);
        pItem->eFormat = formatOfMime((info.file.fields & GP_FILE_INFO_TYPE) ? info.file.type : nullptr,
                                      formatOfExtension(pItem->strExtension));
        // A stamp of 0 is taken as no time at all, not as the start of 1970.
        pItem->bHasTime = (info.file.fields & GP_FILE_INFO_MTIME) && info.file.mtime != 0;
        pItem->nTime = pItem->bHasTime ? qint64(info.file.mtime) : 0;
        // An unknown size is -1, which keeps it apart from the 0 of an empty file.
        pItem->nSize = (info.file.fields & GP_FILE_INFO_SIZE) ? qint64(info.file.size) : -1;
        return DR_OK;
    }

    // Appends the folder's files, then descends into its subfolders one after another. The names
    // are copied out of the library's list first, so one list serves both queries and is freed
    // before the item queries and the recursion begin.
    DEVICE_RESULT listFolder(const QByteArray& strFolder, QList<SItemInfo>* pItems, int nDepth)
    {
        // Cameras nest a few levels; a driver that answers a folder with itself must not loop forever.
        if (nDepth > 32)
            return DR_OK;
        CameraList* pList = nullptr;
        if (gp_list_new(&pList) < GP_OK)
            return DR_FAILED;
        int nError = gp_camera_folder_list_files(m_pCamera, strFolder.constData(), pList, m_context.p);
        QList<QByteArray> lstNames;
        for (int i = 0; nError >= GP_OK && i < gp_list_count(pList); ++i)
        {
            const char* szName = nullptr;
            if (gp_list_get_name(pList, i, &szName) >= GP_OK && szName)
                lstNames.append(QByteArray(szName));
        }
        QList<QByteArray> lstFolders;
        if (nError >= GP_OK)
        {
            gp_list_reset(pList);
            nError = gp_camera_folder_list_folders(m_pCamera, strFolder.constData(), pList, m_context.p);
            for (int i = 0; nError >= GP_OK && i < gp_list_count(pList); ++i)
            {
                const char* szName = nullptr;
                if (gp_list_get_name(pList, i, &szName) >= GP_OK && szName)
                    lstFolders.append(QByteArray(szName));
            }
        }
        gp_list_free(pList);
        if (nError < GP_OK)
            return resultOf(nError);
        for (const QByteArray& strName : lstNames)
        {
            SItemInfo item;
            const DEVICE_RESULT eResult = itemInfo(strFolder, strName, &item);
            // A file whose record cannot be read is left out and the listing goes on; only a busy
            // camera ends it here.
            if (eResult == DR_OK)
                pItems->append(item);
            else if (eResult == DR_BUSY)
                return eResult;
        }
        for (const QByteArray& strChild : lstFolders)
        {
            const QByteArray strPath = (strFolder == "/" ? QByteArray() : strFolder) + '/' + strChild;
            const DEVICE_RESULT eResult = listFolder(strPath, pItems, nDepth + 1);
            if (eResult != DR_OK)
                return eResult;
        }
        return DR_OK;
    }

    // Serves read, preview and exifData, which differ only in the variant they ask for, and loads
    // that variant whole into memory. The caller's data is replaced only after both library calls
    // have succeeded.
    DEVICE_RESULT readAs(const QString& strFullName, CameraFileType eType, QByteArray* pData)
    {
        QByteArray strFolder;
        QByteArray strName;
        if (!pData || !splitFullName(strFullName, &strFolder, &strName))
            return DR_INVALID_ARGUMENT;
        CameraFile* pFile = nullptr;
        if (gp_file_new(&pFile) < GP_OK)
            return DR_FAILED;
        int nError =
            gp_camera_file_get(m_pCamera, strFolder.constData(), strName.constData(), eType, pFile, m_context.p);
        const char* pBytes = nullptr;
        unsigned long nSize = 0;
        if (nError >= GP_OK)
            nError = gp_file_get_data_and_size(pFile, &pBytes, &nSize);
        // The bytes belong to pFile, so they are copied before it is released.
        if (nError >= GP_OK)
            *pData = QByteArray(pBytes, qsizetype(nSize));
        gp_file_unref(pFile);
        if (nError < GP_OK)
        {
            // A driver without previews or EXIF answers "not supported" or the like: no such data.
            const DEVICE_RESULT eResult = resultOf(nError);
            // For the file itself the mapped error is passed on. For a preview or EXIF only
            // DR_BUSY is, and any other error becomes DR_FAILED.
            return eType == GP_FILE_TYPE_NORMAL || eResult == DR_BUSY ? eResult : DR_FAILED;
        }
        // An empty file is a valid result, while an empty preview or EXIF block means that the
        // item has none.
        if (eType != GP_FILE_TYPE_NORMAL && pData->isEmpty())
            return DR_FAILED;
        return DR_OK;
    }

    // One owned reference, given back in the destructor after the exit.
    Camera* m_pCamera;
    SDeviceInfo m_info;
    SContext m_context;
};

// Finds the driver and the port of an address; g_listMutex held.
bool lookUp(const SCameraAddress& address, GPContext* pContext, CameraAbilities* pAbilities, GPPortInfo* pPort)
{
    if (!loadLists(pContext))
        return false;
    // Both lookups answer an index from 0 up or a negative error, so a result below GP_OK means
    // that the model or the port was not found.
    const int nModel = gp_abilities_list_lookup_model(g_pAbilities, address.strModel.toUtf8().constData());
    if (nModel < GP_OK || gp_abilities_list_get_abilities(g_pAbilities, nModel, pAbilities) < GP_OK)
        return false;
    const int nPort = gp_port_info_list_lookup_path(g_pPorts, address.strPort.toUtf8().constData());
    return nPort >= GP_OK && gp_port_info_list_get_info(g_pPorts, nPort, pPort) >= GP_OK;
}
} // namespace

// Builds the id that parseCameraId takes apart, such as "gphoto2:Cam@usb:001,004" for the model
// "Cam" on the port "usb:001,004".
QString cameraId(const SCameraAddress& address)
{
    return QStringLiteral("gphoto2:") + address.strModel + QLatin1Char('@') + address.strPort;
}

bool parseCameraId(const QString& strId, SCameraAddress* pAddress)
{
    if (!strId.startsWith(QLatin1String("gphoto2:")))
        return false;
    // The prefix "gphoto2:" is 8 characters long.
    const QString strRest = strId.mid(8);
    // Ports name their kind before a colon ("usb:001,004", "disk:/media/card"); the model is before the
    // last "@" that such a port follows.
    static const QRegularExpression c_rxPort(QStringLiteral("@(?=[a-z]+:[^@]*$)"));
    QRegularExpressionMatch match;
    // In "A@B@usb:001,004" the first "@" is not followed by a port up to the end, so the second
    // one matches and the model is "A@B".
    qsizetype nAt = strRest.lastIndexOf(c_rxPort, -1, &match);
    // A port with an "@" of its own defeats the pattern: "Cam@disk:/media/a@b" has no match, and
    // the first "@" then gives the model "Cam" and the whole path.
    if (nAt < 0)
        nAt = strRest.indexOf(QLatin1Char('@'));
    // An "@" at the start leaves no model and one at the end no port; the address is not touched
    // in either case.
    if (nAt <= 0 || nAt == strRest.size() - 1)
        return false;
    pAddress->strModel = strRest.left(nAt);
    pAddress->strPort = strRest.mid(nAt + 1);
    return true;
}

// An empty list means no camera as well as a failure in the library. The lock is held through the
// whole detection, so cameraInfo and openCamera on other threads wait until the ports have been
// probed.
QList<SCameraAddress> autodetectCameras()
{
    QList<SCameraAddress> lstCameras;
    SContext context;
    QMutexLocker locker(&g_listMutex);
    if (!loadLists(context.p))
        return lstCameras;
    CameraList* pList = nullptr;
    if (gp_list_new(&pList) < GP_OK)
        return lstCameras;
    if (gp_abilities_list_detect(g_pAbilities, g_pDetectPorts, pList, context.p) >= GP_OK)
    {
        for (int i = 0; i < gp_list_count(pList); ++i)
        {
            const char* szModel = nullptr;
            const char* szPort = nullptr;
            // In a detection list the name is the model and the value its port. Both strings
            // belong to pList and are copied before it is freed.
            if (gp_list_get_name(pList, i, &szModel) >= GP_OK && gp_list_get_value(pList, i, &szPort) >= GP_OK &&
                szModel && szPort)
                lstCameras.append({QString::fromUtf8(szModel), QString::fromUtf8(szPort)});
        }
    }
    gp_list_free(pList);
    return lstCameras;
}

// Consults the driver and port lists without opening the camera, so true means that the model and
// port are known, not that the camera would answer.
bool cameraInfo(const SCameraAddress& address, SDeviceInfo* pInfo)
{
    SContext context;
    CameraAbilities abilities;
    GPPortInfo port;
    {
        QMutexLocker locker(&g_listMutex);
        if (!lookUp(address, context.p, &abilities, &port))
            return false;
    }
    pInfo->strId = cameraId(address);
    pInfo->strName = QString::fromUtf8(abilities.model);
    pInfo->strDescription = address.strPort;
    pInfo->nType = DT_CAMERA;
    return true;
}

std::unique_ptr<IDevice> openCamera(const SCameraAddress& address, DEVICE_RESULT* pResult)
{
    SContext context;
    CameraAbilities abilities;
    GPPortInfo port;
    {
        // The lock covers the lookup alone: connecting to the camera below can take long and would
        // hold up the other users of the lists.
        QMutexLocker locker(&g_listMutex);
        if (!lookUp(address, context.p, &abilities, &port))
        {
            *pResult = DR_DEVICE_GONE;
            return nullptr;
        }
    }
    Camera* pCamera = nullptr;
    int nError = gp_camera_new(&pCamera);
    if (nError < GP_OK)
    {
        *pResult = DR_FAILED;
        return nullptr;
    }
    // The driver and the port have to be set before gp_camera_init, which would otherwise search
    // for a camera by itself and might connect to another one.
    nError = gp_camera_set_abilities(pCamera, abilities);
    if (nError >= GP_OK)
        nError = gp_camera_set_port_info(pCamera, port);
    if (nError >= GP_OK)
        nError = gp_camera_init(pCamera, context.p);
    if (nError < GP_OK)
    {
        gp_camera_exit(pCamera, context.p);
        gp_camera_unref(pCamera);
        *pResult = resultOf(nError) == DR_OK ? DR_FAILED : resultOf(nError);
        return nullptr;
    }
    SDeviceInfo info;
    info.strId = cameraId(address);
    info.strName = QString::fromUtf8(abilities.model);
    info.strDescription = address.strPort;
    info.nType = DT_CAMERA;
    *pResult = DR_OK;
    // From here on the device owns pCamera, with the duty to exit and release it; the local
    // context ends with this call, as the device has its own.
    return std::make_unique<CCamera>(pCamera, std::move(info));
}
} // namespace detail
} // namespace imaging
} // namespace platform
