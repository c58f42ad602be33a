// The perspective correction: the set-up, the crop grown inside the dragged quadrilateral, the drag's
// order, convexity, triangle and view-border rules, the hit squares at several zooms and the hover and press
// preferences, the handle animation and the shared handle painter, the apply, the panel form, a screenshot
// and bad input.

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#include "CImageFilterProvider.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CPerspectiveImage.h"
#include "ImageCorrection/ViewOverlays.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/ViewHost.h"
#include "support/WidgetGrab.h"

namespace
{
// SetUp registers the folder under this id and item() files its pictures there, so both must use
// the same value.
constexpr quint64 c_nFolder = 350;
// SetUp asks the provider for this id and casts the result to CPerspectiveImage. If the id led to
// another class, the cast would give null and the fixture would stop at its ASSERT.
const QLM::CMD_IDS c_ePerspective = QLM::CMD_IDS(1010);

// Fixture that drives the filter as a view would: it sends remote events through slot_RemoteEvent
// and records the commands the filter emits back. A test calls openPanel first, then makeView when
// a drag needs a real viewport, or setScale when only the zoom matters, and then mouse or drag.
// Corners are indexed 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
class PerspectiveTest : public tz::test::CProviderTest
{
protected:
    // A failed ASSERT here skips the test body, but gtest still runs TearDown, which therefore has
    // to cope with an empty filter.
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Перспектива"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pFilter = TIfaceContainer<CPerspectiveImage>(
            dynamic_cast<CPerspectiveImage*>(CImageFilterProvider::getInstance().createFilter(c_ePerspective)), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    // The order matters: the filter lets go of the panel before the panel is deleted, and the
    // filter itself is released before the shared test state goes.
    void TearDown() override
    {
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pView.reset();
        m_pPanel.reset();
        m_pFilter = nullptr;
        tz::test::releaseFilterTestState();
    }

    // A catalogue item of that size; with bFile its picture is written and loaded into the cache.
    ImageItemContainer item(quint64 nId, const QSize& size, bool bFile = false)
    {
        const QString strName = QStringLiteral("p%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        if (bFile)
        {
            EXPECT_TRUE(tz::test::writePicture(tz::test::quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::yellow),
                                               strPath, FIF_PNG));
        }
        catalog().addImage(nId, strName, strPath, c_nFolder);
        // The size reaches the filter through these catalogue values, set before the item is
        // requested. That lets a test open a 4000 by 3000 picture with no file on disk.
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        ImageItemContainer result = provider().imageItem(nId);
        if (bFile)
            result->image(QSize(0, 0), false);
        return result;
    }

