// The folder tree over a real catalogue of 100 000 pictures in 5 000 real folders, four levels deep with
// one level of 1 000 siblings, shown offscreen at 300 x 800. Each level is expanded on a fresh tree over a
// fresh provider (nothing cached), timed from expand() to every child row present and painted once: the
// background load, the re-synchronisation, the size hints (picture counts) and the first paint. Prints the
// median and the worst per level against the goal of 50 ms, and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Trees/CTreeExplorer.h"
#include "platform/MountTable.h"
#include "support/BenchMain.h"
#include "support/TestEnvironment.h"
#include "tools/CMetadataFile.h"

namespace
{
constexpr int g_nPicturesPerFolder = 20;
constexpr int g_nRepeats = 5;
constexpr double g_dGoalMs = 50.0;

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

QString g_strVolume;
// The folders whose expansion is timed, with their child counts: the volume (5), A0 (1000), A0/B0000 (3),
// A0/B0000/C0 (9).
QList<QPair<QString, int>> g_lstLevels;

void addFolder(const QString& strPath, int& nFolders)
{
    QDir().mkpath(strPath);
    const quint64 nFolder = db().addFolderChain(strPath);
    for (int i = 0; i < g_nPicturesPerFolder; ++i)
    {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        bool bExisted = false;
        db().addImage(&bExisted, {nFolder}, strName, strPath + QLatin1Char('/') + strName, false, false, nullptr,
                      false);
    }
    ++nFolders;
}

// The volume, A0..A4; 1000 B folders under A0 and 250 under each other A; three C folders under each of
// the first 995 B folders of A0; nine D folders under A0/B0000/C0. 5000 folders with the volume.
void fillFolders()
{
    g_strVolume = QDir::cleanPath(tz::test::processRoot() + QStringLiteral("/folder-tree"));
    int nFolders = 0;
    db().beginTransaction();
    addFolder(g_strVolume, nFolders);
    for (int a = 0; a < 5; ++a)
    {
        const QString strA = g_strVolume + QStringLiteral("/A%1").arg(a);
        addFolder(strA, nFolders);
        const int nB = a == 0 ? 1000 : 250;
        for (int b = 0; b < nB; ++b)
        {
            const QString strB = strA + QStringLiteral("/B%1").arg(b, 4, 10, QLatin1Char('0'));
            addFolder(strB, nFolders);
            if (a != 0 || b >= 995)
                continue;
            for (int c = 0; c < 3; ++c)
            {
                const QString strC = strB + QStringLiteral("/C%1").arg(c);
                addFolder(strC, nFolders);
                if (b == 0 && c == 0)
                {
                    for (int d = 0; d < 9; ++d)
                        addFolder(strC + QStringLiteral("/D%1").arg(d), nFolders);
                }
            }
        }
    }
    db().endTransaction();
    std::printf("%d folders, %d pictures\n", nFolders, nFolders * g_nPicturesPerFolder);
    g_lstLevels = {{g_strVolume, 5},
                   {g_strVolume + QStringLiteral("/A0"), 1000},
                   {g_strVolume + QStringLiteral("/A0/B0000"), 3},
                   {g_strVolume + QStringLiteral("/A0/B0000/C0"), 9}};
}

// One expansion on a fresh provider and tree: milliseconds, or -1 when the rows never came; rdLoad is the
// part until the model announced the children (the background load on the task runner).
double timeExpansion(const QString& strFolder, int nChildren, double& rdLoad)
{
    CContentProvider::getInstance().destroy();
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    auto pTree = std::make_unique<TREE::CTreeExplorer>();
    pTree->setAnimated(true);
    pTree->resize(300, 800);
    pTree->show();
    const QList<FolderItemContainer> lstChain = CContentProvider::getInstance().chainToFolder(db().folderID(strFolder));
    if (lstChain.isEmpty() || !pTree->selectFolder(lstChain.last(), true, false, false))
        return -1;
    TREE::CModel_Folder* pModel = pTree->model();
    const QString strId = g_folderUniqId(lstChain.last());
    QElapsedTimer wait;
    wait.start();
    while (!pModel->index(strId).isValid() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QModelIndex index = pModel->index(strId);
    if (!index.isValid())
        return -1;
    pTree->viewport()->repaint();

    QElapsedTimer timer;
    rdLoad = -1;
    QObject::connect(pModel, &TREE::CModel_Folder::signal_itemPopulated,
                     [&]
                     {
                         if (rdLoad < 0)
                             rdLoad = double(timer.nsecsElapsed()) / 1e6;
                     });
    timer.start();
    pTree->expand(index);
    while (!(pTree->isExpanded(index) && pModel->rowCount(index) == nChildren) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    pTree->viewport()->repaint();
    const double dMs = double(timer.nsecsElapsed()) / 1e6;
    return pModel->rowCount(index) == nChildren ? dMs : -1;
}

void BM_FolderTreeExpansion(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const auto& [strFolder, nChildren] : g_lstLevels)
        {
            QList<double> lstMs;
            QList<double> lstLoad;
            for (int i = 0; i < g_nRepeats; ++i)
            {
                double dLoad = -1;
                lstMs << timeExpansion(strFolder, nChildren, dLoad);
                lstLoad << dLoad;
            }
            std::sort(lstMs.begin(), lstMs.end());
            std::sort(lstLoad.begin(), lstLoad.end());
            const double dMedian = lstMs.at(lstMs.size() / 2);
            const double dWorst = lstMs.last();
            std::printf("expand %s (%d rows): median %.2f ms (the background load until the rows are announced: "
                        "median %.2f ms), worst %.2f ms; goal %.0f ms, ratio %.2f%s\n",
                        qPrintable(strFolder == g_strVolume ? QStringLiteral("the volume")
                                                            : QDir(g_strVolume).relativeFilePath(strFolder)),
                        nChildren, dMedian, lstLoad.at(lstLoad.size() / 2), dWorst, g_dGoalMs, dWorst / g_dGoalMs,
                        lstMs.first() < 0 ? " (rows missing)" : "");
        }
    }
}
BENCHMARK(BM_FolderTreeExpansion)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    // The catalogue is the process's own: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    g_initMetadataLibrary();
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    TWindowsSingleton<CMonitoring>::getInstance().setAddWatchHook([](quint64, const QString&) {});
    const QString strVolume = QDir::cleanPath(tz::test::processRoot() + QStringLiteral("/folder-tree"));
    // The bench's folder stands for a mounted volume: the way down never lists the temporary folder.
    platform::SMount root;
    root.strRoot = QStringLiteral("/");
    root.strFsType = QStringLiteral("ext4");
    root.strSource = QStringLiteral("/dev/sda1");
    platform::SMount volume = root;
    volume.strRoot = strVolume;
    volume.strSource = QStringLiteral("/dev/sdb1");
    platform::setMountTableSource([root, volume] { return QList<platform::SMount>{root, volume}; });
    fillFolders();
    const int nResult = tz::test::runBenchmarks(argc, argv);
    platform::setMountTableSource({});
    CContentProvider::getInstance().destroy();
    return nResult != 0 ? 1 : 0;
}
