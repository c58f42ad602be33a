// The folder monitor's walk of an arriving drive for a picture: a tree of 100,000 files without a picture,
// and the same tree with a single picture deep inside, walked by the catalogue's picture test and by
// `find <root> -type f -iname '*.jpg' -print -quit` in the same run. Each figure is the median of five
// warm walks (the first walk of each tree only fills the page cache). Goal: ours at most 1.5 times find's.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "DB/COvideraDB.h"
#include "support/PictureFixtures.h"

namespace
{
constexpr int c_nFolders = 100;
constexpr int c_nFilesPerFolder = 1000;
constexpr int c_nRuns = 5;

bool makeTree(const QString& strRoot)
{
    for (int nFolder = 0; nFolder < c_nFolders; ++nFolder)
    {
        // Ten top folders of ten each: a tree, not one flat folder.
        const QString strFolder = strRoot + QStringLiteral("/t%1/d%2").arg(nFolder / 10).arg(nFolder);
        if (!QDir().mkpath(strFolder))
            return false;
        for (int nFile = 0; nFile < c_nFilesPerFolder; ++nFile)
        {
            QFile file(strFolder + QStringLiteral("/DOC%1.txt").arg(nFile));
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write("x");
        }
    }
    return true;
}

double medianMs(const std::function<bool()>& fnWalk, bool bExpected, const char* szWhat)
{
    fnWalk();
    std::vector<double> vecMs;
    for (int i = 0; i < c_nRuns; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        const bool bFound = fnWalk();
        vecMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (bFound != bExpected)
            std::printf("  %s answered %s\n", szWhat, bFound ? "found" : "none");
    }
    std::sort(vecMs.begin(), vecMs.end());
    return vecMs[vecMs.size() / 2];
}

bool findPicture(const QString& strRoot)
{
    QProcess find;
    find.start(QStringLiteral("find"), {strRoot, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"),
                                        QStringLiteral("*.jpg"), QStringLiteral("-print"), QStringLiteral("-quit")});
    find.waitForFinished(-1);
    return !find.readAllStandardOutput().trimmed().isEmpty();
}

void compare(const char* szName, const QString& strRoot, bool bExpected)
{
    const double dOurs = medianMs([&] { return COvideraDB::containsImages(strRoot); }, bExpected, "ours");
    const double dFind = medianMs([&] { return findPicture(strRoot); }, bExpected, "find");
    std::printf("%-40s ours %8.1f ms   find %8.1f ms   ratio %.2f (goal <= 1.5)\n", szName, dOurs, dFind,
                dOurs / dFind);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString strRoot = dir.filePath(QStringLiteral("drive"));
    if (!dir.isValid() || !makeTree(strRoot))
    {
        std::printf("the tree cannot be made\n");
        return 1;
    }
    std::printf("%d files in %d folders\n", c_nFolders * c_nFilesPerFolder, c_nFolders);
    compare("no picture", strRoot, false);
    // The picture in the last folder of the walk's order is not known in advance: the deepest folder of
    // the last top folder, one level further down.
    const QString strDeep = strRoot + QStringLiteral("/t9/d99/deeper/still");
    QDir().mkpath(strDeep);
    if (!tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)), strDeep + QStringLiteral("/IMG_0001.JPG"),
                                FIF_JPEG, 85))
    {
        std::printf("the picture cannot be written\n");
        return 1;
    }
    compare("one picture deep inside", strRoot, true);
    return 0;
}
