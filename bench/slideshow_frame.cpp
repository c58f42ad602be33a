// The running slide show at 1920 x 1080 over 24 MP camera pictures, as command 7 opens it from the browser,
// full screen under a window manager (openbox, started here), display time "1", the zoom and fade (the default): from the slide
// timer's timeout to the first frame of the new transition on the screen, over 20 advances, median and
// worst, on OpenGL (the surface's first composed frame of the transition) and on the painted fallback (the
// view's first paint of it). Anchor in the same run: TurboJPEG's scaled decode of the next file for
// 1920 x 1080, the work the pre-load hides. Prints ours, the anchor and the ratio (goal at most 0.3).
// Run by hand under xvfb-run -a -s "-screen 0 1920x1080x24" with QT_QPA_PLATFORM=xcb and
// LIBGL_ALWAYS_SOFTWARE=1: build/bin/bench_slideshow_frame

#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "CAnimationTimer.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "Cache/CCache.h"
#include "MainFrame/FrameCommands.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "SlideShow/CFrame.h"
#include "SlideShow/CSlideShowScene.h"
#include "Gui/CSpinBoxPopup.h"
#include "platform/SlideShowGLDevice.h"
#include "resources/Resources.h"
#include "support/CataloguedPictures.h"
#include "support/FakeProviderCatalog.h"
#include "support/Figures.h"
#include "support/GuiBenchApplication.h"
#include "support/TurboJpegAnchor.h"
#include "support/XDisplayProcesses.h"

using namespace SLIDESHOW;

namespace
{
constexpr int c_nPictures = 6;
constexpr int c_nAdvances = 20;

// The browser the show is opened from: only the current frame of its number.
class CBrowserStandIn : public CMainWindow
{
public:
    CBrowserStandIn()
    {
        setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
        resize(800, 600);
    }
};

// The advances of one show: the slide timer's timer event starts the clock; the first frame of the next
// transition on the screen stops it.
class CAdvanceWatch : public QObject
{
public:
    CAdvanceWatch(CFrame* pFrame, bool bGL, std::function<void(size_t)> fnRecorded)
        : m_pFrame(pFrame), m_bGL(bGL), m_fnRecorded(std::move(fnRecorded))
    {
        m_pTimer = const_cast<QTimer*>(&pFrame->slideTimer());
        m_pTimer->installEventFilter(this);
        if (bGL)
        {
            connect(pFrame->accWidget(), &QOpenGLWidget::frameSwapped, this, [this] { _onScreen(); });
            // The surface's own drawing of the frame, before the window composes it.
            connect(pFrame->accWidget(), &platform::CSlideShowSurface::signal_framePainted, this,
                    [this]
                    {
                        if (m_bWaiting && _isNewTransition() && m_dDrawnMs < 0)
                            m_dDrawnMs = double(m_clock.nsecsElapsed()) / 1e6;
                    });
        }
        else
            pFrame->view()->viewport()->installEventFilter(this);
    }
    const std::vector<double>& samples() const { return m_vecMs; }
    // On OpenGL: from the timeout to the surface's drawing of the transition's first frame.
    const std::vector<double>& drawnSamples() const { return m_vecDrawnMs; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pObject == m_pTimer && pEvent->type() == QEvent::Timer && !m_bWaiting)
        {
            m_bWaiting = true;
            m_pBefore = _effect();
            m_clock.start();
            return false;
        }
        if (!m_bGL && !m_bInPaint && pEvent->type() == QEvent::Paint && m_bWaiting && _isNewTransition())
        {
            // The view paints the transition's first frame into the window now; the time is taken after it.
            m_bInPaint = true;
            QCoreApplication::sendEvent(pObject, pEvent);
            m_bInPaint = false;
            _record();
            return true;
        }
        return false;
    }

private:
    CEffect* _effect() const { return m_pFrame->view()->slideScene()->effect(); }
    bool _isNewTransition() const { return _effect() && _effect() != m_pBefore; }
    void _onScreen()
    {
        if (m_bWaiting && _isNewTransition() && m_pFrame->accWidget()->isVisible() &&
            m_pFrame->accWidget()->lastPaintShowedFrame())
            _record();
    }
    void _record()
    {
        if (m_dDrawnMs >= 0)
            m_vecDrawnMs.push_back(m_dDrawnMs);
        m_dDrawnMs = -1;
        m_vecMs.push_back(double(m_clock.nsecsElapsed()) / 1e6);
        m_bWaiting = false;
        m_fnRecorded(m_vecMs.size());
    }

