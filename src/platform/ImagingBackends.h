#pragma once

// The device manager's backends, behind ImagingDevices.h: libgphoto2 cameras, SANE scanners and folder
// devices. Only the manager calls these.

#include "platform/ImagingDevices.h"

namespace platform
{
namespace imaging
{
namespace detail
{
// libgphoto2: a camera is a model on a port.
struct SCameraAddress
{
    QString strModel;
    QString strPort;
};
QString cameraId(const SCameraAddress& address);
// Splits "gphoto2:<model>@<port>"; false for another id.
bool parseCameraId(const QString& strId, SCameraAddress* pAddress);
// The cameras libgphoto2 finds on its ports (USB and the like), in its order.
QList<SCameraAddress> autodetectCameras();
// The camera's record; false when libgphoto2 does not know the model or the port.
bool cameraInfo(const SCameraAddress& address, SDeviceInfo* pInfo);
std::unique_ptr<IDevice> openCamera(const SCameraAddress& address, DEVICE_RESULT* pResult);

// SANE: the local scanners, and one opened by its SANE name.
QList<SDeviceInfo> scanners();
std::unique_ptr<IDevice> openScanner(const QString& strSaneName, DEVICE_RESULT* pResult);

// Folder devices.
QString folderId(const QString& strPath);
SDeviceInfo folderInfo(const SFolderDevice& device);
std::unique_ptr<IDevice> openFolder(const SFolderDevice& device);

// An item's format by its file extension (without the dot, any case).
ITEM_FORMAT formatOfExtension(const QString& strExtension);
// Splits a file name into the item's name and extension.
void splitItemName(const QString& strFileName, SItemInfo* pItem);
} // namespace detail
} // namespace imaging
} // namespace platform
