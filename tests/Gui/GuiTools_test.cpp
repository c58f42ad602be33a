// Fades, masks, label fading, first window placement and original captions.

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Gui/CAnimationTimer.h"
#include "Gui/CGuiTools.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

using namespace GUITOOLS;
using tz::test::advanceAndTick;
using tz::test::CManualTickClock;

// A margin of 30 is kept on each side: 1280 - 60 = 1220 and 994 - 60 = 934 are the largest size,
// which the 2000 x 1200 window is cut to. A smaller window keeps its size and is centred: (1280 -
// 400) / 2 = 440 and (994 - 300) / 2 = 347. The 1220 wide window just fits, so its width is
// unchanged and x is 30.
TEST(CGuiToolsTest, OptimalGeometryFitsAndCentresOnTheFreeArea)
{
    const QRect rcAvailable(0, 0, 1280, 994);
    struct
    {
        QSize szWindow;
        QRect rcExpected;
    } cases[] = {
        {{2000, 1200}, {30, 30, 1220, 934}},
        {{400, 300}, {440, 347, 400, 300}},
        {{1220, 300}, {30, 347, 1220, 300}},
    };
    for (const auto& c : cases)
    {
        QWidget window;
        // The position 5, 5 must leave no trace in the result; only the size counts.
        window.setGeometry(QRect(QPoint(5, 5), c.szWindow));
        EXPECT_EQ(g_optimalGeometry(&window, rcAvailable), c.rcExpected) << c.szWindow.width();
    }
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Without a window there is no size to start from, so a fixed rectangle is returned along with
    // an assertion.
    EXPECT_EQ(g_optimalGeometry(nullptr), QRect(50, 50, 800, 600));
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
}

// The first call for a widget fixes the answer, so it has to come before a count or file name is
// added to the caption. Later calls return the remembered text whatever the widget shows by then.
TEST(CGuiToolsTest, OriginTextsKeepTheFirstSeen)
{
    QLabel label("Папка");
    EXPECT_EQ(g_labelOriginText(&label), QString("Папка"));
    label.setText("Папка (12)");
    EXPECT_EQ(g_labelOriginText(&label), QString("Папка"));
    QWidget window;
    window.setWindowTitle("Просмотр");
    EXPECT_EQ(g_windowOriginTitle(&window), QString("Просмотр"));
    window.setWindowTitle("Просмотр - 1.jpg");
    EXPECT_EQ(g_windowOriginTitle(&window), QString("Просмотр"));
}

TEST(CAnimFadeTest, MinimumOpacityBoundsTheFade)
{
    // Time moves only when the test advances this clock, which makes the opacity at each step
    // exact.
    CManualTickClock clock;
    QWidget parent;
    // On the heap because it deletes itself at the end of this test.
    auto* pFade = new CAnimFade(&parent, false);
    EXPECT_EQ(pFade->opacity(), 0.0);
    pFade->setMinimumOpacity(0.5);
    EXPECT_EQ(pFade->opacity(), 0.5);
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        // Beyond the range of an opacity, so it is refused with an assertion and the earlier
        // minimum of 0.5 stays.
        pFade->setMinimumOpacity(1.5);
        EXPECT_TRUE(capture.contains("ASSERT(0)"));
        EXPECT_EQ(pFade->minimumOpacity(), 0.5);
    }
    QSignalSpy steps(pFade, &CAnimFade::signal_do);
    QSignalSpy finished(pFade, &CAnimFade::signal_finished);
    pFade->run(true);
    advanceAndTick(clock, 125);
    // Halfway through the 250 of the fade, and halfway between the minimum and 1: 0.5 + 0.5 * 0.5
    // = 0.75.
    EXPECT_NEAR(pFade->opacity(), 0.75, 1e-9);
    advanceAndTick(clock, 125);
    EXPECT_EQ(pFade->opacity(), 1.0);
    // One step signal for each tick, including the last, but a single finish.
    EXPECT_EQ(steps.size(), 2);
    EXPECT_EQ(finished.size(), 1);

    // painted at its opacity over the parent
    QPixmap red(10, 10);
    red.fill(Qt::red);
    pFade->setPixmap(red);
    pFade->resize(10, 10);
    // Fading out stops at the minimum of 0.5 and not at 0, so the opaque red pixmap ends up with
    // an alpha of about 255 * 0.5 = 128.
    pFade->run(false);
    advanceAndTick(clock, 250);
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    pFade->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_NEAR(qAlpha(image.pixel(5, 5)), 128, 2);

    // deleting itself at the end
    QPointer<CAnimFade> pGuard(pFade);
    pFade->setDeleteOnFinish(true);
    pFade->run(true);
    advanceAndTick(clock, 250);
    // A deferred deletion waits for an event loop, and none is running here, so it is delivered
    // explicitly. The guard turns null only when the object is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pGuard.isNull());
}

