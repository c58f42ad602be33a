// The editor's preview exchange over a 24 MP camera-like picture: the editor at 1920 x 1080 with the
// colour-tone tool ("plgBtn_9") open, the time from a change of its temperature slider to the view's new
// preview painted, at fit and at 100 %, median and worst, and how many changes got no preview. The anchor
// in the same run is OpenCV called directly on the same picture: cv::resize (INTER_AREA) of the visible
// part to the size the view asks for, then the tool's own makePreview on it. Goal: at most 1.5 times the
// anchor, and under 100 ms at fit.

#include <QAbstractButton>
#include <QEvent>
#include <QSlider>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "CCmdManager.h"
#include "Editor/Frame/CFrame.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CColorCorrection.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/EditorRuns.h"
#include "support/GuiFixtures.h"
#include "support/ProcessorRuns.h"

namespace
{
constexpr int c_nChanges = 15;
constexpr int c_nWaitMs = 5000;
const QLM::CMD_IDS c_eColourTone = QLM::CMD_IDS(1004);

// Notes the preview each paint of the view's viewport draws, and when the window's update that painted it
// (the paint of every widget due, then the flush to the window system) ended. Events handled after that
// update in the same pass of the event loop are no part of the preview's way to the screen.
class CPaintCounter : public QObject
{
public:
    CPaintCounter(VIEWER::CMainView* pView, QWidget* pWindow) : m_pView(pView), m_pWindow(pWindow) {}
    qint64 m_nPaintedKey = 0;
    qint64 m_nPaintAt = 0;
    qint64 m_nShownAt = 0;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pView->viewport() && pEvent->type() == QEvent::Paint)
        {
            const QImage preview = m_pView->previewImage();
            m_nPaintAt = tz::bench::nowNs();
            if (m_bInUpdate)
                m_nKeyInUpdate = preview.isNull() ? 0 : preview.cacheKey();
            else
            {
                // Painted outside a window update: shown as the paint starts, as near as can be told.
                m_nPaintedKey = preview.isNull() ? 0 : preview.cacheKey();
                m_nShownAt = m_nPaintAt;
            }
        }
        else if (pWatched == m_pWindow && pEvent->type() == QEvent::UpdateRequest && !m_bInUpdate)
        {
            m_bInUpdate = true;
            m_nKeyInUpdate = -1;
            pWatched->event(pEvent);
            m_bInUpdate = false;
            if (m_nKeyInUpdate != -1)
            {
                m_nPaintedKey = m_nKeyInUpdate;
                m_nShownAt = tz::bench::nowNs();
            }
            return true;
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    VIEWER::CMainView* m_pView;
    QWidget* m_pWindow;
    bool m_bInUpdate = false;
    qint64 m_nKeyInUpdate = -1;
};

struct SFigures
{
    QList<double> lstOurs;
    QList<double> lstAnchor;
    // Where ours goes: the view's capture of the visible part on the GUI thread.
    QList<double> lstCapture;
    // ... and the paint of the view that shows the preview.
    QList<double> lstPaint;
    int nDropped = 0;
};

// Runs the event loop until fnDone holds (checked after each batch of events) or nMs pass.
bool runUntil(const std::function<bool()>& fnDone, int nMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!fnDone())
    {
        if (timer.elapsed() > nMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One slider change to the view's new preview painted; negative when none came.
double changeToPaintedMs(QSlider* pSlider, int nValue, VIEWER::CMainView* pView, CPaintCounter& paints,
                         SFigures& figures)
{
    const qint64 nKey = pView->previewImage().cacheKey();
    const qint64 nStart = tz::bench::nowNs();
    pSlider->setValue(nValue);
    const bool bPainted =
        runUntil([&] { return paints.m_nPaintedKey != 0 && paints.m_nPaintedKey != nKey; }, c_nWaitMs);
    const qint64 nEnd = paints.m_nShownAt;
    if (bPainted)
        figures.lstPaint << double(nEnd - paints.m_nPaintAt) / 1e6;
    return bPainted ? double(nEnd - nStart) / 1e6 : -1.0;
}

// The anchor for the view's present visible part: the visible part of the full picture resized to the
// preview's size with INTER_AREA, then the tool's preview on it.
double anchorMs(const cv::Mat& full, const QSizeF& szScene, CColorCorrection& tool, VIEWER::CMainView* pView,
                SFigures& figures)
{
    QRectF rect;
    const qint64 nCapture = tz::bench::nowNs();
    const QImage asked = pView->getPreviewImage(&rect);
    figures.lstCapture << double(tz::bench::nowNs() - nCapture) / 1e6;
    if (asked.isNull() || szScene.isEmpty())
        return -1.0;
    const double fX = full.cols / szScene.width();
    const double fY = full.rows / szScene.height();
    const cv::Rect part = cv::Rect(int(rect.left() * fX), int(rect.top() * fY), int(rect.width() * fX),
                                   int(rect.height() * fY)) &
                          cv::Rect(0, 0, full.cols, full.rows);
    const qint64 nStart = tz::bench::nowNs();
    QImage source(asked.size(), QImage::Format_ARGB32);
    cv::Mat target(source.height(), source.width(), CV_8UC4, source.bits(), size_t(source.bytesPerLine()));
    cv::resize(full(part), target, target.size(), 0, 0, cv::INTER_AREA);
    QImage destination = source.copy();
    tool.makePreview(&source, &destination, rect);
    benchmark::DoNotOptimize(destination.constBits());
    return double(tz::bench::nowNs() - nStart) / 1e6;
}

void measure(EDITOR::CFrame& editor, QSlider* pSlider, CPaintCounter& paints, const cv::Mat& full,
             CColorCorrection& tool, SFigures& figures, int& nValue)
{
    VIEWER::CMainView* pView = editor.mainView();
    // The view settles on its new presentation and its first preview.
    runUntil([] { return false; }, 600);
    const QSizeF szScene = pView->sceneRect().size();
    for (int i = 0; i < c_nChanges; ++i)
    {
        nValue = nValue >= 60 ? -60 : nValue + 7;
        tool.changeParam(QStringLiteral("paramTemp"), nValue);
        const double fOurs = changeToPaintedMs(pSlider, nValue, pView, paints, figures);
        if (fOurs < 0)
            ++figures.nDropped;
        else
            figures.lstOurs << fOurs;
        figures.lstAnchor << anchorMs(full, szScene, tool, pView, figures);
        // The processor's entry ends after the preview; the next change starts from an idle processor.
        runUntil([] { return false; }, 30);
    }
}

void printLine(const char* szWhere, const SFigures& figures, bool bFit, double fPrepareMs)
{
    const double fOurs = tz::bench::median(figures.lstOurs);
    const double fAnchor = tz::bench::median(figures.lstAnchor);
    const double fRatio = fAnchor > 0 ? fOurs / fAnchor : 0.0;
    const bool bMet = fRatio > 0 && fRatio <= 1.5 && (!bFit || fOurs < tz::bench::c_fPreviewGoalMs);
    std::printf("slider change to preview painted, %s: ours median %.1f ms (worst %.1f), %d of %d changes without "
                "a preview; anchor (cv::resize INTER_AREA of the visible part + makePreview) median %.1f ms; ratio "
                "%.2f (goal at most 1.5%s: %s)\n",
                szWhere, fOurs,
                figures.lstOurs.isEmpty() ? 0.0 : *std::max_element(figures.lstOurs.begin(), figures.lstOurs.end()),
                figures.nDropped, c_nChanges, fAnchor, fRatio, bFit ? " and under 100 ms" : "", bMet ? "met" : "missed");
    std::printf("  of ours: the view's capture of the visible part %.1f ms; the view's paint %.1f ms; the processor's prepare of the tool on the "
                "whole picture before each preview %.1f ms\n",
                tz::bench::median(figures.lstCapture), tz::bench::median(figures.lstPaint), fPrepareMs);
    std::fflush(stdout);
}

void BM_EditorPreview(benchmark::State& state)
{
    const QList<ImageItemContainer> lstPictures = tz::bench::benchPictures(1);
    if (lstPictures.isEmpty())
    {
        state.SkipWithError("no pictures");
        return;
    }
    ImageItemContainer picture = lstPictures.first();
    CFIBitmap bitmap;
    if (bitmap.loadImage(picture->name(true)) != QLM::REZ_OK)
    {
        state.SkipWithError("the picture could not be decoded");
        return;
    }
    const cv::Mat full = bitmap.toMat();
    CColorCorrection tool(c_eColourTone, nullptr);
    QList<double> lstPrepare;
    for (int i = 0; i < 5; ++i)
    {
        // A new value each time, as every slider move brings one: the tool then analyses the picture for it.
        tool.changeParam(QStringLiteral("paramTemp"), 10 * (i + 1));
        const qint64 nStart = tz::bench::nowNs();
        tool.prepare(&bitmap);
        lstPrepare << double(tz::bench::nowNs() - nStart) / 1e6;
    }
    const double fPrepareMs = tz::bench::median(lstPrepare);

    SFigures fit, real;
    for (auto _ : state)
    {
        auto* pEditor = new EDITOR::CFrame(nullptr);
        QPointer<EDITOR::CFrame> editor(pEditor);
        pEditor->resize(1920, 1080);
        pEditor->show();
        (void)QTest::qWaitForWindowExposed(pEditor);
        VIEWER::OPEN_DATA data;
        data.lstImages = lstPictures;
        pEditor->loadImages(&data);
        CPaintCounter paints(pEditor->mainView(), pEditor);
        pEditor->mainView()->viewport()->installEventFilter(&paints);
        pEditor->installEventFilter(&paints);
        (void)QTest::qWaitFor([&] { return pEditor->mainView()->viewScene() &&
                                           pEditor->mainView()->viewScene()->currentViewer(); },
                              30000);
        QTest::qWait(500);
        pEditor->findChild<QAbstractButton*>(QStringLiteral("plgBtn_9"))->click();
        QSlider* pSlider = nullptr;
        if (!QTest::qWaitFor(
                [&]
                {
                    pSlider = pEditor->findChild<QSlider*>(QStringLiteral("paramTemp"));
                    return pSlider && pSlider->isVisible() && !pEditor->mainView()->previewImage().isNull();
                },
                60000))
        {
            state.SkipWithError("the colour-tone panel or its first preview did not come");
            delete pEditor;
            return;
        }
        int nValue = 0;
        measure(*pEditor, pSlider, paints, full, tool, fit, nValue);
        pEditor->findChild<QAbstractButton*>(QStringLiteral("pushButton_zoom_real"))->click();
        measure(*pEditor, pSlider, paints, full, tool, real, nValue);
        pEditor->mainView()->viewport()->removeEventFilter(&paints);
        pEditor->removeEventFilter(&paints);
        // Leaving without the changes.
        CCmdManager::setMessageBoxRunner([](QMessageBox&) { return int(QMessageBox::No); });
        pEditor->close();
        (void)QTest::qWaitFor([&] { return editor.isNull(); }, 10000);
        delete editor.data();
    }
    printLine("at fit", fit, true, fPrepareMs);
    printLine("at 100 %", real, false, fPrepareMs);
    state.counters["fit_ms"] = tz::bench::median(fit.lstOurs);
    state.counters["fit_anchor_ms"] = tz::bench::median(fit.lstAnchor);
    state.counters["real_ms"] = tz::bench::median(real.lstOurs);
    state.counters["real_anchor_ms"] = tz::bench::median(real.lstAnchor);
    state.counters["dropped"] = fit.nDropped + real.nDropped;
}
BENCHMARK(BM_EditorPreview)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    return tz::bench::runProcessorBenchmarks(argc, argv,
                                             []
                                             {
                                                 tz::bench::prepareEditorServices();
                                             });
}
