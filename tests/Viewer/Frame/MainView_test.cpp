// The zooming view: fit factors by the settings, the cosine zoom scale, the animated and anchored zoom,
// the invisible conversion of a fitted picture, resizes and picture changes, the turned view, the preview
// exchange with a filter, the events it forwards, the shadow, smoothing while dragging, and bad input.

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Frame/CNavigatorView.h"
#include "Frame/CViewScene.h"
#include "Filters/CAbstractImageFilter.h"
#include "List/CImageViewer.h"
#include "PointerState.h"
#include "ViewerFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using VIEWER::CMainView;

namespace
{
// Fixture that owns one view at a time. The pointer from view() is borrowed: it dies with the next
// view() call or in TearDown, so a test that asks for a second view must take the new pointer, as
// the fit test does by assigning p again.
class MainViewTest : public CViewerTest
{
protected:
    // The base fixture has to be up before plainFit() touches the settings. Tests that switch fit
    // settings in a loop call plainFit() again for each case, so that one case does not inherit
    // the setting of the one before.
    void SetUp() override
    {
        CViewerTest::SetUp();
        plainFit();
    }
    // The view goes first, while the base fixture's surroundings still stand. The pointer source
    // is emptied because a test may have installed a lambda that holds its own locals by
    // reference, and those are gone once the test body has returned.
    void TearDown() override
    {
        m_pView.reset();
        g_setPointerStateSource({});
        CViewerTest::TearDown();
    }
    // Builds a view of a fixed size and waits until it is on the screen. make_unique finishes the
    // new view before the assignment deletes the old one, so two views exist for a moment, and an
    // earlier pointer dangles afterwards.
    CMainView* view(const QSize& viewport = QSize(1000, 750))
    {
        m_pView = std::make_unique<CMainView>();
        m_pView->setFixedSize(viewport);
        m_pView->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
        // The viewport must fill the whole widget, with no frame or scroll bar taking space. The
        // fit factors and pixel positions in the tests are worked out from this size and would be
        // off otherwise.
        EXPECT_EQ(m_pView->viewport()->size(), viewport);
        return m_pView.get();
    }
    // Runs the zoom animation to its end, tick by tick, as its timer would; the number of ticks.
    static int finishAnimation(CMainView* p)
    {
        // The limit of 500 keeps an animation that does not come to rest from hanging the test.
        // The callers' checks on the final factor then fail instead.
        int n = 0;
        while (p->isAnimating() && n < 500)
        {
            // The slot is reached by name, and since the view lives in this thread the call is
            // direct. No events are processed inside the loop, so the view's own timer cannot add
            // ticks to the count.
            QMetaObject::invokeMethod(p, "_slot_doAnimationZoom");
            ++n;
        }
        QCoreApplication::processEvents();
        return n;
    }
    // Unlike QGraphicsView::mapFromScene, which rounds to whole pixels, this keeps the fractions.
    // The tests that allow a shift of 1.5 pixels would otherwise measure the rounding as well.
    static QPointF toViewport(CMainView* p, const QPointF& ptScene) { return p->viewportTransform().map(ptScene); }
    // A PNG picture whose left half is opaque and whose right half is translucent, strength varying by pixel;
    // decoded into the cache.
    ImageItemContainer translucentPhoto(quint64 nId, const QSize& size)
    {
        // ARGB32 holds the colour unmultiplied, so the loop below can exchange the alpha byte
        // alone and leave the three colour bytes as they are.
        QImage image = cameraLikeImage(size).convertToFormat(QImage::Format_ARGB32);
        // The alpha is a remainder of 255, hence 0 to 254, and no pixel of the right half comes
        // out opaque. With a width of 800, pixel (400, 0) gets 2800 % 255 = 250 and its right
        // neighbour 2807 % 255 = 2.
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                image.setPixel(x, y, (image.pixel(x, y) & 0x00FFFFFFu) | (QRgb((x * 7 + y * 3) % 255) << 24));
        const QString strName = QStringLiteral("p%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, 1);
        // The view takes the picture's size from the catalogue, so the sort values must agree with
        // the file just written.
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        m_lstPhotos << nId;
        EXPECT_FALSE(item->image(size, false).isEmpty());
        return item;
    }
    // What rendering the scene gives for the rectangle at that size, as a filter's capture is made when it
    // is not copied from the picture.
    static QImage renderedCapture(CMainView* p, const QRectF& rect, const QSize& size)
    {
        // Painting is done premultiplied, and the result is converted at the end because
        // getPreviewImage() gives ARGB32. Places the scene leaves unpainted stay transparent from
        // the fill.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Ignoring the aspect ratio maps the rectangle onto the full image on each axis by itself.
        // Keeping the ratio could leave a margin and shift the pixels whenever the two shapes
        // differ by a rounding.
        p->scene()->render(&painter, QRectF(image.rect()), rect, Qt::IgnoreAspectRatio);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    static int differingPixels(const QImage& a, const QImage& b)
    {
        // Images of different size give -1, not 0, so a caller expecting 0 fails on them, and the
        // loop below does not read outside the smaller one.
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += int(a.pixel(x, y) != b.pixel(x, y));
        return n;
    }
    // A filter's answer of that size whose every pixel differs from its neighbours.
    static QImage patternAnswer(const QSize& size)
    {
        // One step to the right changes red by 37 and one step down changes green by 53, both
        // modulo 256, so adjacent pixels cannot be equal. Pixel (1, 0) is (37, 0, 91) and pixel
        // (0, 1) is (0, 53, 91). A shift by one pixel or a blend of neighbours therefore shows up
        // in a comparison.
        QImage answer(size, QImage::Format_ARGB32);
        for (int y = 0; y < answer.height(); ++y)
            for (int x = 0; x < answer.width(); ++x)
                answer.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 91) % 256));
        return answer;
    }

    // The sole owner of the view. The worker test hands its address to an event filter that resets
    // it in the middle of a call, so after that it may be null.
    std::unique_ptr<CMainView> m_pView;
};

