#include "support/DeviceFixtures.h"

#include <dlfcn.h>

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

// SANE loads its "test" backend as a plug-in and unloads it at sane_exit. The backend's reader thread keeps its
// buffer when a scan is cancelled, and once the plug-in is unloaded the leak check can no longer name the
// module that made it (it shows as "<unknown module>"), so it could not be told from a leak of ours. Keeping the
// plug-in loaded for the life of the test program lets the suppression for that module match.
void pinSaneTestBackend()
{
    static const bool bPinned = [] {
        Dl_info info{};
        void* pInit = dlsym(RTLD_DEFAULT, "sane_init");
        if (!pInit || !dladdr(pInit, &info) || !info.dli_fname)
            return false;
        const QString strLibrary = QFile::decodeName(info.dli_fname);
        const QString strBackend =
            strLibrary.left(strLibrary.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/sane/libsane-test.so.1");
        return dlopen(QFile::encodeName(strBackend).constData(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    (void)bPinned;
}
} // namespace

bool configureSaneTestBackend(const QByteArray& testConf)
{
    if (saneFolder().isEmpty() || !writeFile(saneFolder() + QStringLiteral("/dll.conf"), "test\n"))
        return false;
    pinSaneTestBackend();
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
