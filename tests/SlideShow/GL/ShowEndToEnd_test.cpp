// The slide show tried as a new user would, on a real display: command 7 from the browser on six camera-like
// pictures (one of them a file that decodes to nothing), full screen through the frame manager, display time
// "1"; each of "Затухание в движении", "Затухание" and "Волна" advancing twice on the slide timer with a blend
// half-way; a click pausing and a second resuming; Esc back to the browser with the shown picture. Then from
// the viewer, Esc back to the viewer. Once on OpenGL (the surface shows the transitions) and once on the
// painted fallback (no context: the view shows them). A window manager of the test's own (openbox) runs on
// the display, so that full screen, minimising and restoring go the way they go on a desktop: the show
// steps aside under another program's window and comes back full screen when it is activated again.

#include <QFile>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "CAnimationTimer.h"
#include "CCmdManager.h"
#include "CFrame.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "CSlideShowScene.h"
#include "CSpinBoxPopup.h"
#include "MainFrame/FrameCommands.h"
#include "SlideShow/SlideShowFixture.h"
#include "SlideShowEffects.h"
#include "platform/SlideShowGLDevice.h"
#include "resources/Resources.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "support/XDisplayProcesses.h"
#include "ui_CSlideShowForm.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
// The activations and deactivations a window receives, and the reason of its last focus.
class CActivationLog : public QObject
{
public:
    int nActivations = 0;
    int nDeactivations = 0;
    std::optional<Qt::FocusReason> eFocusReason;

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::WindowActivate)
            ++nActivations;
        else if (pEvent->type() == QEvent::WindowDeactivate)
            ++nDeactivations;
        else if (pEvent->type() == QEvent::FocusIn)
            eFocusReason = static_cast<QFocusEvent*>(pEvent)->reason();
        return false;
    }
};

// The frame the show was opened from; it only has to be the current frame of its number.
class CFromFrame : public CMainWindow
{
public:
    explicit CFromFrame(int nId)
    {
        setProperty(QLM::FRAMEID_PROPERTY, nId);
        setAttribute(Qt::WA_DeleteOnClose);
        resize(800, 600);
    }
};

// The shares of grid samples whose red, and whose blue, is over 24: a red picture alone has no blue
// anywhere, a blue one no red.
struct SShares
{
    double r = 0;
    double b = 0;
};
SShares sharesOf(const QImage& image)
{
    SShares shares;
    int n = 0;
    for (int y = 4; y < image.height(); y += 8)
        for (int x = 4; x < image.width(); x += 8)
        {
            const QRgb c = image.pixel(x, y);
            shares.r += qRed(c) > 24 ? 1 : 0;
            shares.b += qBlue(c) > 24 ? 1 : 0;
            ++n;
        }
    if (n > 0)
    {
        shares.r /= n;
        shares.b /= n;
    }
    return shares;
}

