// The archive of a file-host upload: 200 camera-like JPEGs of about 5 MB (one 12-megapixel scene, copied
// with a few bytes of its own at the end of each copy, so that every file differs) packed by
// CPeltoArchiveMaker on its thread, against `zip -q -j` of the same files at its default level in the same
// run; median of three each, MB/s and the ratio of our time to zip's (goal at most 1.2). Then
// defaultArchiveName over 5,000 catalogued pictures of one album with shooting dates and a camera model,
// in ms, beside the same two metadata reads per picture alone. Without zip there is no anchor figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "DB/COvideraDB.h"
#include "Integration/CPeltoArchiveMaker.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/Figures.h"
#include "support/GuiFixtures.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/FileTime.h"
#include "tools/TSingleton.h"

namespace
{
constexpr int PICTURES = 200;
constexpr int RUNS = 3;
constexpr int NAMED_PICTURES = 5000;

// The pictures in strFolder: one camera scene written once, then copied with its index appended.
QStringList writePictures(const QString& strFolder, qint64& nTotal)
{
    nTotal = 0;
    QStringList lst;
    const QString strFirst = strFolder + QStringLiteral("/IMG_0000.JPG");
    tz::bench::SCameraPicture picture;
    // A 12-megapixel picture at the quality of a camera's finest setting: about 5 MB.
    picture.nQuality = 96;
    if (!tz::bench::writeCameraPicture(strFirst, picture))
        return {};
    QFile first(strFirst);
    if (!first.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = first.readAll();
    for (int i = 0; i < PICTURES; ++i)
    {
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(strPath);
        // Bytes after the end marker, which every reader skips.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
            file.write(QByteArray::number(i).rightJustified(8, '#')) != 8)
            return {};
        nTotal += data.size() + 8;
        lst << strPath;
    }
    return lst;
}

// Seconds for our packer; 0 when the archive was not written whole.
double ourSeconds(const QString& strArchive, const QStringList& lstFiles)
{
    QFile::remove(strArchive);
    QElapsedTimer timer;
    timer.start();
    CPeltoArchiveMaker maker(strArchive, lstFiles);
    maker.start();
    maker.wait();
    const double dSeconds = double(timer.nsecsElapsed()) / 1e9;
    const bool bWhole = maker.isWritten() && maker.packedIndexes().size() == lstFiles.size();
    QFile::remove(strArchive);
    return bWhole ? dSeconds : 0;
}

// Seconds for `zip -q -j` of the same files; 0 when zip is missing or failed.
double zipSeconds(const QString& strArchive, const QStringList& lstFiles)
{
    const QString strZip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (strZip.isEmpty())
        return 0;
    QFile::remove(strArchive);
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(strZip, QStringList{QStringLiteral("-q"), QStringLiteral("-j"), strArchive} + lstFiles);
    const bool bOk = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    const double dSeconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(strArchive);
    return bOk ? dSeconds : 0;
}

void BM_PackTwoHundredPictures(benchmark::State& state)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/packing-XXXXXX"));
    qint64 nTotal = 0;
    const QStringList lstFiles = dir.isValid() ? writePictures(dir.path(), nTotal) : QStringList();
    if (lstFiles.size() != PICTURES)
    {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    const double dMegabytes = double(nTotal) / 1e6;
    const QString strOurs = dir.filePath(QStringLiteral("ours.zip"));
    const QString strTheirs = dir.filePath(QStringLiteral("zip.zip"));
    for (auto _ : state)
    {
        std::vector<double> vecOurs;
        std::vector<double> vecZip;
        // By turns, so that both meet the same state of the disk cache and the machine.
        for (int i = 0; i < RUNS; ++i)
        {
            vecOurs.push_back(ourSeconds(strOurs, lstFiles));
            vecZip.push_back(zipSeconds(strTheirs, lstFiles));
        }
        const double dOurs = tz::bench::median(vecOurs);
        const double dZip = tz::bench::median(vecZip);
        if (dOurs <= 0)
        {
            state.SkipWithError("our archive was not written");
            break;
        }
        state.counters["ours_s"] = dOurs;
        state.counters["ours_MB_per_s"] = dMegabytes / dOurs;
        std::printf("packing: %d pictures of %.1f MB, %.0f MB: ours %.2f s (%.1f MB/s)", PICTURES, dMegabytes / PICTURES,
                    dMegabytes, dOurs, dMegabytes / dOurs);
        if (dZip > 0)
        {
            state.counters["zip_s"] = dZip;
            state.counters["ours_over_zip"] = dOurs / dZip;
            std::printf(", zip -q -j %.2f s (%.1f MB/s); ours / zip = %.2f (goal at most 1.2: %s)\n", dZip,
                        dMegabytes / dZip, dOurs / dZip, dOurs / dZip <= 1.2 ? "met" : "missed");
        }
        else
            std::printf("; zip is not installed or failed: no anchor figure\n");
        std::fflush(stdout);
    }
}
BENCHMARK(BM_PackTwoHundredPictures)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DefaultNameOfFiveThousand(benchmark::State& state)
{
    if (!tz::test::prepareSettingsServices())
    {
        state.SkipWithError("the catalogue could not be opened");
        return;
    }
    tz::test::initialisedSettings();
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/naming-XXXXXX"));
    const QList<ImageItemContainer> lstItems =
        tz::test::cataloguedPictures(dir.filePath(QStringLiteral("trip")), NAMED_PICTURES);
    if (lstItems.size() != NAMED_PICTURES)
    {
        state.SkipWithError("the pictures could not be catalogued");
        return;
    }
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    // One album of them all, shot over a fortnight with one camera.
    const quint64 nAlbum = db.addFolder(COvideraDB::FT_EVENTS, COvideraDB::FT_EVENTS, QStringLiteral("Алтай"), QString());
    const qint64 nStart = g_dateTimeToFileTime(QDateTime(QDate(2026, 7, 1), QTime(9, 0)));
    for (int i = 0; i < lstItems.size(); ++i)
    {
        ImageItemContainer item = lstItems[i];
        const qint64 nTaken = nStart + qint64(i) * 240 * 10'000'000LL;
        db.setMetadataW(item->id(), COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTaken), quint64(nTaken));
        db.setMetadataW(item->id(), COvideraDB::DBI_IMAGE, QLM::MF_MODEL, QStringLiteral("Canon EOS 80D"), 0);
        if (nAlbum != 0)
            db.addToFolder(nAlbum, item->id(), COvideraDB::FT_EVENTS);
    }
    db.commitTransactionRaw();
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_EVENTS);
    const QList<ImageItemContainer> lstFresh = [&] {
        QList<ImageItemContainer> lst;
        for (ImageItemContainer item : lstItems)
            lst << CContentProvider::getInstance().imageItem(item->id());
        return lst;
    }();
    for (auto _ : state)
    {
        CTarvikImzelProcess client(1);
        client.setItems(lstFresh);
        QString strName;
        const double dOurs = tz::bench::medianMs(RUNS, [&] { strName = client.defaultArchiveName(); });
        // The floor: the same two metadata reads per picture, nothing else.
        int nSeen = 0;
        const double dReads = tz::bench::medianMs(RUNS, [&] {
            for (ImageItemContainer item : lstFresh)
                nSeen += item->metadata(QLM::MF_DATE_TAKEN).size() + item->metadata(QLM::MF_MODEL).size() > 0;
        });
        state.counters["ours_ms"] = dOurs;
        state.counters["reads_ms"] = dReads;
        std::printf("default archive name of %d pictures: %.1f ms (\"%s\"); their metadata reads alone %.1f ms, "
                    "ratio %.2f\n",
                    NAMED_PICTURES, dOurs, qPrintable(strName), dReads, dReads > 0 ? dOurs / dReads : 0.0);
        std::fflush(stdout);
        benchmark::DoNotOptimize(nSeen);
    }
}
BENCHMARK(BM_DefaultNameOfFiveThousand)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    SINGLETON::runExitHookNow();
    return nResult;
}
