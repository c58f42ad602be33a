#pragma once

// Imaging devices for tests: a folder laid out like a camera's card, seen through libgphoto2's
// "Directory Browse" driver or as a folder device.

#include <QByteArray>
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
// Names SANE's "test" backend alone in the test profile's scanner configuration (SANE_CONFIG_DIR), with
// testConf as its test.conf (none when empty), and restarts SANE so that both are read. False when it cannot.
bool configureSaneTestBackend(const QByteArray& testConf = {});
// Empties the profile's scanner configuration again (no backend) and restarts SANE.
void resetSaneConfiguration();
// The libgphoto2 port of a folder.
inline QString diskPort(const QString& strFolder)
{
    return QStringLiteral("disk:") + strFolder;
}
} // namespace tz::test
