#pragma once

// The creative filters' benchmarks on the editor's stand-in, the filter test frame: a filter made by the
// factory and opened by the processor over the first bench picture (its panel beside a view of a given
// size, the view at fit as the panel leaves it), the view's repaint timed with and without the filter's
// drawing, and a frame that notes when a preview reaches it. Header only, like ProcessorRuns.h.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "CImageFilterProvider.h"
#include "support/FilterViewFrame.h"
#include "support/CreativeApply.h"
#include "support/Figures.h"
#include "support/ProcessorRuns.h"

namespace tz::bench
{
// The test frame noting when a preview reaches it and how many did.
class CTimedViewFrame : public tz::test::CFilterViewFrame
{
public:
    void setPreviewImage(QImage image, QRectF rect) override
    {
        tz::test::CFilterViewFrame::setPreviewImage(image, rect);
        m_nPreviewAt.store(nowNs());
        m_nPreviews.fetch_add(1);
    }
    std::atomic<qint64> m_nPreviewAt{0};
    std::atomic<int> m_nPreviews{0};
};

// The repaint's figures: the whole repaint with the filter, without it, and the filter's part (medians).
struct SRepaintFigures
{
    double fWithMs = 0;
    double fWithoutMs = 0;
    double filterMs() const { return fWithMs - fWithoutMs; }
};

class CFrameSession
{
public:
    // fnBeforeOpen runs once the filter is made, before the processor opens its panel.
    CFrameSession(QLM::CMD_IDS id, const QSize& viewport,
                  const std::function<void(CAbstractImageFilter*)>& fnBeforeOpen = {})
    {
        const QList<ImageItemContainer> lstPictures = benchPictures(1);
        if (lstPictures.isEmpty())
            return;
        m_oItem = lstPictures.first();
        m_pFilter = TIfaceContainer<CAbstractImageFilter>(CImageFilterProvider::getInstance().createFilter(id), false);
        if (m_pFilter.isEmpty() || !m_oFrame.showPicture(m_oItem, viewport))
            return;
        if (fnBeforeOpen)
            fnBeforeOpen(m_pFilter.getIface());
        m_pProcessor =
            TIfaceContainer<CImageProcessor>(new CImageProcessor({m_oItem}, m_pFilter.getIface(), &m_oFrame), false);
        m_pProcessor->prepareFilter();
        settle();
    }
    ~CFrameSession()
    {
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(false);
            QCoreApplication::processEvents();
            tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface());
        }
        m_pProcessor = nullptr;
        m_pFilter = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CFrameSession(const CFrameSession&) = delete;
    CFrameSession& operator=(const CFrameSession&) = delete;

    // The panel is there: the picture, the filter and the view all took.
    bool isOpen() const { return !m_pProcessor.isEmpty() && m_oFrame.panel() && m_oFrame.view(); }
    template <class TFilter>
    TFilter* filter() const
    {
        return dynamic_cast<TFilter*>(m_pFilter.getIface());
    }
    CTimedViewFrame& frame() { return m_oFrame; }
    VIEWER::CMainView* view() const { return m_oFrame.view(); }
    CImageProcessor* processor() const { return m_pProcessor.getIface(); }
    template <class TControl>
    TControl* control(const char* szName) const
    {
        return m_oFrame.panel() ? m_oFrame.panel()->findChild<TControl*>(QString::fromLatin1(szName)) : nullptr;
    }

    // Events run, the view at rest and the processor idle.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            if (view())
                QTest::qWaitFor([this] { return !view()->isAnimating(); }, 5000);
            tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface());
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    // The view at zoom 1 centred on the picture point, so that the preview is the viewport's section of
    // the picture; the previews this starts are waited for.
    void zoomOneAt(const QPointF& centre)
    {
        // After the panel's fit has run its course: a zoom animation still going would take the view back.
        for (int i = 0; i < 3 && !qFuzzyCompare(view()->transform().m11(), 1.0); ++i)
        {
            settle();
            view()->scale(1.0, false);
            view()->centerOn(centre);
            settle();
        }
    }

    // The size of the last preview laid on the view.
    QSize lastPreviewSize() const
    {
        const QList<QPair<QImage, QRectF>> lst = m_oFrame.previews();
        return lst.isEmpty() ? QSize() : lst.last().first.size();
    }

    // A mouse event in picture pixels from the viewport, handed to the filter as the view's scene does.
    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene)
    {
        if (!view() || !view()->viewScene())
            return;
        auto* pScene = view()->viewScene();
        tz::test::sendSceneMouse(id, scene, view()->viewport(), nullptr,
                                 [pScene](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { emit pScene->signal_RemoteEvent(e, payload); });
    }

    // One repaint of the viewport, done before it returns (fnBefore runs first and is timed with it).
    double repaintMs(const std::function<void()>& fnBefore = {})
    {
        QWidget* pViewport = view()->viewport();
        const qint64 nStart = nowNs();
        if (fnBefore)
            fnBefore();
        pViewport->repaint();
        return double(nowNs() - nStart) / 1e6;
    }

    // nRuns pairs of repaints, one with the filter drawing (after fnBefore, timed with it) and one with the
    // filter disconnected from the view (after fnBare, timed with it: the bare view's own work for the same
    // step), taken in turn so that the machine's load weighs on both alike; the filter connected again
    // afterwards; the medians.
    SRepaintFigures repaints(int nRuns, const std::function<void()>& fnBefore = {},
                             const std::function<void()>& fnBare = {})
    {
        QObject* pFilter = m_pFilter->getQObject();
        std::vector<double> vecWith, vecWithout;
        // A first repaint each way fills the caches.
        for (int i = 0; i <= nRuns; ++i)
        {
            const double fWith = repaintMs(fnBefore);
            m_oFrame.disconnectFilter(pFilter);
            const double fWithout = repaintMs(fnBare);
            m_oFrame.connectFilter(pFilter);
            if (i == 0)
                continue;
            vecWith.push_back(fWith);
            vecWithout.push_back(fWithout);
        }
        settle();
        SRepaintFigures figures;
        figures.fWithMs = median(vecWith);
        figures.fWithoutMs = median(vecWithout);
        return figures;
    }

private:
    // Declared first: the processor is released before the frame it reports to.
    CTimedViewFrame m_oFrame;
    ImageItemContainer m_oItem;
    TIfaceContainer<CAbstractImageFilter> m_pFilter;
    TIfaceContainer<CImageProcessor> m_pProcessor;
};

