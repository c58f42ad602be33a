// The folder monitor's hand-over to the main program: 20 rounds of the built tarimzel spawned beside the
// built imzelwatch, each timed from the spawn until the monitor holds none of the catalogue's files (read
// from /proc/<pid>/fd every millisecond); median, maximum and their ratio to the 100 ms poll (goal <= 3).
// Idle first, then 20 rounds with a background scan of 2,000 folders under way, which the monitor holds
// at its next item each time. Then one look for the main program among 500 more processes, against
// `pgrep -x tarimzel` in the same run (goal: ratio <= 1).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stack>
#include <vector>

#include "DB/COvideraDB.h"
#include "platform/ProcessFinder.h"
#include "support/TestEnvironment.h"

namespace
{
int catalogueFilesOpen(qint64 nPid)
{
    int nCount = 0;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(nPid));
    for (const QString& strFd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    {
        const QString strName = QFileInfo(QFile::symLinkTarget(fds.filePath(strFd))).fileName();
        if (strName.startsWith(QLatin1String("ov.dat")) || strName.startsWith(QLatin1String("thumbs.dat")) ||
            strName.startsWith(QLatin1String("dstorage.dat")))
            ++nCount;
    }
    return nCount;
}

template <class F> bool waitUntil(F fnDone, int nTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < nTimeoutMs)
    {
        if (fnDone())
            return true;
        QThread::usleep(1000);
    }
    return fnDone();
}

double median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    return vec.empty() ? 0 : vec[vec.size() / 2];
}

// The monitor's log lines ("-x" on standard error) read so far: how many folders its scan has walked.
int walkedSoFar(QProcess& monitor, QByteArray& baLog)
{
    while (monitor.state() == QProcess::Running && monitor.waitForReadyRead(0))
    {
    }
    baLog += monitor.readAllStandardError();
    return int(baLog.count("background scan: /"));
}

// Starts the monitor and waits until it holds its catalogue; false when it does not.
bool startMonitor(QProcess& monitor, const QString& strBin, bool bTrace)
{
    if (bTrace)
        monitor.setStandardOutputFile(QProcess::nullDevice());
    else
        monitor.setStandardErrorFile(QProcess::nullDevice());
    monitor.start(strBin + QStringLiteral("/imzelwatch"), bTrace ? QStringList{QStringLiteral("-x")} : QStringList{});
    return monitor.waitForStarted(10000) &&
           waitUntil([&] { return catalogueFilesOpen(monitor.processId()) >= 3; }, 30000);
}

// 20 hand-overs: spawn to every catalogue file let go, the main program ended, the files taken back.
// fnReady is waited for before each round. Empty when a round failed.
std::vector<double> handOvers(QProcess& monitor, const QString& strBin, const std::function<bool()>& fnReady)
{
    std::vector<double> vecMs;
    int nRetried = 0;
    for (int nRound = 0; nRound < 20; ++nRound)
    {
        if (!waitUntil(fnReady, 120000))
        {
            std::printf("round %d: the monitor was not ready\n", nRound);
            return {};
        }
        QProcess main;
        main.setStandardOutputFile(QProcess::nullDevice());
        main.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        main.start(strBin + QStringLiteral("/tarimzel"), {});
        const auto ended = [&] { return main.state() == QProcess::NotRunning || main.waitForFinished(0); };
        if (!waitUntil([&] { return catalogueFilesOpen(monitor.processId()) == 0 || ended(); }, 30000) || ended())
        {
            // A main program that ended before the monitor stepped aside times nothing: the round again.
            if (ended() && nRetried < 10)
            {
                std::printf("round %d: the main program ended at once (exit %d)\n", nRound, main.exitCode());
                ++nRetried;
                --nRound;
                waitUntil([&] { return catalogueFilesOpen(monitor.processId()) >= 3; }, 30000);
                continue;
            }
            std::printf("round %d: the monitor kept its files (main program %s)\n", nRound,
                        ended() ? "ended" : "running");
            main.kill();
            main.waitForFinished(30000);
            return {};
        }
        vecMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        main.terminate();
        if (!main.waitForFinished(30000))
            main.kill();
        main.waitForFinished(30000);
        if (!waitUntil([&] { return catalogueFilesOpen(monitor.processId()) >= 3; }, 30000))
        {
            std::printf("round %d: the monitor did not come back\n", nRound);
            return {};
        }
    }
    if (nRetried > 0)
        std::printf("%d rounds again: the main program ended before the monitor stepped aside\n", nRetried);
    return vecMs;
}

