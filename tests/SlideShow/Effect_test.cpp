// The transition effect base: its length from the settings, the time line on the shared clock, fitting
// both pictures into the visible area, the ownership of the two picture items as they pass from effect to
// effect, repaints on a late picture, the final paint and the trace lines.

#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "SlideShowEffects.h"
#include "SlideShowFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using SLIDESHOW::CEffect;

namespace
{
// Checks the base transition effect by building it over pairs of viewer items and reading its
// progress, geometry, painted pixels and repaints. Pictures come from fixture helpers, and tests
// that depend on time move a manual clock instead of waiting. An effect owns both its viewers
// until takeNextViewer() hands the next one out, so tests keep plain pointers and must not delete
// a viewer an effect still holds. Some effects live on the stack; those added to a scene are
// allocated and left for the scene to delete.
class EffectTest : public CSlideShowTest
{
protected:
    // The repaints the scene collects over one pass of the event loop.
    static QList<QRectF> repaintsOf(QGraphicsScene& scene)
    {
        // The scene emits changed() from the event loop, so the rectangles arrive during
        // processEvents(). Calling this once and dropping the result clears what is pending, so
        // that the next call reports later repaints alone.
        QList<QRectF> lst;
        auto connection =
            QObject::connect(&scene, &QGraphicsScene::changed, [&lst](const QList<QRectF>& rects) { lst += rects; });
        QCoreApplication::processEvents();
        // The lambda holds a reference to the local list and must not outlive this call.
        QObject::disconnect(connection);
        return lst;
    }
    // Calls paint() directly, without a scene, so the effect's own position is not applied and the
    // image shows item coordinates. White marks what was not painted.
    static QImage paintOf(CEffect& effect, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        effect.paint(&painter, nullptr, nullptr);
        return image;
    }
};

TEST_F(EffectTest, LengthComesFromTheSettingsAndALongerDurationOverridesTheCap)
{
    struct SCase
    {
        bool bFixed;
        int nDuration;
        int nLength;
    };
    ImageItemContainer a = solid(1, QSize(64, 48), Qt::red);
    ImageItemContainer b = solid(2, QSize(64, 48), Qt::blue);
    // The flag alone chooses 1500 or 500 ms. A duration of 5000 replaces the 1500 that the same
    // flag gives with 0.
    for (const SCase& c : {SCase{true, 0, 1500}, SCase{false, 0, 500}, SCase{true, 5000, 5000}})
    {
        CEffect effect(viewer(a), viewer(b), c.bFixed, c.nDuration);
        EXPECT_EQ(effect.timeLine().duration(), c.nLength) << c.bFixed << " " << c.nDuration;
        EXPECT_EQ(effect.timeLine().curveType(), 0);
        EXPECT_TRUE(effect.timeLine().isRunning());
    }
}

TEST_F(EffectTest, EqualPicturesFinishAtOnceAndShowTheNextAlone)
{
    ImageItemContainer a = solid(1, QSize(160, 90), Qt::red);
    // Both viewers are made from the same picture, which is what ends the effect in its
    // constructor.
    CImageViewer* pNext = viewer(a);
    CEffect effect(viewer(a), pNext, true, 0);
    EXPECT_DOUBLE_EQ(effect.progress(), 1.0);
    EXPECT_FALSE(effect.timeLine().isRunning());
    effect.setRect(QRectF(0, 0, 160, 90));
    // Asks for the picture at its drawn size first, so that there is something to paint and the
    // comparison is not between two blank images.
    ASSERT_FALSE(a->image(QSize(160, 90), false).isEmpty());
    const QImage painted = paintOf(effect, QSize(160, 90));
    QImage alone(QSize(160, 90), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::white);
    {
        // The next viewer is painted by hand at its own position with the same smoothing hint. The
        // images are compared exactly, so a different hint could already make them differ. The
        // block ends the painter before the image is read.
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(pNext->pos());
        pNext->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(painted, alone);
    EXPECT_TRUE(nearColour(painted.pixelColor(80, 45), Qt::red));
}

TEST_F(EffectTest, TheTimeLineStepsOnTheSharedClockAndRepaintsTheWholeItem)
{
    // Declared before the scene and so destroyed after it: the effect, which the scene deletes,
    // never outlives the clock.
    CManualTickClock clock;
    QGraphicsScene scene;
    auto* pEffect =
        new CEffect(viewer(solid(1, QSize(64, 48), Qt::red)), viewer(solid(2, QSize(64, 48), Qt::blue)), true, 0);
    scene.addItem(pEffect);
    pEffect->setRect(QRectF(0, 0, 1600, 900));
    // Clears the repaints caused by adding and placing the item.
    repaintsOf(scene);

    // Half of the 1500 ms length, reached in one tick, so progress is 0.5 after a single step.
    advanceAndTick(clock, 750);
    EXPECT_DOUBLE_EQ(pEffect->progress(), 0.5);
    EXPECT_EQ(pEffect->step(), 1);
    const QList<QRectF> lstRepaints = repaintsOf(scene);
    ASSERT_FALSE(lstRepaints.isEmpty());
    QRectF rcAll;
    // The repaint may come in several pieces, so their union is what has to cover the item.
    for (const QRectF& rc : lstRepaints)
        rcAll |= rc;
    EXPECT_TRUE(rcAll.contains(QRectF(0, 0, 1600, 900)));

    advanceAndTick(clock, 30);
    EXPECT_EQ(pEffect->step(), 2);
    // 750 + 30 + 1000 = 1780 ms is past the end: progress stops at 1.0 and the tick still counts
    // as the third step.
    advanceAndTick(clock, 1000);
    EXPECT_DOUBLE_EQ(pEffect->progress(), 1.0);
    EXPECT_EQ(pEffect->step(), 3);
    EXPECT_FALSE(pEffect->timeLine().isRunning());
    // A finished time line ignores further ticks, so the step count stays at 3.
    advanceAndTick(clock, 30);
    EXPECT_EQ(pEffect->step(), 3);
}

TEST_F(EffectTest, PicturesAreFittedAndCentredInTheRectangle)
{
    struct SCase
    {
        QSize picture;
        QRectF rect;
        QRectF cell;
    };
    // The smaller of the two side ratios is the scale, also when it enlarges. For 400 x 300 in
    // 1600 x 900 it is min(4, 3) = 3, giving 1200 x 900 with (1600 - 1200) / 2 = 200 left at each
    // side. An empty rectangle gives an empty cell, and an empty picture a point at the centre,
    // with no division by zero in either case.
    const SCase cases[] = {
        {QSize(400, 300), QRectF(0, 0, 1600, 900), QRectF(200, 0, 1200, 900)},
        {QSize(6000, 4000), QRectF(0, 0, 1920, 1080), QRectF(150, 0, 1620, 1080)},
        {QSize(6000, 4000), QRectF(0, 0, 0, 0), QRectF(0, 0, 0, 0)},
        {QSize(0, 0), QRectF(0, 0, 800, 600), QRectF(400, 300, 0, 0)},
    };
    quint64 nId = 10;
    for (const SCase& c : cases)
    {
        ImageItemContainer a = missing(nId++, c.picture);
        ImageItemContainer b = missing(nId++, c.picture);
        CImageViewer* pPrev = viewer(a);
        CImageViewer* pNext = viewer(b);
        CEffect effect(pPrev, pNext, true, 0);
        effect.setRect(c.rect);
        EXPECT_EQ(pPrev->cellRect(), c.cell) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(pNext->cellRect(), c.cell);
        EXPECT_EQ(pNext->pos(), c.cell.topLeft());
        EXPECT_EQ(effect.pos(), c.rect.topLeft());
        // The bounding rectangle is in item coordinates and starts at 0, 0; the place in the scene
        // is carried by pos().
        EXPECT_EQ(effect.boundingRect(), QRectF(0, 0, c.rect.width(), c.rect.height()));
    }

    // A resize of the viewport fits both pictures again.
    CImageViewer* pPrev = viewer(missing(nId++, QSize(400, 300)));
    CImageViewer* pNext = viewer(missing(nId++, QSize(300, 400)));
    CEffect effect(pPrev, pNext, true, 0);
    effect.setRect(QRectF(0, 0, 1600, 900));
    effect.setRect(QRectF(0, 0, 800, 800));
    // Both scale by 2 in the square: 400 x 300 becomes 800 x 600 with 100 above, 300 x 400 becomes
    // 600 x 800 with 100 to the left.
    EXPECT_EQ(pPrev->cellRect(), QRectF(0, 100, 800, 600));
    EXPECT_EQ(pNext->cellRect(), QRectF(100, 0, 600, 800));
    EXPECT_EQ(effect.boundingRect(), QRectF(0, 0, 800, 800));
}

TEST_F(EffectTest, ItemsAreOwnedAndPassFromEffectToEffectDeletedOnce)
{
    ImageItemContainer a = missing(1, QSize(40, 30));
    ImageItemContainer b = missing(2, QSize(40, 30));
    ImageItemContainer c = missing(3, QSize(40, 30));
    CImageViewer* pA = viewer(a);
    CImageViewer* pShared = viewer(b);
    // The spies are attached before any hand-over. A spy outlives the object it watches, so its
    // count tells how often that object was destroyed even after the pointer is dead.
    QSignalSpy sharedGone(pShared, &QObject::destroyed);
    QSignalSpy aGone(pA, &QObject::destroyed);

    auto* pFirst = new CEffect(pA, pShared, true, 0);
    // Taking the viewer clears it in the first effect, which is why deleting that effect destroys
    // its previous item and not the shared one.
    CImageViewer* pTaken = pFirst->takeNextViewer();
    EXPECT_EQ(pTaken, pShared);
    EXPECT_EQ(pFirst->nextViewer(), nullptr);
    auto* pSecond = new CEffect(pTaken, viewer(c), true, 0);
    delete pFirst;
    EXPECT_EQ(aGone.count(), 1);
    EXPECT_EQ(sharedGone.count(), 0);

    // Through a third effect as its previous item once more.
    CImageViewer* pC = pSecond->takeNextViewer();
    QSignalSpy cGone(pC, &QObject::destroyed);
    // For a moment two effects hold the shared item: the second as its previous one, the third as
    // its next.
    auto* pThird = new CEffect(pC, pShared, true, 0);
    ASSERT_EQ(pSecond->prevViewer(), pShared);
    // The second effect still owns the shared item as its previous one: the third must not.
    pThird->takeNextViewer();
    delete pSecond;
    EXPECT_EQ(sharedGone.count(), 1);
    delete pThird;
    // The third effect deletes the item it kept, and the shared count staying at 1 shows there was
    // no second deletion.
    EXPECT_EQ(cGone.count(), 1);
    EXPECT_EQ(sharedGone.count(), 1);

    // Deleted through the graphics-item part, as the scene deletes it: the whole effect goes.
    CImageViewer* pX = viewer(a);
    CImageViewer* pY = viewer(b);
    QSignalSpy xGone(pX, &QObject::destroyed);
    QSignalSpy yGone(pY, &QObject::destroyed);
    // The pointer is to the base class, so this relies on the virtual destructor of QGraphicsItem
    // to reach the effect and its viewers.
    QGraphicsItem* pItem = new CEffect(pX, pY, true, 0);
    delete pItem;
    EXPECT_EQ(xGone.count(), 1);
    EXPECT_EQ(yGone.count(), 1);
}

TEST_F(EffectTest, ALatePictureRepaintsOnlyOnceTheTimeLineEnded)
{
    CManualTickClock clock;
    QGraphicsScene scene;
    ImageItemContainer b = solid(2, QSize(64, 48), Qt::blue);
    auto* pEffect = new CEffect(viewer(solid(1, QSize(64, 48), Qt::red)), viewer(b), true, 0);
    scene.addItem(pEffect);
    pEffect->setRect(QRectF(0, 0, 640, 480));
    repaintsOf(scene);

    // Emitted by hand in place of a picture that finishes loading. While the time line runs, the
    // update must not cause a repaint of its own.
    emit b->signal_ItemUpdated();
    EXPECT_TRUE(repaintsOf(scene).isEmpty());
    advanceAndTick(clock, 2000);
    ASSERT_FALSE(pEffect->timeLine().isRunning());
    // Drops the repaints of the last step, so that what follows can come from the late picture
    // alone.
    repaintsOf(scene);
    emit b->signal_ItemUpdated();
    EXPECT_FALSE(repaintsOf(scene).isEmpty());
}

TEST_F(EffectTest, PaintDrawsTheNextPictureAtItsPlaceWithSmoothScaling)
{
    ImageItemContainer a = solid(1, QSize(400, 300), Qt::red);
    ImageItemContainer b = solid(2, QSize(300, 400), Qt::blue);
    // Makes the picture available at the size it is drawn at, since 300 x 400 fits 800 x 400
    // without scaling.
    ASSERT_FALSE(b->image(QSize(300, 400), false).isEmpty());
    CEffect effect(viewer(a), viewer(b), true, 0);
    effect.setRect(QRectF(0, 0, 800, 400));
    QImage image(QSize(800, 400), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    effect.paint(&painter, nullptr, nullptr);
    // Read before end(), while the painter is still active: paint() leaves the hint set on it.
    EXPECT_TRUE(painter.renderHints() & QPainter::SmoothPixmapTransform);
    painter.end();
    // The next picture fills (250, 0, 300, 400): blue there, untouched white beside it.
    EXPECT_TRUE(nearColour(image.pixelColor(400, 200), Qt::blue));
    EXPECT_TRUE(nearColour(image.pixelColor(260, 10), Qt::blue));
    // The previous picture, fitted to about 533 x 400, would cover x from 133 to 667. White at 240
    // and 560 therefore also shows that it is not painted.
    EXPECT_EQ(image.pixelColor(240, 200), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(560, 200), QColor(Qt::white));

    // Without a next item nothing is drawn.
    CEffect bare(viewer(a), viewer(b), true, 0);
    bare.setRect(QRectF(0, 0, 800, 400));
    // The taken viewer belongs to the caller now and has to be deleted here.
    delete bare.takeNextViewer();
    QImage blank(QSize(800, 400), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_EQ(paintOf(bare, QSize(800, 400)), blank);
}

TEST_F(EffectTest, TraceLinesAreWrittenWithLoggingOn)
{
    // Switched on before any effect exists, because the first line expected is written while one
    // is constructed.
    CLoggingSwitch logging;
    CMessageCapture capture;
    ImageItemContainer b = missing(8, QSize(40, 30));
    {
        CEffect effect(viewer(missing(7, QSize(40, 30))), viewer(b), true, 0);
        // Has to happen while the effect lives, as its slot writes the third line looked for
        // below.
        emit b->signal_ItemUpdated();
    }
    {
        // A null previous viewer is accepted and traced with id 0.
        CEffect effect(nullptr, viewer(b), true, 0);
    }
    EXPECT_TRUE(capture.contains(QStringLiteral("Create slide show effect prev image id= 7  next image id= 8")))
        << capture.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("Create slide show effect prev image id= 0  next image id= 8")));
    EXPECT_TRUE(capture.contains(QStringLiteral("CEffect::slot_ImageChanged() ")));
}

TEST_F(EffectTest, AMissingFileOrANullNextItemStillEnds)
{
    CManualTickClock clock;
    // The next picture has a size but no file. Painting it midway must not stop the time line,
    // which ends at exactly 1500 ms.
    CEffect effect(viewer(solid(1, QSize(64, 48), Qt::red)), viewer(missing(2, QSize(64, 48))), true, 0);
    effect.setRect(QRectF(0, 0, 640, 480));
    paintOf(effect, QSize(640, 480));
    advanceAndTick(clock, 1500);
    EXPECT_DOUBLE_EQ(effect.progress(), 1.0);
    EXPECT_FALSE(effect.timeLine().isRunning());

    // A null next item: finished, nothing painted, nothing touched.
    CImageViewer* pPrev = viewer(solid(3, QSize(64, 48), Qt::red));
    CEffect orphan(pPrev, nullptr, true, 0);
    EXPECT_DOUBLE_EQ(orphan.progress(), 1.0);
    EXPECT_FALSE(orphan.timeLine().isRunning());
    orphan.setRect(QRectF(0, 0, 640, 480));
    // The previous item is still fitted without a next one: 64 x 48 scales by 10 to fill 640 x
    // 480.
    EXPECT_EQ(pPrev->cellRect(), QRectF(0, 0, 640, 480));
    QImage blank(QSize(640, 480), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    EXPECT_EQ(paintOf(orphan, QSize(640, 480)), blank);
    EXPECT_EQ(orphan.takeNextViewer(), nullptr);
}

// The effect in a 1600 x 900 scene over a portrait picture: centred, enlarged to the full height.
TEST_F(EffectTest, ShowsAPortraitPictureCentredAtTheFullHeight)
{
    ImageItemContainer a = photo(1, cameraLikeImage(QSize(600, 400)));
    // 1200 x 1800 fits 1600 x 900 at half size, 600 x 900, so it spans x from 500 to 1100.
    ImageItemContainer b = photo(2, cameraLikeImage(QSize(1200, 1800)));
    QGraphicsScene scene(0, 0, 1600, 900);
    auto* pEffect = new CEffect(viewer(a), viewer(b), true, 0);
    pEffect->setRect(QRectF(0, 0, 1600, 900));
    scene.addItem(pEffect);
    CManualTickClock clock;
    // The full length in one tick, so the view shows the finished effect.
    advanceAndTick(clock, 1500);
    ASSERT_FALSE(b->image(QSize(600, 900), false).isEmpty());
    QGraphicsView view(&scene);
    // Without a frame and scroll bars the viewport is exactly 1600 x 900, so pixels of the grab
    // equal scene coordinates.
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundBrush(Qt::black);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFixedSize(1600, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    grabWidget(&view, QStringLiteral("slideshow_effect_portrait"));
    const QImage shot = view.grab().toImage();
    // 495 and 1104 lie just outside the picture. The previous one, fitted to 1350 x 900, would
    // reach both, so black here also shows that it is gone.
    EXPECT_EQ(shot.pixelColor(495, 450), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1104, 450), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(800, 5), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(800, 895), QColor(Qt::black));
    // Just inside the left edge at 500; together with the points near the top and bottom it shows
    // that the picture fills its place.
    EXPECT_NE(shot.pixelColor(505, 450), QColor(Qt::black));
}
} // namespace
