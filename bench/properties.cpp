// The properties dialog opened over 10,000 selected pictures: its summary reads each picture's size and
// times from the catalogue and stats each file for its attributes, type and folder. Timed against the
// same walk over the same files done by find(1) printing size, time and mode, in the same run.
// Goal: the dialog within twice find's time. Run by hand: build/bin/bench_properties

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "Browser/Settings/CPropertiesFrame.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "support/BenchCatalogue.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"
#include "support/PictureFixtures.h"

namespace
{
// Files, catalogue rows and list items are all counted by this one number, so file IMG_i, the row
// with id nFirst + i and item i stay the same picture.
constexpr int c_nPictures = 10000;
constexpr int c_nRuns = 5;

// Only the constructor is timed: the dialog is never shown, and the clock is read before the
// dialog is destroyed on return.
double openDialog(QList<ImageItemContainer>& lstImages)
{
    QElapsedTimer timer;
    timer.start();
    CPropertiesFrame dialog(&lstImages, nullptr);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The time covers starting the process, the walk and the exit. Output goes to the null device, so
// no terminal slows it down, and the doubled backslash hands find the two characters it turns into
// a line break itself.
double runFind(const QString& strFolder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {strFolder, QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-printf"), QStringLiteral("%s %T@ %m\\n")});
    find.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady() || !tz::bench::catalogue().isOpened())
        return 1;
    QTemporaryDir root;
    const QString strFolder = root.path() + QStringLiteral("/photos");
    QDir().mkpath(strFolder);
    const QString strFirst = strFolder + QStringLiteral("/IMG_0.JPG");
    if (!tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)), strFirst, FIF_JPEG))
        return 1;
    // Starts at 1 because IMG_0 is the source of the copies.
    for (int i = 1; i < c_nPictures; ++i)
        QFile::copy(strFirst, strFolder + QStringLiteral("/IMG_%1.JPG").arg(i));

    COvideraDB& db = tz::bench::catalogue();
    const quint64 nFirst = tz::bench::nextPictureId();
    // Yields x from 0 to c_nPictures - 1: a row is added while x < 9999, so the last is 9999 and
    // there are 10,000 rows.
    const QString strSeries =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<%1) ")
            .arg(c_nPictures - 1);
    db.beginTransaction();
    bool bFilled = tz::bench::runFillStatement(
        QStringLiteral("INSERT INTO Images (ID, ShortName, FullPath) ") + strSeries +
        QStringLiteral("SELECT %1+x, 'IMG_'||x||'.JPG', '%2/IMG_'||x||'.JPG' FROM c").arg(nFirst).arg(strFolder));
    // Tag 21 carries the real byte size of the first file, and 22 and 23 its sides of 64 and 48
    // pixels. %2 is replaced by name before arg() fills %1, so rows without a %2 go through the
    // same code. After one failure the remaining statements are skipped.
    for (const char* szRow : {"SELECT %1+x, 21, %2, '%2' FROM c",
                              "SELECT %1+x, 26, 130000000000000000, "
                              "'130000000000000000' FROM c",
                              "SELECT %1+x, 27, 130000000000000000+x, CAST(130000000000000000+x AS TEXT) FROM c",
                              "SELECT %1+x, 17, 0, 'Описание' FROM c",
                              "SELECT %1+x, 22, 64, '64' FROM c", "SELECT %1+x, 23, 48, '48' FROM c"})
        bFilled = bFilled &&
                  tz::bench::runFillStatement(
                      QStringLiteral("INSERT INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) ") + strSeries +
                      QString::fromUtf8(szRow)
                          .replace(QStringLiteral("%2"), QString::number(QFile(strFirst).size()))
                          .arg(nFirst));
    // endTransaction() stands first in the condition so that the transaction is ended even when a
    // fill statement failed.
    if (!db.endTransaction() || !bFilled)
        return 1;

    CContentProvider& provider = CContentProvider::getInstance();
    std::vector<double> vecOurs;
    std::vector<double> vecFind;
    for (int nRun = 0; nRun < c_nRuns; ++nRun)
    {
        // The items are made anew in each run but before the clock starts, so the dialog's figure
        // leaves out the cost of making them.
        QList<ImageItemContainer> lstImages;
        lstImages.reserve(c_nPictures);
        for (int i = 0; i < c_nPictures; ++i)
            lstImages << provider.imageItem(nFirst + quint64(i));
        vecOurs.push_back(openDialog(lstImages));
        // find runs right after the dialog in every round, so a slow spell of the machine tends to
        // fall on both figures.
        vecFind.push_back(runFind(strFolder));
    }
    const double dOurs = tz::bench::median(vecOurs);
    const double dFind = tz::bench::median(vecFind);
    std::printf("properties over %d pictures: %.1f ms (first opening, metadata read from the catalogue: %.1f ms); "
                "find -printf over the same files: %.1f ms; ratio %.2f (goal at most 2; medians of %d)\n",
                c_nPictures, dOurs, vecOurs.front(), dFind, dOurs / dFind, c_nRuns);
    return 0;
}
