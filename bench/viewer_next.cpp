// Milliseconds to the painted next picture over 30 camera-like 24 MP JPEGs in a 1920 x 1080 viewer:
// "warm_ms" from the end of the 300 ms switching delay (when the user has stopped stepping), with the
// neighbours pre-decoded by the viewer's own pre-load (the previous step waited for it); "cold_ms" from the
// step itself with the switching delay off and the decoded-picture cache emptied before the step, so that
// the whole decode is measured. The anchor is
// vipsthumbnail's reduction of the same file to 1920 pixels ("vips_ms"), and "cold_ratio" cold over it.
// The goal: warm under 100 ms after the delay, cold ratio at most 1.2.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vector>

#include "Browser/List/CImageViewer.h"
#include "Cache/CCache.h"
#include "Provider/CContentExtractor.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Viewer/Frame/CFrame.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/BenchMain.h"
#include "support/CameraPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/Figures.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
const int c_nPictures = qEnvironmentVariableIntValue("TZ_BENCH_PICTURES") > 0
                            ? qEnvironmentVariableIntValue("TZ_BENCH_PICTURES")
                            : 30;
const QSize c_szPicture(6000, 4000);

// Notes the moment the switch reaches the picture view.
class CTimedViewer : public VIEWER::CFrame
{
public:
    QElapsedTimer m_oSwitched;
    bool m_bSwitched = false;

protected:
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override
    {
        m_oSwitched.start();
        m_bSwitched = true;
        return VIEWER::CFrame::_resetCurrentImage(next, prev);
    }
};

struct SFixture
{
    QTemporaryDir dir;
    std::unique_ptr<tz::test::SProviderSetup> pSetup;
    QList<ImageItemContainer> lstImages;
    QStringList lstPaths;
};

std::unique_ptr<SFixture> g_pFixture;

SFixture& fixture()
{
    if (!g_pFixture)
        g_pFixture = std::make_unique<SFixture>();
    SFixture& s = *g_pFixture;
    if (s.lstPaths.isEmpty())
    {
        s.lstPaths = tz::bench::writeCameraFolder(s.dir.path(), c_nPictures, c_szPicture, 8);
        s.pSetup = std::make_unique<tz::test::SProviderSetup>();
        for (int i = 0; i < s.lstPaths.size(); ++i)
        {
            const quint64 nId = quint64(i + 1);
            s.pSetup->pCatalog->addImage(nId, QFileInfo(s.lstPaths[i]).fileName(), s.lstPaths[i], 1);
            s.pSetup->pCatalog->setSortValue(nId, QLM::MF_WIDTH, c_szPicture.width());
            s.pSetup->pCatalog->setSortValue(nId, QLM::MF_HEIGHT, c_szPicture.height());
            s.lstImages << CContentProvider::getInstance().imageItem(nId);
        }
    }
    return s;
}

// The picture is painted once the view's picture item draws a decode that fills the fitted picture (the
// cache may already have let the bitmap go again to make room for the neighbours).
bool waitPainted(CTimedViewer& viewer, const ImageItemContainer& image)
{
    QWidget* pViewport = viewer.mainView()->viewport();
    // A real decode, not the stored thumbnail: at least two thirds of the fitted width (the view's own request
    // may be answered below the fitted size).
    const int nFitted = c_szPicture.scaled(pViewport->size(), Qt::KeepAspectRatio).width();
    const QSize szFit(nFitted * 2 / 3, 0);
    const auto painted = [&]
    {
        VIEWER::CScene* pScene = viewer.mainView()->viewScene();
        CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
        return viewer.m_bSwitched && pItem && pItem->image() == image &&
               pItem->drawableImage().width() >= szFit.width() - 1;
    };
    const bool bReady = QTest::qWaitFor(
        [&]
        {
            pViewport->repaint();
            return painted();
        },
        30000);
    if (!bReady)
    {
        VIEWER::CScene* pScene = viewer.mainView()->viewScene();
        CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
        const TIfaceContainer<CFIBitmap> cached = image.getIface()->cachedImage();
        qWarning("not painted: view %d x %d switched %d, item %d same %d drawn %d wanted %d cached %d",
                 pViewport->width(), pViewport->height(), int(viewer.m_bSwitched), int(pItem != nullptr),
                 int(pItem && pItem->image() == image), pItem ? pItem->drawableImage().width() : -1, szFit.width(),
                 cached.isEmpty() ? -1 : cached->width());
    }
    return bReady;
}

double g_dVipsMs = 0;

void vipsAnchor(benchmark::State& state)
{
    SFixture& f = fixture();
    const QString strOut = f.dir.filePath(QStringLiteral("vips_out.jpg"));
    std::vector<double> vecMs;
    int i = 0;
    for (auto _ : state)
    {
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(QStringLiteral("vipsthumbnail"), {f.lstPaths[i++ % c_nPictures], QStringLiteral("--size"),
                                                            QStringLiteral("1920"), QStringLiteral("-o"), strOut});
        vecMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    g_dVipsMs = tz::bench::median(vecMs);
    state.counters["vips_ms"] = g_dVipsMs;
}

void nextPicture(benchmark::State& state)
{
    const bool bWarm = state.range(0) != 0;
    SFixture& f = fixture();
    CTimedViewer viewer;
    viewer.resize(1920, 1080);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
    {
        state.SkipWithError("the viewer did not show");
        return;
    }
    // Cold, the switch happens at the step itself: nothing of the picture is decoded before it is asked for.
    if (!bWarm)
        viewer.enableSwitchingTimeout(-1);
    VIEWER::OPEN_DATA data;
    data.lstImages = f.lstImages;
    data.nCurrent = 0;
    viewer.loadImages(&data);
    if (!waitPainted(viewer, viewer.currentImage()))
    {
        state.SkipWithError("the first picture was not painted");
        return;
    }
    std::vector<double> vecMs;
    for (auto _ : state)
    {
        if (bWarm)
        {
            // The pre-load of the step before has finished.
            (void)QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 60000);
        }
        else
        {
            CContentExtractor::getInstance().request({}, QSize(1, 1));
            (void)QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 60000);
            for (const quint64 nId : CCache::getInstance().imageIds())
                CCache::getInstance().remove(qint64(nId));
        }
        viewer.m_bSwitched = false;
        viewer.slot_showNext();
        const ImageItemContainer image = viewer.currentImage();
        if (!waitPainted(viewer, image))
        {
            state.SkipWithError("the picture was not painted");
            break;
        }
        vecMs.push_back(double(viewer.m_oSwitched.nsecsElapsed()) / 1e6);
        state.SetIterationTime(vecMs.back() / 1000.0);
    }
    const double dMs = tz::bench::median(vecMs);
    state.counters[bWarm ? "warm_ms" : "cold_ms"] = dMs;
    state.counters["vips_ms"] = g_dVipsMs;
    if (!bWarm)
        state.counters["cold_ratio"] = g_dVipsMs > 0 ? dMs / g_dVipsMs : 0.0;
}
BENCHMARK(vipsAnchor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(nextPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty())
        qWarning("vipsthumbnail is missing: the anchor reads 0");
    tz::test::prepareSettingsServices();
    CSettings::getInstance().setValue(CSettings::SETTING_SEEN_VIEWER, QString(), true);
    const int nResult = tz::test::runBenchmarks(argc, argv);
    CContentExtractor::getInstance().request({}, QSize(1, 1));
    (void)QTest::qWaitFor([] { return CContentExtractor::getInstance().pendingCount() == 0; }, 60000);
    // The items go before the application does.
    g_pFixture.reset();
    return nResult;
}
