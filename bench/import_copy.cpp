// The import worker's file loop and its folder-drop form against the system's own tools, in one run:
// 300 camera-like 6 MB JPEGs copied into an empty target folder (cataloguing included) against `cp -r`
// followed by `sync`; the same files again into the filled folder, where every file is equal and only its
// digest is read, against `md5sum` of both sets; an index-only import of 10,000 small pictures; and a drop
// of 300 catalogued 6 MB pictures onto a disk folder against `cp` of the same files. Prints files/s, MB/s,
// the anchors' figures and the ratios. The pictures are 8 distinct scenes copied under 300 names: the
// work measured is the bytes and the catalogue, not the encoder.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "DB/COvideraDB.h"
#include "Import/CImportProcessThread.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/CameraPictures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

qint64 totalBytes(const QStringList& lstFiles)
{
    qint64 n = 0;
    for (const QString& s : lstFiles)
        n += QFile(s).size();
    return n;
}

double runTool(const QString& strProgram, const QStringList& lstArguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(strProgram, lstArguments);
    process.waitForFinished(-1);
    return seconds(timer);
}

double runImport(const QStringList& lstFiles, const QString& strTarget, int nMode)
{
    _SImportProcessData data;
    data.targetFolder = strTarget;
    data.transferMode = nMode;
    quint64 nKey = 0;
    for (const QString& s : lstFiles)
    {
        SImportItemInfo info;
        info.strPath = s;
        info.strName = QFileInfo(s).fileName();
        data.files.insert(++nKey, info);
    }
    QElapsedTimer timer;
    timer.start();
    CImportProcessThread worker(data);
    worker.start();
    worker.wait();
    return seconds(timer);
}

void print(const char* szWhat, int nFiles, qint64 nBytes, double dOurs, const char* szAnchor, double dAnchor)
{
    std::printf("%-34s %6d files %8.1f files/s %7.1f MB/s | %-18s %6.2f s, ours %6.2f s, ratio %.2f\n", szWhat, nFiles,
                nFiles / dOurs, nBytes / 1e6 / dOurs, szAnchor, dAnchor, dOurs, dOurs / dAnchor);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    const int nCopies = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 300;
    // A second argument names the passes to run ("copy,equal,drop,index"; the equal pass needs the copy),
    // so that a profiler sees one pass alone.
    const QStringList lstPasses =
        QString::fromLatin1(argc > 2 ? argv[2] : "copy,equal,drop,index").split(QLatin1Char(','));
    const auto runs = [&lstPasses](const char* szPass) { return lstPasses.contains(QLatin1String(szPass)); };
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/bench-import-XXXXXX"));
    const QString strCard = dir.filePath(QStringLiteral("card"));
    // 4000 x 3000 camera scenes are some 6 MB each.
    const QStringList lstFiles = tz::bench::writeCameraFolder(strCard, nCopies, QSize(4000, 3000), 8);
    if (lstFiles.isEmpty())
        qFatal("cannot write the pictures");
    const qint64 nBytes = totalBytes(lstFiles);
    std::printf("%d pictures, %.1f MB\n", int(lstFiles.size()), nBytes / 1e6);

    // The anchor first, then its copy goes, so the disk holds at most two sets.
    if (runs("copy"))
    {
        const double dCp =
            runTool(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("cp -r '%1' '%2' && sync").arg(strCard, dir.filePath("cp"))});
        QDir(dir.filePath(QStringLiteral("cp"))).removeRecursively();
        const QString strTarget = dir.filePath(QStringLiteral("imported"));
        const double dCopy = runImport(lstFiles, strTarget, 0);
        print("copy import into an empty folder", nCopies, nBytes, dCopy, "cp -r + sync", dCp);
        if (runs("equal"))
        {
            const double dEqual = runImport(lstFiles, strTarget, 0);
            const double dMd5 =
                runTool(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("md5sum '%1'/* '%2'/*").arg(strCard, strTarget)});
            print("copy import, every file equal", nCopies, nBytes, dEqual, "md5sum both sets", dMd5);
        }
        QDir(strTarget).removeRecursively();
    }

    // The drop: the pictures catalogued first, then dropped as a "copy" onto a catalogued folder.
    if (runs("drop"))
    {
        const quint64 nSource = db().addFolderChain(strCard);
        QStringList lstParts{QStringLiteral("copy"), QString::number(nSource)};
        for (const QString& s : lstFiles)
        {
            bool bExisted = false;
            lstParts << QString::number(
                db().addImage(&bExisted, {nSource}, QFileInfo(s).fileName(), s, true, false, nullptr, false));
        }
        const QString strDropFolder = dir.filePath(QStringLiteral("dropped"));
        QDir().mkpath(strDropFolder);
        const quint64 nDrop = db().addFolderChain(strDropFolder);
        QElapsedTimer timer;
        timer.start();
        {
            CImportProcessThread worker(nDrop, lstParts.join(QLatin1Char(',')));
            worker.start();
            worker.wait();
        }
        const double dDrop = seconds(timer);
        QDir(strDropFolder).removeRecursively();
        const double dCpFiles =
            runTool(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("mkdir '%2' && cp '%1'/* '%2' && sync").arg(strCard, dir.filePath("cp2"))});
        print("drop of catalogued pictures", nCopies, nBytes, dDrop, "cp + sync", dCpFiles);
        QDir(dir.filePath(QStringLiteral("cp2"))).removeRecursively();
    }
    QDir(strCard).removeRecursively();
    if (!runs("index"))
        return 0;

    // Index-only: 10,000 small pictures in 100 folders, catalogued where they lie.
    const QString strLibrary = dir.filePath(QStringLiteral("library"));
    QStringList lstSmall;
    const QImage small = tz::test::cameraLikeImage(QSize(64, 48));
    const QString strFirst = strLibrary + QStringLiteral("/first.jpg");
    QDir().mkpath(strLibrary);
    tz::test::writePicture(small, strFirst, FIF_JPEG, 90);
    for (int i = 0; i < 10000; ++i)
    {
        const QString strFolder = strLibrary + QStringLiteral("/f%1").arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(strFolder);
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(strFirst, strPath);
        lstSmall << strPath;
    }
    const double dIndex = runImport(lstSmall, strLibrary, 2);
    std::printf("%-34s %6d files %8.1f files/s\n", "index-only import", int(lstSmall.size()), lstSmall.size() / dIndex);
    return 0;
}
