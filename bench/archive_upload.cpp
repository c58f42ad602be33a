// The file-host upload over loopback TLS: a 1 GB archive sent by the client's whole road (storage address,
// session check, the archive streamed from disk as one multipart part, the answer, the catalogue folder) to
// the local test service, which counts long bodies instead of keeping them and answers on a thread of its
// own; our time, MB/s and the growth of our resident memory during it, against `curl -F` posting the same
// file as a form to the same server in the same run, and the ratio of our time to curl's (goals: at most
// 1.2, growth under 64 MB). The sides take turns three times over the same cached file and the fastest of
// each counts; both wait in a sleeping event loop, as the program does. Each round also tells the CPU time
// of our client's thread (the whole road) and of the curl process, which a busy machine disturbs less.
// Then the mirror of a file list of 2,000 archives into 2,000 type-7 folders, in ms, beside the same 2,000
// folders made by plain catalogue calls. Without curl there is no anchor figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#include "DB/COvideraDB.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "platform/ProcessMemory.h"
#include "support/BenchMain.h"
#include "support/FakeServices.h"
#include "support/Figures.h"
#include "support/GuiFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/TSingleton.h"

namespace
{
constexpr qint64 BLOCK = 1'000'000;
constexpr int BLOCKS = 1000;
constexpr int MIRRORED = 2000;
constexpr int ROUNDS = 3;

using tz::test::okReply;

// 1 GB of bytes that do not compress, each megabyte of its own.
bool writeArchive(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(BLOCK, Qt::Uninitialized);
    quint32 nValue = 12345;
    for (char& c : block)
    {
        nValue = nValue * 1664525u + 1013904223u;
        c = char(nValue >> 24);
    }
    for (int i = 0; i < BLOCKS; ++i)
    {
        std::memcpy(block.data(), &i, sizeof i);
        if (file.write(block) != BLOCK)
            return false;
    }
    return file.flush();
}

// CPU seconds of the finished child processes so far, and of the calling thread.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Seconds for curl posting the file as the same one-part form; 0 when curl is missing or the post failed.
double curlSeconds(const tz::test::CFakeServices& fake, const QString& strPath)
{
    const QString strCurl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (strCurl.isEmpty())
        return 0;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // No "Expect: 100-continue" wait: the server answers once the whole body is in.
    process.start(strCurl, {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), fake.caPath(),
                            QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-F"),
                            QStringLiteral("file=@") + strPath + QStringLiteral(";filename=big.zip"),
                            QStringLiteral("https://%1/store").arg(fake.hostValue())});
    // Waited for without turning the event loop: a polling loop would take a core of its own beside curl's.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 0;
    return double(timer.nsecsElapsed()) / 1e9;
}

// The cipher suite of the latest upload the server took, asked on the server's own thread.
QByteArray lastUploadCipher(tz::test::CFakeServices& fake)
{
    QByteArray cipher;
    QMetaObject::invokeMethod(
        &fake,
        [&] {
            const QList<tz::test::SRecordedRequest> lst = fake.requests();
            for (auto it = lst.crbegin(); it != lst.crend(); ++it)
                if (it->path() == "/store")
                {
                    cipher = it->cipher;
                    break;
                }
        },
        Qt::BlockingQueuedConnection);
    return cipher;
}

