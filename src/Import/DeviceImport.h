#pragma once

// Import from cameras and scanners. Mode 1 imports from the device with that id; modes 4, 7 and 8 first
// offer the devices of the kind the mode stands for. No imaging-device service exists on this system, so
// the list of devices is always empty and the user is told so. Tests replace the importer. GUI thread.

#include <QString>

#include <functional>

class QWidget;

void importFromWiaDevice(QWidget* pParent, int nMode, const QString& strDeviceId);

using FDeviceImporter = std::function<void(QWidget* pParent, int nMode, const QString& strDeviceId)>;
// An empty function restores the plain importer.
void g_setDeviceImporter(FDeviceImporter fnImporter);