// Checks which factor a newly set up picture gets under the different fit settings, then the
// command that overrides them, the fit done without a transform, and the editor, which does not
// use that last mode.
TEST_F(MainViewTest, FitFactorsBySettings)
{
    struct SCase
    {
        const char* pszName;
        QSize picture;
        QSize viewport;
        const char* pszSetting;
        double dZoom;
    };
    // Fitting the whole picture takes the smaller ratio: min(1000 / 4000, 750 / 3000) = 0.25. By
    // width it is 500 / 4000 = 0.125 and by height 1000 / 3000, even if the other side then
    // overflows. The small picture could grow to min(1000 / 200, 750 / 100) = 5 but is held at 1.0
    // unless its setting allows more.
    const QList<SCase> lstCases = {
        {"whole", {4000, 3000}, {1000, 750}, nullptr, 0.25},
        {"100 %", {4000, 3000}, {1000, 750}, "subprop_fit_100", 1.0},
        {"width", {4000, 3000}, {500, 1000}, "subprop_fit_width", 0.125},
        {"height", {4000, 3000}, {500, 1000}, "subprop_fit_height", 1000.0 / 3000},
        {"small, never enlarged", {200, 100}, {1000, 750}, nullptr, 1.0},
        {"small, enlarged", {200, 100}, {1000, 750}, "subprop_zoom_small", 5.0},
    };
    quint64 nId = 100;
    for (const SCase& c : lstCases)
    {
        plainFit();
        if (c.pszSetting)
            setViewerSetting(QLatin1String(c.pszSetting), true);
        CMainView* p = view(c.viewport);
        // The file holds 40 x 30 pixels while the catalogue claims the full size. The fit and the
        // scene rectangle must follow the catalogue, which also spares the test from writing large
        // files.
        ImageItemContainer img = photo(++nId, QSize(40, 30), c.picture, false);
        EXPECT_TRUE(p->setupImage(img, nullptr));
        EXPECT_TRUE(p->viewScene()->zoomed()) << c.pszName;
        EXPECT_EQ(p->sceneRect(), QRectF(QPointF(0, 0), QSizeF(c.picture))) << c.pszName;
        EXPECT_NEAR(p->zoomFactor(), c.dZoom, 1e-9) << c.pszName;
        EXPECT_NEAR(p->transform().m11(), c.dZoom, 1e-9) << c.pszName;
        EXPECT_TRUE(p->isFitted());
    }

    // The fit-whole command ignores the settings and the 1.0 cap.
    plainFit();
    setViewerSetting(QStringLiteral("subprop_fit_100"), true);
    CMainView* p = view();
    ImageItemContainer small = photo(200, QSize(40, 20), QSize(200, 100), false);
    p->setupImage(small, nullptr);
    // With the 100 % setting the 200 x 100 picture stays at 1.0. The command below must then reach
    // min(1000 / 200, 750 / 100) = 5.0, which neither the setting nor the cap would permit.
    EXPECT_NEAR(p->zoomFactor(), 1.0, 1e-9);
    p->slot_zoomFitFull();
    finishAnimation(p);
    EXPECT_NEAR(p->zoomFactor(), 5.0, 1e-9);

    // Fitted without transform: the scene is the fitted picture, the transform the identity.
    plainFit();
    // In this mode the picture is laid out at its fitted size, 4000 x 3000 times 0.25 giving a
    // scene of 1000 x 750. No scaling is left for the transform, so the scene is measured in
    // viewport pixels here and not in picture pixels.
    setViewerSetting(QStringLiteral("subprop_fit_full"), true);
    p = view();
    ImageItemContainer big = photo(201, QSize(40, 30), QSize(4000, 3000), false);
    p->setupImage(big, nullptr);
    EXPECT_FALSE(p->viewScene()->zoomed());
    EXPECT_EQ(p->sceneRect(), QRectF(0, 0, 1000, 750));
    EXPECT_TRUE(p->transform().isIdentity());
    EXPECT_EQ(p->viewScene()->currentViewer()->cellRect(), QRectF(0, 0, 1000, 750));
    // The editor always shows the picture zoomed at the fit factor.
    CMainView editor;
    // The setting for fitting without a transform is still on from above, so the checks below show
    // that the editor mode outweighs it. The mode is set before the picture, as setting up the
    // picture decides how it is laid out.
    editor.setEditorMode();
    editor.setFixedSize(1000, 750);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setupImage(big, nullptr);
    EXPECT_TRUE(editor.viewScene()->zoomed());
    EXPECT_NEAR(editor.zoomFactor(), 0.25, 1e-9);
}

TEST_F(MainViewTest, CosineScale)
{
    const QSize sz(4000, 3000);
    EXPECT_DOUBLE_EQ(CMainView::minZoom(sz), 0.0025);
    EXPECT_NEAR(CMainView::zoomOfRatio(0, sz), 0.0025, 1e-12);
    EXPECT_NEAR(CMainView::zoomOfRatio(1, sz), 16.0, 1e-12);
    EXPECT_NEAR(CMainView::zoomOfRatio(0.5, sz), 4.68806, 1e-5);
    // Going there and back must return the ratio. The tolerance is wider than elsewhere because
    // the cosine is flat near ratio 0: a rounding error of about 1e-16 in the factor's cosine
    // grows to about 1e-8 in the ratio found again.
    for (double r : {0.0, 0.01, 0.1, 0.25, 0.333, 0.5, 0.77, 0.99, 1.0})
        EXPECT_NEAR(CMainView::ratioOfZoom(CMainView::zoomOfRatio(r, sz), sz), r, 1e-7) << r;
    // fMin never above 1: a picture smaller than 10 x 10.
    EXPECT_DOUBLE_EQ(CMainView::minZoom(QSize(4, 4)), 1.0);
    // Out of range factors clamp.
    EXPECT_DOUBLE_EQ(CMainView::ratioOfZoom(100, sz), 1.0);
    EXPECT_DOUBLE_EQ(CMainView::ratioOfZoom(0.0001, sz), 0.0);
}

// Follows a zoom from the fit at 0.25 to 1.0, then single steps, then a slider. The steps are
// counted on the target ratio, not on the momentary one, so quick repeated steps are not lost
// while the animation is still running.
TEST_F(MainViewTest, ZoomRealAnimatesAboutTheCentreAndStepsAddUpOnTheTarget)
{
    CMainView* p = view();
    ImageItemContainer img = photo(300, QSize(40, 30), QSize(4000, 3000), false);
    p->setupImage(img, nullptr);
    const QPointF ptCentre = p->mapToScene(p->viewport()->rect().center());
    p->slot_zoomReal();
    EXPECT_TRUE(p->isAnimating());
    EXPECT_FALSE(p->renderHints() & QPainter::SmoothPixmapTransform) << "no smoothing while animating";
    EXPECT_FALSE(p->isFitted());
    const int nTicks = finishAnimation(p);
    // More than three ticks shows that the factor moved there gradually. A jump straight to 1.0
    // would satisfy the checks on the final factor too.
    EXPECT_GT(nTicks, 3);
    EXPECT_FALSE(p->isAnimating());
    EXPECT_NEAR(p->zoomFactor(), 1.0, 1e-12);
    EXPECT_TRUE(p->renderHints() & QPainter::SmoothPixmapTransform);
    EXPECT_LT(QLineF(p->mapToScene(p->viewport()->rect().center()), ptCentre).length(), 2.0);

    // Five steps during one animation raise the pending target by 0.02 each.
    const double r0 = CMainView::ratioOfZoom(1.0, QSize(4000, 3000));
    for (int i = 0; i < 5; ++i)
    {
        p->slot_zoomIn();
        // One tick makes the momentary ratio differ from the target. If a step were added to the
        // momentary value, the next expectation would come out too low.
        if (i == 0)
            QMetaObject::invokeMethod(p, "_slot_doAnimationZoom"); // the momentary ratio moves on
        EXPECT_NEAR(p->targetRatio(), r0 + 0.02 * (i + 1), 1e-9) << i;
    }
    finishAnimation(p);
    EXPECT_NEAR(CMainView::ratioOfZoom(p->zoomFactor(), QSize(4000, 3000)), r0 + 0.1, 1e-9);

    // At ratio 1 further steps change nothing.
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    // slot_zoom() needs a slider as its sender, since it sets the value in relation to that
    // slider's range: 100 of 0 to 100 is ratio 1, and 50 is ratio 0.5. The range is set before
    // connecting, so the connection carries the test's own values alone.
    QObject::connect(&slider, &QSlider::valueChanged, p, &CMainView::slot_zoom);
    slider.setValue(100);
    finishAnimation(p);
    EXPECT_NEAR(p->zoomFactor(), 16.0, 1e-9);
    p->slot_zoomIn();
    // The target is already at its upper end, so the step must not start an animation at all; one
    // that ran without moving would also switch smoothing off for its length.
    EXPECT_FALSE(p->isAnimating());
    EXPECT_NEAR(p->zoomFactor(), 16.0, 1e-9);
    // The slider's middle is ratio 0.5.
    slider.setValue(50);
    finishAnimation(p);
    EXPECT_NEAR(p->zoomFactor(), CMainView::zoomOfRatio(0.5, QSize(4000, 3000)), 1e-9);
}

