#include "support/DeviceFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include "platform/ImagingDevices.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"

namespace tz::test
{
bool setModificationTime(const QString& strPath, qint64 nSeconds)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(nSeconds, Qt::UTC), QFileDevice::FileModificationTime);
}

QStringList writeJpegFiles(const QString& strFolder, int nCount, int nWidth, int nHeight)
{
    QStringList lstPaths;
    if (!QDir().mkpath(strFolder))
        return lstPaths;
    const QImage image = cameraLikeImage(QSize(nWidth, nHeight));
    for (int i = 1; i <= nCount; ++i)
    {
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        if (!writePicture(image, strPath, FIF_JPEG, 90))
            return {};
        lstPaths.append(strPath);
    }
    return lstPaths;
}

bool makeCameraCard(const QString& strRoot, qint64 nFirstTime, int nWidth, int nHeight)
{
    const QString strFolder = strRoot + QStringLiteral("/DCIM/100TEST");
    const QStringList lstPictures = writeJpegFiles(strFolder, 2, nWidth, nHeight);
    if (lstPictures.size() != 2)
        return false;
    QFile notes(strFolder + QStringLiteral("/notes.txt"));
    if (!notes.open(QIODevice::WriteOnly) || notes.write("not a picture\n") < 0)
        return false;
    notes.close();
    if (!QFile::copy(lstPictures.first(), strFolder + QStringLiteral("/.hidden.jpg")))
        return false;
    return setModificationTime(lstPictures.at(0), nFirstTime) &&
           setModificationTime(lstPictures.at(1), nFirstTime + 60);
}

namespace
{
QString saneFolder()
{
    return QFile::decodeName(qgetenv("SANE_CONFIG_DIR"));
}
} // namespace

bool configureSaneTestBackend(const QByteArray& testConf)
{
    if (saneFolder().isEmpty() || !writeFile(saneFolder() + QStringLiteral("/dll.conf"), "test\n"))
        return false;
    const QString strTestConf = saneFolder() + QStringLiteral("/test.conf");
    const bool bWritten = testConf.isEmpty() ? (!QFile::exists(strTestConf) || QFile::remove(strTestConf))
                                             : writeFile(strTestConf, testConf);
    platform::imaging::restartScanners();
    return bWritten;
}

void resetSaneConfiguration()
{
    if (saneFolder().isEmpty())
        return;
    writeFile(saneFolder() + QStringLiteral("/dll.conf"), {});
    QFile::remove(saneFolder() + QStringLiteral("/test.conf"));
    platform::imaging::restartScanners();
}
} // namespace tz::test