    // Returns null if the form can't be loaded; otherwise the pointer stays owned by m_pPanel.
    // Images and panel are handed over before setupGUI runs. With bWithImage false the size is
    // ignored and the filter is set up without a picture.
    QWidget* openPanel(const QSize& size, bool bFile = false, bool bWithImage = true)
    {
        if (bWithImage)
            m_pFilter->setImages({item(1, size, bFile)});
        m_pPanel = tz::test::loadPanelForm(m_pFilter.getIface());
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        // Clearing and connecting come before setupGUI, so the list holds the commands of the
        // set-up itself, starting at index 0.
        m_lstCommands.clear();
        // The panel is the connection's context object, so the lambda stops being called once the
        // panel is deleted.
        QObject::connect(m_pFilter.getIface(), &CPerspectiveImage::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        m_bSetup = m_pFilter->setupGUI();
        return m_pPanel.get();
    }

    // A view showing the scene of the picture at the scale, its viewport exactly the picture's size scaled.
    void makeView(const QSize& size, double fScale)
    {
        m_pScene = std::make_unique<QGraphicsScene>(QRectF(QPointF(0, 0), QSizeF(size)));
        m_pView = std::make_unique<QGraphicsView>(m_pScene.get());
        // A frame or scroll bars would take pixels from the viewport and break the exact size:
        // 4000 by 3000 at 0.2 has to give 800 by 600, or the border test would clamp elsewhere.
        m_pView->setFrameShape(QFrame::NoFrame);
        m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Top-left alignment puts scene point (0, 0) on viewport pixel (0, 0).
        m_pView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pView->setTransform(QTransform::fromScale(fScale, fScale));
        m_pView->resize(qRound(size.width() * fScale), qRound(size.height() * fScale));
        m_pView->show();
        QCoreApplication::processEvents();
        // This view isn't connected to the filter, so its own paints tell the filter nothing and
        // the scale has to be passed separately.
        setScale(fScale);
    }

    // The filter learns the view's scale from a paint.
    void setScale(double fScale)
    {
        // Only the painter's transform matters; the canvas is thrown away unread. The payload
        // carries a pointer to the local painter, which works because the slot is called directly
        // and returns before the painter dies.
        QImage canvas(4, 4, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        painter.scale(fScale, fScale);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }

    // Without a widget the event goes to the viewport of m_pView, if there is one. The screen
    // position is then worked out from the scene point so that the two agree. An explicit pScreen
    // is kept as given. With neither a view nor a widget both pointers stay null, which the test
    // of moves without a view relies on.
    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QWidget* pWidget = nullptr, const QPoint* pScreen = nullptr)
    {
        if (!pWidget && m_pView)
            pWidget = m_pView->viewport();
        // Declared outside the branch because pScreen may point to it until sendSceneMouse
        // returns.
        QPoint screen;
        if (!pScreen && pWidget && m_pView && pWidget == m_pView->viewport())
        {
            // mapFromScene rounds to whole pixels. At scale 0.2 one pixel covers 5 scene units,
            // which is the tolerance the drag tests allow for a corner.
            screen = pWidget->mapToGlobal(m_pView->mapFromScene(scene));
            pScreen = &screen;
        }
        tz::test::sendSceneMouse(id, scene, pWidget, pScreen,
                                 [this](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { m_pFilter->slot_RemoteEvent(e, payload); });
    }

    // Presses on a corner, drags it to the scene point and releases.
    void drag(int nCorner, const QPointF& to)
    {
        mouse(QLM::RE_MOUSE_PRESS, m_pFilter->corners()[nCorner]);
        // A failed ASSERT leaves only this helper, not the calling test. Where hit squares
        // overlap, the press takes the highest index, so a lower corner can't be dragged this way.
        ASSERT_EQ(m_pFilter->activeCorner(), nCorner);
        mouse(QLM::RE_MOUSE_MOVE, to);
        mouse(QLM::RE_MOUSE_RELEASE, to);
    }

    // Needs an open panel; gives null if the form has no child of that name.
    QPushButton* okButton() { return m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK")); }

    TIfaceContainer<CPerspectiveImage> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    std::unique_ptr<QGraphicsScene> m_pScene;
    // Declared after the scene, so the view is destroyed before the scene it shows.
    std::unique_ptr<QGraphicsView> m_pView;
    // Command id and value in the order of emission.
    QList<QPair<int, QVariant>> m_lstCommands;
    // Starts as true while the tests expect false, so a set-up that didn't run can't pass as one
    // that did.
    bool m_bSetup = true;
};
} // namespace

TEST_F(PerspectiveTest, SetupTakesTheWholePictureWithApplyDisabled)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    EXPECT_FALSE(m_bSetup);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Перспектива"));
    EXPECT_FALSE(m_pFilter->isTileable());
    EXPECT_TRUE(m_pFilter->changesGeometry());
    EXPECT_EQ(m_pFilter->crop(), QRect(0, 0, 4000, 3000));
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
    ASSERT_EQ(m_lstCommands.size(), 2);
    // The set-up emits two commands, the zoom first. The view host test shows the effect of this
    // zoom request: the picture is fitted into the viewport.
    EXPECT_EQ(m_lstCommands[0].first, int(QLM::RC_ZOOM));
    EXPECT_DOUBLE_EQ(m_lstCommands[0].second.toDouble(), 0.0);
    EXPECT_EQ(m_lstCommands[1].first, int(QLM::RC_UPDATE_RECT));
    QPushButton* pClose = m_pPanel->findChild<QPushButton*>(QStringLiteral("pushButton_7"));
    ASSERT_NE(pClose, nullptr);
    EXPECT_EQ(pClose->property("settingName").toString(), QStringLiteral("hint_persp1"));
    EXPECT_EQ(m_pPanel->findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("Перспектива"));
}

TEST_F(PerspectiveTest, TheTopRightCornerInByTenPercentCutsTheWidth)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    makeView(QSize(4000, 3000), 0.2);
    drag(1, QPointF(3600, 0));
    EXPECT_NEAR(m_pFilter->corners()[1].x(), 3600, 5);
    // The right edge now runs from (3600, 0) to (4000, 3000). A rectangle of full height has to
    // stay left of its upper end, hence a width of about 3600 and an unchanged height of 3000.
    const QRect crop = m_pFilter->crop();
    EXPECT_EQ(crop.height(), 3000);
    EXPECT_NEAR(crop.width(), 3600, 10);
    EXPECT_TRUE(okButton()->isEnabled());
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    // The crop alone, by its rule.
    EXPECT_EQ(CPerspectiveImage::cropRect(
                  QPolygonF({QPointF(0, 0), QPointF(3600, 0), QPointF(4000, 3000), QPointF(0, 3000)})),
              QRect(0, 0, 3600, 3000));
}

TEST_F(PerspectiveTest, DragsKeepOrderConvexityAndTheViewBorder)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    makeView(QSize(4000, 3000), 0.2);
    const QPolygonF start = m_pFilter->corners();
    // Past the right corners, below the bottom ones: ignored.
    mouse(QLM::RE_MOUSE_PRESS, start[0]);
    // The sum is (990, 3490): 990 is still left of the right corners at x 4000, while 3490 lies
    // below the bottom ones at y 3000, so it is the vertical order that would break.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(3990, 2990) + QPointF(-3000, 500));
    EXPECT_EQ(m_pFilter->corners(), start);
    // Into the triangle of the other three: ignored.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(3000, 2500));
    // The triangle's long side is x/4000 + y/3000 = 1. The point (3000, 2500) gives about 1.58 and
    // lies inside, which would make the shape concave; (500, 400) below gives about 0.26 and stays
    // outside.
    EXPECT_EQ(m_pFilter->corners(), start);
    // An ordinary step is taken.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(500, 400));
    // Still the same press: the refused moves left the corner active, so a drag can go on once the
    // pointer is back at an allowed place.
    EXPECT_NEAR(m_pFilter->corners()[0].x(), 500, 5);
    EXPECT_NEAR(m_pFilter->corners()[0].y(), 400, 5);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(500, 400));
    EXPECT_EQ(m_pFilter->activeCorner(), CPerspectiveImage::c_nNone);

    // The pointer far outside the view: the bottom-left corner stops at the view's visible border.
    mouse(QLM::RE_MOUSE_PRESS, start[3]);
    // Viewport point (-300, 5000) at scale 0.2 is scene point (-1500, 25000), so the screen and
    // scene positions in the next event agree.
    const QPoint outside = m_pView->viewport()->mapToGlobal(QPoint(-300, 5000));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(-1500, 25000), nullptr, &outside);
    // The last visible pixel row is 599, not 600, so the corner stops at scene y 599 / 0.2 = 2995
    // rather than at 3000.
    const QPointF border = m_pView->mapToScene(QPoint(0, m_pView->viewport()->height() - 1));
    EXPECT_NEAR(m_pFilter->corners()[3].x(), border.x(), 0.01);
    EXPECT_NEAR(m_pFilter->corners()[3].y(), border.y(), 0.01);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF());
}

