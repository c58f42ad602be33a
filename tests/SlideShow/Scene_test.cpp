// The slide show's stage: the scene's protocol of pictures and the hand-over of the items and the renderer,
// the transition kinds from the settings and the random mode, the decode at the stage's size, the view's
// rectangle and interval, and the pause symbol's states.

#include <QSignalSpy>
#include <QTest>

#include "CGuiTools.h"
#include "CSlideShowScene.h"
#include "SlideShowEffects.h"
#include "SlideShowFixture.h"
#include "support/RecordingSlideShowDevice.h"
#include "support/TestEnvironment.h"
#include "tools/CRuntimeRandom.h"

using namespace tz::test;
using namespace SLIDESHOW;

namespace
{
// Drives CScene, CView and CPauseFrame largely by hand: random numbers come from a fed sequence,
// and timers and signals are fired directly. The fixture saves the four transition settings; a
// test that plays pictures switches on one kind at a time, shows a first picture through start and
// further ones through next, and inspects the effect the scene then holds. start has to come
// before next, because a later picture is accepted only while an effect exists. TearDown puts the
// settings and the random source back, since both are shared between tests.
const char* const c_szKinds[] = {"subprop_slideshow_mask", "subprop_slideshow_fade", "subprop_slideshow_one_fade",
                                 "subprop_slideshow_random"};

class SceneTest : public CSlideShowTest
{
protected:
    // The base class comes first because it prepares the settings services that setting reads. The
    // kinds are saved in the order of c_szKinds, and TearDown relies on that order to write them
    // back by index.
    void SetUp() override
    {
        CSlideShowTest::SetUp();
        for (const char* szKey : c_szKinds)
            m_lstKinds << setting(szKey);
        m_a = solid(1, QSize(640, 360), Qt::red);
        m_b = solid(2, QSize(640, 360), Qt::blue);
        m_c = solid(3, QSize(640, 360), Qt::green);
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            setKind(c_szKinds[i], m_lstKinds[i]);
        g_setCrtRandSequence({});
        CSlideShowTest::TearDown();
    }
    static bool setting(const char* szKey)
    {
        return CSettings::getInstance().value(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKey)).toBool();
    }
    static void setKind(const char* szKey, bool bOn)
    {
        CSettings::getInstance().setValue(CSettings::SETTING_WND_SLIDESHOW, QString::fromLatin1(szKey), bOn);
    }
    // Only this kind on (null: none).
    static void onlyKind(const char* szKey)
    {
        // QByteArray compares the text, not the pointers. A null key ends the && early, so each
        // kind is written as off.
        for (const char* sz : c_szKinds)
            setKind(sz, szKey && QByteArray(sz) == szKey);
    }
    // Opens the protocol: with no effect yet the scene wants a picture in both handles, so the
    // same item goes in twice. A failed ASSERT_TRUE leaves only this helper, and the calling test
    // runs on.
    static void start(CScene& scene, ImageItemContainer first)
    {
        scene.setRect(QRectF(0, 0, 640, 360));
        ImageItemContainer same = first;
        ASSERT_TRUE(scene.setNextImage(first, same, nullptr));
    }
    // Plays a later picture. The empty second handle means that the outgoing picture is the one
    // the current effect already holds, so an effect must exist.
    static bool next(CScene& scene, ImageItemContainer picture, QWidget* pSurface = nullptr)
    {
        ImageItemContainer none;
        return scene.setNextImage(picture, none, pSurface);
    }

    QList<bool> m_lstKinds;
    ImageItemContainer m_a, m_b, m_c;
};

