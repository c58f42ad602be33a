// The date navigator's pages over a catalogue of 100 000 dated pictures from 2000 to 2012 (a fifth of them
// in 2009, the busiest year): the year page of 2009 (twelve cells, their folder look-ups, photo counts and
// tool tips) with the provider's caches cold and warm, its twelve month pages, the decade page, and one frame
// of the navigator's zoom from the year page into a month page (both pages transformed and painted). Prints
// milliseconds per page or frame (the median of several) and the cold year page against its goal of 100 ms.
// Run by hand: build/bin/bench_calendar

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "CAnimationTimer.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Trees/CCalendar.h"
#include "Trees/CCalendarBody.h"
#include "Trees/CCalendarButton.h"
#include "support/BenchCatalogue.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
constexpr int c_nPictures = 100000;
constexpr int c_nBusiestYear = 2009;
constexpr int c_nRuns = 7;
constexpr double c_dGoalMs = 100.0;
constexpr int c_nPageWidth = 228;
constexpr int c_nPageHeight = 159;

using tz::bench::runFillStatement;

COvideraDB& db()
{
    return tz::bench::catalogue();
}

// The day a picture was taken: every fifth in 2009, the others spread over the thirteen years.
QDate dateOf(int i)
{
    const quint32 nHash = quint32(i) * 2654435761u;
    if (i % 5 == 0)
        return QDate(c_nBusiestYear, 1, 1).addDays(nHash % 365);
    return QDate(2000, 1, 1).addDays(nHash % 4749);
}

// The pictures and their calendar folders, the way the catalogue files a picture by its date taken: one
// link to its year, one to its month and one to its day.
bool fill()
{
    quint64 nFirst = 0;
    db().execW(COvideraDB::DBC_MAIN, QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM Images"), {},
               DBREAD::value(nFirst));
    ++nFirst;
    if (!runFillStatement(
            QStringLiteral(
                "INSERT INTO Images (ID, ShortName, FullPath) WITH RECURSIVE c(x) AS (SELECT 0 UNION "
                "ALL SELECT x+1 FROM c WHERE x<%1) SELECT %2+x, 'img'||x||'.jpg', '/p/'||(x%500)||'/img'||x||"
                "'.jpg' FROM c")
                .arg(c_nPictures - 1)
                .arg(nFirst)))
        return false;

    std::map<int, quint64> mapYears;
    std::map<std::pair<int, int>, quint64> mapMonths;
    std::map<QDate, quint64> mapDays;
    auto folder = [](quint64 nParent, int nNumber)
    { return db().addFolder(nParent, COvideraDB::FT_CALENDAR, QString::number(nNumber), QString()); };
    db().beginTransaction();
    QStringList lstRows;
    for (int i = 0; i < c_nPictures; ++i)
    {
        const QDate date = dateOf(i);
        quint64& nYear = mapYears[date.year()];
        if (!nYear)
            nYear = folder(COvideraDB::FT_CALENDAR, date.year());
        quint64& nMonth = mapMonths[{date.year(), date.month()}];
        if (!nMonth)
            nMonth = folder(nYear, date.month());
        quint64& nDay = mapDays[date];
        if (!nDay)
            nDay = folder(nMonth, date.day());
        const QString strImage = QString::number(nFirst + quint64(i));
        for (const quint64 nFolder : {nYear, nMonth, nDay})
            lstRows << QStringLiteral("(%1,%2,3)").arg(nFolder).arg(strImage);
        if (lstRows.size() >= 600 || i == c_nPictures - 1)
        {
            if (!runFillStatement(
                    QStringLiteral("INSERT OR REPLACE INTO FolderList (IDFolder, IDImage, TYPE) VALUES ") +
                    lstRows.join(QLatin1Char(','))))
                return false;
            lstRows.clear();
        }
    }
    db().endTransaction();
    std::printf("catalogue: %d pictures, %zu years, %zu months, %zu days\n", c_nPictures, mapYears.size(),
                mapMonths.size(), mapDays.size());
    return true;
}