TEST_F(PerspectiveTest, HitSquaresAreTenViewPixelsAtEveryZoom)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    for (const double fScale : {0.1, 1.0, 4.0})
    {
        setScale(fScale);
        EXPECT_DOUBLE_EQ(m_pFilter->viewScale(), fScale);
        // The square reaches 5 view pixels from the corner, which is 5 / fScale in the scene: 50
        // units at 0.1, but 1.25 at 4.0. Being 4.9 off on both axes is about 6.9 pixels diagonally
        // and still hits, so the area is a square and not a circle.
        mouse(QLM::RE_MOUSE_PRESS, QPointF(4000 - 4.9 / fScale, 4.9 / fScale));
        EXPECT_EQ(m_pFilter->activeCorner(), 1) << fScale;
        mouse(QLM::RE_MOUSE_RELEASE, QPointF());
        mouse(QLM::RE_MOUSE_PRESS, QPointF(4000 - 5.2 / fScale, 0));
        EXPECT_EQ(m_pFilter->activeCorner(), CPerspectiveImage::c_nNone) << fScale;
        mouse(QLM::RE_MOUSE_RELEASE, QPointF());
    }
}

TEST_F(PerspectiveTest, HoverPrefersTopLeftWhileAPressTakesTheHighestIndex)
{
    // In a 6 by 6 picture at scale 1 the point (3, 3) is 3 pixels from all four corners on both
    // axes, so it lies in all four hit squares and the preference alone decides.
    ASSERT_NE(openPanel(QSize(6, 6)), nullptr);
    setScale(1.0);
    QWidget widget;
    mouse(QLM::RE_MOUSE_MOVE, QPointF(3, 3), &widget);
    EXPECT_EQ(m_pFilter->hoverCorner(), 0);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    mouse(QLM::RE_MOUSE_PRESS, QPointF(3, 3), &widget);
    EXPECT_EQ(m_pFilter->activeCorner(), 3);
}