class ShowEndToEnd : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        m_strDisplay = qEnvironmentVariable("DISPLAY");
        ASSERT_FALSE(m_strDisplay.isEmpty()) << "the show's tests need an X display";
        m_pWindowManager = std::make_unique<CWindowManager>(m_strDisplay);
        ASSERT_TRUE(m_pWindowManager->isReady()) << "openbox did not come up on " << m_strDisplay.toStdString();
        g_initResources();
        g_installFrameCommands();
        CCmdManager& commands = CCmdManager::getInstance();
        ASSERT_NE(commands.frameManager(), nullptr);
        commands.frameManager()->setCreator(QLM::FRAME_BROWSER, [] { return new CFromFrame(QLM::FRAME_BROWSER); });
        commands.frameManager()->setCreator(QLM::FRAME_VIEWER, [] { return new CFromFrame(QLM::FRAME_VIEWER); });
        commands.frameManager()->setCreator(QLM::FRAME_SLIDESHOW, [] { return new CFrame(); });
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, QLM::CMD_SWITCH_TO_FRAME_VIEWER})
            commands.setCommandHandler(eCmd,
                                       [this, eCmd](bool, void* pData)
                                       {
                                           const auto* pRequest = static_cast<VIEWER::OPEN_DATA*>(pData);
                                           m_lstBack << std::make_pair(int(eCmd), pRequest ? pRequest->nCurrent : -2);
                                           return 1;
                                       });
        // The gear's choices are kept in the settings: they go back as they were after the test.
        for (const char* szKey : c_aszKinds)
            m_lstKinds << CSettings::getInstance().value(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKey));
        CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QString(), QVariant());
        // Red and blue camera-like pictures in turn, so that a blend of two shows both.
        for (int i = 0; i < 6; ++i)
        {
            const quint64 nId = quint64(i + 1);
            if (i == 4)
            {
                // Catalogued, the file there, but no picture in it.
                m_lstImages << photo(nId, QImage(), QSize(2400, 1600), false);
                QFile file(m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray("\xFF\xD8\xFF\xE0 not a picture past its first bytes", 40));
                continue;
            }
            QImage picture = cameraLikeImage(QSize(2400, 1600)).convertToFormat(QImage::Format_RGB32);
            const bool bRed = i % 2 == 0;
            for (int y = 0; y < picture.height(); ++y)
            {
                auto* pLine = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                {
                    const int v = 96 + qGray(pLine[x]) * 159 / 255;
                    pLine[x] = bRed ? qRgb(v, 0, 0) : qRgb(0, 0, v);
                }
            }
            m_lstImages << photo(nId, picture);
        }
        CAnimationTimer::getInstance().start();
    }
    void TearDown() override
    {
        delete m_pFrame.data();
        CCmdManager& commands = CCmdManager::getInstance();
        for (QLM::FRAMEID eId : {QLM::FRAME_BROWSER, QLM::FRAME_VIEWER})
        {
            delete commands.frameManager()->frame<QWidget>(eId);
            commands.frameManager()->setCreator(eId, {});
        }
        commands.frameManager()->setCreator(QLM::FRAME_SLIDESHOW, {});
        for (QLM::CMD_IDS eCmd : {QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, QLM::CMD_SWITCH_TO_FRAME_VIEWER})
            commands.setCommandHandler(eCmd, {});
        platform::g_setSlideShowGLProbe({});
        for (int i = 0; i < m_lstKinds.size(); ++i)
            CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(c_aszKinds[i]),
                                              m_lstKinds.at(i));
        CAnimationTimer::getInstance().stop();
        QCoreApplication::processEvents();
        // The other tests of the display run without a window manager, as they always did.
        m_pWindowManager.reset();
        CSlideShowTest::TearDown();
    }

    // The show that command 7 opened from that frame on the six pictures at index n.
    CFrame* start(QLM::FRAMEID eFrom, int n)
    {
        CFrameManager* pFrames = CCmdManager::getInstance().frameManager();
        EXPECT_TRUE(pFrames->activate(eFrom, true));
        // The user works in that frame when the show starts: the window manager has made it active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(pFrames->frame<QWidget>(eFrom)));
        VIEWER::OPEN_DATA request;
        request.lstImages = m_lstImages;
        request.nCurrent = n;
        CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, true, &request, false);
        m_pFrame = pFrames->frame<CFrame>(QLM::FRAME_SLIDESHOW);
        if (!m_pFrame)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        return m_pFrame;
    }
    // The window manager has made the frame full screen: the whole 1920 x 1080 screen.
    bool waitFullScreen()
    {
        const QRect screen = m_pFrame->screen()->geometry();
        EXPECT_EQ(screen.size(), QSize(1920, 1080));
        const bool bFull = QTest::qWaitFor(
            [&] { return m_pFrame->isFullScreen() && !m_pFrame->isMinimized() && m_pFrame->geometry() == screen; },
            10000);
        EXPECT_TRUE(bFull) << "frame at " << m_pFrame->geometry().width() << "x" << m_pFrame->geometry().height();
        return bFull;
    }
    int shownIndex() const { return m_lstImages.indexOf(m_pFrame->currentImage()); }
    CEffect* effect() const { return m_pFrame->view()->slideScene()->effect(); }
    // The display-time entry of that text ("1": 1000 ms, shown for 2500 ms).
    static int entryOf(CWidgetBoxPopup* pList, const QString& strText)
    {
        for (int i = 0; i < pList->popup()->itemCount(); ++i)
            if (pList->popup()->itemText(i) == strText)
                return i;
        return -1;
    }
    void click()
    {
        QWidget* pTarget = m_pFrame->view()->viewport();
        const QPointF pt(pTarget->width() / 3.0, pTarget->height() / 3.0);
        QMouseEvent press(QEvent::MouseButtonPress, pt, pTarget->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pTarget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pt, pTarget->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(pTarget, &release);
    }

    // One advance on the slide timer: a new transition to the next picture, grabbed while it blends. True
    // when the grab came within the blending part (a slow machine may step past it between two looks).
    bool advance(bool bGL, const char* szKind, int nAdvance)
    {
        const int nFrom = shownIndex();
        CEffect* pBefore = effect();
        bool bAdvanced = QTest::qWaitFor([&] { return shownIndex() != nFrom; }, 15000);
        EXPECT_TRUE(bAdvanced) << szKind;
        if (!bAdvanced)
            return false;
        const int nTo = shownIndex();
        EXPECT_EQ(nTo, (nFrom + 1) % 6) << szKind;
        auto* pEffect = qobject_cast<CAcceleratedEffect*>(effect());
        EXPECT_NE(pEffect, nullptr) << szKind;
        if (!pEffect)
            return false;
        EXPECT_NE(pEffect, pBefore) << szKind;
        EXPECT_EQ(pEffect->isAccelerated(), bGL) << szKind;
        if (bGL)
        {
            EXPECT_TRUE(m_pFrame->accWidget()->isVisible()) << szKind;
            EXPECT_FALSE(m_pFrame->view()->isVisible()) << szKind;
        }
        else
        {
            EXPECT_EQ(m_pFrame->accWidget(), nullptr);
            EXPECT_TRUE(m_pFrame->view()->isVisible()) << szKind;
        }
        // While the previous picture still shows through: the fade over its whole length, the mask and the
        // accelerated zoom-and-fade over their first 30 %, the painted zoom-and-fade during its first 5 steps.
        const QByteArray kind(szKind);
        double dFrom = 0.1;
        double dTo = 0.25;
        if (kind == "subprop_slideshow_one_fade")
        {
            dFrom = 0.3;
            dTo = 0.7;
        }
        else if (kind == "subprop_slideshow_fade" && !bGL)
        {
            dFrom = 0.5 / std::max(1, pEffect->steps());
            dTo = 4.0 / std::max(1, pEffect->steps());
        }
        QImage blend;
        (void)QTest::qWaitFor(
            [&]
            {
                if (effect() != pEffect || pEffect->progress() > dTo)
                    return true;
                if (pEffect->progress() >= dFrom)
                    blend = m_pFrame->grab().toImage();
                return !blend.isNull();
            },
            20000);
        if (blend.isNull())
            return false;
        const QString strName = QStringLiteral("slideshow_e2e_%1_%2_%3")
                                    .arg(QLatin1String(bGL ? "gl" : "painted"), QLatin1String(szKind + 18))
                                    .arg(nAdvance);
        if (!grabFolder().isEmpty())
            blend.save(grabFolder() + QLatin1Char('/') + strName + QStringLiteral(".png"));
        // A picture that decodes to nothing blends its placeholder, which has neither tint.
        if (nFrom == 4 || nTo == 4)
            return true;
        // Neither picture alone: the outgoing tint is still there and the incoming one has come in.
        const SShares shares = sharesOf(blend);
        const bool bFromRed = nFrom % 2 == 0;
        EXPECT_GT(bFromRed ? shares.r : shares.b, 0.005) << strName.toStdString();
        EXPECT_GT(bFromRed ? shares.b : shares.r, 0.005) << strName.toStdString();
        return true;
    }

    void run(bool bGL)
    {
        if (!bGL)
            platform::g_setSlideShowGLProbe([] { return platform::SGLContextInfo{}; });
        else
            ASSERT_TRUE(platform::g_canMakeSlideShowSurface()) << "no usable OpenGL context on this display";
        ASSERT_NE(start(QLM::FRAME_BROWSER, 0), nullptr);
        ASSERT_TRUE(waitFullScreen());
        EXPECT_EQ(shownIndex(), 0);
        EXPECT_EQ(m_pFrame->accWidget() != nullptr, bGL);

        CWidgetBoxPopup* pList = m_pFrame->form()->widget_popup_list;
        const int nOne = entryOf(pList, QStringLiteral("1"));
        ASSERT_GE(nOne, 0);
        pList->slot_setCurrentIndex(nOne);
        ASSERT_EQ(m_pFrame->slideTimer().interval(), 2500);

        // No mouse: the cursor goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->cursor().shape() == Qt::BlankCursor; }, 5000));

        // Each kind in turn, as the gear's menu picks it.
        const std::pair<const char*, int> kinds[] = {
            {"subprop_slideshow_fade", 1}, {"subprop_slideshow_one_fade", 2}, {"subprop_slideshow_mask", 0}};
        int nAdvance = 0;
        for (const auto& [szKind, nAction] : kinds)
        {
            m_pFrame->effectActions().at(nAction)->trigger();
            ASSERT_TRUE(CSettings::getInstance()
                            .value(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKind))
                            .toBool());
            int nJudged = 0;
            for (int i = 0; i < 2; ++i)
                nJudged += advance(bGL, szKind, ++nAdvance) ? 1 : 0;
            if (HasFailure())
                return;
            EXPECT_GT(nJudged, 0) << szKind << ": no grab while the pictures blended";
        }

        // A click pauses: panel, corner and pause symbol, the view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pFrame->isMousePauseLocked(); }, 5000));
        const int nPaused = shownIndex();
        click();
        ASSERT_TRUE(m_pFrame->isPaused());
        EXPECT_FALSE(m_pFrame->slideTimer().isActive());
        EXPECT_TRUE(m_pFrame->controlsPanel()->isVisible());
        EXPECT_TRUE(m_pFrame->closeCorner()->isVisible());
        EXPECT_TRUE(m_pFrame->view()->isVisible());
        if (bGL)
        {
            EXPECT_FALSE(m_pFrame->accWidget()->isVisible());
        }
        EXPECT_NE(m_pFrame->cursor().shape(), Qt::BlankCursor);
        EXPECT_EQ(m_pFrame->pauseWidget()->state(), 1);
        // The symbol held between its fades.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->pauseWidget()->state() == 2; }, 10000));
        grabWidget(m_pFrame, QStringLiteral("slideshow_e2e_%1_paused").arg(QLatin1String(bGL ? "gl" : "painted")));
        // Paused, the cursor stays and nothing advances.
        QTest::qWait(1800);
        EXPECT_NE(m_pFrame->cursor().shape(), Qt::BlankCursor);
        EXPECT_EQ(shownIndex(), nPaused);

        // A second click resumes; the next picture follows shortly after.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pFrame->isMousePauseLocked(); }, 5000));
        click();
        EXPECT_FALSE(m_pFrame->isPaused());
        EXPECT_TRUE(m_pFrame->slideTimer().isActive());
        EXPECT_EQ(shownIndex(), nPaused);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownIndex() != nPaused; }, 2400));
        EXPECT_EQ(shownIndex(), (nPaused + 1) % 6);
        if (bGL)
        {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->accWidget()->isVisible(); }, 10000));
        }

        // Esc: back to the browser with the shown picture.
        m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
        const int nShown = shownIndex();
        QTest::keyClick(m_pFrame, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 10000));
        ASSERT_EQ(m_lstBack.size(), 1);
        EXPECT_EQ(m_lstBack.at(0), std::make_pair(int(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER), nShown));

        // From the viewer: Esc back to the viewer at the shown picture; the display time came back.
        m_lstBack.clear();
        ASSERT_NE(start(QLM::FRAME_VIEWER, 2), nullptr);
        EXPECT_EQ(m_pFrame->form()->widget_popup_list->currentIndex(), nOne);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownIndex() == 3; }, 15000));
        m_pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
        QTest::keyClick(m_pFrame, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 10000));
        ASSERT_EQ(m_lstBack.size(), 1);
        EXPECT_EQ(m_lstBack.at(0).first, int(QLM::CMD_SWITCH_TO_FRAME_VIEWER));
        EXPECT_GE(m_lstBack.at(0).second, 3);
    }

    static constexpr const char* c_aszKinds[] = {"subprop_slideshow_mask", "subprop_slideshow_fade",
                                                 "subprop_slideshow_one_fade", "subprop_slideshow_random"};
    QString m_strDisplay;
    std::unique_ptr<CWindowManager> m_pWindowManager;
    QList<ImageItemContainer> m_lstImages;
    QPointer<CFrame> m_pFrame;
    QList<std::pair<int, int>> m_lstBack;
    QVariantList m_lstKinds;
};
} // namespace