TEST_F(SceneTest, TheProtocolHandsTheItemOnAndDeletesTheOldEffect)
{
    onlyKind("subprop_slideshow_one_fade");
    CScene scene;
    EXPECT_EQ(scene.backgroundBrush(), QBrush(Qt::black, Qt::SolidPattern));
    start(scene, m_a);
    CEffect* pFirst = scene.effect();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_DOUBLE_EQ(pFirst->progress(), 1.0);
    EXPECT_EQ(pFirst->scene(), &scene);
    // The viewer and the spy are taken now, since the next call deletes pFirst; after that pFirst
    // serves for comparing addresses only.
    CImageViewer* pShared = pFirst->nextViewer();
    QSignalSpy firstGone(pFirst, &QObject::destroyed);

    ASSERT_TRUE(next(scene, m_b));
    CEffect* pSecond = scene.effect();
    ASSERT_NE(pSecond, pFirst);
    EXPECT_EQ(firstGone.count(), 1);
    // The first effect's next viewer has become the second's previous one: the item changes hands
    // and is not built again.
    EXPECT_EQ(pSecond->prevViewer(), pShared);
    EXPECT_EQ(pSecond->scene(), &scene);
    EXPECT_EQ(scene.items().size(), 1);
    EXPECT_EQ(pSecond->rect(), QRectF(0, 0, 640, 360));
    EXPECT_NE(dynamic_cast<CFade*>(pSecond), nullptr);

    // Both handles empty: the effect goes, false.
    QSignalSpy secondGone(pSecond, &QObject::destroyed);
    ImageItemContainer none1, none2;
    EXPECT_FALSE(scene.setNextImage(none1, none2, nullptr));
    EXPECT_EQ(secondGone.count(), 1);
    EXPECT_EQ(scene.effect(), nullptr);

    // Against the protocol: a later picture with no effect before it.
    CLoggingSwitch logging;
    CMessageCapture capture;
    EXPECT_FALSE(next(scene, m_c));
    // The captured message quotes the checked condition. Both spellings are accepted, and they
    // mean the same because && binds tighter than ||.
    EXPECT_TRUE(
        capture.contains(QStringLiteral("imgPrev.isEmpty() && m_pEffect || !imgPrev.isEmpty() && !m_pEffect")) ||
        capture.contains(QStringLiteral("(imgPrev.isEmpty() && m_pEffect) || (!imgPrev.isEmpty() && !m_pEffect)")))
        << capture.lines().join('\n').toStdString();
}

TEST_F(SceneTest, TheNewEffectIsInitialisedFromTheOldOneWhileItLives)
{
    onlyKind("subprop_slideshow_one_fade");
    // Declared before the scene, the factory and the surface are destroyed after it, so the effect
    // and its renderer go while both still exist.
    CRecordingDeviceFactory factory;
    QWidget surface;
    surface.resize(640, 360);
    CScene scene;
    start(scene, m_a);
    ASSERT_TRUE(next(scene, m_b, &surface));
    auto* pFirst = dynamic_cast<CAcceleratedEffect*>(scene.effect());
    ASSERT_NE(pFirst, nullptr);
    CD3D9SlideShow* pRenderer = pFirst->renderer();
    ASSERT_NE(pRenderer, nullptr);
    ASSERT_TRUE(next(scene, m_c, &surface));
    auto* pSecond = dynamic_cast<CAcceleratedEffect*>(scene.effect());
    EXPECT_EQ(pSecond->renderer(), pRenderer);
    EXPECT_EQ(factory.made(), 1);
}

