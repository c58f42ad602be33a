// The folder monitor's hand-over to the main program: 20 rounds of the built tarimzel spawned beside the
// built imzelwatch, each timed from the spawn until the monitor holds none of the catalogue's files (read
// from /proc/<pid>/fd every millisecond); median, maximum and their ratio to the 100 ms poll (goal <= 3).
// Then one look for the main program among 500 more processes, against `pgrep -x tarimzel` in the same
// run (goal: ratio <= 1).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
    QProcess monitor;
    monitor.setStandardOutputFile(QProcess::nullDevice());
    monitor.setStandardErrorFile(QProcess::nullDevice());
    monitor.start(strBin + QStringLiteral("/imzelwatch"), {});
    if (!monitor.waitForStarted(10000) ||
        !waitUntil([&] { return catalogueFilesOpen(monitor.processId()) >= 3; }, 30000))
    {
        std::printf("the monitor did not open its catalogue\n");
        return 1;
    }
    std::vector<double> vecMs;
    int nRetried = 0;
    for (int nRound = 0; nRound < 20; ++nRound)
    {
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
            monitor.kill();
            monitor.waitForFinished(30000);
            return 1;
        }
        vecMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        main.terminate();
        if (!main.waitForFinished(30000))
            main.kill();
        main.waitForFinished(30000);
        if (!waitUntil([&] { return catalogueFilesOpen(monitor.processId()) >= 3; }, 30000))
        {
            std::printf("round %d: the monitor did not come back\n", nRound);
            return 1;
        }
        // The monitor's change processor begins its transaction again once the pause is over; a main
        // program started before that waits on it (see the note of the hand-over).
        QThread::msleep(1500);
    }
    monitor.terminate();
    monitor.waitForFinished(30000);
    const double dMedian = median(vecMs);
    const double dMax = *std::max_element(vecMs.begin(), vecMs.end());
    if (nRetried > 0)
        std::printf("%d rounds again: the main program ended before the monitor stepped aside\n", nRetried);
    std::printf("hand-over, idle, 20 rounds: median %.1f ms, maximum %.1f ms; ratio to the 100 ms poll %.2f "
                "(median) %.2f (maximum) (goal <= 3)\n",
                dMedian, dMax, dMedian / 100.0, dMax / 100.0);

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