    CFrame* m_pFrame;
    bool m_bGL;
    std::function<void(size_t)> m_fnRecorded;
    QTimer* m_pTimer = nullptr;
    QElapsedTimer m_clock;
    bool m_bWaiting = false;
    bool m_bInPaint = false;
    CEffect* m_pBefore = nullptr;
    double m_dDrawnMs = -1;
    std::vector<double> m_vecDrawnMs;
    std::vector<double> m_vecMs;
};

int entryOf(CWidgetBoxPopup* pList, const QString& strText)
{
    for (int i = 0; i < pList->popup()->itemCount(); ++i)
        if (pList->popup()->itemText(i) == strText)
            return i;
    return -1;
}

// One show over the pictures on that path: the advances' times, empty when it could not run.
std::vector<double> runShow(const QList<ImageItemContainer>& lstItems, bool bGL)
{
    platform::g_setSlideShowGLProbe(bGL ? std::function<platform::SGLContextInfo()>()
                                        : [] { return platform::SGLContextInfo{}; });
    CFrameManager* pFrames = CCmdManager::getInstance().frameManager();
    if (!pFrames->activate(QLM::FRAME_BROWSER, true) ||
        !QTest::qWaitForWindowActive(pFrames->frame<QWidget>(QLM::FRAME_BROWSER)))
        return {};
    VIEWER::OPEN_DATA request;
    request.lstImages = lstItems;
    request.nCurrent = 0;
    CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, true, &request, false);
    QPointer<CFrame> pFrame = pFrames->frame<CFrame>(QLM::FRAME_SLIDESHOW);
    std::vector<double> vecMs;
    if (!pFrame || !QTest::qWaitForWindowExposed(pFrame) ||
        !QTest::qWaitFor([&] { return pFrame->isFullScreen() && pFrame->size() == pFrame->screen()->size(); },
                         10000) ||
        (pFrame->accWidget() != nullptr) != bGL)
    {
        std::printf("the show did not come up full screen on the %s path\n", bGL ? "OpenGL" : "painted");
        delete pFrame.data();
        return vecMs;
    }
    pFrame->effectActions().at(1)->trigger(); // "Затухание в движении", the default transition
    auto* pList = pFrame->findChild<CWidgetBoxPopup*>(QStringLiteral("widget_popup_list"));
    if (!pList || entryOf(pList, QStringLiteral("1")) < 0)
    {
        std::printf("no display time \"1\" in the show's controls\n");
        delete pFrame.data();
        return vecMs;
    }
    pList->slot_setCurrentIndex(entryOf(pList, QStringLiteral("1")));
    {
        // The program's own event loop, as the application runs it: QTest's waits sleep 10 ms between their
        // rounds of events, and a frame asked for meanwhile would wait for the sleep.
        QEventLoop loop;
        CAdvanceWatch watch(pFrame, bGL, [&loop](size_t nSamples) {
            if (nSamples >= size_t(c_nAdvances))
                loop.quit();
        });
        QTimer::singleShot(c_nAdvances * (pFrame->slideTimer().interval() + 2000), &loop, &QEventLoop::quit);
        loop.exec();
        vecMs = watch.samples();
        std::printf("  each advance (ms):");
        for (double d : vecMs)
            std::printf(" %.0f", d);
        std::printf("\n");
        if (!watch.drawnSamples().empty())
            std::printf("  of that, to the surface's drawing of the frame: median %.1f ms (the rest is the window's "
                        "composition)\n",
                        tz::bench::median(watch.drawnSamples()));
    }
    delete pFrame.data();
    QCoreApplication::processEvents();
    return vecMs;
}