// A picture fitted without a transform has a scene in viewport pixels, and zooming needs one in
// picture pixels. The first zoom exchanges the scene and sets the matching transform, and the
// corners of the picture must stay where they were on the viewport.
TEST_F(MainViewTest, FirstZoomConvertsAFittedPictureInvisibly)
{
    struct SCase
    {
        const char* pszName;
        QSize picture;
        const char* pszSetting;
    };
    const QList<SCase> lstCases = {{"whole", {4000, 3000}, nullptr},
                                   {"width of a tall one", {2000, 6000}, "subprop_fit_width"},
                                   {"small", {300, 200}, nullptr}};
    quint64 nId = 400;
    for (const SCase& c : lstCases)
    {
        plainFit();
        setViewerSetting(QStringLiteral("subprop_fit_full"), true);
        if (c.pszSetting)
            setViewerSetting(QLatin1String(c.pszSetting), true);
        CMainView* p = view();
        ImageItemContainer img = photo(++nId, QSize(40, 30), c.picture, false);
        p->setupImage(img, nullptr);
        ASSERT_FALSE(p->viewScene()->zoomed()) << c.pszName;
        const QRectF rcOld = p->sceneRect();
        // Both corners are taken in viewport coordinates before the exchange, because the scene
        // coordinates before and after it have different units and cannot be compared.
        const QPointF tl = toViewport(p, rcOld.topLeft());
        const QPointF br = toViewport(p, rcOld.bottomRight());
        p->slot_zoomIn(); // converts, then animates from there
        // No tick of the animation has run at this point, so the transform is still the one the
        // conversion chose. Finishing the animation first would mix the zoom step into the
        // comparison.
        ASSERT_TRUE(p->viewScene()->zoomed()) << c.pszName;
        EXPECT_EQ(p->sceneRect().size(), QSizeF(c.picture));
        EXPECT_LE(QLineF(toViewport(p, p->sceneRect().topLeft()), tl).length(), 1.5) << c.pszName;
        EXPECT_LE(QLineF(toViewport(p, p->sceneRect().bottomRight()), br).length(), 1.5) << c.pszName;
        finishAnimation(p);
    }
}

TEST_F(MainViewTest, WheelZoomKeepsThePointUnderTheCursor)
{
    CMainView* p = view();
    ImageItemContainer img = photo(500, QSize(40, 30), QSize(4000, 3000), false);
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p);
    // The point lies well off the viewport's centre at (500, 375). A zoom about the centre would
    // move it by more than the tolerance, so the check can tell the two anchors apart.
    const QPoint ptLocal(700, 200);
    const QPointF ptScene = p->mapToScene(ptLocal);
    // Replaces the real mouse position, which a test cannot rely on. The lambda holds p and
    // ptLocal by reference and works out the global position at each call; TearDown removes it.
    g_setPointerStateSource([&] { return SPointerState{p->viewport()->mapToGlobal(ptLocal), Qt::NoButton}; });
    // Two steps in and one out leave the factor above 1.0, which is checked after the loop. The
    // scene point is taken once before the loop, so a drift in the single steps would add up and
    // be noticed.
    for (bool bIn : {true, true, false})
    {
        p->wheelZoom(bIn, true);
        finishAnimation(p);
        EXPECT_LE(QLineF(toViewport(p, ptScene), QPointF(ptLocal)).length(), 1.5) << bIn;
    }
    EXPECT_GT(p->zoomFactor(), 1.0);
    // Not at the cursor: the centre stays.
    const QPointF ptCentre = p->mapToScene(p->viewport()->rect().center());
    p->wheelZoom(false, false);
    finishAnimation(p);
    // The distance is in scene units, so the allowance of two viewport pixels is divided by the
    // factor, with one unit more for rounding.
    EXPECT_LT(QLineF(p->mapToScene(p->viewport()->rect().center()), ptCentre).length(), 2.0 / p->zoomFactor() + 1);
}

// Tells a fit from a zoom chosen by the user. A fit is worked out again when the viewport or the
// picture changes, while a chosen factor is kept through both.
TEST_F(MainViewTest, ResizeRefitsAFitAndKeepsAUserZoom)
{
    CMainView* p = view();
    // A file as large as the catalogue says: a smaller one never satisfies the paint at 100 %, whose
    // decodes would then come and be announced without end, each one a change of the picture as well.
    ImageItemContainer img = photo(600, QSize(4000, 3000));
    p->setupImage(img, nullptr);
    EXPECT_NEAR(p->zoomFactor(), 0.25, 1e-9);
    p->setFixedSize(500, 375);
    QCoreApplication::processEvents();
    EXPECT_NEAR(p->zoomFactor(), 0.125, 1e-9) << "re-fitted at once";
    p->slot_zoomReal();
    finishAnimation(p);
    p->setFixedSize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_NEAR(p->zoomFactor(), 1.0, 1e-9) << "a user zoom stays";
    // A change of the picture keeps the visible magnification at a user zoom.
    QSignalSpy updated(p, &CMainView::signal_itemUpdated);
    // Announcements still queued from decoding and from the resizes are delivered and then
    // cleared. The count of one below then belongs to the signal emitted here.
    QCoreApplication::processEvents();
    updated.clear();
    emit img->signal_ItemUpdated();
    QCoreApplication::processEvents();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_NEAR(p->zoomFactor(), 1.0, 1e-9);
    // At a fit it is fitted again.
    p->slot_zoomFit();
    finishAnimation(p);
    emit img->signal_ItemUpdated();
    QCoreApplication::processEvents();
    // The viewport is 800 x 600 by now, so the fit is 800 / 4000 = 600 / 3000 = 0.2 and no longer
    // one of the two earlier factors.
    EXPECT_NEAR(p->zoomFactor(), 0.2, 1e-9);
}

