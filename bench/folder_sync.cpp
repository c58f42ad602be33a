// Folder exclusion and synchronisation: the exclusion test with a long excluded list over many folder
// paths, and full passes over a large fixture tree, first and unchanged.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "DB/COvideraDB.h"
#include "platform/MountTable.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
void BM_ExclusionTest(benchmark::State& state)
{
    std::set<QString> setExcluded;
    for (int i = 0; i < 50; ++i)
        setExcluded.insert(QStringLiteral("/srv/archive%1/old").arg(i));
    std::vector<QString> vecPaths;
    vecPaths.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        vecPaths.push_back(i % 10 == 0 ? QStringLiteral("/srv/archive%1/old/%2").arg(i % 50).arg(i)
                                       : QStringLiteral("/home/user/Pictures/%1/%2").arg(i / 100).arg(i));
    for (auto _ : state)
    {
        int nExcluded = 0;
        for (const QString& strPath : vecPaths)
            nExcluded += COvideraDB::isPathInFolders(strPath, setExcluded) ? 1 : 0;
        benchmark::DoNotOptimize(nExcluded);
    }
    state.counters["folders/s"] =
        benchmark::Counter(double(state.iterations() * vecPaths.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExclusionTest)->Unit(benchmark::kMillisecond);

// A tree of nBranches x nBranches leaf folders with nFiles small JPEGs each, under a volume of its own.
class CSyncTree
{
public:
    CSyncTree(int nBranches, int nFiles) : m_oRoot(rootTemplate())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_oRoot.path() + QStringLiteral("/data")));
        m_strVolume = m_oRoot.path() + QStringLiteral("/vol");
        // A tiny flat sample on purpose: an unchanged pass reads no picture, and the first pass measures the
        // walk; the cost of cataloguing a camera picture is bench_adding's.
        const QString strSample = m_oRoot.path() + QStringLiteral("/sample.jpg");
        tz::test::writePicture(tz::test::quadrantImage(QSize(32, 24), Qt::red, Qt::green, Qt::blue, Qt::white),
                               strSample, FIF_JPEG, 80);
        for (int i = 0; i < nBranches; ++i)
            for (int j = 0; j < nBranches; ++j)
            {
                const QString strLeaf = m_strVolume + QStringLiteral("/b%1/l%2").arg(i).arg(j);
                QDir().mkpath(strLeaf);
                for (int k = 0; k < nFiles; ++k)
                    QFile::copy(strSample, strLeaf + QStringLiteral("/p%1.jpg").arg(k));
            }
        platform::setMountTableSource(
            [strVolume = m_strVolume] {
                return QList<platform::SMount>{{strVolume, QStringLiteral("ext4"), QStringLiteral("/dev/sdz1"), {}}};
            });
        COvideraDB::SOptions o;
        o.bMonitor = true;
        m_pDb = std::make_unique<COvideraDB>(o);
        m_nRoot = m_pDb->addFolderChain(m_strVolume);
    }
    ~CSyncTree()
    {
        m_pDb.reset();
        platform::setMountTableSource({});
    }

    // Full passes over the whole tree, parents before children, as the scan worker would run them; the
    // number of folders passed.
    int passAll()
    {
        int nFolders = 0;
        std::deque<quint64> queue{m_nRoot};
        while (!queue.empty())
        {
            const quint64 nFolder = queue.front();
            queue.pop_front();
            m_pDb->setScanFolders({nFolder});
            m_pDb->syncFolder(nFolder, 1, nullptr);
            ++nFolders;
            m_pDb->execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT IDChild FROM FolderTree WHERE IDParent=?1"),
                         {nFolder}, DBREAD::append(queue));
        }
        return nFolders;
    }
    int pictures()
    {
        int nCount = 0;
        m_pDb->execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT count(*) FROM Images"), {}, DBREAD::value(nCount));
        return nCount;
    }

private:
    // Inside a temporary profile: the catalogue makes the user's Documents and cache folders.
    static QString rootTemplate()
    {
        tz::test::prepareProcessEnvironment();
        return tz::test::processRoot() + QStringLiteral("/bench-XXXXXX");
    }

    QTemporaryDir m_oRoot;
    QString m_strVolume;
    std::unique_ptr<COvideraDB> m_pDb;
    quint64 m_nRoot = 0;
};

// Full passes over a tree of b x b leaf folders (b = 31: 993 folders, b = 100: 10 101) with 5 small
// pictures each: the first pass, or an unchanged one after it. An unchanged pass reads no picture and
// enumerates no folder, so its time per folder must not grow with the catalogue: it prints the time per
// folder for both sizes and, after the larger one, their ratio.
double g_dSmallTreeMicroseconds = 0;

void BM_FullPasses(benchmark::State& state)
{
    const bool bUnchanged = state.range(0) != 0;
    const int nBranches = int(state.range(1));
    for (auto _ : state)
    {
        state.PauseTiming();
        CSyncTree tree(nBranches, 5);
        if (bUnchanged)
            tree.passAll();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const int nFolders = tree.passAll();
        const double dSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        state.counters["folders/s"] = benchmark::Counter(double(nFolders), benchmark::Counter::kIsRate);
        if (!bUnchanged)
            state.counters["pictures/s"] = benchmark::Counter(double(tree.pictures()), benchmark::Counter::kIsRate);
        else
        {
            const double dPerFolder = dSeconds * 1e6 / double(nFolders);
            state.counters["us_per_folder"] = dPerFolder;
            std::printf("unchanged pass over %d folders: %.3f s, %.1f us per folder\n", nFolders, dSeconds, dPerFolder);
            if (nBranches < 100)
                g_dSmallTreeMicroseconds = dPerFolder;
            else if (g_dSmallTreeMicroseconds > 0)
                std::printf("time per folder, %d folders against about 1000: %.2f times\n", nFolders,
                            dPerFolder / g_dSmallTreeMicroseconds);
            std::fflush(stdout);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullPasses)
    ->ArgNames({"unchanged", "branches"})
    ->Args({0, 100})
    ->Args({1, 31})
    ->Args({1, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