void printLine(const char* szWhat, const std::vector<double>& ours, const std::vector<double>& anchor, double dGoal)
{
    const double dOurs = tz::bench::median(ours);
    const double dAnchor = tz::bench::median(anchor);
    const double dRatio = dAnchor > 0 ? dOurs / dAnchor : 0;
    std::printf("%s: ours median %.1f ms (worst %.1f, %zu advances), TurboJPEG anchor median %.1f ms (worst %.1f); "
                "ratio %.2f (goal at most %.1f: %s)\n",
                szWhat, dOurs, ours.empty() ? 0.0 : *std::max_element(ours.begin(), ours.end()), ours.size(),
                dAnchor, anchor.empty() ? 0.0 : *std::max_element(anchor.begin(), anchor.end()), dRatio, dGoal,
                !ours.empty() && dRatio <= dGoal ? "met" : "missed");
}
} // namespace

int main(int argc, char** argv)
{
    tz::test::CGuiBenchApplication bench(argc, argv);
    if (!bench.isReady())
        return 1;
    const QString strDisplay = qEnvironmentVariable("DISPLAY");
    tz::test::CWindowManager windowManager(strDisplay);
    if (!windowManager.isReady())
    {
        std::fprintf(stderr, "no window manager on the display \"%s\" (run under xvfb-run, openbox installed)\n",
                     qPrintable(strDisplay));
        return 1;
    }
    g_initResources();
    g_installFrameCommands();
    CCmdManager& commands = CCmdManager::getInstance();
    commands.frameManager()->setCreator(QLM::FRAME_BROWSER, [] { return new CBrowserStandIn(); });
    commands.frameManager()->setCreator(QLM::FRAME_SLIDESHOW, [] { return new CFrame(); });
    commands.setCommandHandler(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, [](bool, void*) { return 1; });

    tz::test::SProviderSetup setup;
    QTemporaryDir dir;
    const QList<ImageItemContainer> lstItems =
        tz::bench::writeCataloguedPictures(*setup.pCatalog, dir.path(), c_nPictures, QSize(6000, 4000));
    if (lstItems.isEmpty())
        return 1;
    std::printf("%d pictures of 6000 x 4000 (24 MP), screen %d x %d\n", c_nPictures,
                QGuiApplication::primaryScreen()->size().width(), QGuiApplication::primaryScreen()->size().height());

    tz::bench::CTurboJpegAnchor anchor;
    std::vector<double> vecAnchor;
    for (int i = 0; i < c_nAdvances; ++i)
        vecAnchor.push_back(anchor.decodeMs(dir.path() + QStringLiteral("/IMG_%1.JPG").arg((i + 1) % c_nPictures), QSize(1920, 1080)));

    CAnimationTimer::getInstance().start();
    if (platform::g_canMakeSlideShowSurface())
        printLine("slide-show advance on OpenGL (timer to the transition's first frame on screen)",
                  runShow(lstItems, true), vecAnchor, 0.3);
    else
        std::printf("no usable OpenGL context here: the OpenGL path is not measured\n");
    printLine("slide-show advance painted (timer to the transition's first frame on screen)", runShow(lstItems, false),
              vecAnchor, 0.3);
    CAnimationTimer::getInstance().stop();
    platform::g_setSlideShowGLProbe({});
    delete commands.frameManager()->frame<QWidget>(QLM::FRAME_BROWSER);
    for (const ImageItemContainer& item : lstItems)
        CCache::getInstance().remove(qint64(item.getIface()->id()));
    return 0;
}