// With a turned view the animation is left out and a step takes effect within the call. Each
// change of the transform is announced once, and by then the view already has the transform that
// is reported.
TEST_F(MainViewTest, TurnedViewZoomsAtOnceWithTheTurnedBoxAndReportsEveryTransform)
{
    CMainView* p = view();
    p->setEditorMode();
    ImageItemContainer img = photo(700, QSize(40, 30), QSize(4000, 3000), false);
    p->setupImage(img, nullptr);
    QList<QTransform> lstTransforms;
    QObject::connect(p, &CMainView::signal_RemoteEvent, p,
                     [&](QLM::REMOTE_EVENTS id, QVariant v)
                     {
                         if (id == QLM::RE_TRANSFORM_CHANGED)
                             lstTransforms << v.value<QTransform>();
                     });
    p->setAngle(10, QPointF(2000, 1500));
    ASSERT_EQ(lstTransforms.size(), 1);
    EXPECT_EQ(lstTransforms.last(), p->transform());
    EXPECT_EQ(p->transform().type(), QTransform::TxRotate);
    // The fit of the turned bounding box.
    const double a = 10 * M_PI / 180;
    // A rectangle turned by an angle needs a box of w cos a + h sin a by w sin a + h cos a. For 10
    // degrees that is about 4460 x 3649, so the height decides: 750 / 3649 is about 0.2055,
    // against 0.25 unturned.
    const double w = 4000 * std::cos(a) + 3000 * std::sin(a);
    const double h = 4000 * std::sin(a) + 3000 * std::cos(a);
    EXPECT_NEAR(p->zoomFactor(), std::min(1000 / w, 750 / h), 1e-9);
    p->slot_zoomIn();
    EXPECT_FALSE(p->isAnimating()) << "turned: at once";
    EXPECT_EQ(lstTransforms.size(), 2);
    EXPECT_EQ(lstTransforms.last(), p->transform());
    p->slot_zoomOut();
    EXPECT_EQ(lstTransforms.size(), 3);
}

// Walks through the exchange with a filter: the view hands out a capture with its scene rectangle,
// and the answer comes back with the same rectangle. That rectangle is what lets the view
// recognise an answer that has become too old.
TEST_F(MainViewTest, PreviewExchange)
{
    CMainView* p = view(QSize(800, 600));
    ImageItemContainer img = photo(800, QSize(400, 300), QSize(400, 300));
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p); // 400 x 300 at 1.0 inside 800 x 600: all visible
    QRectF rc;
    QImage preview = p->getPreviewImage(&rc);
    EXPECT_EQ(preview.format(), QImage::Format_ARGB32);
    EXPECT_EQ(rc, QRectF(0, 0, 400, 300));
    EXPECT_EQ(preview.size(), QSize(400, 300));
    EXPECT_TRUE(p->isPreviewShown());
    // Zoomed in, never finer than the picture's pixels.
    p->slot_zoom(0); // not from a slider: nothing
    EXPECT_NEAR(p->zoomFactor(), 1.0, 1e-9);
    for (int i = 0; i < 10; ++i)
        p->slot_zoomIn();
    finishAnimation(p);
    // Ten steps lead to a factor of about 3.43, where 800 viewport pixels show about 233 picture
    // pixels. The capture then has the size of the visible part in picture pixels, so a filter is
    // not given enlarged ones.
    ASSERT_GT(p->zoomFactor(), 2.0);
    preview = p->getPreviewImage(&rc);
    EXPECT_EQ(preview.size(), QSize(qRound(rc.width()), qRound(rc.height())));
    EXPECT_LT(preview.width(), 800);

    // The filter's answer for this area is shown.
    QImage answer(preview.size(), QImage::Format_ARGB32);
    answer.fill(Qt::red);
    p->setPreviewImage(answer, rc);
    EXPECT_EQ(p->previewImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(p->isPreviewShown());
    QCoreApplication::processEvents();
    // The overlay is checked on the screen as well as in previewImage(). The point (400, 300) is
    // the centre of the viewport, and the paint has to stretch the smaller answer over it.
    EXPECT_EQ(p->viewport()->grab().toImage().pixelColor(400, 300), QColor(Qt::red));

    // After scrolling, an answer for the older area is not shown.
    p->horizontalScrollBar()->setValue(p->horizontalScrollBar()->value() + 40);
    QRectF rcNew;
    // Asking again makes the new area the current one. The answer sent afterwards still carries
    // the old rectangle and must be refused for that reason.
    p->getPreviewImage(&rcNew);
    ASSERT_NE(rcNew, rc);
    p->setPreviewImage(answer, rc);
    EXPECT_TRUE(p->previewImage().isNull());

    // During a zoom animation an answer is dropped and the overlay hidden.
    p->slot_zoomOut();
    ASSERT_TRUE(p->isAnimating());
    QMetaObject::invokeMethod(p, "_slot_doAnimationZoom");
    // The rectangle passed is the current one, so a mismatch of areas cannot be the cause of the
    // refusal. It must come from the running animation.
    p->setPreviewImage(answer, p->previewRect());
    EXPECT_FALSE(p->isPreviewShown());
    EXPECT_TRUE(p->previewImage().isNull());
    finishAnimation(p);

    // Locked: the present picture stays, answers are ignored until unlocked, which clears the overlay.
    p->lockPreview(true);
    EXPECT_TRUE(p->isPreviewLocked());
    const QImage frozen = p->previewImage();
    EXPECT_FALSE(frozen.isNull());
    // Here too the current rectangle is used, so the answer would be taken if the lock were not
    // on.
    p->setPreviewImage(answer, p->previewRect());
    EXPECT_EQ(p->previewImage(), frozen);
    p->lockPreview(false);
    EXPECT_FALSE(p->isPreviewLocked());
    EXPECT_TRUE(p->previewImage().isNull());
    EXPECT_FALSE(p->isPreviewShown());
}

// At 1.0 a capture pixel, an answer pixel and a viewport pixel correspond one to one. The overlay
// has to land without an offset or a resampling, which a plain colour could not reveal.
TEST_F(MainViewTest, APreviewAtTheFullSizeLandsOnTheViewportPixelForPixel)
{
    CMainView* p = view(QSize(400, 300));
    ImageItemContainer img = photo(801, QSize(800, 600));
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p); // 800 x 600 at 1.0 in 400 x 300: a part visible
    ASSERT_NEAR(p->zoomFactor(), 1.0, 1e-9);
    QRectF rc;
    const QImage capture = p->getPreviewImage(&rc);
    // The whole viewport, its last column and row too.
    EXPECT_EQ(capture.size(), QSize(400, 300));
    EXPECT_EQ(rc.size(), QSizeF(400, 300));
    // Every pixel of the answer different from its neighbours: one drawn a little off its place, or
    // resampled, would show.
    QImage answer(capture.size(), QImage::Format_ARGB32);
    for (int y = 0; y < answer.height(); ++y)
        for (int x = 0; x < answer.width(); ++x)
            answer.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 91) % 256));
    p->setPreviewImage(answer, rc);
    QCoreApplication::processEvents();
    // The grab may come in a format with its own alpha. In RGB32 pixel() returns alpha 255, the
    // same as qRgb() put into the answer, so the values can be compared directly.
    const QImage shown = p->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), answer.size());
    int nDiffer = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            nDiffer += int(shown.pixel(x, y) != answer.pixel(x, y));
    EXPECT_EQ(nDiffer, 0);
    EXPECT_EQ(shown.pixel(399, 299), answer.pixel(399, 299));
}