void BM_UploadOneGigabyteArchive(benchmark::State& state)
{
    if (!tz::test::prepareSettingsServices())
    {
        state.SkipWithError("the catalogue could not be opened");
        return;
    }
    tz::test::initialisedSettings();
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/archive-upload-XXXXXX"));
    const QString strArchive = dir.filePath(QStringLiteral("big.zip"));
    if (!dir.isValid() || !writeArchive(strArchive))
    {
        state.SkipWithError("the archive could not be written");
        return;
    }
    tz::test::CFakeServices fake;
    if (!tz::test::serveHere(fake))
    {
        state.SkipWithError(qPrintable(fake.error()));
        return;
    }
    fake.bKeepAlive = true;
    fake.nKeepBodyBytes = 1 << 20;
    fake.script("/disk/getstoragexml/",
                okReply("<response><furl>https://" + fake.hostValue().toLatin1() + "/store</furl><hash>7</hash></response>"));
    fake.script("/xml/login/", okReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
    fake.script("/store", okReply("<response><status>done</status><file hash=\"k\">big.zip</file></response>"));
    tz::test::CBoxRecorder boxes;
    CTarvikImzelProcess::setLinksDialogRunner([](QWidget*, const QString&, const QString&, const QString&) {});
    QThread serverThread;
    fake.moveToThread(&serverThread);
    serverThread.start();
    const double dMegabytes = double(BLOCK) * BLOCKS / 1e6;
    for (auto _ : state)
    {
        // The two sides take turns, ROUNDS times each, and each is judged by its fastest: a machine that
        // others share slows one run or another, not one side.
        double dBestOurs = 0;
        double dBestCurl = 0;
        double dMostGrowthMb = 0;
        bool bFailed = false;
        for (int nRound = 1; nRound <= ROUNDS && !bFailed; ++nRound)
        {
            const double dCurlCpuBefore = childCpuSeconds();
            const double dCurl = curlSeconds(fake, strArchive);
            const double dCurlCpu = childCpuSeconds() - dCurlCpuBefore;
            const QByteArray curlCipher = dCurl > 0 ? lastUploadCipher(fake) : QByteArray();

            // Ours sends a second name of the same file, whose bytes are as warm as curl's: a finished upload
            // deletes its archive, here only that name.
            const QString strRound = dir.filePath(QStringLiteral("round%1.zip").arg(nRound));
            if (::link(QFile::encodeName(strArchive).constData(), QFile::encodeName(strRound).constData()) != 0)
            {
                state.SkipWithError("the archive could not be linked");
                bFailed = true;
                break;
            }
            CTarvikImzelProcess client(1);
            client.setCookies({QStringLiteral("Session_id=3:abc; path=/")});
            client.setArchivePath(strRound);
            client.setArchiveName(QStringLiteral("big.zip"));
            QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
            platform::resetPeakResident();
            const quint64 nBase = platform::peakResidentBytes();
            const double dCpuBefore = threadCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            // The archive's own transfer starts with its line in the upload window.
            qint64 nUploadStartNs = 0;
            QObject::connect(&client, &CTarvikImzelProcess::signal_ChangePhoto, &client,
                             [&] { nUploadStartNs = timer.nsecsElapsed(); });
            // The program's own kind of event loop, which sleeps until the sockets call, not a polling one.
            QEventLoop loop;
            QObject::connect(&client, &CTarvikImzelProcess::signal_Done, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            QTimer::singleShot(600000, &loop, &QEventLoop::quit);
            client.peltoGetUrlBegin();
            loop.exec();
            if (spyDone.isEmpty() || !spyDone[0][0].toBool() || !boxes.boxes.isEmpty() || QFile::exists(strRound))
            {
                state.SkipWithError("the upload failed");
                bFailed = true;
                break;
            }
            const double dOurs = double(timer.nsecsElapsed()) / 1e9;
            const double dOursCpu = threadCpuSeconds() - dCpuBefore;
            const double dGrowthMb = double(platform::peakResidentBytes() - nBase) / (1 << 20);
            const QByteArray ourCipher = lastUploadCipher(fake);
            dBestOurs = nRound == 1 ? dOurs : qMin(dBestOurs, dOurs);
            dMostGrowthMb = qMax(dMostGrowthMb, dGrowthMb);
            std::printf("round %d: ours %.2f s (%.2f s before the archive's transfer began), %.1f MB/s, %.2f s of CPU "
                        "on the client's thread, resident memory grew %.1f MB",
                        nRound, dOurs, double(nUploadStartNs) / 1e9, dMegabytes / dOurs, dOursCpu, dGrowthMb);
            if (dCurl > 0)
            {
                dBestCurl = nRound == 1 || dBestCurl == 0 ? dCurl : qMin(dBestCurl, dCurl);
                std::printf("; curl -F %.2f s, %.1f MB/s, %.2f s of CPU; ours / curl %.2f; TLS as the server "
                            "negotiated it: ours %s, curl's %s",
                            dCurl, dMegabytes / dCurl, dCurlCpu, dOurs / dCurl, ourCipher.constData(),
                            curlCipher.constData());
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        if (bFailed)
            break;
        state.counters["ours_s"] = dBestOurs;
        state.counters["ours_MB_per_s"] = dMegabytes / dBestOurs;
        state.counters["growth_MB"] = dMostGrowthMb;
        std::printf("archive upload, the fastest of %d: %.0f MB in %.2f s, %.1f MB/s; resident memory grew at most "
                    "%.1f MB (goal under 64: %s)\n",
                    ROUNDS, dMegabytes, dBestOurs, dMegabytes / dBestOurs, dMostGrowthMb,
                    dMostGrowthMb < 64 ? "met" : "missed");
        if (dBestCurl > 0)
        {
            state.counters["curl_s"] = dBestCurl;
            state.counters["ours_over_curl"] = dBestOurs / dBestCurl;
            std::printf("curl -F of the same file, the fastest of %d: %.2f s, %.1f MB/s; ours / curl = %.2f (goal at "
                        "most 1.2: %s)\n",
                        ROUNDS, dBestCurl, dMegabytes / dBestCurl, dBestOurs / dBestCurl,
                        dBestOurs / dBestCurl <= 1.2 ? "met" : "missed");
        }
        else
            std::printf("curl is not installed or failed: no anchor figure\n");
        std::fflush(stdout);
    }
    QMetaObject::invokeMethod(
        &fake, [&fake] { fake.moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    CTarvikImzelProcess::setLinksDialogRunner(nullptr);
    tz::test::clearArchives();
}
BENCHMARK(BM_UploadOneGigabyteArchive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MirrorTwoThousandArchives(benchmark::State& state)
{
    if (!tz::test::prepareSettingsServices())
    {
        state.SkipWithError("the catalogue could not be opened");
        return;
    }
    tz::test::initialisedSettings();
    QByteArray list("<?xml version=\"1.0\"?><response>");
    for (int i = 0; i < MIRRORED; ++i)
        list += "<file name=\"trip" + QByteArray::number(i) + ".zip\" dlink=\"https://files.example/disk/h" +
                QByteArray::number(i) + "/trip" + QByteArray::number(i) +
                ".zip.html\" size=\"5000000\" count=\"40\" edate=\"2026-12-01 10:00:00\" cdate=\"2026-11-01 10:00:00\"/>";
    list += "</response>";
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    for (auto _ : state)
    {
        tz::test::clearArchives();
        CTarvikImzelProcess client(2);
        QElapsedTimer timer;
        timer.start();
        const int nResult = client.parseFileList(list);
        const double dOurs = double(timer.nsecsElapsed()) / 1e6;
        const int nFolders = int(db.childFolderRows(COvideraDB::FT_PELTO_FILES).size());
        if (nResult != 0 || nFolders != MIRRORED)
        {
            state.SkipWithError("the list was not mirrored");
            break;
        }
        tz::test::clearArchives();
        // The floor: the same folders made one by one, in one transaction.
        timer.restart();
        for (int i = 0; i < MIRRORED; ++i)
            db.addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES,
                         QStringLiteral("trip%1.zip").arg(i),
                         QStringLiteral("https://files.example/disk/h%1/trip%1.zip.html").arg(i));
        db.commitTransactionRaw();
        const double dPlain = double(timer.nsecsElapsed()) / 1e6;
        tz::test::clearArchives();
        state.counters["ours_ms"] = dOurs;
        state.counters["plain_ms"] = dPlain;
        std::printf("mirror of %d archives: %.0f ms; the same folders made by plain catalogue calls %.0f ms, "
                    "ratio %.2f\n",
                    MIRRORED, dOurs, dPlain, dPlain > 0 ? dOurs / dPlain : 0.0);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_MirrorTwoThousandArchives)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    SINGLETON::runExitHookNow();
    return nResult;
}
