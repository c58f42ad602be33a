#pragma once

// Import from cameras and scanners. Mode 1 imports from the device with that id; modes 4 (any device),
// 7 (a scanner) and 8 (a camera or video device) first let the user choose a device in the chooser, which
// always asks. The device's own dialog gives the ticked pictures (a camera) or one scan (a scanner); the
// chosen items are fetched into the pictures folder ("Цифровая камера" or "Сканер") behind the import
// progress window. Returns once that window has closed. Tests replace the importer. GUI thread.

#include <QList>
#include <QString>

#include <functional>

#include "WiaDevices.h"

class QWidget;

void importFromWiaDevice(QWidget* pParent, int nMode, const QString& strDeviceId);

using FDeviceImporter = std::function<void(QWidget* pParent, int nMode, const QString& strDeviceId)>;
// An empty function restores the plain importer.
void g_setDeviceImporter(FDeviceImporter fnImporter);