TEST_F(PerspectiveTest, TheHoveredHandleGrowsInFiveStepsAndShrinksBack)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    setScale(0.2);
    QWidget widget;
    mouse(QLM::RE_MOUSE_MOVE, QPointF(4000, 3000), &widget);
    EXPECT_EQ(m_pFilter->hoverCorner(), 2);
    EXPECT_TRUE(m_pFilter->isAnimating());
    // Drops the commands of the set-up and the move, so the list counts timer steps only.
    m_lstCommands.clear();
    // The slot is called by name and the event loop isn't run in this test, so the five steps
    // don't depend on real time.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    ASSERT_EQ(m_lstCommands.size(), 5);
    const QSizeF hover = m_pFilter->handlePixmap(true).size();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_lstCommands[i].first, int(QLM::RC_UPDATE_VIEW_RECT));
        // The rectangle mixes units: its centre is the corner in scene coordinates, while its size
        // is that of the hover pixmap in view pixels, not divided by the scale of 0.2.
        const QRectF area = m_lstCommands[i].second.toRectF();
        EXPECT_EQ(area.size(), hover);
        EXPECT_EQ(area.center(), QPointF(4000, 3000));
    }
    // The fifth step ends the animation with a full update instead of a handle-sized one. The
    // phase stays at 5 while the handle is hovered.
    EXPECT_EQ(m_lstCommands[4].first, int(QLM::RC_UPDATE_RECT));
    EXPECT_FALSE(m_pFilter->isAnimating());
    EXPECT_EQ(m_pFilter->animPhase(), 5);

    mouse(QLM::RE_MOUSE_MOVE, QPointF(2000, 1500), &widget);
    EXPECT_EQ(m_pFilter->hoverCorner(), CPerspectiveImage::c_nNone);
    EXPECT_EQ(widget.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114).shape());
    m_lstCommands.clear();
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    ASSERT_EQ(m_lstCommands.size(), 5);
    EXPECT_EQ(m_lstCommands[3].first, int(QLM::RC_UPDATE_VIEW_RECT));
    EXPECT_EQ(m_lstCommands[4].first, int(QLM::RC_UPDATE_RECT));
    // Once the shrinking has run its five steps, both the animated corner and the phase are back
    // at their resting values.
    EXPECT_EQ(m_pFilter->animCorner(), CPerspectiveImage::c_nNone);
    EXPECT_EQ(m_pFilter->animPhase(), 0);
}

