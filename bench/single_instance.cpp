// A second start's message reaching the running instance: 50 rounds of a new process that sends
// "<path" and the running instance's command 5 for it. Prints ms per round, from the second process's
// start to the command (the goal is under 500 ms).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include "support/TestEnvironment.h"

// Starts one helper process in serve mode, has it initialise, then times fresh helper processes in
// send mode, one after another, until the serving one prints the matching command line. Everything
// is observed through the serving helper's standard output, so the ready and init replies must
// arrive before the first round.
int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    const QString strHelper = QCoreApplication::applicationDirPath() + QStringLiteral("/tz_single_instance_helper");
    // The process id keeps two runs of the bench at the same time from sharing an instance.
    const QString strId = QStringLiteral("TzBenchInstance%1").arg(QCoreApplication::applicationPid());
    QProcess instance;
    instance.start(strHelper, {QStringLiteral("serve"), strId});
    QByteArray baOutput;
    // Output accumulates and is never cleared, so a line that came early still matches, and each
    // awaited line must be unique.
    const auto waitFor = [&](const QByteArray& baLine)
    {
        return QTest::qWaitFor(
            [&]
            {
                baOutput += instance.readAllStandardOutput();
                return baOutput.contains(baLine);
            },
            10000);
    };
    if (!instance.waitForStarted(10000) || !waitFor("ready\n"))
    {
        std::fprintf(stderr, "the helper %s did not start\n", qPrintable(strHelper));
        return 1;
    }
    instance.write("init\n");
    if (!waitFor("done init\n"))
        return 1;
    constexpr int c_nRounds = 50;
    qint64 nTotal = 0;
    qint64 nWorst = 0;
    for (int i = 0; i < c_nRounds; ++i)
    {
        // The round number makes the awaited line new: round 3 waits for "cmd5
        // /pictures/round3.jpg".
        const QByteArray baPath = "/pictures/round" + QByteArray::number(i) + ".jpg";
        QElapsedTimer timer;
        timer.start();
        QProcess second;
        second.start(strHelper,
                     {QStringLiteral("send"), strId, QString::fromLatin1("<" + baPath), QStringLiteral("10000")});
        if (!waitFor("cmd5 " + baPath + "\n"))
        {
            std::fprintf(stderr, "round %d: no command\n", i);
            return 1;
        }
        const qint64 nElapsed = timer.elapsed();
        nTotal += nElapsed;
        nWorst = qMax(nWorst, nElapsed);
        // Outside the measured time; destroying a QProcess that still runs would kill it.
        second.waitForFinished(10000);
    }
    std::printf("second start to command: %.1f ms per round, worst %lld ms, over %d rounds (goal: under 500 ms)\n",
                double(nTotal) / c_nRounds, nWorst, c_nRounds);
    instance.write("quit\n");
    instance.waitForFinished(10000);
    return 0;
}
