// The slide-show frame on a real display with OpenGL: the accelerated surface in place of the view while
// nothing fades, the view (and the transition paused at its end) while a panel or the pause symbol fades or the
// panel shows, and the fade count never below zero.

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "CAnimationTimer.h"
#include "D3D9/CD3D9SlideShow.h"
#include "CFrame.h"
#include "CSlideShowScene.h"
#include "SlideShow/SlideShowFixture.h"
#include "SlideShowEffects.h"
#include "platform/SlideShowGLDevice.h"
#include "resources/Resources.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
class FrameSurfaceTest : public CSlideShowTest
{
protected:
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        g_initResources();
        // The zoom-and-fade, an accelerated kind.
        CSettings& settings = CSettings::getInstance();
        for (const char* szKey : {"subprop_slideshow_mask", "subprop_slideshow_one_fade", "subprop_slideshow_random"})
            settings.setValue(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKey), false);
        settings.setValue(CSettings::SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_fade"), true);
        for (int i = 0; i < 3; ++i)
            m_lstImages << photo(quint64(i + 1), cameraLikeImage(QSize(960, 540)).mirrored(i % 2 == 1, i % 3 == 1));
    }
    void TearDown() override
    {
        delete m_pFrame.data();
        CAnimationTimer::getInstance().stop();
        CSlideShowTest::TearDown();
    }
    // A shown frame at 960 x 540 on the pictures, the first one shown.
    void openShow()
    {
        m_pFrame = new CFrame();
        m_pFrame->resize(960, 540);
        m_pFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        VIEWER::OPEN_DATA data;
        data.lstImages = m_lstImages;
        data.nCurrent = 0;
        ASSERT_TRUE(m_pFrame->loadImages(&data));
    }
    CAcceleratedEffect* effect() const
    {
        return qobject_cast<CAcceleratedEffect*>(m_pFrame->view()->slideScene()->effect());
    }

    QList<ImageItemContainer> m_lstImages;
    QPointer<CFrame> m_pFrame;
};
} // namespace

TEST_F(FrameSurfaceTest, TheSurfaceShowsWhileNothingFadesAndTheViewWhilePanelsDo)
{
    ASSERT_TRUE(platform::g_canMakeSlideShowSurface()) << "no usable OpenGL context on this display";
    CLoggingSwitch logging;
    CMessageCapture capture;
    openShow();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(m_pFrame->accWidget(), nullptr);
    // The first picture comes without a transition (the same picture on both sides), painted.
    EXPECT_FALSE(m_pFrame->view()->isAccelerated());
    EXPECT_FALSE(m_pFrame->accWidget()->isVisible());
    m_pFrame->slot_showNext();
    ASSERT_TRUE(m_pFrame->view()->isAccelerated());

    // Running, nothing fades: the surface, the transition going.
    EXPECT_TRUE(m_pFrame->accWidget()->isVisible());
    EXPECT_FALSE(m_pFrame->view()->isVisible());
    ASSERT_NE(effect(), nullptr);
    EXPECT_FALSE(effect()->isPaused());

    // Paused: the view, the transition paused at its end, whatever the fades do.
    CAnimationTimer::getInstance().start();
    m_pFrame->slot_pause();
    EXPECT_TRUE(m_pFrame->view()->isVisible());
    EXPECT_FALSE(m_pFrame->accWidget()->isVisible());
    EXPECT_TRUE(effect()->isPaused());
    EXPECT_FALSE(m_pFrame->accWidget()->skipsNextPaint());
    QTRY_COMPARE_WITH_TIMEOUT(m_pFrame->panelAnimations(), 0, 10000);
    EXPECT_TRUE(m_pFrame->view()->isVisible());

    // Resumed: the view while the panels fade out, the surface once they are gone.
    m_pFrame->slot_resume();
    EXPECT_GT(m_pFrame->panelAnimations(), 0);
    EXPECT_TRUE(m_pFrame->view()->isVisible());
    EXPECT_FALSE(m_pFrame->accWidget()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_pFrame->accWidget()->isVisible(), 10000);
    EXPECT_EQ(m_pFrame->panelAnimations(), 0);
    EXPECT_FALSE(m_pFrame->view()->isVisible());
    EXPECT_FALSE(effect()->isPaused());
    grabWidget(m_pFrame, QStringLiteral("slideshow_frame_running_gl"));

    // An end without its start never takes the count below zero.
    m_pFrame->slot_panelAnimation(false);
    EXPECT_EQ(m_pFrame->panelAnimations(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("m_nPanelAnimation >= 0")));
}

TEST_F(FrameSurfaceTest, ThePictureAfterTheShownOneIsMadeAheadAndTakenOverByTheNextAdvance)
{
    ASSERT_TRUE(platform::g_canMakeSlideShowSurface()) << "no usable OpenGL context on this display";
    openShow();
    ASSERT_FALSE(HasFatalFailure());
    m_pFrame->slot_showNext();
    ASSERT_NE(effect(), nullptr);
    ASSERT_NE(effect()->renderer(), nullptr);
    // The second picture shows; the third, once the pre-load has decoded it, is made ahead.
    EXPECT_TRUE(m_pFrame->isPreparingFollowing());
    QTRY_VERIFY_WITH_TIMEOUT(effect()->renderer()->preparedPixels() != nullptr, 10000);
    EXPECT_FALSE(m_pFrame->isPreparingFollowing());
    ImageItemContainer item = m_lstImages.at(2);
    const TIfaceContainer<CFIBitmap> third = item->cachedImage();
    ASSERT_FALSE(third.isEmpty());
    EXPECT_EQ(effect()->renderer()->preparedPixels(), reinterpret_cast<const quint32*>(third->bits()));
    // The advance to it takes the prepared picture over.
    m_pFrame->slot_showNext();
    ASSERT_NE(effect(), nullptr);
    EXPECT_EQ(effect()->nextImage().getIface(), third.getIface());
    EXPECT_EQ(effect()->renderer()->preparedPixels(), nullptr);
    EXPECT_TRUE(m_pFrame->isPreparingFollowing());
}