TEST(ViewOverlays, HandlesKeepTheirScreenSizeAndTheHoverOneGrows)
{
    QPixmap normal(10, 10);
    normal.fill(Qt::red);
    QPixmap hover(20, 20);
    hover.fill(Qt::blue);
    // Draws two handles centred on view points (50, 50) and (150, 150) and measures them along
    // rows 50 and 150. Dividing by fScale cancels the painter's scale, so the rows fit at any
    // zoom. Blue counts the hover pixmap at the first handle, red the normal one at the second.
    const auto extent = [&](int nPhase, double fScale, int nHover)
    {
        QImage canvas(200, 200, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            painter.scale(fScale, fScale);
            g_drawHandles(&painter, nPhase, 5, fScale, normal, hover,
                          QPolygonF({QPointF(50 / fScale, 50 / fScale), QPointF(150 / fScale, 150 / fScale)}), nHover);
        }
        int nBlue = 0, nRed = 0;
        for (int x = 0; x < 200; ++x)
        {
            // White also has a high blue value, so the red limit is what keeps the background out
            // of the count.
            nBlue += qBlue(canvas.pixel(x, 50)) > 200 && qRed(canvas.pixel(x, 50)) < 60 ? 1 : 0;
            nRed += qRed(canvas.pixel(x, 150)) > 200 && qBlue(canvas.pixel(x, 150)) < 60 ? 1 : 0;
        }
        return qMakePair(nBlue, nRed);
    };
    for (const double fScale : {0.5, 1.0, 3.0})
    {
        // Phase 0 is a case of its own: the formula below would give f = 2 and a width of 10, yet
        // the full 20 is expected. At phase 5 the formula gives f = 1 and so 20 as well.
        EXPECT_NEAR(extent(0, fScale, 0).first, 20, 1) << fScale;
        EXPECT_NEAR(extent(5, fScale, 0).first, 20, 1) << fScale;
        EXPECT_NEAR(extent(0, fScale, 0).second, 10, 1) << fScale;
    }
    // Phase 1: f = (2 - 1)(5 - 1)/5 + 1 = 1.8, 20 / 1.8 = 11; phase 3: f = 1.4, about 14.
    EXPECT_NEAR(extent(1, 1.0, 0).first, 11, 1);
    EXPECT_NEAR(extent(3, 1.0, 0).first, 14, 1);
    // No hover index in range: both normal.
    EXPECT_EQ(extent(2, 1.0, 7).first, 0);

    EXPECT_FALSE(g_isConcaveQuad(QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)})));
    // The first corner (8, 8) lies inside the triangle of the other three, since 8 + 8 is more
    // than 10.
    EXPECT_TRUE(g_isConcaveQuad(QPolygonF({QPointF(8, 8), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)})));
}

