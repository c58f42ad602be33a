// Deleting catalogued pictures from the disk, the way command 32 does it: 1 000 and 10 000 pictures of
// one folder of the process's catalogue, each file moved to the (temporary profile's) trash or removed
// for good, its catalogue entry taken out under its own lock, then the folders notified. Prints files per
// second and the number of folder notices, which must not grow with the number of pictures.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "DB/COvideraDB.h"
#include "Gui/CDeleteProcessWindow.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/DeletionCatalog.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

CContentProvider& provider()
{
    return CContentProvider::getInstance();
}

struct SFigures
{
    double dFilesPerSecond = 0;
    int nNotices = 0;
    int nLeft = 0; // files still on disk afterwards
};

SFigures run(int nPictures, bool bRecycle, const QByteArray& baJpeg)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/deletion-XXXXXX"));
    const QString strDir = QDir::cleanPath(dir.path());
    const quint64 nFolder = db().addFolderChain(strDir);
    QList<ImageItemContainer> lstImages;
    QStringList lstPaths;
    db().beginTransaction();
    for (int i = 0; i < nPictures; ++i)
    {
        const QString strName = QStringLiteral("photo_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QString strPath = strDir + QLatin1Char('/') + strName;
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(baJpeg) != baJpeg.size())
            return {};
        file.close();
        const quint64 nId = db().addImage(nullptr, {nFolder}, strName, strPath, false, true, nullptr, false);
        if (nId == 0)
            return {};
        lstPaths << strPath;
        lstImages << provider().imageItem(nId);
    }
    db().endTransaction();

    // The folder's item as the browser reaches it: the end of its chain from the desktop root.
    const QList<FolderItemContainer> lstChain = provider().chainToFolder(nFolder);
    if (lstChain.isEmpty())
        return {};
    const QList<FolderItemContainer> lstFolders{lstChain.last()};
    tz::test::CNotifyRecorder recorder;
    recorder.watch(lstFolders.first());
    recorder.watch(provider().rootFolders(COvideraDB::FT_CALENDAR));
    recorder.watch(provider().folderItem(COvideraDB::FT_FAVORITES, provider().rootFolders(COvideraDB::FT_KEYWORDS)));

    CDeleteProcess process(lstFolders, lstImages, bRecycle, CDeleteProcess::DELETE_IMAGES);
    QElapsedTimer timer;
    timer.start();
    process.execute();
    const qint64 nNs = timer.nsecsElapsed();

    SFigures figures;
    figures.dFilesPerSecond = nPictures / (double(nNs) / 1e9);
    figures.nNotices = int(recorder.ids().size());
    for (const QString& strPath : lstPaths)
        figures.nLeft += QFileInfo::exists(strPath) ? 1 : 0;
    lstImages.clear();
    provider().clearImageCache();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    // The catalogue and the trash of a temporary profile only.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    if (!db().isOpened())
    {
        std::printf("the catalogue did not open\n");
        return 1;
    }
    provider().setCatalog(std::make_unique<CProviderCatalog>());
    const QString strSample = tz::test::processRoot() + QStringLiteral("/sample.jpg");
    if (!tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)), strSample, FIF_JPEG, 90))
        return 1;
    const QByteArray baJpeg = tz::test::fileBytes(strSample);

    std::printf("%-8s %-7s %12s %8s %6s\n", "pictures", "mode", "files/s", "notices", "left");
    for (const int nPictures : {1000, 10000})
    {
        for (const bool bRecycle : {true, false})
        {
            const SFigures f = run(nPictures, bRecycle, baJpeg);
            std::printf("%-8d %-7s %12.0f %8d %6d\n", nPictures, bRecycle ? "trash" : "remove", f.dFilesPerSecond,
                        f.nNotices, f.nLeft);
            std::fflush(stdout);
        }
    }
    provider().destroy();
    return 0;
}
