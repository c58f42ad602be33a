// The file-hosting archive tree over 2 000 archives of a real catalogue (type-7 folders under root 7, each
// holding 1 to 30 picture rows, grouped by the tree family under 20 month rows), shown offscreen at 200 x 600
// in the program's style and scrolled from the top to the bottom page by page, each page painted at once: the
// rows' text pictures, the count lines, the copy buttons (the first page makes them; those of the rows
// leaving the view serve the rows coming in) and the scroll bar. Prints the median and the worst page against
// the 16 ms frame budget, and their ratio (goal at most 0.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "CGUIControls.h"
#include "CStyle.h"
#include "DB/COvideraDB.h"
#include "Integration/PeltoArchive/CTree.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "Settings/CSettings.h"
#include "support/BenchMain.h"
#include "support/Figures.h"
#include "support/TestEnvironment.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

namespace
{
constexpr int g_nArchives = 2000;
constexpr double g_dBudgetMs = 16.0;
constexpr double g_dGoal = 0.5;

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// The archives as the upload's end writes them, with picture rows linked to each (the tree reads rows and
// links only, so the pictures' files are not made).
void fillArchives()
{
    db().beginTransaction();
    for (int i = 0; i < g_nArchives; ++i)
    {
        const QString strName = QStringLiteral("Архив %1 - поездка").arg(i, 4, 10, QLatin1Char('0'));
        const quint64 nFolder = db().addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, strName,
                                               QStringLiteral("https://files.example/disk/k%1/a.zip.html").arg(i));
        // The upload time, which lists and groups the archives: one month per 100 archives.
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(QDate(2020, 1, 1).addMonths(i / 100), QTime(12, 0))) + i;
        db().setMetadataW(nFolder, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nTime), quint64(nTime));
    }
    db().endTransaction();
    // Each picture row carries its archive's id in its hash column, so that one pass links them all.
    const QString strImages =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<29) "
                       "INSERT INTO Images (OrigFormat, Hash, ShortName, FullPath) SELECT 2, f.ID, 'p'||x||'.jpg', "
                       "'/archive-bench/'||f.ID||'/p'||x||'.jpg' FROM FolderNames f, c WHERE f.TYPE=?1 AND f.ID<>?1 "
                       "AND x < 1 + f.ID % 30");
    const QString strLinks = QStringLiteral(
        "INSERT INTO FolderList (IDFolder, IDImage, TYPE) SELECT CAST(i.Hash AS integer), i.ID, ?1 FROM Images i "
        "WHERE substr(i.FullPath, 1, 15)='/archive-bench/'");
    const int nImages = db().execW(COvideraDB::DBC_MAIN, strImages, {qint64(COvideraDB::FT_PELTO_FILES)});
    const int nLinks = db().execW(COvideraDB::DBC_MAIN, strLinks, {qint64(COvideraDB::FT_PELTO_FILES)});
    if (nImages != SQLITE_OK || nLinks != SQLITE_OK)
        std::printf("picture rows not written (%d, %d)\n", nImages, nLinks);
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);
}

// By the time the archive frame opens, the program has drawn text in the settings fonts (the main window's
// tool buttons, the viewer's lines) and read its pictures: the first page is timed in that state, not with
// the fonts and the picture reader loaded for the first time in the process.
void warmAsTheProgram()
{
    const QString strLabels[] = {QStringLiteral("Добавить фотографии"),
                                 QStringLiteral("Печать"),
                                 QStringLiteral("Слайд-шоу"),
                                 QStringLiteral("Опубликовать в интернете"),
                                 QStringLiteral("Выбрано 10 фотографий, 7.74 Кб"),
                                 QStringLiteral("Декабрь 2026")};
    for (CSettings::SETTING_ID eFont : {CSettings::SETTING_FONT_98, CSettings::SETTING_FONT_103})
        for (const QString& strLabel : strLabels)
            g_getTextPixmap(0, strLabel, CSettings::getInstance().value(eFont, QString()).value<QFont>(), Qt::ElideNone,
                            Qt::black, Qt::transparent, 3, Qt::AlignCenter);
    CSettings::getInstance().pixmap(CSettings::IMG_TREE_ICN_COLLAPSE_CLOSED);
    CSettings::getInstance().pixmap(CSettings::IMG_TREE_ICN_COLLAPSE_OPENED);
}

void BM_ArchiveTreeScroll(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto pTree = std::make_unique<INTEGRATION::PELTO_ARCHIVE::CTree>();
        pTree->header()->hide();
        pTree->resize(200, 600);
        // Not painted while the rows load: the first page below is the view's first paint.
        pTree->setUpdatesEnabled(false);
        pTree->show();
        QElapsedTimer wait;
        wait.start();
        // Every month row in and expanded with its archives.
        const auto archiveRows = [&]
        {
            int n = 0;
            QAbstractItemModel* pModel = pTree->model();
            for (int i = 0; pModel && i < pModel->rowCount(); ++i)
                n += pTree->isExpanded(pModel->index(i, 0)) ? pModel->rowCount(pModel->index(i, 0)) : 0;
            return n;
        };
        while (archiveRows() < g_nArchives && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        const int nRows = archiveRows();
        pTree->setUpdatesEnabled(true);
        QScrollBar* pBar = pTree->verticalScrollBar();
        std::vector<double> lstMs;
        // The first page is the view's first paint at the top, which makes the buttons and the text pictures.
        for (int nValue = 0;; nValue += pBar->pageStep())
        {
            QElapsedTimer timer;
            timer.start();
            if (nValue > 0)
                pBar->setValue(std::min(nValue, pBar->maximum()));
            pTree->viewport()->repaint();
            QCoreApplication::processEvents();
            lstMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (nValue >= pBar->maximum())
                break;
        }
        const double dMedian = tz::bench::median(lstMs);
        const auto itWorst = std::max_element(lstMs.begin(), lstMs.end());
        const double dWorst = lstMs.empty() ? 0 : *itWorst;
        std::printf(
            "archive tree, %d rows, %zu pages: median %.2f ms, worst %.2f ms (page %td) against the %.0f ms frame; "
            "ratio median %.2f, worst %.2f (goal at most %.1f: median %s, worst %s)\n",
            nRows, lstMs.size(), dMedian, dWorst, itWorst - lstMs.begin(), g_dBudgetMs, dMedian / g_dBudgetMs,
            dWorst / g_dBudgetMs, g_dGoal, dMedian / g_dBudgetMs <= g_dGoal ? "met" : "missed",
            dWorst / g_dBudgetMs <= g_dGoal ? "met" : "missed");
    }
}
BENCHMARK(BM_ArchiveTreeScroll)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    // The catalogue is the process's own: only ever in a temporary profile.
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    // The program's own style, as start-up installs it: its scroll bar is painted at every page.
    QApplication::setStyle(new CVistaStyle);
    g_initMetadataLibrary();
    CSettings::getInstance().init(0);
    CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
    fillArchives();
    warmAsTheProgram();
    const int nResult = tz::test::runBenchmarks(argc, argv);
    CContentProvider::getInstance().destroy();
    return nResult != 0 ? 1 : 0;
}