// The counters and printed lines of a repaint with a filter's drawing on the view: the filter's part beyond
// the bare repaint against the anchor (goal at most 1.5), and the whole repaint against 16 ms.
inline void reportRepaint(benchmark::State& state, const char* szWhat, const char* szAnchor,
                          const SRepaintFigures& figures, double fAnchorMs)
{
    state.counters["ours_ms"] = figures.filterMs();
    state.counters["repaint_ms"] = figures.fWithMs;
    state.counters["anchor_ms"] = fAnchorMs;
    char szLine[240];
    std::snprintf(szLine, sizeof szLine, "%s, the filter's part of a repaint (%.1f ms with it, %.1f ms without)",
                  szWhat, figures.fWithMs, figures.fWithoutMs);
    printFigures(szLine, szAnchor, figures.filterMs(), fAnchorMs, 1.5);
    std::printf("%s, whole repaint %.1f ms (goal under 16 ms: %s)\n", szWhat, figures.fWithMs,
                figures.fWithMs < 16 ? "met" : "missed");
}

// A slider change on the panel to the preview of the test frame's 1920 x 1080 section: the filter opened on
// the frame over the first bench picture, the view at zoom 1 over the picture's middle, the slider moved
// between nFirst and nSecond once per iteration, each change followed by one run of the anchor on the whole
// picture and the section (timed whole), so that the machine's load weighs on both alike; the counters, the
// figures against the goal 1.5 and the median against 100 ms.
inline void runSliderToSectionPreview(benchmark::State& state, QLM::CMD_IDS id, const char* szSlider, int nFirst,
                                      int nSecond, const char* szWhat, const char* szAnchor,
                                      const std::function<void(const cv::Mat&, const cv::Rect&)>& fnAnchor)
{
    TIfaceContainer<CFIBitmap> picture = firstBenchPicture(state);
    if (picture.isEmpty())
        return;
    CFrameSession session(id, QSize(1920, 1080));
    auto* pSlider = session.control<QSlider>(szSlider);
    if (!session.isOpen() || !pSlider)
    {
        state.SkipWithError("no panel");
        return;
    }
    const cv::Rect section(c_nBenchWidth / 2 - 960, c_nBenchHeight / 2 - 540, 1920, 1080);
    session.zoomOneAt(QPointF(c_nBenchWidth / 2.0, c_nBenchHeight / 2.0));
    // The first change may still find the picture loading; the ones that follow find it cached.
    sliderToPreviewMs(pSlider, session.frame(), {nFirst});
    const cv::Mat whole = picture->toMat();
    QList<double> lstMs;
    std::vector<double> vecAnchor;
    int nValue = nFirst;
    for (auto _ : state)
    {
        nValue = nValue == nFirst ? nSecond : nFirst;
        const QList<double> lst = sliderToPreviewMs(pSlider, session.frame(), {nValue});
        if (lst.isEmpty())
        {
            state.SkipWithError("no preview");
            break;
        }
        lstMs << lst;
        vecAnchor.push_back(medianMs(1, [&] { fnAnchor(whole, section); }));
    }
    const double fOurs = median(lstMs);
    const double fAnchor = median(vecAnchor);
    state.counters["ours_ms"] = fOurs;
    state.counters["anchor_ms"] = fAnchor;
    state.counters["ratio"] = fOurs / fAnchor;
    char szLine[240];
    std::snprintf(szLine, sizeof szLine, "%s, slider change to the test frame's preview (1920 x 1080 section)",
                  szWhat);
    printFigures(szLine, szAnchor, fOurs, fAnchor, 1.5);
    const QSize preview = session.lastPreviewSize();
    std::printf("%s, slider change to preview: %.0f ms median of %d, previews of %d x %d (goal under 100 ms: %s)\n",
                szWhat, fOurs, int(lstMs.size()), preview.width(), preview.height(), fOurs < 100 ? "met" : "missed");
}
} // namespace tz::bench