TEST_F(SceneTest, KindsComeFromTheSettingsOrTheRandomMode)
{
    onlyKind("subprop_slideshow_mask");
    {
        CScene scene;
        start(scene, m_a);
        // One draw decides both values, twelve results in all: r = 7 gives mirror 7 % 4 = 3 and
        // sequence 7 / 4 = 1. The pictures alternate so that the incoming one differs from the one
        // shown.
        for (int r = 0; r < 12; ++r)
        {
            g_setCrtRandSequence({r});
            ASSERT_TRUE(next(scene, r % 2 ? m_a : m_b));
            auto* pMask = dynamic_cast<CAlphaMask*>(scene.effect());
            ASSERT_NE(pMask, nullptr) << r;
            EXPECT_EQ(pMask->mirror(), r % 4);
            EXPECT_EQ(pMask->sequence(), r / 4);
        }
    }
    onlyKind("subprop_slideshow_fade");
    {
        CScene scene;
        // Set before the transition, whose effect takes its length from it: 2 x 2000 ms is raised
        // to the minimum of 5000 ms, which at 40 ms a step makes 125 steps.
        scene.setInterval(2000);
        start(scene, m_a);
        ASSERT_TRUE(next(scene, m_b));
        auto* pZoom = dynamic_cast<CZoomFade*>(scene.effect());
        ASSERT_NE(pZoom, nullptr);
        EXPECT_EQ(pZoom->steps(), 125);
    }
    onlyKind("subprop_slideshow_one_fade");
    {
        CScene scene;
        start(scene, m_a);
        ASSERT_TRUE(next(scene, m_b));
        EXPECT_NE(dynamic_cast<CFade*>(scene.effect()), nullptr);
    }
    // Random: one kind for the scene's life, drawn again by pickRandomEffect, cleared by clearForcedEffect.
    onlyKind("subprop_slideshow_random");
    {
        // Fed before the scene is made, because the constructor draws the kind: raw value 1 gives
        // the zoom-and-fade, and 5 further down gives the fade.
        g_setCrtRandSequence({1});
        CScene scene;
        EXPECT_EQ(scene.forcedEffect(), CScene::EK_ZOOM_FADE);
        start(scene, m_a);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(next(scene, i % 2 ? m_a : m_b));
            EXPECT_NE(dynamic_cast<CZoomFade*>(scene.effect()), nullptr);
        }
        g_setCrtRandSequence({5});
        scene.pickRandomEffect();
        EXPECT_EQ(scene.forcedEffect(), CScene::EK_FADE);
        ASSERT_TRUE(next(scene, m_c));
        EXPECT_NE(dynamic_cast<CFade*>(scene.effect()), nullptr);
        EXPECT_EQ(dynamic_cast<CZoomFade*>(scene.effect()), nullptr);
        // The random setting stays on; dropping the drawn kind alone leads to the fallback below.
        scene.clearForcedEffect();
        EXPECT_EQ(scene.forcedEffect(), CScene::EK_NONE);
        // No kind and no random kind: the fade, logged once.
        CLoggingSwitch logging;
        ASSERT_TRUE(next(scene, m_a));
        EXPECT_NE(dynamic_cast<CFade*>(scene.effect()), nullptr);
    }
}

TEST_F(SceneTest, TheIncomingPictureIsDecodedAtTheStagesSize)
{
    onlyKind("subprop_slideshow_one_fade");
    ImageItemContainer big = photo(7, cameraLikeImage(QSize(1600, 900)));
    // Without this an earlier decode of picture 7 could satisfy the checks below.
    CCache::getInstance().remove(7);
    CScene scene;
    start(scene, m_a);
    ASSERT_TRUE(next(scene, big));
    const TIfaceContainer<CFIBitmap> cached = big->cachedImage();
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_GE(cached->width(), 640);
    EXPECT_GE(cached->height(), 360);
}

