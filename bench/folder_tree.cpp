// The folder tree over a real catalogue of 100 000 pictures in 5 000 real folders, four levels deep with
// one level of 1 000 siblings, as a scan of the volume leaves it, shown offscreen at 300 x 800. Each level
// is expanded on a fresh tree over a fresh provider (nothing cached), timed from expand() to every child
// row present and painted once: the background load, the re-synchronisation, the size hints (picture
// counts) and the first paint. The level of 1 000 is expanded twice: as the scan left it, and after a
// change on disk, which its re-synchronisation lists in full. Prints the median and the worst per level
// against the goal of 50 ms, and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Trees/CTreeExplorer.h"
#include "platform/MountTable.h"
#include "support/BenchMain.h"
#include "support/Figures.h"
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
// A folder whose expansion is timed, with its child count. A changed folder is written to before each
// expansion (a file made and removed), so that the re-synchronisation lists it again rather than finding
// it as the scan left it.
struct SLevel
{
    QString strFolder;
    int nChildren = 0;
    bool bChanged = false;
};
QList<SLevel> g_lstLevels;

void addFolder(const QString& strPath, int& nFolders)
{
    QDir().mkpath(strPath);
    db().addFolderChain(strPath);
    ++nFolders;
}

// The folders under the volume and the volume itself, bound to ?1.
const QString g_strUnderVolume = QStringLiteral("(f.FullPath=?1 OR substr(f.FullPath, 1, length(?1) + 1)=?1||'/')");

// g_nPicturesPerFolder picture rows in every folder under the volume, linked to it: the catalogue as a
// scan leaves it. The tree reads rows and links only, so the pictures' files are not made.
bool addPictures()
{
    const QString strSeries =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<%1) ")
            .arg(g_nPicturesPerFolder - 1);
    const QString strName = QStringLiteral("'IMG_'||substr('000'||x, -4)||'.JPG'");
    const QString strImages =
        strSeries +
        QStringLiteral("INSERT INTO Images (OrigFormat, ShortName, FullPath) SELECT %1, %2, f.FullPath||'/'||%2 "
                       "FROM FolderNames f, c WHERE %3")
            .arg(int(FIF_JPEG))
            .arg(strName, g_strUnderVolume);
    const QString strLinks =
        strSeries + QStringLiteral("INSERT INTO FolderList (IDFolder, IDImage, TYPE) SELECT f.ID, i.ID, %1 FROM "
                                   "FolderNames f, c JOIN Images i ON i.FullPath=f.FullPath||'/'||%2 WHERE %3")
                        .arg(int(COvideraDB::FT_DESKTOP))
                        .arg(strName, g_strUnderVolume);
    return db().execW(COvideraDB::DBC_MAIN, strImages, {g_strVolume}) == SQLITE_OK &&
           db().execW(COvideraDB::DBC_MAIN, strLinks, {g_strVolume}) == SQLITE_OK;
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
    // Every folder through the scan's full pass, as a scan of the volume leaves them (each knows the
    // state of the disk it saw); the picture rows come after it, as their files are not on disk.
    std::set<quint64> setFolders;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT f.ID FROM FolderNames f WHERE ") + g_strUnderVolume,
               {g_strVolume}, DBREAD::insert(setFolders));
    db().setScanFolders(setFolders);
    for (const quint64 nFolder : setFolders)
        db().syncFolder(nFolder, 1, nullptr);
    db().setScanFolders({});
    db().beginTransaction();
    const bool bPictures = addPictures();
    db().endTransaction();
    int nPictures = 0;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT count(*) FROM FolderList"), {}, DBREAD::value(nPictures));
    std::printf("%d folders, %d pictures linked to them%s\n", nFolders, nPictures,
                bPictures ? "" : " (adding the pictures failed)");
    const QString strA0 = g_strVolume + QStringLiteral("/A0");
    g_lstLevels = {{g_strVolume, 5, false},
                   {strA0, 1000, false},
                   {strA0, 1000, true},
                   {strA0 + QStringLiteral("/B0000"), 3, false},
                   {strA0 + QStringLiteral("/B0000/C0"), 9, false}};
}

// One expansion on a fresh provider and tree: milliseconds, or -1 when the rows never came; rdLoad is the
// part until the model announced the children (the background load on the task runner).
double timeExpansion(const SLevel& level, double& rdLoad)
{
    const QString& strFolder = level.strFolder;
    const int nChildren = level.nChildren;
    if (level.bChanged)
    {
        QFile file(strFolder + QStringLiteral("/changed.tmp"));
        if (!file.open(QIODevice::WriteOnly) || !file.remove())
            return -1;
    }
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
        for (const SLevel& level : g_lstLevels)
        {
            std::vector<double> lstMs;
            std::vector<double> lstLoad;
            for (int i = 0; i < g_nRepeats; ++i)
            {
                double dLoad = -1;
                lstMs.push_back(timeExpansion(level, dLoad));
                lstLoad.push_back(dLoad);
            }
            const double dMedian = tz::bench::median(lstMs);
            const double dWorst = *std::max_element(lstMs.begin(), lstMs.end());
            const bool bMissing = *std::min_element(lstMs.begin(), lstMs.end()) < 0;
            std::printf("expand %s%s (%d rows): median %.2f ms (the background load until the rows are announced: "
                        "median %.2f ms), worst %.2f ms; goal %.0f ms, ratio %.2f%s\n",
                        qPrintable(level.strFolder == g_strVolume ? QStringLiteral("the volume")
                                                                  : QDir(g_strVolume).relativeFilePath(level.strFolder)),
                        level.bChanged ? ", changed on disk since the scan" : "", level.nChildren, dMedian,
                        tz::bench::median(lstLoad), dWorst, g_dGoalMs, dWorst / g_dGoalMs,
                        bMissing ? " (rows missing)" : "");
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
