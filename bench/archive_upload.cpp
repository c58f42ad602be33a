// The file-host upload over loopback TLS: a 1 GB archive sent by the client's whole road (storage address,
// session check, the archive streamed from disk as one multipart part, the answer, the catalogue folder) to
// the local test service, which counts long bodies instead of keeping them and answers on a thread of its
// own; our time, MB/s and the growth of our resident memory during it, against `curl -F` posting the same
// file as a form to the same server in the same run, and the ratio of our time to curl's (goals: at most
// 1.2, growth under 64 MB). Then the mirror of a file list of 2,000 archives into 2,000 type-7 folders, in
// ms, beside the same 2,000 folders made by plain catalogue calls. Without curl there is no anchor figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>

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
    if (!tz::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 600000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 0;
    return double(timer.nsecsElapsed()) / 1e9;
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
        // curl first: a finished upload of ours deletes its archive.
        const double dCurl = curlSeconds(fake, strArchive);

        CTarvikImzelProcess client(1);
        client.setCookies({QStringLiteral("Session_id=3:abc; path=/")});
        client.setArchivePath(strArchive);
        client.setArchiveName(QStringLiteral("big.zip"));
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        platform::resetPeakResident();
        const quint64 nBase = platform::peakResidentBytes();
        QElapsedTimer timer;
        timer.start();
        // The archive's own transfer starts with its line in the upload window.
        qint64 nUploadStartNs = 0;
        QObject::connect(&client, &CTarvikImzelProcess::signal_ChangePhoto, &client,
                         [&] { nUploadStartNs = timer.nsecsElapsed(); });
        client.peltoGetUrlBegin();
        if (!tz::test::waitUntil([&] { return !spyDone.isEmpty(); }, 600000) || !spyDone[0][0].toBool() ||
            !boxes.boxes.isEmpty())
        {
            state.SkipWithError("the upload failed");
            break;
        }
        const double dOurs = double(timer.nsecsElapsed()) / 1e9;
        const double dGrowthMb = double(platform::peakResidentBytes() - nBase) / (1 << 20);
        state.counters["ours_s"] = dOurs;
        state.counters["ours_MB_per_s"] = dMegabytes / dOurs;
        state.counters["growth_MB"] = dGrowthMb;
        std::printf("archive upload: %.0f MB in %.2f s (%.2f s before the archive's transfer began), %.1f MB/s; "
                    "resident memory grew %.1f MB (goal under 64: %s)\n",
                    dMegabytes, dOurs, double(nUploadStartNs) / 1e9, dMegabytes / dOurs, dGrowthMb,
                    dGrowthMb < 64 ? "met" : "missed");
        if (dCurl > 0)
        {
            state.counters["curl_s"] = dCurl;
            state.counters["ours_over_curl"] = dOurs / dCurl;
            std::printf("curl -F of the same file: %.2f s, %.1f MB/s; ours / curl = %.2f (goal at most 1.2: %s)\n",
                        dCurl, dMegabytes / dCurl, dOurs / dCurl, dOurs / dCurl <= 1.2 ? "met" : "missed");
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