void printRounds(const char* szWhat, const std::vector<double>& vecMs)
{
    const double dMedian = median(vecMs);
    const double dMax = *std::max_element(vecMs.begin(), vecMs.end());
    std::printf("hand-over, %s, 20 rounds: median %.1f ms, maximum %.1f ms; ratio to the 100 ms poll %.2f "
                "(median) %.2f (maximum) (goal <= 3)\n",
                szWhat, dMedian, dMax, dMedian / 100.0, dMax / 100.0);
}
} // namespace

int main(int argc, char* argv[])
{
    tz::test::prepareProcessEnvironment();
    // Both programs run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QString strBin = QCoreApplication::applicationDirPath();
    if (platform::openProcessByName(QStringLiteral("tarimzel")))
    {
        std::printf("a main program runs already\n");
        return 1;
    }
    std::vector<double> vecIdle;
    {
        QProcess monitor;
        if (!startMonitor(monitor, strBin, false))
        {
            std::printf("the monitor did not open its catalogue\n");
            return 1;
        }
        // No gap between the rounds: a main program started right after the last one ended must not find
        // the monitor waiting on its lock.
        vecIdle = handOvers(monitor, strBin, [] { return true; });
        monitor.terminate();
        monitor.waitForFinished(30000);
    }
    if (vecIdle.empty())
        return 1;
    printRounds("idle", vecIdle);

    // A scan of 2,000 folders (forty of fifty), started with the monitor.
    QTemporaryDir scanDir;
    const QString strRoot = scanDir.filePath(QStringLiteral("scan"));
    for (int i = 0; i < 2000; ++i)
        QDir().mkpath(strRoot + QStringLiteral("/g%1/f%2").arg(i / 50).arg(i % 50));
    {
        COvideraDB::SOptions options;
        options.bMonitor = true;
        COvideraDB db(options);
        std::stack<QString> stackRoots;
        stackRoots.push(strRoot);
        db.setSearchFolders(stackRoots);
        db.writeStorageInt(COvideraDB::DS_RUN_SCANNER, 1);
    }
    std::vector<double> vecScan;
    int nWalked = 0;
    {
        QProcess monitor;
        QByteArray baLog;
        if (!startMonitor(monitor, strBin, true))
        {
            std::printf("the monitor did not open its catalogue\n");
            return 1;
        }
        // Each round once the scan has walked another folder since the last: it is under way.
        int nLast = 0;
        vecScan = handOvers(monitor, strBin,
                            [&]
                            {
                                const int nNow = walkedSoFar(monitor, baLog);
                                if (nNow <= nLast)
                                    return false;
                                nLast = nNow;
                                return true;
                            });
        nWalked = walkedSoFar(monitor, baLog);
        monitor.terminate();
        monitor.waitForFinished(30000);
        if (baLog.count("main-program watch: scan held") < 20)
            std::printf("the scan was held %lld times only\n", qint64(baLog.count("main-program watch: scan held")));
    }
    if (vecScan.empty())
        return 1;
    printRounds("mid-scan (2,000 folders)", vecScan);
    std::printf("the scan walked %d of 2,001 folders meanwhile\n", nWalked);

    // 500 more processes to look through.
    std::vector<std::unique_ptr<QProcess>> vecSleepers;
    for (int i = 0; i < 500; ++i)
    {
        auto pSleeper = std::make_unique<QProcess>();
        pSleeper->start(QStringLiteral("sleep"), {QStringLiteral("120")});
        vecSleepers.push_back(std::move(pSleeper));
    }
    for (auto& pSleeper : vecSleepers)
        pSleeper->waitForStarted(10000);
    std::vector<double> vecOurs;
    std::vector<double> vecPgrep;
    for (int i = 0; i < 21; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        const bool bFound = platform::openProcessByName(QStringLiteral("tarimzel")).isValid();
        vecOurs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("tarimzel")});
        pgrep.waitForFinished(10000);
        vecPgrep.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (bFound)
            std::printf("a main program appeared\n");
    }
    const int nProcesses = int(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());
    for (auto& pSleeper : vecSleepers)
    {
        pSleeper->kill();
        pSleeper->waitForFinished(10000);
    }
    std::printf("one probe among %d processes: ours %.2f ms, pgrep -x %.2f ms, ratio %.2f (goal <= 1)\n", nProcesses,
                median(vecOurs), median(vecPgrep), median(vecOurs) / median(vecPgrep));
    return 0;
}
