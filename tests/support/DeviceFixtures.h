#pragma once

// Imaging devices for tests: a folder laid out like a camera's card, seen through libgphoto2's
// "Directory Browse" driver or as a folder device.

#include <QString>
#include <QStringList>

namespace tz::test
{
// The model of libgphoto2's driver that shows a folder as a camera.
inline const QString c_strDirectoryBrowse = QStringLiteral("Directory Browse");

// Fills strRoot with DCIM/100TEST/IMG_0001.JPG and IMG_0002.JPG (real JPEGs of the given size, with the
// modification times nFirstTime and nFirstTime + 60), notes.txt and .hidden.jpg. False when it cannot.
bool makeCameraCard(const QString& strRoot, qint64 nFirstTime, int nWidth = 320, int nHeight = 240);
// Writes nCount JPEG files "IMG_<n>.JPG" (n from 1, four digits) into strFolder; their paths.
QStringList writeJpegFiles(const QString& strFolder, int nCount, int nWidth, int nHeight);
// Sets the modification time of a file (seconds since 1970).
bool setModificationTime(const QString& strPath, qint64 nSeconds);
// The libgphoto2 port of a folder.
inline QString diskPort(const QString& strFolder)
{
    return QStringLiteral("disk:") + strFolder;
}
} // namespace tz::test