TEST_F(PerspectiveTest, TheApplyWarpsAndCutsToTheCrop)
{
    ASSERT_NE(openPanel(QSize(800, 600)), nullptr);
    makeView(QSize(800, 600), 1.0);
    drag(1, QPointF(720, 0));
    const QRect crop = m_pFilter->crop();
    ASSERT_FALSE(crop.isEmpty());
    // A smooth picture, as photographs are: on hard colour edges two bilinear samplers a fraction of a
    // pixel apart differ by more than the tolerance.
    QImage image(800, 600, QImage::Format_ARGB32);
    // Blue runs from 128 - 74 = 54 to 128 + 99 = 227, so no channel wraps around and the gradient
    // has no hard edge.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            image.setPixel(x, y, qRgb(x * 255 / 799, y * 255 / 599, 128 + (x - y) / 8));
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    TIfaceContainer<CFIBitmap> destination(new CFIBitmap, false);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(destination->size(), crop.size());
    // The same map drawn directly, as the preview draws it at 100 %.
    QImage expected(crop.size(), QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The shift comes first and the warp is then combined with it, so points are warped before
        // being moved by the crop's origin. Without the combine flag setWorldTransform would drop
        // the shift.
        painter.translate(-crop.topLeft());
        QTransform t;
        QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(800, 0), QPointF(800, 600), QPointF(0, 600)}),
                               m_pFilter->corners(), t);
        painter.setWorldTransform(t, true);
        painter.drawImage(0, 0, image);
    }
    const QImage result = destination->toQImage(true);
    int nWorst = 0;
    // Samples every seventh pixel both ways and keeps the largest difference in a colour channel;
    // alpha isn't compared.
    for (int y = 0; y < result.height(); y += 7)
        for (int x = 0; x < result.width(); x += 7)
        {
            const QRgb a = result.pixel(x, y), b = expected.pixel(x, y);
            nWorst = std::max(
                {nWorst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(nWorst, 2);
    // A picture of another size is skipped.
    TIfaceContainer<CFIBitmap> other = tz::test::bitmapOf(QImage(QSize(300, 200), QImage::Format_ARGB32));
    TIfaceContainer<CFIBitmap> untouched(new CFIBitmap, false);
    // Only the size of this picture matters, as its pixels are left unset. The result is 1 and the
    // destination stays empty.
    EXPECT_EQ(m_pFilter->filter(other.getIface(), untouched.getIface(), QRect()), QLM::RESULTS(1));
    EXPECT_TRUE(untouched->size().isEmpty());
}

TEST_F(PerspectiveTest, BadInputIsLoggedAndIgnored)
{
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture messages;
        ASSERT_NE(openPanel(QSize(), false, false), nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    QImage canvas(50, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::darkGray);
    // A copy taken before the paint; the comparison after it shows that a filter without a picture
    // draws nothing.
    const QImage before = canvas.copy();
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, before);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(canvas);
    // Starts with the source's pixels instead of being empty, so a filter that wrote to it before
    // giving up would show in the comparison.
    TIfaceContainer<CFIBitmap> destination = tz::test::bitmapOf(canvas);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect()), QLM::RESULTS(1));
    EXPECT_TRUE(tz::test::samePixels(destination.getIface(), source.getIface()));
}

TEST_F(PerspectiveTest, MovesWithoutAViewAreLoggedAndIgnored)
{
    ASSERT_NE(openPanel(QSize(400, 300)), nullptr);
    tz::test::CLoggingSwitch logging;
    // The press works with no widget at all; it is the move that needs a view.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(400, 0));
    ASSERT_EQ(m_pFilter->activeCorner(), 1);
    const QPolygonF start = m_pFilter->corners();
    {
        tz::test::CMessageCapture messages;
        mouse(QLM::RE_MOUSE_MOVE, QPointF(350, 10));
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    QWidget plain;
    // A real viewport has its QGraphicsView as parent, while this child's parent is a plain
    // widget, so there is a widget but no view to be found through it.
    QWidget child(&plain);
    {
        // A fresh capture, so the message of the first case can't satisfy the check of the second.
        tz::test::CMessageCapture messages;
        mouse(QLM::RE_MOUSE_MOVE, QPointF(350, 10), &child);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    EXPECT_EQ(m_pFilter->corners(), start);
}

TEST_F(PerspectiveTest, AOnePixelPictureOpensAndApplies)
{
    ASSERT_NE(openPanel(QSize(1, 1)), nullptr);
    // The smallest picture must still give a crop of one pixel and not an empty one, or the apply
    // would have nothing to write.
    EXPECT_EQ(m_pFilter->crop(), QRect(0, 0, 1, 1));
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::red);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(one);
    TIfaceContainer<CFIBitmap> destination(new CFIBitmap, false);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(destination->size(), QSize(1, 1));
}

TEST_F(PerspectiveTest, Screenshot)
{
    // Here the picture needs a real file, because the paint below draws its pixels.
    ASSERT_NE(openPanel(QSize(400, 300), true), nullptr);
    makeView(QSize(400, 300), 1.0);
    drag(1, QPointF(350, 20));
    drag(3, QPointF(30, 280));
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    // The guides are drawn over the picture inside the crop.
    EXPECT_NE(canvas.pixel(m_pFilter->crop().center()), QColor(62, 75, 77).rgb());
    QLabel view;
    view.setPixmap(QPixmap::fromImage(canvas));
    view.resize(canvas.size());
    tz::test::grabWidget(&view, QStringLiteral("perspective_preview"));
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("perspective_panel"));
}