// A capture may be copied from the decoded picture in place of rendering the scene, but the filter
// must receive the same pixels either way. Each case states which way is expected and compares the
// result with a fresh rendering.
TEST_F(MainViewTest, ACaptureCopiedFromThePictureHoldsTheRenderedPixels)
{
    struct SCase
    {
        const char* szName;
        QSize picture;
        bool bTranslucent;
        double fAngle;
        bool bFullSize; // at 100 %, else fitted
        QPoint scroll;
        int nCopied; // 1 copied, 0 rendered, -1 either
    };
    // The copy is expected for an opaque, unturned picture at 100 %. Scaling, a small turn and
    // translucency call for rendering. A turn by 90 degrees may go either way, so there the pixels
    // alone are checked.
    const SCase cases[] = {
        {"100 %, scrolled", QSize(800, 600), false, 0, true, QPoint(37, 23), 1},
        {"100 %, at the bottom right of an odd size", QSize(801, 603), false, 0, true, QPoint(10000, 10000), 1},
        {"100 %, the whole picture inside the view", QSize(300, 200), false, 0, true, QPoint(), 1},
        {"fitted", QSize(800, 600), false, 0, false, QPoint(), 0},
        {"100 %, turned", QSize(800, 600), false, 90, true, QPoint(11, 5), -1},
        {"100 %, turned a little", QSize(800, 600), false, 10, true, QPoint(-7, 3), 0},
        {"100 %, a translucent picture", QSize(800, 600), true, 0, true, QPoint(37, 23), 0},
    };
    quint64 nId = 1200;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        CMainView* p = view(QSize(400, 300));
        p->setEditorMode();
        ImageItemContainer img = c.bTranslucent ? translucentPhoto(nId++, c.picture) : photo(nId++, c.picture);
        p->setupImage(img, nullptr);
        // The angle is set before the zoom because turning a fitted view fits it anew and would
        // undo a factor of 1.0 chosen earlier.
        if (c.fAngle != 0)
            p->setAngle(c.fAngle, QPointF(c.picture.width() / 2.0, c.picture.height() / 2.0));
        if (c.bFullSize)
        {
            p->slot_zoomReal();
            finishAnimation(p);
            ASSERT_NEAR(p->zoomFactor(), 1.0, 1e-9);
            // A scroll bar limits the value to its range, so 10000 means the far end: 801 - 400 =
            // 401 across and 603 - 300 = 303 down. The odd size puts the centre on half a pixel,
            // where a wrong rounding would shift the copy.
            p->horizontalScrollBar()->setValue(p->horizontalScrollBar()->value() + c.scroll.x());
            p->verticalScrollBar()->setValue(p->verticalScrollBar()->value() + c.scroll.y());
            // A paint at 100 % asks for the whole picture; the copy needs it held.
            CImageViewer* pItem = p->viewScene()->currentViewer();
            // Decoding goes on while the events are processed, so the repaint is repeated until
            // the item holds the full picture. Capturing earlier could take the rendered way and
            // fail the check for a copy.
            ASSERT_TRUE(QTest::qWaitFor(
                [&]
                {
                    p->viewport()->repaint();
                    return pItem->drawableImage().size() == c.picture;
                },
                10000));
        }
        QRectF rc;
        QImage capture = p->getPreviewImage(&rc);
        ASSERT_FALSE(capture.isNull());
        EXPECT_EQ(capture.format(), QImage::Format_ARGB32);
        if (c.nCopied >= 0)
        {
            EXPECT_EQ(p->isCaptureCopied(), c.nCopied == 1);
        }
        const QImage expected = renderedCapture(p, rc, capture.size());
        EXPECT_EQ(differingPixels(capture, expected), 0);
        // Let go, its pixels serve the next capture, which holds the same again.
        capture = QImage();
        capture = p->getPreviewImage(&rc);
        EXPECT_EQ(differingPixels(capture, expected), 0);
    }
}

TEST_F(MainViewTest, APreviewThroughARegionOfSeveralRectanglesCoversExactlyThem)
{
    CMainView* p = view(QSize(400, 300));
    ImageItemContainer img = photo(1220, QSize(800, 600));
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p);
    QRectF rc;
    const QImage capture = p->getPreviewImage(&rc);
    ASSERT_EQ(capture.size(), QSize(400, 300));
    const QImage answer = patternAnswer(capture.size());
    p->setPreviewImage(answer, rc);
    QCoreApplication::processEvents();
    // As when the navigator over the view is left out of a paint.
    const QRegion region = QRegion(0, 0, 400, 300) - QRegion(250, 180, 120, 90) - QRegion(20, 40, 60, 30);
    ASSERT_GT(region.rectCount(), 1);
    // This colour does not occur in the pattern. Red 255 needs a column of 83 modulo 256 and green
    // 0 a row of 0 modulo 256, and there blue is 129. A pixel of this colour was therefore left
    // alone by the paint.
    const QRgb nUntouched = qRgb(255, 0, 255);
    QImage shown(400, 300, QImage::Format_RGB32);
    shown.fill(nUntouched);
    // Empty flags leave out the defaults, which would also draw the window background and the
    // child widgets. What arrives in the image comes from the viewport's own paint.
    p->viewport()->render(&shown, QPoint(), region, QWidget::RenderFlags());
    int nWrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            nWrong += int(shown.pixel(x, y) != (region.contains(QPoint(x, y)) ? answer.pixel(x, y) : nUntouched));
    EXPECT_EQ(nWrong, 0);
}

