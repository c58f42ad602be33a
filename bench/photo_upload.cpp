// The photo upload over loopback TLS: 20 catalogued pictures of 5 MB sent as they are (start, pieces of
// 64,000 bytes, checksum and finish per picture) to the local test service, our time and MB/s; against it
// `curl -F` posting each file once as a multipart form to the same server in the same run, one process per
// file, and the ratio ours / curl (goal at most 2.0). Without curl there is no anchor figure.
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

#include "DB/COvideraDB.h"
#include "Integration/CTarvikImzelProcess.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "support/BenchMain.h"
#include "support/FakeServices.h"
#include "support/GuiFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/TSingleton.h"

namespace
{
using tz::test::SScriptedReply;

constexpr int PICTURES = 20;
constexpr int PICTURE_BYTES = 5'000'000;

using tz::test::okReply;

void scriptService(tz::test::CFakeServices& fake)
{
    tz::test::scriptPhotoSignIn(fake, "<response><album id=\"31\"><title>Лето</title></album></response>");
    tz::test::scriptPhotoUploads(fake);
    fake.script("/form", okReply("<response status=\"ok\"/>"));
}

// The pictures' files filled with nBytes each (sent as they are, their content needs no decoding) and their
// catalogue sizes set to match.
bool fillPictures(const QList<ImageItemContainer>& lstItems, int nBytes, QStringList& lstPaths)
{
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    QByteArray data(nBytes, Qt::Uninitialized);
    quint32 nValue = 7;
    for (char& c : data)
    {
        nValue = nValue * 1664525u + 1013904223u;
        c = char(nValue >> 24);
    }
    for (const ImageItemContainer& item : lstItems)
    {
        ImageItemContainer copy = item;
        const QString strPath = copy->name(true);
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != nBytes)
            return false;
        db.setMetadataW(copy->id(), COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(nBytes), 0);
        lstPaths << strPath;
    }
    return true;
}

// Seconds for one curl process per file posting it as a form; 0 when curl is missing or a post failed.
double curlSeconds(const tz::test::CFakeServices& fake, const QStringList& lstPaths)
{
    const QString strCurl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (strCurl.isEmpty())
        return 0;
    const QString strUrl = QStringLiteral("https://%1/form").arg(fake.hostValue());
    QElapsedTimer timer;
    timer.start();
    for (const QString& strPath : lstPaths)
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // No "Expect: 100-continue" wait: the server answers once the whole body is in.
        process.start(strCurl, {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), fake.caPath(),
                                QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-F"),
                                QStringLiteral("query-type=photo-form"), QStringLiteral("-F"),
                                QStringLiteral("file=@") + strPath, strUrl});
        if (!tz::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 120000) ||
            process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return 0;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_UploadTwentyPictures(benchmark::State& state)
{
    if (!tz::test::prepareSettingsServices())
    {
        state.SkipWithError("the catalogue could not be opened");
        return;
    }
    CSettings& settings = tz::test::initialisedSettings();
    settings.clearImzelSession();
    settings.setValue(CSettings::SETTING_WND_IMZEL_EXPORT, QStringLiteral("bigFotoWhatDo"), 0);
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/upload-XXXXXX"));
    tz::test::CFakeServices fake;
    if (!tz::test::serveHere(fake))
    {
        state.SkipWithError(qPrintable(fake.error()));
        return;
    }
    fake.bKeepAlive = true;
    scriptService(fake);
    tz::test::SSignInDialogScript dialog;
    dialog.nSignIns = 1000;
    tz::test::CBoxRecorder boxes;
    CTarvikImzelProcess::setUploadLinksRunner([](QWidget*, const SUploadLinks&) {});
    const QList<ImageItemContainer> lstItems = tz::test::cataloguedPictures(dir.filePath(QStringLiteral("pictures")), PICTURES);
    QStringList lstPaths;
    if (lstItems.size() != PICTURES || !fillPictures(lstItems, PICTURE_BYTES, lstPaths))
    {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    // The server answers on a thread of its own, as a remote one would, not between the client's steps.
    QThread serverThread;
    fake.moveToThread(&serverThread);
    serverThread.start();
    const double dMegabytes = double(PICTURES) * PICTURE_BYTES / 1e6;
    for (auto _ : state)
    {
        CTarvikImzelProcess client(0);
        QSignalSpy spyAuth(&client, &CTarvikImzelProcess::signal_Auth);
        client.authBegin(nullptr, QString());
        if (!tz::test::waitUntil([&] { return !spyAuth.isEmpty(); }) || !spyAuth[0][0].toBool())
        {
            state.SkipWithError("the sign-in failed");
            break;
        }
        QSignalSpy spyDone(&client, &CTarvikImzelProcess::signal_Done);
        QElapsedTimer timer;
        timer.start();
        client.upload(nullptr, lstItems);
        if (!tz::test::waitUntil([&] { return !spyDone.isEmpty(); }, 600000) || !spyDone[0][0].toBool() ||
            !boxes.boxes.isEmpty())
        {
            state.SkipWithError("the upload failed");
            break;
        }
        const double dOurs = double(timer.nsecsElapsed()) / 1e9;
        state.counters["ours_s"] = dOurs;
        state.counters["ours_MB_per_s"] = dMegabytes / dOurs;
        std::printf("photo upload: %d pictures of %d bytes in %.2f s, %.1f MB/s\n", PICTURES, PICTURE_BYTES, dOurs,
                    dMegabytes / dOurs);
        const double dCurl = curlSeconds(fake, lstPaths);
        if (dCurl > 0)
        {
            state.counters["curl_s"] = dCurl;
            state.counters["ours_over_curl"] = dOurs / dCurl;
            std::printf("curl -F, each file once: %.2f s, %.1f MB/s; ours / curl = %.2f (goal at most 2.0)\n", dCurl,
                        dMegabytes / dCurl, dOurs / dCurl);
        }
        else
            std::printf("curl is not installed or failed: no anchor figure\n");
        std::fflush(stdout);
    }
    QMetaObject::invokeMethod(
        &fake, [&fake] { fake.moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    CTarvikImzelProcess::setUploadLinksRunner(nullptr);
    settings.clearImzelSession();
}
BENCHMARK(BM_UploadTwentyPictures)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    SINGLETON::runExitHookNow();
    return nResult;
}
