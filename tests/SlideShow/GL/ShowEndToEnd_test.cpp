// The slide show tried as a new user would, on a real display: command 7 from the browser on six camera-like
// pictures (one of them a file that decodes to nothing), full screen through the frame manager, display time
// "1"; each of "Затухание в движении", "Затухание" and "Волна" advancing twice on the slide timer with a blend
// half-way; a click pausing and a second resuming; Esc back to the browser with the shown picture. Then from
// the viewer, Esc back to the viewer. Once on OpenGL (the surface shows the transitions) and once on the
// painted fallback (no context: the view shows them).

#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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
#include "ui_CSlideShowForm.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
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
        CSlideShowTest::TearDown();
    }

    // The show that command 7 opened from that frame on the six pictures at index n.
    CFrame* start(QLM::FRAMEID eFrom, int n)
    {
        CFrameManager* pFrames = CCmdManager::getInstance().frameManager();
        EXPECT_TRUE(pFrames->activate(eFrom, true));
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
        const QSize screen = m_pFrame->screen()->size();
        EXPECT_TRUE(m_pFrame->isFullScreen());
        // The virtual display has no window manager to answer the full-screen state: the test does its part.
        if (m_pFrame->size() != screen)
            m_pFrame->setGeometry(m_pFrame->screen()->geometry());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->size() == screen; }, 10000));
        EXPECT_EQ(screen, QSize(1920, 1080));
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
            EXPECT_FALSE(m_pFrame->accWidget()->isVisible());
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