// With an opaque brush the viewport is marked with WA_OpaquePaintEvent, and Qt then no longer
// fills it before a paint. The view must cover each pixel itself, or old content would stay
// visible, so the mark has to go again when the brush becomes translucent.
TEST_F(MainViewTest, OverAnOpaqueBackgroundTheViewPaintsEveryPixelItself)
{
    const QRgb nUntouched = qRgb(255, 0, 255);
    // The image starts in a colour used by neither the background nor the answer. Pixels that
    // still have it afterwards were skipped by the paint.
    const auto rendered = [&](CMainView* p)
    {
        QImage shown(p->viewport()->size(), QImage::Format_RGB32);
        shown.fill(nUntouched);
        p->viewport()->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
        return shown;
    };
    CMainView* p = view(QSize(400, 300));
    p->setBackgroundBrush(QColor(62, 75, 77));
    // 200 x 100 at 100 % in the middle of the view, the background around it.
    ImageItemContainer img = photo(1230, QSize(200, 100));
    p->setupImage(img, nullptr);
    QCoreApplication::processEvents();
    p->viewport()->repaint();
    EXPECT_TRUE(p->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    QImage shown = rendered(p);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(62, 75, 77));
    EXPECT_EQ(shown.pixel(399, 299), qRgb(62, 75, 77));
    // A preview over the picture only: around it the background as before.
    QRectF rc;
    const QImage capture = p->getPreviewImage(&rc);
    QImage answer(capture.size(), QImage::Format_ARGB32);
    answer.fill(Qt::red);
    p->setPreviewImage(answer, rc);
    QCoreApplication::processEvents();
    shown = rendered(p);
    // The picture of 200 x 100 sits at (100, 100) in the viewport, so (200, 150) lies inside it
    // and the corner at (0, 0) outside. The overlay must not cut short the painting of the
    // background around it.
    EXPECT_EQ(shown.pixel(200, 150), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(62, 75, 77));
    int nUnpainted = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            nUnpainted += int(shown.pixel(x, y) == nUntouched);
    EXPECT_EQ(nUnpainted, 0);

    // A translucent brush: the viewport's own fill, left out once, comes as a view that never had an
    // opaque one gets it.
    const QColor translucent(255, 0, 0, 100);
    p->setBackgroundBrush(translucent);
    shown = rendered(p);
    EXPECT_FALSE(p->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    // A second view whose brush was translucent from the start serves as the reference. The
    // blended colour depends on the fill beneath, so it is compared between the views and not
    // written down as a number.
    CMainView other;
    other.setFixedSize(400, 300);
    other.setBackgroundBrush(translucent);
    ImageItemContainer same = img;
    other.setupImage(same, nullptr);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_FALSE(other.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage expected = rendered(&other);
    EXPECT_NE(expected.pixel(0, 0), nUntouched);
    EXPECT_EQ(shown.pixel(0, 0), expected.pixel(0, 0));
    EXPECT_EQ(shown.pixel(399, 299), expected.pixel(399, 299));
}

TEST_F(MainViewTest, APreviewRepaintsTheViewAndNotTheNavigatorsPicture)
{
    // Counts the paint events of the widget it is installed on and returns false, so the widget
    // still receives them and behaves as usual.
    struct CPaints : QObject
    {
        int n = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            n += int(pEvent->type() == QEvent::Paint);
            return false;
        }
    } mainPaints, navigatorPaints;
    CMainView* p = view(QSize(400, 300));
    p->setEditorMode();
    p->enableNavigator(nullptr);
    // Shown at once: a fade would render the navigator itself into its picture.
    QWidget* pNavigator = p->findChild<QWidget*>(QStringLiteral("__navigator"));
    ASSERT_NE(pNavigator, nullptr);
    // The property has to be set before the navigator first appears, which happens with the zoom
    // to 100 %, when only a part of the picture is visible.
    pNavigator->setProperty("__show_fade_effect_disabled", true);
    ImageItemContainer img = photo(1240, QSize(1600, 1200));
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p);
    // The navigator's own view of the scene: its viewport.
    auto* pNavigatorPicture = p->findChild<QWidget*>(QStringLiteral("__CNavigatorView_SceneView"));
    ASSERT_NE(pNavigatorPicture, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pNavigatorPicture->isVisible(); }, 5000));
    QCoreApplication::processEvents();
    // The counters are installed after the navigator is visible and the pending events are done.
    // The paints that belong to showing it would otherwise be counted.
    p->viewport()->installEventFilter(&mainPaints);
    pNavigatorPicture->installEventFilter(&navigatorPaints);
    QRectF rc;
    const QImage capture = p->getPreviewImage(&rc);
    p->setPreviewImage(patternAnswer(capture.size()), rc);
    // As the editor repaints after a preview: the whole view.
    p->repaintSceneRect(QRectF());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainPaints.n > 0; }, 5000));
    // A stray repaint of the navigator may be delivered a little after the view's own. Without the
    // pause the zero could be read too early.
    QTest::qWait(50);
    EXPECT_EQ(navigatorPaints.n, 0);
    // A change of the picture itself still reaches the navigator.
    p->scene()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigatorPaints.n > 0; }, 5000));
}