// Gives each test a visible window with a panel at a known place. The clock is declared before the
// window and so outlives it and the fades inside it. The window owns the panel.
class CShowFadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        pPanel = new QLabel("panel", &window);
        pPanel->setAutoFillBackground(true);
        pPanel->setGeometry(20, 30, 100, 50);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    CManualTickClock clock;
    QWidget window;
    QLabel* pPanel = nullptr;
};

TEST_F(CShowFadeTest, AShownPanelWaitsOutOfSightWhileItsSnapshotFadesIn)
{
    // Hidden before the filter exists, so this change starts no fade and the first recorded signal
    // belongs to the show() below.
    pPanel->hide();
    auto* pFilter = new CShowFadeEffectFilter(pPanel);
    QSignalSpy runs(pFilter, &CShowFadeEffectFilter::signal_runAnimation);
    pPanel->show();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0][0].toBool());
    CAnimFade* pFade = pFilter->fadeWidget();
    ASSERT_NE(pFade, nullptr);
    EXPECT_EQ(pFade->geometry(), QRect(20, 30, 100, 50));
    // The real panel is visible to Qt but parked out of view, twice its 100 x 50 size to the left
    // and above, while the snapshot takes its place. It moves back when the fade ends, so code
    // that reads its position during the fade gets the parked one.
    EXPECT_EQ(pPanel->pos(), QPoint(-200, -100));
    EXPECT_FALSE(pFade->pixmap().isNull());
    advanceAndTick(clock, 125);
    advanceAndTick(clock, 125);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(runs[1][0].toBool());
    EXPECT_EQ(pFilter->fadeWidget(), nullptr);
    EXPECT_EQ(pPanel->pos(), QPoint(20, 30));
    EXPECT_TRUE(pPanel->isVisible());

    // and out again: the panel is hidden at once, its snapshot fades
    pPanel->hide();
    ASSERT_NE(pFilter->fadeWidget(), nullptr);
    EXPECT_TRUE(pFilter->fadeWidget()->isVisible());
    advanceAndTick(clock, 250);
    EXPECT_FALSE(pPanel->isVisible());
    EXPECT_EQ(pPanel->pos(), QPoint(20, 30));
    // Each fade signals twice, true at its start and false at its end: two for showing and two for
    // hiding.
    EXPECT_EQ(runs.size(), 4);
}

// The spy is never cleared, so its being empty at the end covers all three cases together.
TEST_F(CShowFadeTest, NoFadeWhenDisabledOrUnderAHiddenParentOrInAClosingWindow)
{
    auto* pFilter = new CShowFadeEffectFilter(pPanel);
    QSignalSpy runs(pFilter, &CShowFadeEffectFilter::signal_runAnimation);
    pPanel->setProperty("__show_fade_effect_disabled", true);
    pPanel->hide();
    pPanel->show();
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(pFilter->fadeWidget(), nullptr);
    EXPECT_EQ(pPanel->pos(), QPoint(20, 30));
    // An invalid QVariant removes the dynamic property, so the following cases do not pass merely
    // because the effect is still disabled.
    pPanel->setProperty("__show_fade_effect_disabled", QVariant());

    window.hide();
    pPanel->hide();
    EXPECT_EQ(pFilter->fadeWidget(), nullptr);
    window.show();

    window.setProperty("__MainWindow_closed", true);
    pPanel->hide();
    pPanel->show();
    // Taking the flag back must not revive the effect: the filter has already reacted to a show or
    // hide in a closing window.
    window.setProperty("__MainWindow_closed", false);
    pPanel->hide();
    EXPECT_TRUE(runs.isEmpty()); // gone for good
    EXPECT_EQ(pFilter->fadeWidget(), nullptr);
}