TEST_F(ShowEndToEnd, OnOpenGL)
{
    run(true);
}

TEST_F(ShowEndToEnd, OnThePaintedFallback)
{
    run(false);
}

// Another program's window over the running show: the show steps aside (minimised, the display released);
// activated again it is full screen at once, the display kept on, the keys going to the picture. A window
// of that program beside the screen leaves the show as it is.
TEST_F(ShowEndToEnd, StepsAsideUnderAnotherProgramsWindowAndComesBack)
{
    ASSERT_NE(start(QLM::FRAME_BROWSER, 0), nullptr);
    ASSERT_TRUE(waitFullScreen());
    CActivationLog frameLog;
    CActivationLog viewportLog;
    m_pFrame->installEventFilter(&frameLog);
    // The viewport hands its focus on to the view (its focus proxy): the focus event goes there.
    m_pFrame->view()->viewport()->installEventFilter(&viewportLog);
    m_pFrame->view()->installEventFilter(&viewportLog);
    const QString strFrame = QString::number(quint64(m_pFrame->winId()));
    ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowactivate", "--sync", strFrame}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
    EXPECT_TRUE(CSettings::getInstance().isKeepDisplayOn());

    // A window of another program off the screen's edge, brought to the front: no overlap, nothing moves.
    CDisplayProgram beside;
    ASSERT_TRUE(beside.start(m_strDisplay, QStringLiteral("xmessage"),
                             {"-title", "tz-beside", "-geometry", "300x120+0+0", "beside the screen"}));
    const quint64 nBeside = waitForWindow(m_strDisplay, QStringLiteral("^tz-beside$"));
    ASSERT_NE(nBeside, 0u);
    ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowmove", "--sync", QString::number(nBeside),
                                                                     "2100", "1200"}));
    const std::optional<QRect> rcBeside = windowGeometry(m_strDisplay, nBeside);
    ASSERT_TRUE(rcBeside.has_value());
    if (!rcBeside->intersects(m_pFrame->geometry()))
    {
        const int nBefore = frameLog.nDeactivations;
        ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowactivate", QString::number(nBeside)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameLog.nDeactivations > nBefore; }, 10000));
        EXPECT_FALSE(CSettings::getInstance().isKeepDisplayOn());
        EXPECT_FALSE(m_pFrame->isMinimized());
        EXPECT_TRUE(m_pFrame->isFullScreen());
        const int nActivations = frameLog.nActivations;
        ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowactivate", "--sync", strFrame}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameLog.nActivations > nActivations; }, 10000));
        EXPECT_TRUE(CSettings::getInstance().isKeepDisplayOn());
    }
    else
    {
        ADD_FAILURE() << "the window manager kept the other window on the screen";
    }
    beside.stop();

    // One over the show: it steps aside.
    CDisplayProgram other;
    ASSERT_TRUE(other.start(m_strDisplay, QStringLiteral("xmessage"),
                            {"-title", "tz-other", "-geometry", "500x200+300+300", "another program"}));
    const quint64 nOther = waitForWindow(m_strDisplay, QStringLiteral("^tz-other$"));
    ASSERT_NE(nOther, 0u);
    ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowactivate", QString::number(nOther)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->isMinimized(); }, 10000));
    EXPECT_FALSE(CSettings::getInstance().isKeepDisplayOn());
    // The window manager has taken it off the screen.
    EXPECT_TRUE(waitUntil([&] { return !isWindowViewable(m_strDisplay, m_pFrame->winId()); }, 10000));
    if (!grabFolder().isEmpty())
        grabRootWindow(m_strDisplay, grabFolder() + QStringLiteral("/slideshow_wm_stepped_aside.png"));

    // Activated again, as a click on its entry in the task bar does: full screen, the picture has the keys.
    viewportLog.eFocusReason.reset();
    ASSERT_TRUE(runXTool(m_strDisplay, QStringLiteral("xdotool"), {"windowactivate", "--sync", strFrame}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame));
    ASSERT_TRUE(waitFullScreen());
    EXPECT_TRUE(CSettings::getInstance().isKeepDisplayOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->view()->viewport()->hasFocus(); }, 10000));
    ASSERT_TRUE(viewportLog.eFocusReason.has_value());
    EXPECT_EQ(*viewportLog.eFocusReason, Qt::MouseFocusReason);
    if (!grabFolder().isEmpty())
        grabRootWindow(m_strDisplay, grabFolder() + QStringLiteral("/slideshow_wm_back.png"));
    other.stop();
}