// A filter's worker thread waits inside slot_getPreviewImage() until the view's thread has
// answered. The second half destroys the view while such a call is pending, when the worker must
// be released and not wait for good.
TEST_F(MainViewTest, WorkerAsksForThePreviewThroughABlockingCall)
{
    CMainView* p = view(QSize(400, 300));
    ImageItemContainer img = photo(850, QSize(200, 150));
    p->setupImage(img, nullptr);
    QImage answer;
    QRectF rc;
    QThread worker;
    QObject asker;
    // The asker belongs to the worker, so the lambda queued to it runs there. A blocking queued
    // call from the view's own thread would wait for itself and deadlock.
    asker.moveToThread(&worker);
    worker.start();
    auto ask = [&](QImage* pImage)
    {
        QMetaObject::invokeMethod(
            &asker,
            [p, pImage, &rc] {
                QMetaObject::invokeMethod(p, "slot_getPreviewImage", Qt::BlockingQueuedConnection,
                                          Q_ARG(QImage*, pImage), Q_ARG(QRectF*, &rc));
            },
            Qt::QueuedConnection);
    };
    ask(&answer);
    // Waiting here runs this thread's event loop, which is what delivers the worker's call to the
    // view. A plain blocking wait would leave both threads stuck.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answer.isNull(); }, 5000));
    EXPECT_EQ(rc, QRectF(0, 0, 200, 150));

    // The view goes just as the worker's call reaches it: the worker is let go with a null picture.
    struct CDestroyOnCall : QObject
    {
        std::unique_ptr<CMainView>* ppView = nullptr;
        bool bSeen = false;
        bool eventFilter(QObject* pObject, QEvent* pEvent) override
        {
            // The filter sits on the application and sees the events of many objects. It acts on a
            // queued call to this one view, and the test for null comes first because later calls
            // arrive after the view is gone.
            if (pEvent->type() != QEvent::MetaCall || !*ppView || pObject != ppView->get())
                return false;
            bSeen = true;
            ppView->reset();
            // Returning true stops the delivery, as the receiver has just been deleted. Qt then
            // destroys the undelivered event, and that releases the thread blocked on it.
            return true;
        }
    } destroyer;
    destroyer.ppView = &m_pView;
    QCoreApplication::instance()->installEventFilter(&destroyer);
    QImage second;
    ask(&second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return destroyer.bSeen; }, 5000));
    QCoreApplication::instance()->removeEventFilter(&destroyer);
    // An empty blocking call to the worker returns after the earlier queued lambda has finished.
    // From then on the worker no longer touches the second image, and the thread can be ended.
    QMetaObject::invokeMethod(&asker, [] {}, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    EXPECT_TRUE(second.isNull());
}
// A filter gets the scene's mouse events and the painter through signals. Whether it accepts the
// press decides if the view starts its hand drag, and the wheel is passed on unused.
TEST_F(MainViewTest, ForwardsSceneMouseAndPaintEventsAndNeverTakesTheWheel)
{
    CMainView* p = view(QSize(800, 600));
    ImageItemContainer img = photo(900, QSize(400, 300), QSize(1600, 1200));
    p->setupImage(img, nullptr);
    p->slot_zoomReal();
    finishAnimation(p);
    QCoreApplication::processEvents();
    ASSERT_EQ(p->dragMode(), QGraphicsView::ScrollHandDrag) << "a part is visible";
    QList<int> lstIds;
    QList<QPointF> lstScenePoints;
    bool bPaintTransformRight = false;
    // The lambda reads this by reference, so changing it later switches the same connection from a
    // filter that takes the press to one that does not.
    bool bAccept = true;
    QObject::connect(p->viewScene(), &VIEWER::CScene::signal_RemoteEvent, p,
                     [&](QLM::REMOTE_EVENTS id, QVariant v)
                     {
                         lstIds << int(id);
                         QGraphicsSceneMouseEvent* pEvent = v.value<QGraphicsSceneMouseEvent*>();
                         // An ASSERT leaves the function it stands in, here the lambda and not the
                         // test. It still protects the dereference below.
                         ASSERT_NE(pEvent, nullptr);
                         lstScenePoints << pEvent->scenePos();
                         // A filter that uses the mouse takes the press.
                         if (bAccept)
                             pEvent->accept();
                     });
    QObject::connect(p, &CMainView::signal_RemoteEvent, p,
                     [&](QLM::REMOTE_EVENTS id, QVariant v)
                     {
                         if (id != QLM::RE_PAINT)
                             return;
                         QPainter* pPainter = v.value<QPainter*>();
                         ASSERT_NE(pPainter, nullptr);
                         ASSERT_TRUE(pPainter->isActive());
                         bPaintTransformRight = pPainter->worldTransform() == p->viewportTransform() &&
                                                pPainter->renderHints() == p->renderHints();
                         // A filter draws in scene coordinates over the picture.
                         pPainter->fillRect(QRectF(p->mapToScene(QPoint(10, 10)), QSizeF(5, 5)), Qt::green);
                     });
    QTest::mousePress(p->viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_NE(p->viewport()->cursor().shape(), Qt::ClosedHandCursor) << "accepted: no hand drag";
    // In a move event the button that caused it is none, and the held one stands in the button
    // state. The view needs the latter to see a drag in progress.
    QMouseEvent move(QEvent::MouseMove, QPointF(380, 290), QPointF(p->viewport()->mapToGlobal(QPoint(380, 290))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p->viewport(), &move);
    QTest::mouseRelease(p->viewport(), Qt::LeftButton, {}, QPoint(380, 290));
    // Press, move and release arrive in this order under the ids 1, 3 and 2, so the numbers are
    // not meant to ascend.
    EXPECT_EQ(lstIds, QList<int>({1, 3, 2}));
    ASSERT_EQ(lstScenePoints.size(), 3);
    // At 1.0 the centre of the viewport shows the centre of the picture, (800, 600). The move goes
    // 20 left and 10 up, hence (780, 590), and the scene must not have scrolled in between because
    // the press was accepted.
    EXPECT_LT(QLineF(lstScenePoints.first(), QPointF(800, 600)).length(), 2.0);
    EXPECT_LT(QLineF(lstScenePoints.at(1), QPointF(780, 590)).length(), 2.0);
    // Unaccepted, the press starts the hand drag.
    bAccept = false;
    QTest::mousePress(p->viewport(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(p->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(p->viewport(), Qt::LeftButton, {}, QPoint(400, 300));

    // Grabbing paints the viewport, so the paint signal is sent within this call, with its painter
    // still active. The green square covers viewport pixels 10 to 14, and (12, 12) lies inside it.
    const QImage grab = p->viewport()->grab().toImage();
    EXPECT_TRUE(bPaintTransformRight);
    EXPECT_EQ(grab.pixelColor(12, 12), QColor(Qt::green)) << "painted after the scene";

    // The wheel is left to the frame.
    const double dZoom = p->zoomFactor();
    QWheelEvent wheel(QPointF(400, 300), QPointF(p->viewport()->mapToGlobal(QPoint(400, 300))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The view leaves it unaccepted, for the frame under it; nothing scrolls.
    const int nScroll = p->verticalScrollBar()->value();
    // The event is set to accepted first, so that finding it unaccepted afterwards is the result
    // of handling it and not of its initial state.
    wheel.accept();
    QCoreApplication::sendEvent(p->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(p->verticalScrollBar()->value(), nScroll);
    EXPECT_FALSE(p->isAnimating());
    EXPECT_DOUBLE_EQ(p->zoomFactor(), dZoom);
}

TEST_F(MainViewTest, ShadowAroundAPictureWideEnough)
{
    // Black around, so that the shadow shows as nothing but what the picture leaves.
    CMainView* p = view(QSize(400, 300));
    p->setBackgroundBrush(Qt::white);
    ImageItemContainer img = photo(950, QSize(200, 150));
    p->setupImage(img, nullptr);
    QCoreApplication::processEvents();
    // The picture has to be decoded before the grab, so that the check looks at the shadow of the
    // shown picture.
    ASSERT_FALSE(img->cachedImage().isEmpty());
    QImage grab = p->viewport()->grab().toImage();
    // The picture sits at (100, 75); its shadow darkens the white just right of and below it.
    EXPECT_LT(grab.pixelColor(100 + 200 + 3, 150).lightness(), 250);
    EXPECT_EQ(grab.pixelColor(100 + 200 + 30, 150), QColor(Qt::white));

    // Narrower than 33 viewport pixels: none.
    ImageItemContainer narrow = photo(951, QSize(32, 150));
    p->setupImage(narrow, nullptr);
    QCoreApplication::processEvents();
    ASSERT_FALSE(narrow->cachedImage().isEmpty());
    grab = p->viewport()->grab().toImage();
    EXPECT_EQ(grab.pixelColor(200 + 16 + 3, 150), QColor(Qt::white));

    // The editor draws it only when asked.
    p->setEditorMode();
    p->setShadowEnabled(false);
    p->setupImage(img, nullptr);
    QCoreApplication::processEvents();
    grab = p->viewport()->grab().toImage();
    EXPECT_EQ(grab.pixelColor(100 + 200 + 3, 150), QColor(Qt::white));
}

// The viewer gives up smoothing during a hand drag and takes it back on release. The editor keeps
// it throughout, so the expected state during the move equals bEditor.
TEST_F(MainViewTest, DragSwitchesSmoothingOffInTheViewerOnly)
{
    for (bool bEditor : {false, true})
    {
        CMainView* p = view(QSize(400, 300));
        if (bEditor)
            p->setEditorMode();
        ImageItemContainer img = photo(bEditor ? 961 : 960, QSize(400, 300), QSize(1600, 1200));
        p->setupImage(img, nullptr);
        p->slot_zoomReal();
        finishAnimation(p);
        // Set explicitly, so that both runs start the drag with smoothing on and a change seen
        // during the move comes from the drag.
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
        QTest::mousePress(p->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
        QMouseEvent move(QEvent::MouseMove, QPointF(190, 140), QPointF(p->viewport()->mapToGlobal(QPoint(190, 140))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p->viewport(), &move);
        EXPECT_EQ(bool(p->renderHints() & QPainter::SmoothPixmapTransform), bEditor) << bEditor;
        QTest::mouseRelease(p->viewport(), Qt::LeftButton, {}, QPoint(190, 140));
        EXPECT_TRUE(p->renderHints() & QPainter::SmoothPixmapTransform) << bEditor;
    }
}

// Goes through an empty container, a picture without a size, disabled zooming and extreme sizes.
// The view has to log or ignore these, keep its state, and still paint.
TEST_F(MainViewTest, BadInputIsLoggedAndHarmless)
{
    CLoggingSwitch logging;
    CMessageCapture capture;
    CMainView* p = view(QSize(400, 300));
    ImageItemContainer none;
    EXPECT_FALSE(p->setupImage(none, nullptr));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(!img.isEmpty()) == 0")));
    EXPECT_TRUE(p->viewScene()->items().isEmpty());
    // The scene reports no picture as an invalid size of -1 x -1, which differs from an empty size
    // of 0 x 0.
    EXPECT_EQ(p->viewScene()->imageSize(), QSize(-1, -1));
    EXPECT_TRUE(p->viewScene()->currentImage().isEmpty());

    // A picture the catalogue has no size for.
    catalog().addImage(990, QStringLiteral("nosize.jpg"), m_oDir.path() + QStringLiteral("/nosize.jpg"), 1);
    catalog().setSortValue(990, QLM::MF_WIDTH, -1);
    catalog().setSortValue(990, QLM::MF_HEIGHT, -1);
    ImageItemContainer unsized = CContentProvider::getInstance().imageItem(990);
    setViewerSetting(QStringLiteral("subprop_fit_full"), true);
    capture.clear();
    p->setupImage(unsized, nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    const QRectF rcBefore = p->sceneRect();
    // The conversion to picture pixels needs the picture's size. As there is none, the request
    // must leave the scene unzoomed and its rectangle unchanged.
    p->viewScene()->zoom(true);
    EXPECT_FALSE(p->viewScene()->zoomed());
    EXPECT_EQ(p->sceneRect(), rcBefore);

    // Zooming disabled, or a slot_zoom not from a slider: nothing.
    setViewerSetting(QStringLiteral("subprop_fit_full"), false);
    ImageItemContainer img = photo(991, QSize(40, 30), QSize(4000, 3000), false);
    p->setupImage(img, nullptr);
    const double dFit = p->zoomFactor();
    QSignalSpy enabled(p, &CMainView::signal_zoomEnabled);
    // The second call changes nothing and must stay silent, since the signal reports a change and
    // not a call.
    p->setZoomEnabled(false);
    p->setZoomEnabled(false);
    EXPECT_EQ(enabled.count(), 1);
    QSlider slider;
    slider.setRange(0, 10);
    QObject::connect(&slider, &QSlider::valueChanged, p, &CMainView::slot_zoom);
    slider.setValue(10);
    p->slot_zoomIn();
    p->slot_zoomReal();
    EXPECT_FALSE(p->isAnimating());
    EXPECT_DOUBLE_EQ(p->zoomFactor(), dFit);
    p->setZoomEnabled(true);
    // Zooming is enabled again, so the reason that nothing happens is the direct call: without a
    // sending slider the value 5 has no range to be measured against.
    p->slot_zoom(5);
    EXPECT_FALSE(p->isAnimating());

    // The smallest and a huge picture fit, zoom and paint.
    for (const QSize& sz : {QSize(1, 1), QSize(30000, 20000)})
    {
        ImageItemContainer extreme = photo(sz.width() == 1 ? 992 : 993, QSize(2, 2), sz, false);
        p->setupImage(extreme, nullptr);
        EXPECT_GT(p->zoomFactor(), 0.0);
        EXPECT_LE(p->zoomFactor(), 16.0);
        // Sixty steps of 0.02 add up to 1.2, more than the whole ratio range, so the upper end is
        // reached from any starting factor and the surplus must be ignored.
        for (int i = 0; i < 60; ++i)
            p->slot_zoomIn();
        finishAnimation(p);
        EXPECT_NEAR(p->zoomFactor(), 16.0, 1e-9) << sz.width();
        EXPECT_FALSE(p->viewport()->grab().isNull());
        p->slot_zoomFitFull();
        finishAnimation(p);
        EXPECT_FALSE(p->viewport()->grab().isNull());
    }
}

// The navigator shows the picture in small with a frame for the visible part. It follows the
// view's scrolling and zooming, moves the view in return, and is hidden while the whole picture
// can be seen.
TEST_F(MainViewTest, NavigatorFollowsTheViewAndMovesIt)
{
    CMainView* p = view(QSize(1280, 800));
    p->enableNavigator(nullptr);
    VIEWER::CNavigatorView* pNavigator = p->findChild<VIEWER::CNavigatorView*>(QStringLiteral("__navigator"));
    ASSERT_NE(pNavigator, nullptr);
    EXPECT_FALSE(pNavigator->isAutoHide());
    ImageItemContainer img = photo(1000, QSize(600, 400), QSize(6000, 4000));
    p->setupImage(img, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pNavigator->isHidden()) << "the whole picture is visible";
    // The small picture is 6000 x 4000 times 0.032 = 192 x 128, and the navigator adds 16 on each
    // axis. The size is already right while it is hidden.
    EXPECT_EQ(pNavigator->size(), QSize(192 + 16, 128 + 16));
    p->slot_zoomReal();
    finishAnimation(p);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pNavigator->isHidden());
    // The frame is the visible part.
    const QRect rcFrame = pNavigator->navigationFrame()->geometry();
    // At 1.0 the visible part is the viewport itself, 1280 x 800. Scaled by 0.032 that is about 41
    // x 26, with two pixels allowed for rounding and the frame's border.
    EXPECT_NEAR(rcFrame.width(), 1280 * 0.032, 2);
    EXPECT_NEAR(rcFrame.height(), 800 * 0.032, 2);
    // A rectangle the navigator reports becomes the view.
    QMetaObject::invokeMethod(p, "slot_navigatorFrameMoved", Q_ARG(QRectF, QRectF(1500, 1000, 3000, 2000)));
    QCoreApplication::processEvents();
    // The view zooms until the whole rectangle fits: min(1280 / 3000, 800 / 2000) = 0.4. Its
    // centre is (1500 + 1500, 1000 + 1000) = (3000, 2000), which is checked next.
    EXPECT_NEAR(p->zoomFactor(), 0.4, 1e-9);
    const QPointF ptCentre = p->viewportTransform().inverted().map(QPointF(640, 400));
    // Whole-pixel scrolls: within a viewport pixel on each axis.
    EXPECT_LT(QLineF(ptCentre, QPointF(3000, 2000)).length(), 1.5 * std::sqrt(2.0) / 0.4);
    // The whole picture again hides it at once.
    p->slot_zoomFit();
    finishAnimation(p);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pNavigator->isHidden());
    // A new picture hides it without the fade.
    p->slot_zoomReal();
    finishAnimation(p);
    QCoreApplication::processEvents();
    ASSERT_FALSE(pNavigator->isHidden());
    ImageItemContainer other = photo(1001, QSize(600, 400), QSize(6000, 4000));
    p->setupImage(other, nullptr);
    // No events are processed after setupImage(), so a fade would still have the navigator visible
    // here.
    EXPECT_TRUE(pNavigator->isHidden());
}

// Takes pictures of the view at 100 %, fitted, and enlarged with the navigator. The test body
// compares no pixels, and it is skipped when no folder for the pictures is given.
TEST_F(MainViewTest, ScreenshotOfA24MegapixelPictureAt100Percent)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR unset";
    CMainView* p = view(QSize(1280, 800));
    p->setBackgroundBrush(QColor(40, 40, 40));
    p->enableNavigator(nullptr);
    ImageItemContainer img = photo(1100, QSize(6000, 4000));
    p->setupImage(img, nullptr);
    QCoreApplication::processEvents();
    p->slot_zoomReal();
    finishAnimation(p);
    // Goes to the top left corner, so that the picture taken shows the same part in each run,
    // wherever the zoom about the centre ended.
    p->horizontalScrollBar()->setValue(p->horizontalScrollBar()->minimum());
    p->verticalScrollBar()->setValue(p->verticalScrollBar()->minimum());
    QTest::qWait(600); // the navigator's fade
    grabWidget(p, QStringLiteral("main_view_24mp_100"));
    p->slot_zoomFit();
    finishAnimation(p);
    QTest::qWait(600); // the navigator's fade
    grabWidget(p, QStringLiteral("main_view_24mp_fit"));
    // Twenty steps raise the ratio by 0.4 from the fit at 0.2, which lies near ratio 0.1. The
    // factor ends at about 4.7.
    for (int i = 0; i < 20; ++i)
        p->slot_zoomIn();
    finishAnimation(p);
    QTest::qWait(600); // the navigator's fade
    grabWidget(p, QStringLiteral("main_view_24mp_zoomed_navigator"));
}
} // namespace