TEST_F(PerspectiveTest, TheViewHostPaintsTheWarpedPreviewAndAnswersTheCommands)
{
    // This test opens no panel and leaves m_pView empty; the host's view takes over both the
    // painting and the mouse positions.
    ImageItemContainer img = item(1, QSize(400, 300), true);
    m_pFilter->setImages({img});
    tz::test::CViewHostFrame host;
    ASSERT_TRUE(host.showPicture(img, QSize(600, 450)));
    // Connected before setupGUI, so that the host receives the zoom and update commands it emits.
    host.connectFilter(m_pFilter.getIface());
    EXPECT_FALSE(m_pFilter->setupGUI());
    QCoreApplication::processEvents();
    ASSERT_GE(host.commands().size(), 2);
    EXPECT_EQ(host.commands()[0].first, QLM::RC_ZOOM);
    // Fitted into the viewport less 50 pixels each way.
    EXPECT_NEAR(host.view()->transform().m11(), std::min(550.0 / 400, 400.0 / 300), 1e-6);
    // A paint of the real view hands its painter to the filter, which learns the view's scale.
    const QImage before = host.view()->grab().toImage();
    EXPECT_NEAR(m_pFilter->viewScale(), host.view()->transform().m11(), 1e-6);
    QWidget* pViewport = host.view()->viewport();
    // Does the work of mouse() for the host's view, since the fixture's helper knows only m_pView.
    const auto send = [&](QLM::REMOTE_EVENTS id, const QPointF& scene)
    {
        const QPoint screen = pViewport->mapToGlobal(host.view()->mapFromScene(scene));
        tz::test::sendSceneMouse(id, scene, pViewport, &screen,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { m_pFilter->slot_RemoteEvent(e, payload); });
    };
    send(QLM::RE_MOUSE_PRESS, QPointF(400, 0));
    ASSERT_EQ(m_pFilter->activeCorner(), 1);
    send(QLM::RE_MOUSE_MOVE, QPointF(340, 30));
    send(QLM::RE_MOUSE_RELEASE, QPointF(340, 30));
    send(QLM::RE_MOUSE_PRESS, QPointF(0, 300));
    send(QLM::RE_MOUSE_MOVE, QPointF(40, 270));
    send(QLM::RE_MOUSE_RELEASE, QPointF(40, 270));
    QCoreApplication::processEvents();
    EXPECT_LT(m_pFilter->crop().width(), 400);
    const QImage after = host.view()->grab().toImage();
    EXPECT_NE(after, before);
    // The picture's rectangle is filled where the warped picture left it uncovered.
    const QPoint uncovered = host.view()->mapFromScene(QPointF(390, 5));
    // With the top-right corner at (340, 30), the point (390, 5) is inside the picture's rectangle
    // but outside the quadrilateral, so it shows the fill colour.
    EXPECT_EQ(QColor(after.pixel(uncovered)), QColor(62, 75, 77));
    // A turn of the view is answered and reported as event 7.
    QLM::ROTATION_ANGLE angle;
    angle.angle = 10;
    angle.rect = QRect(0, 0, 400, 300);
    host.slot_RemoteCommand(QLM::RC_ROTATE_VIEW, QVariant::fromValue(angle));
    EXPECT_DOUBLE_EQ(host.angle(), 10);
    host.slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant::fromValue(angle));
    EXPECT_DOUBLE_EQ(host.angle(), 0);
    tz::test::grabWidget(host.view(), QStringLiteral("perspective_view"));
    // The host is local to this test while the filter lives until TearDown, so the link is cut
    // before the host is destroyed.
    host.disconnectFilter(m_pFilter.getIface());
}