TEST_F(SceneTest, TheViewGivesTheSceneItsViewportAndInterval)
{
    onlyKind("subprop_slideshow_fade");
    CView view;
    EXPECT_EQ(view.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view.slideScene()->interval(), 3000);
    view.resize(800, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Compared with the viewport and not with 800 x 450, since the window system may settle on
    // another size.
    EXPECT_EQ(view.slideScene()->sceneRect(), QRectF(0, 0, view.viewport()->width(), view.viewport()->height()));
    ImageItemContainer a = m_a;
    ImageItemContainer same = m_a;
    ASSERT_TRUE(view.setNextImage(a, same, nullptr));
    ImageItemContainer none;
    ImageItemContainer b = m_b;
    ASSERT_TRUE(view.setNextImage(b, none, nullptr));
    // The interval of the view reached the zoom-and-fade: twice 3000 ms, 150 steps.
    EXPECT_EQ(dynamic_cast<CZoomFade*>(view.slideScene()->effect())->steps(), 150);
    view.resize(1000, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.slideScene()->effect()->rect(), QRectF(0, 0, view.viewport()->width(), view.viewport()->height()));
    view.setInterval(5000);
    EXPECT_EQ(view.slideScene()->interval(), 5000);
}

TEST_F(SceneTest, ThePauseSymbolFadesInHoldsAndFadesOut)
{
    QWidget frame;
    frame.resize(1000, 600);
    CPauseFrame pause(&frame);
    ASSERT_NE(pause.fadeWidget(), nullptr);
    EXPECT_EQ(pause.fadeWidget()->parentWidget(), &frame);
    EXPECT_EQ(pause.fadeWidget()->size(), QSize(87, 86));
    QSignalSpy runs(&pause, &CPauseFrame::signal_runAnimation);
    // Stands in for the end of a fade, so the test need not wait for the animation.
    auto finishFade = [&pause] { emit pause.fadeWidget()->signal_finished(); };

    pause.show();
    // The states as they appear in this test: 0 hidden, 1 fading in, 2 holding, 3 fading out.
    EXPECT_EQ(pause.state(), 1);
    ASSERT_EQ(runs.count(), 1);
    EXPECT_TRUE(runs.at(0).at(0).toBool());
    EXPECT_EQ(pause.fadeWidget()->geometry().center(), frame.rect().center());
    EXPECT_FALSE(pause.fadeWidget()->isHidden());
    pause.show();
    EXPECT_EQ(runs.count(), 1);
    finishFade();
    EXPECT_EQ(pause.state(), 2);
    EXPECT_TRUE(pause.holdTimer().isActive());
    EXPECT_EQ(pause.holdTimer().interval(), 1000);
    // QTimer::timeout takes a private argument and cannot be emitted from outside, so it is
    // invoked by name; this skips the hold of 1000 ms.
    QMetaObject::invokeMethod(const_cast<QTimer*>(&pause.holdTimer()), "timeout", Qt::DirectConnection);
    EXPECT_EQ(pause.state(), 3);
    // Already fading out: the call changes nothing, and the run count of 2 below shows that no
    // second fade-out began.
    pause.forceHide();
    EXPECT_EQ(pause.state(), 3);
    finishFade();
    EXPECT_EQ(pause.state(), 0);
    EXPECT_TRUE(pause.fadeWidget()->isHidden());
    ASSERT_EQ(runs.count(), 2);
    EXPECT_FALSE(runs.at(1).at(0).toBool());

    // Forced while fading in or holding: the fade-out starts at once.
    pause.show();
    pause.forceHide();
    EXPECT_EQ(pause.state(), 3);
    EXPECT_FALSE(pause.holdTimer().isActive());
    finishFade();
    pause.show();
    finishFade();
    pause.forceHide();
    EXPECT_EQ(pause.state(), 3);
}

TEST_F(SceneTest, AMissingPausePictureAndAnUndecodablePictureStillRun)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CPauseFrame::setPicturePath(QStringLiteral(":/slideshow/none.png"));
    QWidget frame;
    CPauseFrame pause(&frame);
    // The path is static and would reach later tests, so it is changed back as soon as this frame
    // has been built.
    CPauseFrame::setPicturePath(QString());
    EXPECT_TRUE(capture.contains(QStringLiteral("!pix.isNull()")));
    pause.show();
    emit pause.fadeWidget()->signal_finished();
    EXPECT_EQ(pause.state(), 2);

    onlyKind("subprop_slideshow_one_fade");
    CScene scene;
    start(scene, m_a);
    ASSERT_TRUE(next(scene, missing(9, QSize(640, 360))));
    auto* pEffect = dynamic_cast<CAcceleratedEffect*>(scene.effect());
    ASSERT_NE(pEffect, nullptr);
    for (int i = 0; i < 40; ++i)
        QMetaObject::invokeMethod(pEffect->stepTimer(), "timeout", Qt::DirectConnection);
    EXPECT_DOUBLE_EQ(pEffect->progress(), 1.0);
}

TEST_F(SceneTest, TheSceneGoingMidTransitionDeletesTheEffectItsItemsAndTheRendererOnce)
{
    onlyKind("subprop_slideshow_one_fade");
    CRecordingDeviceFactory factory;
    QWidget surface;
    surface.resize(640, 360);
    // Held by pointer, so that the scene can be destroyed while the spies still watch.
    auto pScene = std::make_unique<CScene>();
    start(*pScene, m_a);
    ASSERT_TRUE(next(*pScene, m_b, &surface));
    ASSERT_NE(factory.last(), nullptr);
    // The copy of the shared flag outlives the device, which is gone by the time the flag is read.
    std::shared_ptr<bool> pDeviceGone = factory.last()->pDeleted;
    QSignalSpy effectGone(pScene->effect(), &QObject::destroyed);
    QSignalSpy prevGone(pScene->effect()->prevViewer(), &QObject::destroyed);
    QSignalSpy nextGone(pScene->effect()->nextViewer(), &QObject::destroyed);
    tickAnimationClock();
    pScene.reset();
    EXPECT_EQ(effectGone.count(), 1);
    EXPECT_EQ(prevGone.count(), 1);
    EXPECT_EQ(nextGone.count(), 1);
    EXPECT_TRUE(*pDeviceGone);
}
} // namespace
