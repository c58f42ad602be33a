#pragma once

// The local imaging devices (cameras and scanners) that an import reaches. The original asked the system's
// image-acquisition service for them; here one manager lists three kinds of device, in this fixed order:
// cameras through libgphoto2 ("gphoto2:<model>@<port>", autodetected or registered), scanners through SANE
// ("sane:<device name>") and folders that stand for a camera ("folder:<path>", registered by tests and by
// whoever wants a folder to act as a device). An id is opaque to everything above this layer.
//
// Threads: the manager may be used from any thread. A device handle (IDevice) serves the one thread that
// opened it: the dialog opens its own, the import worker its own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform
{
namespace imaging
{
// What a device call answers (the image-acquisition service's result codes, reduced to what callers tell apart).
enum DEVICE_RESULT
{
    DR_OK = 0,
    DR_INVALID_ARGUMENT = 1, // a null or malformed argument, an unknown item
    DR_DEVICE_GONE = 2,      // the device (or the item) went away, also in the middle of a transfer
    DR_BUSY = 3,             // another process holds the device
    DR_FAILED = 4,           // anything else, a cancelled transfer among them
};

// The device's kind, as the system's device types number them.
enum DEVICE_TYPE
{
    DT_SCANNER = 1,
    DT_CAMERA = 2,
    DT_VIDEO = 3,
};

// The picture format an item declares.
enum ITEM_FORMAT
{
    IF_NONE = 0,
    IF_JPEG = 1,
    IF_BMP = 2,
    IF_PNG = 3,
    IF_TIFF = 4,
};

struct SDeviceInfo
{
    QString strId;
    QString strName;
    QString strDescription;
    int nType = 0; // DEVICE_TYPE
};

// One item of a device: a file on a camera, or the one "scan with the current settings" of a scanner.
struct SItemInfo
{
    QString strFullName;  // the key by which the item is found again: "/DCIM/100TEST/IMG_0001.JPG"
    QString strName;      // the name without its extension ("IMG_0001"); empty for an unnamed item
    QString strExtension; // the item's own extension without the dot ("JPG"); empty when it has none
    ITEM_FORMAT eFormat = IF_NONE;
    bool bHasTime = false;
    qint64 nTime = 0;  // seconds since 1970 of the device's wall clock (no zone shift)
    qint64 nSize = -1; // bytes, -1 when unknown
};

// A scanner's choices for the one scan it offers, and the settings of that scan.
struct SScanChoices
{
    QStringList lstModes; // in the device's order, as the device names them ("Gray", "Color")
    QString strMode;      // the device's current mode
    QList<int> lstResolutions;
    int nResolution = 0; // the device's current resolution in dpi
};

struct SScanSettings
{
    QString strMode;     // empty: the device's current
    int nResolution = 0; // 0: the device's current
    int nDepth = 0;      // 0: the device's current
};

// Progress of a transfer. The first call announces the size (nAnnounced, 0 when unknown) with no data;
// each later call reports nLength bytes at nOffset, with the bytes in pData, or a null pData where the
// backend writes the file itself. Returning false cancels the transfer (it then answers DR_FAILED).
using FProgress = std::function<bool(qint64 nAnnounced, qint64 nOffset, const char* pData, qint64 nLength)>;

// An open device. One thread only; closing (destroying) releases the device on every path.
class IDevice
{
public:
    virtual ~IDevice() = default;
    virtual const SDeviceInfo& info() const = 0;
    // The items in the device's order.
    virtual DEVICE_RESULT listItems(QList<SItemInfo>* pItems) = 0;
    // One item by its full name; DR_INVALID_ARGUMENT when the device has none of that name.
    virtual DEVICE_RESULT findItem(const QString& strFullName, SItemInfo* pItem);
    // Writes the item's data into nTarget, a descriptor open for reading and writing on an empty file; the
    // descriptor stays the caller's (open), so that the caller makes the bytes durable on the descriptor that
    // saw them written. A failure may leave part of the data there: the caller owns the file and removes it.
    virtual DEVICE_RESULT fetch(const QString& strFullName, int nTarget, const FProgress& fnProgress) = 0;
    // The item's whole data in memory (for previews of devices that have none of their own).
    virtual DEVICE_RESULT read(const QString& strFullName, QByteArray* pData);
    // The device's own preview of the item (a small picture file); DR_FAILED when it has none.
    virtual DEVICE_RESULT preview(const QString& strFullName, QByteArray* pData);
    // The item's EXIF block as the device gives it; DR_FAILED when it has none.
    virtual DEVICE_RESULT exifData(const QString& strFullName, QByteArray* pData);
    // Scanners only; others answer DR_INVALID_ARGUMENT.
    virtual DEVICE_RESULT scanChoices(SScanChoices* pChoices);
    virtual DEVICE_RESULT setScanSettings(const SScanSettings& settings);
};

// A folder that acts as a camera: its files (dot names left out, subfolders walked) are the items, each
// named by its path below the folder. The switches let tests play the faults of real devices.
struct SFolderDevice
{
    QString strPath;
    QString strName;        // empty: the folder's name
    QString strDescription; // empty: "Папка"
    int nType = DT_CAMERA;
    bool bPropertiesFail = false; // the device cannot tell its properties: the listing skips it
    qint64 nFailAfterBytes = -1;  // a transfer stops as the device goes after this many bytes (-1: never)
};

class CDeviceManager
{
public:
    // The process's one manager.
    static CDeviceManager& instance();
    CDeviceManager();
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Every local device, libgphoto2 cameras first, then SANE scanners, then folder devices, each group in
    // its own order. A device whose properties cannot be read is left out.
    QList<SDeviceInfo> devices();
    // Opens the device of that id; null with the reason in *pResult when it cannot be opened.
    std::unique_ptr<IDevice> open(const QString& strId, DEVICE_RESULT* pResult = nullptr);

    // A camera that autodetection cannot find (a model and a port as libgphoto2 names them); its id.
    QString registerCamera(const QString& strModel, const QString& strPort);
    // A folder device; its id "folder:" + path.
    QString registerFolder(const SFolderDevice& device);
    void unregister(const QString& strId);
    // The busy switch of a folder device: while set, opening it answers DR_BUSY (another process holds it).
    void setBusy(const QString& strId, bool bBusy);

    // While watching, every device that appears is announced once (ImagingDeviceEvents.h' announceConnected):
    // a registration at once, an autodetected camera at the next probe, at most one every 2 s on a worker.
    void startWatching();
    void stopWatching();
    bool isWatching() const;

    struct SPrivate;

private:
    std::unique_ptr<SPrivate> m_p;
};

// Ends SANE, so that its next use starts it again and reads its configuration afresh (no scanner may be
// open). For tests that change the configuration of a backend.
void restartScanners();
// Makes every scan fail after that many bytes (-1: never), as a scanner that goes away, or with the given SANE
// status (a jam, an open cover, ...; SANE_STATUS_EOF ends the page there, shorter than the scanner announced). For tests: SANE's own backends fail either at once or not at all, and a
// backend that fails at its first read may stop its reader thread while the thread is still setting up.
void setScanReadFault(qint64 nAfterBytes, int nSaneStatus = 9 /* SANE_STATUS_IO_ERROR */);
} // namespace imaging
} // namespace platform
