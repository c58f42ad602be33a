// Transfers from a camera: files of 8 MB fetched one by one into a folder as the import does (in batches made
// durable together), from a folder device and from libgphoto2's "Directory Browse" camera, against `cp` of
// the same files in the same run (MB/s and the ratio; `cp` followed by `sync -f` for comparison). TZ_BENCH_FILES sets the number of files (200 by default).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Import/WiaDevices.h"
#include "support/BenchMain.h"
#include "support/DeviceFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr qint64 c_nFileBytes = 8 << 20;

int fileCount()
{
    const int n = qEnvironmentVariableIntValue("TZ_BENCH_FILES");
    return n > 0 ? n : 200;
}

// The card: DCIM/100BENCH/IMG_nnnn.JPG of pseudo-random bytes (the transfer never decodes them).
QStringList writeCard(const QString& strRoot, int nCount)
{
    const QString strFolder = strRoot + QStringLiteral("/DCIM/100BENCH");
    QDir().mkpath(strFolder);
    QByteArray bytes(c_nFileBytes, Qt::Uninitialized);
    quint32 n = 7;
    QStringList lstPaths;
    for (int i = 1; i <= nCount; ++i)
    {
        for (char& c : bytes)
        {
            n = n * 1664525u + 1013904223u;
            c = char(n >> 24);
        }
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        lstPaths.append(strPath);
    }
    return lstPaths;
}

void emptyFolder(const QString& strFolder)
{
    QDir(strFolder).removeRecursively();
    QDir().mkpath(strFolder);
}

// Seconds for `cp` of each file into the folder, one process per file as each transfer is one file.
double cpSeconds(const QStringList& lstPaths, const QString& strTarget, bool bSync = false)
{
    const QString strCp = QStandardPaths::findExecutable(QStringLiteral("cp"));
    QElapsedTimer timer;
    timer.start();
    for (int nFirst = 0; nFirst < lstPaths.size(); nFirst += 50)
    {
        QProcess process;
        process.start(strCp, lstPaths.mid(nFirst, 50) + QStringList{strTarget});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return 0;
    }
    if (bSync)
    {
        QProcess process;
        process.start(QStandardPaths::findExecutable(QStringLiteral("sync")), {QStringLiteral("-f"), strTarget});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return 0;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void transferAll(benchmark::State& state, bool bCamera)
{
    tz::test::prepareProcessEnvironment();
    QTemporaryDir root(tz::test::processRoot() + QStringLiteral("/transfer-XXXXXX"));
    const QString strCard = root.filePath(QStringLiteral("card"));
    const QString strTarget = root.filePath(QStringLiteral("target"));
    const QStringList lstPaths = writeCard(strCard, fileCount());
    if (lstPaths.isEmpty())
    {
        state.SkipWithError("the files could not be written");
        return;
    }
    platform::imaging::CDeviceManager manager;
    QString strId;
    if (bCamera)
        strId = manager.registerCamera(tz::test::c_strDirectoryBrowse, tz::test::diskPort(strCard));
    else
    {
        platform::imaging::SFolderDevice device;
        device.strPath = strCard;
        strId = manager.registerFolder(device);
    }
    for (auto _ : state)
    {
        emptyFolder(strTarget);
        const double dCp = cpSeconds(lstPaths, strTarget);
        emptyFolder(strTarget);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&manager, strId);
        QList<CWiaItem> lstItems;
        if (!pDevice || wiaDeviceItems(pDevice.get(), &lstItems) != platform::imaging::DR_OK ||
            lstItems.size() != lstPaths.size())
        {
            state.SkipWithError("the device could not be listed");
            return;
        }
        // As the import worker does: staged, committed when the batch is due and at the end; only then is a
        // picture transferred.
        CWiaTransferBatch batch(strTarget);
        int nDone = 0;
        const auto commit = [&]()
        {
            for (const SWiaTransfer& transfer : batch.commit())
                nDone += transfer.eResult == platform::imaging::DR_OK ? 1 : 0;
        };
        for (const CWiaItem& item : lstItems)
        {
            if (batch.stage(&item) != platform::imaging::DR_OK)
                break;
            if (batch.isDue())
                commit();
        }
        commit();
        const double dOurs = double(timer.nsecsElapsed()) / 1e9;
        if (nDone != lstItems.size())
        {
            state.SkipWithError("a transfer failed");
            return;
        }
        const double dMegabytes = double(lstPaths.size()) * double(c_nFileBytes) / double(1 << 20);
        state.counters["ours_MBps"] = dMegabytes / dOurs;
        state.counters["cp_MBps"] = dCp > 0 ? dMegabytes / dCp : 0;
        state.counters["ratio"] = dCp > 0 ? dCp / dOurs : 0; // ours against cp: 1 is as fast, the goal 0.8
        // For the reader: cp followed by a sync, what the disk gives when the copies must be on it.
        emptyFolder(strTarget);
        const double dCpSync = cpSeconds(lstPaths, strTarget, true);
        state.counters["cpsync_MBps"] = dCpSync > 0 ? dMegabytes / dCpSync : 0;
    }
    emptyFolder(strTarget);
}

void BM_FolderDeviceTransfer(benchmark::State& state)
{
    transferAll(state, false);
}
BENCHMARK(BM_FolderDeviceTransfer)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DirectoryBrowseTransfer(benchmark::State& state)
{
    transferAll(state, true);
}
BENCHMARK(BM_DirectoryBrowseTransfer)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    return tz::test::runBenchmarks(argc, argv);
}
