// One tag added to 1000 catalogued JPEG files in one catalogue transaction, as the import and the tag
// editor do: the catalogue links each picture and every file gets its keywords written once. Prints ms
// per picture. And a drop of 300 of them onto a tag: the GUI thread's share against 50 ms, the files after.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <cstdio>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/BenchMain.h"
#include "tools/CMetadataFile.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int g_nPictures = 1000;

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

QList<quint64> cataloguedJpegs(const QString& strFolder)
{
    QDir().mkpath(strFolder);
    const quint64 nFolder = db().addFolderChain(strFolder);
    // Tiny flat pictures on purpose: tagging writes keywords into the file and the catalogue, whose cost
    // does not depend on the pixels here (the file is rewritten whole either way).
    const QImage image = tz::test::quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white);
    QList<quint64> lstIds;
    db().beginTransaction();
    for (int i = 0; i < g_nPictures; ++i)
    {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        const QString strPath = strFolder + QLatin1Char('/') + strName;
        tz::test::writePicture(image, strPath, FIF_JPEG);
        bool bExisted = false;
        lstIds << db().addImage(&bExisted, {nFolder}, strName, strPath, false, false, nullptr, false);
    }
    db().endTransaction();
    return lstIds;
}

void BM_AddOneTagTo1000Jpegs(benchmark::State& state)
{
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/tagging-XXXXXX"));
    const QList<quint64> lstIds = cataloguedJpegs(QDir::cleanPath(dir.path()));
    CContentProvider& provider = CContentProvider::getInstance();
    qint64 nNanoseconds = 0;
    int nRound = 0;
    for (auto _ : state)
    {
        const QStringList lstTags{QStringLiteral("метка %1").arg(++nRound)};
        QElapsedTimer timer;
        timer.start();
        db().beginTransaction();
        for (const quint64 nId : lstIds)
            provider.setKeywords(nId, lstTags, true);
        db().endTransaction();
        nNanoseconds += timer.nsecsElapsed();
    }
    const double dMs = double(nNanoseconds) / 1e6 / (double(state.iterations()) * g_nPictures);
    state.counters["ms_per_picture"] = dMs;
    std::printf("add-only setKeywords of one tag on %d catalogued JPEGs: %.3f ms per picture\n", g_nPictures, dMs);
}
BENCHMARK(BM_AddOneTagTo1000Jpegs)->Unit(benchmark::kMillisecond)->Iterations(3);

// 300 of those pictures dropped onto a tag as the browser drops them: the GUI thread's part (the catalogue
// change, until the drop returns) against the goal of 50 ms, and the files' rewrite that follows on the
// task runner until the last one is written.
void BM_DropOf300OnATag(benchmark::State& state)
{
    constexpr double c_dGoalMs = 50;
    QTemporaryDir dir(tz::test::processRoot() + QStringLiteral("/dropping-XXXXXX"));
    const QList<quint64> lstIds = cataloguedJpegs(QDir::cleanPath(dir.path())).mid(0, 300);
    CContentProvider& provider = CContentProvider::getInstance();
    double dGuiMs = 0;
    double dFilesMs = 0;
    int nRound = 0;
    for (auto _ : state)
    {
        const quint64 nTag = db().addKeyword(QStringLiteral("брошено %1").arg(++nRound));
        QString strDrag = QStringLiteral("copy,0");
        for (const quint64 nId : lstIds)
            strDrag += QLatin1Char(',') + QString::number(nId);
        const FolderItemContainer tag =
            provider.folderItem(nTag, provider.rootFolders(COvideraDB::FT_KEYWORDS));
        QElapsedTimer timer;
        timer.start();
        provider.dropImages(tag, strDrag);
        dGuiMs += timer.nsecsElapsed() / 1e6;
        provider.keywordWriter().waitIdle(600000);
        dFilesMs += timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    dGuiMs /= double(state.iterations());
    dFilesMs /= double(state.iterations());
    state.counters["gui_ms"] = dGuiMs;
    std::printf("drop of 300 pictures on a tag: GUI thread %.1f ms, goal %.0f ms, ratio %.3f; every file written "
                "after %.1f ms\n",
                dGuiMs, c_dGoalMs, dGuiMs / c_dGoalMs, dFilesMs);
}
BENCHMARK(BM_DropOf300OnATag)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    // The catalogue is the process's own: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    g_initMetadataLibrary();
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    if (tz::test::runBenchmarks(argc, argv) != 0)
        return 1;
    CContentProvider::getInstance().destroy();
    return 0;
}