// White is the window's background and is to be cut out; the dark label is what the mask must
// keep. A resize clears the mask immediately, while the rebuilding waits for the event loop, which
// lets several resizes share one rebuild.
TEST(CMaskMounterTest, ABurstOfResizesRebuildsTheMaskOnce)
{
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.resize(100, 80);
    auto* pBlob = new QLabel(&window);
    pBlob->setAutoFillBackground(true);
    QPalette blobPalette = pBlob->palette();
    blobPalette.setColor(QPalette::Window, Qt::darkBlue);
    pBlob->setPalette(blobPalette);
    pBlob->setGeometry(20, 10, 40, 40);
    auto* pMounter = new GUITOOLS::CMaskMounter(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // Showing a window may cause more than one rebuild, so the later count is taken relative to
    // this one.
    const int nAfterShow = pMounter->mountCount();
    EXPECT_GE(nAfterShow, 1);
    for (const QSize& sz : {QSize(120, 90), QSize(130, 95)})
    {
        // Sent directly, so both arrive before the event loop runs again. The window itself stays
        // 100 x 80, which is why the points tested below are inside that size.
        QResizeEvent event(sz, window.size());
        QApplication::sendEvent(&window, &event);
        EXPECT_TRUE(window.mask().isEmpty()); // cleared at once
    }
    QApplication::processEvents();
    EXPECT_EQ(pMounter->mountCount(), nAfterShow + 1);
    // the white around the blob is cut away
    const QRegion mask = window.mask();
    // The blob covers x from 20 to 59 and y from 10 to 49: 30, 20 is inside, the other two points
    // are outside.
    EXPECT_TRUE(mask.contains(QPoint(30, 20)));
    EXPECT_FALSE(mask.contains(QPoint(5, 5)));
    EXPECT_FALSE(mask.contains(QPoint(90, 70)));
}

// Runs once at exactly the width the text asks for and once a single pixel narrower, which is the
// boundary between no fade and fade. The text is made of full blocks, so a light pixel inside it
// can only come from the fade.
TEST(CLabelFaderTest, OnlyALabelTooNarrowForItsTextFades)
{
    const QString strFamily = tz::test::loadTestFont();
    for (int nShort : {0, 1})
    {
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(palette);
        class CCountingLabel : public QLabel
        {
        public:
            using QLabel::QLabel;
            int nPaints = 0;

        protected:
            void paintEvent(QPaintEvent* pEvent) override
            {
                ++nPaints;
                QLabel::paintEvent(pEvent);
            }
        };
        auto* pLabel = new CCountingLabel("██████████████████", &window);
        if (!strFamily.isEmpty())
            pLabel->setFont(QFont(strFamily, 12));
        new GUITOOLS::CLabelFaderHelper(pLabel);
        // Follows setFont(), as the size hint depends on the font.
        pLabel->setGeometry(0, 0, pLabel->sizeHint().width() - nShort, pLabel->sizeHint().height());
        window.resize(400, 50);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        const int y = pLabel->height() / 2;
        // Close to the right edge, well inside the fade; the other point is 40 pixels from the
        // edge and must stay dark in both runs.
        const int nRight = pLabel->width() - 6;
        const int nMiddle = pLabel->width() - 40;
        EXPECT_LT(qGray(image.pixel(nMiddle, y)), 60) << nShort;
        if (nShort)
            EXPECT_GT(qGray(image.pixel(nRight, y)), 180);
        else
            EXPECT_LT(qGray(image.pixel(nRight, y)), 60);
        // an idle label is not repainted in a loop by its own palette: the repaint that the first palette
        // change posts is the last one
        QApplication::processEvents();
        const int nPaints = pLabel->nPaints;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(pLabel->nPaints, nPaints);
    }
}