void dropCaches()
{
    CContentProvider::getInstance().destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Milliseconds to build one page, its cells looking up their folders and counting their photos.
double buildPage(QLM::CALENDAR_STATE eState, const CCalendarDate& date, int* pnPhotos = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    CCalendarBody page(eState, date, c_nPageWidth, c_nPageHeight, nullptr, nullptr);
    const double dMs = double(timer.nsecsElapsed()) / 1e6;
    if (pnPhotos)
    {
        *pnPhotos = 0;
        for (const CCalendarButton* pCell : page.buttons())
            *pnPhotos += pCell->toolTip().section(QLatin1Char(' '), 0, 0).toInt();
    }
    return dMs;
}

double measure(QLM::CALENDAR_STATE eState, const CCalendarDate& date, bool bCold)
{
    std::vector<double> vec;
    if (!bCold)
        buildPage(eState, date); // the provider's caches filled once
    for (int i = 0; i < c_nRuns; ++i)
    {
        if (bCold)
            dropCaches();
        vec.push_back(buildPage(eState, date));
    }
    return tz::bench::median(vec);
}

// One tick of a zoom from the year page into the page of its busiest month, half way: both pages get their
// transforms and opacities and the view's scene is painted, as the animation clock's tick has it done.
double zoomFrame()
{
    // The page size of the other measures: a view of 230 x 200 lays its page out at 228 x 159.
    CCalendar view(nullptr);
    view.resize(c_nPageWidth + 2, 200);
    view.show();
    QCoreApplication::processEvents();
    if (!view.restoreState(QVariantList{0, QDate(c_nBusiestYear, 1, 1), int(QLM::CS_YEAR), int(QLM::CS_YEAR)}))
        return -1;
    CCalendarButton* pMonth = view.body()->buttonByDate(CCalendarDate(QDate(c_nBusiestYear, 3, 1), QLM::CS_MONTH));
    if (!pMonth || !QMetaObject::invokeMethod(pMonth, "signal_doubleClicked") || !view.incomingBody())
        return -1;
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> vec;
    for (int i = 0; i < c_nRuns; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(&view, "slot_Animation", Q_ARG(qreal, 0.5));
        QPainter painter(&image);
        view.scene()->render(&painter, QRectF(image.rect()), view.scene()->sceneRect());
        painter.end();
        vec.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    view.timeLine()->stop();
    return tz::bench::median(vec);
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady() || !db().isOpened() || !fill())
        return 1;

    const CCalendarDate year(QDate(c_nBusiestYear, 1, 1), QLM::CS_YEAR);
    int nPhotos = 0;
    dropCaches();
    buildPage(QLM::CS_YEAR, year, &nPhotos);
    std::printf("year page %d: %d photos in its cells\n", c_nBusiestYear, nPhotos);

    const double dColdYear = measure(QLM::CS_YEAR, year, true);
    const double dWarmYear = measure(QLM::CS_YEAR, year, false);
    std::printf("year page, cold caches:   %8.2f ms (goal %.0f ms, ratio %.3f)\n", dColdYear, c_dGoalMs,
                dColdYear / c_dGoalMs);
    std::printf("year page, warm caches:   %8.2f ms\n", dWarmYear);

    double dColdMonths = 0;
    double dWarmMonths = 0;
    for (int nMonth = 1; nMonth <= 12; ++nMonth)
    {
        const CCalendarDate month(QDate(c_nBusiestYear, nMonth, 1), QLM::CS_MONTH);
        const double dCold = measure(QLM::CS_MONTH, month, true);
        const double dWarm = measure(QLM::CS_MONTH, month, false);
        dColdMonths += dCold;
        dWarmMonths += dWarm;
        std::printf("month page %02d.%d: cold %8.2f ms, warm %8.2f ms\n", nMonth, c_nBusiestYear, dCold, dWarm);
    }
    std::printf("twelve month pages:       cold %8.2f ms, warm %8.2f ms\n", dColdMonths, dWarmMonths);

    CCalendarDate decade(QLM::CS_DECADE);
    decade.setDecade(c_nBusiestYear);
    std::printf("decade page, cold caches: %8.2f ms\n", measure(QLM::CS_DECADE, decade, true));
    std::printf("decade page, warm caches: %8.2f ms\n", measure(QLM::CS_DECADE, decade, false));
    std::printf("zoom frame, year into month page (transforms and paint of both pages): %8.2f ms\n", zoomFrame());

    dropCaches();
    return 0;
}
