// Opening the browser's Image menu over a large selection: 1 000 selected pictures of one disk folder, 500
// of them (every second one) with a kept ".original" copy beside the file. The menu recomputes its entries
// as it opens, and the undo entry asks each selected picture whether it differs from its copy, which reads
// both files. Timed on the GUI thread from the menu's aboutToShow to its return: first with the copies
// equal to their files (no picture is modified, so every copy is read), then with every copy an older
// version (the first modified picture answers), each the first opening and the median of further ones.
// The goal is 100 ms. The pictures are camera-like JPEGs of 1024 x 768: a full camera picture only makes
// the first case slower in proportion to its bytes.
// Run by hand: build/bin/bench_image_menu

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DB/COvideraDB.h"
#include "Frame/CBrowserFrame.h"
#include "List/CListGraphicsView.h"
#include "Provider/CContentProvider.h"
#include "Trees/FoldersList.h"
#include "support/BenchCatalogue.h"
#include "support/CameraPictures.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"

namespace
{
constexpr int c_nPictures = 1000;
constexpr int c_nDistinct = 8;
constexpr int c_nRuns = 7;
constexpr double c_dGoalMs = 100.0;

double openMenu(QMenu* pMenu)
{
    QElapsedTimer timer;
    timer.start();
    emit pMenu->aboutToShow();
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char* szCase, QMenu* pMenu)
{
    const double dFirst = openMenu(pMenu);
    std::vector<double> vec;
    for (int i = 0; i < c_nRuns; ++i)
        vec.push_back(openMenu(pMenu));
    const double dMedian = tz::bench::median(vec);
    std::printf("%-44s first %8.2f ms, median %8.2f ms   goal %.0f ms   ratio %.2f (first %.2f)\n", szCase, dFirst,
                dMedian, c_dGoalMs, dMedian / c_dGoalMs, dFirst / c_dGoalMs);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    COvideraDB& db = tz::bench::catalogue();
    if (!bench.isReady() || !db.isOpened())
        return 1;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-image-menu-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString strFolder = QDir::cleanPath(dir.path()) + QStringLiteral("/photos");
    QDir().mkpath(strFolder);

    // A few scenes written once, then copied: the menu reads files, it decodes none.
    QStringList lstScenes;
    for (int i = 0; i < c_nDistinct; ++i)
    {
        tz::bench::SCameraPicture picture;
        picture.size = QSize(1024, 768);
        picture.nSeed = quint32(i + 1);
        const QString strPath = dir.path() + QStringLiteral("/scene%1.jpg").arg(i);
        if (!tz::bench::writeCameraPicture(strPath, picture))
            return 1;
        lstScenes << strPath;
    }
    const quint64 nFolder = db.addFolderChain(strFolder);
    if (nFolder == 0)
        return 1;
    QStringList lstFiles;
    qint64 nBytes = 0;
    db.beginTransaction();
    for (int i = 0; i < c_nPictures; ++i)
    {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString strPath = strFolder + QLatin1Char('/') + strName;
        if (!QFile::copy(lstScenes.at(i % c_nDistinct), strPath))
            return 1;
        bool bExisted = false;
        db.addImage(&bExisted, {nFolder}, strName, strPath, false, false, nullptr, false);
        lstFiles << strPath;
        nBytes += QFileInfo(strPath).size();
    }
    if (!db.endTransaction())
        return 1;
    for (int i = 1; i < c_nPictures; i += 2)
        if (!QFile::copy(lstFiles.at(i), lstFiles.at(i) + QStringLiteral(".original")))
            return 1;
    std::printf("%d pictures of %.0f KB on average, %d with a copy\n", c_nPictures,
                double(nBytes) / c_nPictures / 1024.0, c_nPictures / 2);

    CContentProvider& provider = CContentProvider::getInstance();
    const QList<FolderItemContainer> lstChain = provider.chainToFolder(nFolder);
    if (lstChain.isEmpty())
        return 1;
    auto* pFrame = new CBrowserFrame;
    auto* pList = pFrame->findChild<LIST::CListGraphicsView*>(QStringLiteral("graphicsView_ListImges_main"));
    QMenu* pMenu = pFrame->findChild<QMenu*>(QStringLiteral("menu_Image"));
    if (!pList || !pMenu)
        return 1;
    QMetaObject::invokeMethod(pFrame, "slot_putFolders2List",
                              Q_ARG(QVariant, QVariant::fromValue(FoldersList{lstChain.last()})));
    const bool bLoaded = QTest::qWaitFor(
        [&]
        {
            QMetaObject::invokeMethod(pFrame, "slot_selectAll");
            return pList->selectedImages().size() == c_nPictures;
        },
        30000);
    if (!bLoaded)
    {
        std::fprintf(stderr, "the list did not show the %d pictures\n", c_nPictures);
        return 1;
    }
    QTest::qWait(500);

    report("copies equal to their files (all read)", pMenu);
    for (int i = 1; i < c_nPictures; i += 2)
    {
        QFile copy(lstFiles.at(i) + QStringLiteral(".original"));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        copy.write(QByteArray(4096, 'x'));
    }
    report("copies older than their files", pMenu);
    delete pFrame;
    return 0;
}
