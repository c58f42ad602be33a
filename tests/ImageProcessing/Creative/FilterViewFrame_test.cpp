// The editor stand-in the creative filters are tested on: what a filter sees of the view (paint, mouse and
// key events in picture pixels at any zoom), the view adapted to a panel and given back at its end, the
// remote commands, the preview exchange from a worker and through the processor, and the disconnection.

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

#include "CImageProcessor.h"
#include "ImageCorrection/ViewOverlays.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
constexpr quint64 c_nFolder = 540;
const QColor c_oMark(255, 0, 255);

// Draws a square on every paint and records the mouse and key events it is given, as a creative filter
// with marks on the view does.
class CViewEventFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CViewEventFilter() : CQAbstractImageFilter(QLM::CMD_IDS(1016), nullptr) {}

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override { return QStringLiteral("Проба"); }
    // Reports success without touching either bitmap, since the tests with this filter look at
    // events and painting, not at its result.
    QLM::RESULTS filter(CFIBitmap*, CFIBitmap*, QRect) override { return QLM::REZ_OK; }
    int prepare(CFIBitmap*) override { return 0; }
    void finish(CFIBitmap*) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString, QVariant) override { return false; }
    QObject* getQObject() override { return this; }

    // The values are copied out during the call, because the event itself does not outlast its
    // delivery.
    struct SMouse
    {
        int nEvent;
        QPointF scene;
        QWidget* pWidget;
    };
    // In picture pixels, as the painter arrives with the view's transform. Tests move it between
    // paints.
    QRectF m_rcSquare{10, 10, 20, 20};
    bool m_bFrame = false;
    bool m_bSpoilPainter = false;
    int m_nPaints = 0;
    QList<SMouse> m_lstMouse;
    QList<int> m_lstKeys;

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    // The payload carries a bare pointer to a painter or an event. It is used within this call and
    // not kept.
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
    {
        switch (id)
        {
        case QLM::RE_PAINT:
        {
            auto* pPainter = payload.value<QPainter*>();
            ++m_nPaints;
            // The frame inverts what lies under it and the fill covers it, so the two modes need
            // different checks in the tests.
            if (m_bFrame)
                drawPreviewFrame(pPainter, m_rcSquare);
            else
                pPainter->fillRect(m_rcSquare, c_oMark);
            if (m_bSpoilPainter)
            {
                // Leaves the painter without the zoom and clipped to one pixel. If the view did
                // not restore its state, hardly anything drawn afterwards would appear.
                pPainter->resetTransform();
                pPainter->setClipRect(QRect(0, 0, 1, 1));
            }
            break;
        }
        case QLM::RE_MOUSE_PRESS:
        case QLM::RE_MOUSE_RELEASE:
        case QLM::RE_MOUSE_MOVE:
        {
            auto* pEvent = payload.value<QGraphicsSceneMouseEvent*>();
            m_lstMouse << SMouse{int(id), pEvent->scenePos(), pEvent->widget()};
            break;
        }
        case QLM::RE_KEY_PRESS:
        case QLM::RE_KEY_RELEASE:
            // A key counts only when the payload really holds a key event, so an id sent with the
            // wrong payload is not recorded.
            if (payload.value<QKeyEvent*>())
                m_lstKeys << int(id);
            break;
        default:
            break;
        }
    }

public:
    void send(QLM::CMD_REMOTE_IDS id, const QVariant& payload) { emit signal_RemoteCommand(id, payload); }
};

// Gives each test a fresh filter and a catalog folder on disk. The frame is not made until open(),
// so a test can set the filter up before its first paint.
class FilterViewFrameTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Редактор"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pFilter = TIfaceContainer<CViewEventFilter>(new CViewEventFilter, false);
    }
    void TearDown() override
    {
        // The frame goes first, as it is the side connected to the filter. The shared test state
        // is released when neither is left.
        m_pFrame.reset();
        m_pFilter = nullptr;
        tz::test::releaseFilterTestState();
    }
    // Writes the image as a PNG and enters it in the catalog under the same id, with its width and
    // height, before the provider is asked for the item. An image that could not be written fails
    // the test here.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strName = QStringLiteral("v%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer item = provider().imageItem(nId);
        item->image(QSize(0, 0), false);
        return item;
    }
    // A grey picture of that size in a frame of that viewport, the filter connected.
    VIEWER::CMainView* open(const QSize& picture, const QSize& viewport, const QImage& image = QImage())
    {
        QImage content = image;
        // A given image wins over the size, which then goes unused. Callers with their own image
        // pass its size as well.
        if (content.isNull())
        {
            content = QImage(picture, QImage::Format_RGB32);
            content.fill(QColor(128, 128, 128));
        }
        // Counting the id up gives each opened picture its own catalog entry and file name,
        // v1.png, v2.png and so on.
        m_oItem = this->picture(m_nNextId++, content);
        m_pFrame = std::make_unique<tz::test::CFilterViewFrame>();
        EXPECT_TRUE(m_pFrame->showPicture(m_oItem, viewport));
        m_pFrame->connectFilter(m_pFilter.getIface());
        settle();
        return m_pFrame->view();
    }
    void settle()
    {
        // A zoom may still be moving, and coordinates mapped during it would be out of date by the
        // time of the grab. The two passes after it also handle events that the first pass posted.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pFrame->view()->isAnimating(); }, 5000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Grabbing renders the viewport at once, so it also serves to force a paint. RGB32 makes the
    // pixels comparable with opaque colours.
    QImage viewportImage() { return m_pFrame->view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TIfaceContainer<CViewEventFilter> m_pFilter;
    std::unique_ptr<tz::test::CFilterViewFrame> m_pFrame;
    ImageItemContainer m_oItem;
    quint64 m_nNextId = 1;
};

// The mark's colour, also where the view's shadow darkens the picture's edge.
bool isMark(QRgb rgb)
{
    // A shadow darkens the channels alike, so red and blue stay close together and green stays
    // near 0. The mark at 70 percent is about (178, 0, 178) and passes, the grey (128, 128, 128)
    // fails on green.
    const QColor c(rgb);
    return c.green() < 30 && c.red() > 150 && std::abs(c.red() - c.blue()) < 10;
}

QPoint toViewport(VIEWER::CMainView* pView, const QPointF& scene)
{
    return pView->mapFromScene(scene);
}
} // namespace

TEST_F(FilterViewFrameTest, TheFiltersPaintLandsWhereTheZoomPutsItOverPictureAndPreview)
{
    VIEWER::CMainView* pView = open(QSize(400, 300), QSize(600, 450));
    ASSERT_TRUE(pView->isEditorMode());
    EXPECT_EQ(pView->sceneRect(), QRectF(0, 0, 400, 300)) << "the scene is in picture pixels";
    struct SCase
    {
        const char* szWhat;
        double fZoom; // 0: fit
    };
    for (const SCase& c : {SCase{"zoom 1", 1.0}, SCase{"zoom 0.5", 0.5}, SCase{"fit", 0}})
    {
        SCOPED_TRACE(c.szWhat);
        if (c.fZoom > 0)
            pView->scale(c.fZoom, false);
        else
            pView->slot_zoomFitFull();
        settle();
        // Read back from the view, because the fitted zoom is not known beforehand. Only the cases
        // with a fixed zoom compare it.
        const double k = pView->transform().m11();
        if (c.fZoom > 0)
            ASSERT_NEAR(k, c.fZoom, 1e-9);
        const QImage shot = viewportImage();
        const QPoint corner = toViewport(pView, QPointF(0, 0));
        // (20, 20) is the middle of the square, which runs from 10 to 30, so it has to be covered
        // at any zoom.
        const QPoint inside = toViewport(pView, QPointF(20, 20));
        EXPECT_EQ(QColor(shot.pixel(inside)), c_oMark);
        if (c.fZoom == 0.5)
        {
            // A 10 x 10 square at the picture's corner + (5, 5).
            // (the picture may sit half a pixel off the viewport's grid: its edges are left out)
            EXPECT_TRUE(isMark(shot.pixel(corner + QPoint(6, 6))));
            EXPECT_TRUE(isMark(shot.pixel(corner + QPoint(13, 13))));
            // In the viewport the square ends at 30 * 0.5 = 15 and begins at 10 * 0.5 = 5, so
            // offsets 16 and 3 both miss it.
            EXPECT_FALSE(isMark(shot.pixel(corner + QPoint(16, 16))));
            EXPECT_FALSE(isMark(shot.pixel(corner + QPoint(3, 3))));
        }
        const QPoint outside = toViewport(pView, QPointF(40, 40));
        EXPECT_NE(QColor(shot.pixel(outside)), c_oMark);
    }

    // Over a laid preview too.
    QRectF rect;
    // The view supplies the image together with the rectangle it belongs to. Handing back the same
    // pair, only recoloured, lays it exactly over the visible part.
    QImage preview = m_pFrame->previewImage(&rect);
    ASSERT_FALSE(preview.isNull());
    preview.fill(QColor(0, 200, 0));
    m_pFrame->setPreviewImage(preview, rect);
    settle();
    ASSERT_TRUE(pView->isPreviewShown());
    const QImage over = viewportImage();
    // The mark must lie on top of the preview, while a point far from the square shows the
    // preview's green.
    EXPECT_EQ(QColor(over.pixel(toViewport(pView, QPointF(20, 20)))), c_oMark);
    EXPECT_EQ(QColor(over.pixel(toViewport(pView, QPointF(200, 150)))), QColor(0, 200, 0));

    // A filter that leaves the painter turned and clipped spoils nothing of the next paint.
    m_pFilter->m_bSpoilPainter = true;
    // The grab is made for its side effect: this paint is the one that leaves the painter spoiled.
    viewportImage();
    // Moving the square means that old pixels cannot pass for a new paint. With a leftover clip of
    // one pixel the mark at (110, 110) would be missing.
    m_pFilter->m_rcSquare = QRectF(100, 100, 20, 20);
    const QImage next = viewportImage();
    EXPECT_EQ(QColor(next.pixel(toViewport(pView, QPointF(110, 110)))), c_oMark);
}

TEST_F(FilterViewFrameTest, MouseAndKeysReachTheFilterInPicturePixelsFromTheViewport)
{
    VIEWER::CMainView* pView = open(QSize(400, 300), QSize(600, 450));
    pView->scale(0.5, false);
    settle();
    QWidget* pViewport = pView->viewport();
    // Mapped after the zoom has settled, since the same picture point lies elsewhere in the
    // viewport at another zoom.
    const QPoint at = toViewport(pView, QPointF(100, 60));
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(pViewport, toViewport(pView, QPointF(120, 80)));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, toViewport(pView, QPointF(120, 80)));
    ASSERT_GE(m_pFilter->m_lstMouse.size(), 3);
    EXPECT_EQ(m_pFilter->m_lstMouse.first().nEvent, int(QLM::RE_MOUSE_PRESS));
    // At zoom 0.5 one viewport pixel spans two picture pixels, so rounding to a whole viewport
    // pixel can shift the point by up to that much.
    EXPECT_NEAR(m_pFilter->m_lstMouse.first().scene.x(), 100, 2.0);
    EXPECT_NEAR(m_pFilter->m_lstMouse.first().scene.y(), 60, 2.0);
    EXPECT_EQ(m_pFilter->m_lstMouse.first().pWidget, pViewport);
    EXPECT_EQ(m_pFilter->m_lstMouse.last().nEvent, int(QLM::RE_MOUSE_RELEASE));
    EXPECT_NEAR(m_pFilter->m_lstMouse.last().scene.x(), 120, 2.0);
    // The number of moves is left open, so the test searches for one instead of expecting a fixed
    // place in the list.
    bool bMove = false;
    for (const auto& mouse : m_pFilter->m_lstMouse)
        bMove = bMove || mouse.nEvent == int(QLM::RE_MOUSE_MOVE);
    EXPECT_TRUE(bMove);

    pView->setFocus();
    QTest::keyPress(pView, Qt::Key_A);
    QTest::keyRelease(pView, Qt::Key_A);
    EXPECT_EQ(m_pFilter->m_lstKeys, (QList<int>{int(QLM::RE_KEY_PRESS), int(QLM::RE_KEY_RELEASE)}));
}

TEST_F(FilterViewFrameTest, APanelAdaptsTheViewAndItsEndGivesTheViewBack)
{
    struct SCase
    {
        int nCmd;
        bool bDragLocked;
        bool bZoom;
    };
    // Each row holds a command, whether its panel stops the hand drag, and whether zooming stays
    // enabled. 1023 is the one that switches zooming off, and it leaves the drag unlocked. The
    // drag itself is tried out only in the locked rows.
    const SCase cases[] = {{1016, true, true}, {1020, true, true}, {1022, true, true}, {1026, true, true},
                           {1027, true, true}, {1023, false, false}, {1021, false, true}, {1013, false, true}};
    VIEWER::CMainView* pView = open(QSize(1200, 900), QSize(400, 300));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nCmd);
        // At zoom 1 the 1200 x 900 picture is larger than the 400 x 300 viewport, so the hand drag
        // is on at the start. Each case begins from this state, whatever the one before it left.
        pView->scale(1.0, false);
        settle();
        ASSERT_EQ(pView->dragMode(), QGraphicsView::ScrollHandDrag);
        // A QPointer turns null when its object is deleted, which lets the end of the loop tell a
        // pending deletion from a finished one.
        QPointer<QWidget> pPanel = new QWidget(m_pFrame.get());
        pPanel->setProperty("isFilterFrame", true);
        m_pFrame->showFilterGUI(QLM::CMD_IDS(c.nCmd), pPanel);
        settle();
        EXPECT_NEAR(pView->transform().m11(), pView->fittedZoom(), 1e-6) << "fitted, margin 0";
        EXPECT_EQ(pView->isZoomEnabled(), c.bZoom);
        EXPECT_EQ(pPanel->parentWidget(), m_pFrame->panelColumn());
        if (c.bDragLocked)
        {
            // Zoomed in, a drag reaches the filter and the picture stays where it is.
            pView->scale(1.0, false);
            settle();
            EXPECT_EQ(pView->dragMode(), QGraphicsView::NoDrag);
            // The drag below goes 80 pixels left and 60 up. With the hand drag on, it would move
            // these two values.
            const int h = pView->horizontalScrollBar()->value(), v = pView->verticalScrollBar()->value();
            // Drops the events of earlier steps, so the count below belongs to this drag alone.
            m_pFilter->m_lstMouse.clear();
            QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
            QTest::mouseMove(pView->viewport(), QPoint(120, 90));
            QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 90));
            EXPECT_EQ(pView->horizontalScrollBar()->value(), h);
            EXPECT_EQ(pView->verticalScrollBar()->value(), v);
            EXPECT_GE(m_pFilter->m_lstMouse.size(), 2);
        }
        // The count before the panel closes is also the index of the first command recorded after
        // it, which has to be the rotation reset.
        const int nCommands = int(m_pFrame->commands().size());
        // A null panel ends the one that is shown, under the same command id.
        m_pFrame->showFilterGUI(QLM::CMD_IDS(c.nCmd), nullptr);
        EXPECT_TRUE(pView->isZoomEnabled());
        EXPECT_EQ(pView->viewport()->cursor().shape(),
                  CSettings::getInstance().cursor(CSettings::SETTING_ID(114)).shape());
        pView->scale(1.0, false);
        settle();
        EXPECT_EQ(pView->dragMode(), QGraphicsView::ScrollHandDrag) << "the drag is free again";
        ASSERT_GT(m_pFrame->commands().size(), nCommands);
        EXPECT_EQ(m_pFrame->commands()[nCommands].first, QLM::RC_RESET_ROTATION);
        EXPECT_FALSE(pPanel.isNull()) << "deleted later, not at once";
        // processEvents() holds deferred deletions back while no event loop is running, so the
        // passes in settle() left the panel alive. Here they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pPanel.isNull());
    }
    // No panel was opened for these commands. Ending one anyway must leave zoom and drag as they
    // are.
    for (const int nCmd : {1012, 1014, 1015, 1017})
    {
        SCOPED_TRACE(nCmd);
        m_pFrame->showFilterGUI(QLM::CMD_IDS(nCmd), nullptr);
        EXPECT_TRUE(pView->isZoomEnabled());
        EXPECT_EQ(pView->dragMode(), QGraphicsView::ScrollHandDrag);
    }
}

TEST_F(FilterViewFrameTest, RemoteCommandsRepaintAsTheEditorDoes)
{
    VIEWER::CMainView* pView = open(QSize(400, 300), QSize(600, 450));
    QGraphicsScene* pScene = pView->scene();
    QSignalSpy changed(pScene, &QGraphicsScene::changed);
    // Sends one command and collects the rectangles the scene announces. QGraphicsScene gathers
    // its updates and emits changed() from the event loop, so the answer is there only after the
    // passes that follow the send.
    const auto repainted = [&](QLM::CMD_REMOTE_IDS id, const QVariant& payload) -> QList<QRectF>
    {
        // The view's paint due from the step before comes first: a paint between the scene's update and
        // its announcement takes the pending whole-scene update, and the announcement then names nothing.
        QCoreApplication::processEvents();
        // Announcements caused by earlier steps are dropped, so the list can only hold what this
        // command brought about.
        changed.clear();
        m_pFilter->send(id, payload);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QList<QRectF> lst;
        for (const QList<QVariant>& args : changed)
            lst << args.first().value<QList<QRectF>>();
        return lst;
    };
    // Compares with a small tolerance, because the expected sizes come from a division by the
    // zoom.
    const auto contains = [](const QList<QRectF>& lst, const QRectF& rect)
    {
        for (const QRectF& r : lst)
            if (std::abs(r.x() - rect.x()) < 1e-6 && std::abs(r.y() - rect.y()) < 1e-6 &&
                std::abs(r.width() - rect.width()) < 1e-6 && std::abs(r.height() - rect.height()) < 1e-6)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(repainted(QLM::RC_UPDATE_RECT, QRectF(10, 20, 30, 40)), QRectF(10, 20, 30, 40)));
    EXPECT_FALSE(repainted(QLM::RC_UPDATE_RECT, QVariant()).isEmpty()) << "an empty payload repaints all";
    for (const double fScale : {0.5, 1.0, 2.0})
    {
        SCOPED_TRACE(fScale);
        pView->scale(fScale, false);
        settle();
        const QRectF view(100, 50, 60, 40);
        // The position is in picture pixels but the size in viewport pixels, so the size is
        // divided by the zoom and laid around the same centre. At 0.5 the 60 x 40 becomes 120 x 80
        // at (70, 30), at 2 it becomes 30 x 20 at (115, 60).
        QRectF expected(0, 0, 60 / fScale, 40 / fScale);
        expected.moveCenter(view.center());
        EXPECT_TRUE(contains(repainted(QLM::RC_UPDATE_VIEW_RECT, view), expected));
    }
    // 1 drops the preview, then repaints as 2.
    QRectF rect;
    QImage preview = m_pFrame->previewImage(&rect);
    preview.fill(Qt::green);
    m_pFrame->setPreviewImage(preview, rect);
    settle();
    ASSERT_TRUE(pView->isPreviewShown());
    // The same rule with the zoom the view has now. The centre (130, 70) is that of the rectangle
    // sent below, 100 + 30 and 50 + 20.
    const double k = pView->transform().m11();
    QRectF expected(0, 0, 60 / k, 40 / k);
    expected.moveCenter(QPointF(130, 70));
    EXPECT_TRUE(contains(repainted(QLM::RC_CLEAR_PREVIEW, QRectF(100, 50, 60, 40)), expected));
    EXPECT_FALSE(pView->isPreviewShown());
    // 15: no command has it, yet it lies within the ids' type, as anything a filter can send does.
    for (const int nId : {3, 4, 8, 15})
    {
        SCOPED_TRACE(nId);
        const double fBefore = pView->transform().m11();
        // These ids may neither repaint nor zoom, yet the frame still has to record them.
        EXPECT_TRUE(repainted(QLM::CMD_REMOTE_IDS(nId), QVariant(0.0)).isEmpty());
        EXPECT_DOUBLE_EQ(pView->transform().m11(), fBefore);
        EXPECT_EQ(int(m_pFrame->commands().last().first), nId) << "recorded";
    }
}

TEST_F(FilterViewFrameTest, PreviewsComeFromTheViewOnTheGuiThreadAndAViewportChangeClearsThem)
{
    // Large enough to reach into the visible part. With the view centred, that part starts at
    // (200, 150), so preview pixel (10, 10) is picture point (210, 160) under the mark, and it
    // must come out grey.
    m_pFilter->m_rcSquare = QRectF(0, 0, 300, 200);
    VIEWER::CMainView* pView = open(QSize(800, 600), QSize(400, 300));
    pView->scale(1.0, false);
    settle();
    QSignalSpy viewport(m_pFrame.get(), &CMainWindow::signal_ViewportChanged);
    QImage image;
    QRectF rect;
    QThread* pWorker = QThread::create([&] { image = m_pFrame->previewImage(&rect); });
    pWorker->start();
    // The wait keeps this thread's events running. The view belongs to the GUI thread, and a plain
    // wait() at this point could block the very thread that has to answer the worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWorker->isFinished(); }, 10000));
    // The worker writes image and rect, so they are read only after it has ended.
    pWorker->wait();
    delete pWorker;
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(rect, pView->visibleSceneRect());
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(128, 128, 128)) << "the picture without the filter's marks";

    image.fill(QColor(0, 0, 210));
    m_pFrame->setPreviewImage(image, rect);
    settle();
    EXPECT_TRUE(pView->isPreviewShown());
    // The offset (350, 250) is near the far corner of the 400 x 300 preview and outside the
    // filter's mark, so the blue seen there is the preview's.
    EXPECT_EQ(QColor(viewportImage().pixel(toViewport(pView, rect.topLeft() + QPointF(350, 250)))), QColor(0, 0, 210));

    // Reports from opening and zooming are dropped, so the single one expected below is the
    // scroll's.
    viewport.clear();
    pView->horizontalScrollBar()->setValue(pView->horizontalScrollBar()->value() + 40);
    settle();
    ASSERT_EQ(viewport.size(), 1);
    // At zoom 1 a scroll step is one picture pixel, so the reported rectangle has moved right by
    // 40.
    EXPECT_NEAR(viewport.first().first().toRectF().left(), rect.left() + 40, 1.0);
    EXPECT_EQ(viewport.first().first().toRectF(), m_pFrame->lastViewport());
    EXPECT_FALSE(pView->isPreviewShown());
    // The same rectangle and scale again: nothing.
    emit pView->signal_viewChanged(m_pFrame->lastViewport());
    EXPECT_EQ(viewport.size(), 1);
    pView->scale(0.5, false);
    settle();
    // The spy was not cleared in between: one report from the scroll and one from the zoom make
    // two.
    EXPECT_EQ(viewport.size(), 2) << "a zoom";
}

TEST_F(FilterViewFrameTest, ASliderChangeOnAPanelLaysOnePreviewOverTheVisiblePart)
{
    tz::test::SFilterSetup setup;
    // The filter is given a pointer to this setup, which is declared before it and so outlives it.
    setup.bGUI = true;
    setup.bChangePreview = true;
    setup.form = tz::test::g_panelForm(
        {{"QSlider", "sl_Amount"}, {"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    TIfaceContainer<tz::test::CRecordingFilter> filter(new tz::test::CRecordingFilter(&setup), false);
    m_pFilter = nullptr;
    m_pFilter = TIfaceContainer<CViewEventFilter>(new CViewEventFilter, false);
    VIEWER::CMainView* pView = open(QSize(800, 600), QSize(400, 300), tz::test::cameraLikeImage(QSize(800, 600)));
    // open() connected the event filter. It is taken off so that the filter run by the processor
    // is the only one at work on the frame.
    m_pFrame->disconnectFilter(m_pFilter.getIface());
    pView->scale(1.0, false);
    settle();
    TIfaceContainer<CImageProcessor> processor(new CImageProcessor({m_oItem}, filter.getIface(), m_pFrame.get()), false);
    processor->prepareFilter();
    ASSERT_NE(m_pFrame->panel(), nullptr);
    // The panel's fit is animated, each step with its preview: the change starts once they are all in.
    settle();
    const auto previewCalls = [&] { return int(filter->calls().filter(QStringLiteral("preview:")).size()); };
    // True when as many previews have been laid as were computed and the last one was for the
    // rectangle now visible. Comparing the counts alone could pass while a preview for the newest
    // rectangle has not been started.
    const auto caughtUp = [&]
    {
        const QStringList lst = filter->calls().filter(QStringLiteral("preview:"));
        return int(m_pFrame->previews().size()) == previewCalls() && !lst.isEmpty() &&
               lst.last() == QStringLiteral("preview:") + tz::test::rectText(m_pFrame->lastViewport().toRect());
    };
    ASSERT_TRUE(QTest::qWaitFor(caughtUp, 10000));
    // Idle: a pass of the event loop and the end of any running preview bring no new call.
    for (qsizetype nCalls = -1; nCalls != filter->calls().size();)
    {
        // The loop ends after a full round that adds no call. The start value of -1 can never
        // equal a size, so at least one round is run.
        nCalls = filter->calls().size();
        ASSERT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(processor.getIface()));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor(caughtUp, 10000));
    }
    auto* pSlider = m_pFrame->panel()->findChild<QSlider*>(QStringLiteral("sl_Amount"));
    ASSERT_NE(pSlider, nullptr);
    // Taken only when all is idle. A preview still left from the fitting would be counted as an
    // answer to the slider.
    const int nBefore = int(m_pFrame->previews().size());
    const int nCallsBefore = int(filter->calls().size());
    const int nReportsBefore = m_pFrame->viewportReports();
    // A slider signals only when its value really changes, hence a step from the present value and
    // not a fixed number.
    pSlider->setValue(pSlider->value() + 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(m_pFrame->previews().size()) > nBefore; }, 10000));
    settle();
    const QStringList lstAfter = filter->calls().mid(nCallsBefore);
    EXPECT_EQ(lstAfter.filter(QStringLiteral("param:sl_Amount")).size(), 1);
    // On failure the message also gives the number of viewport reports since the change, which
    // tells whether a second preview came from the view moving and not from the slider.
    EXPECT_EQ(lstAfter.filter(QStringLiteral("preview:")).size(), 1)
        << lstAfter.join(' ').toStdString() << " reports " << m_pFrame->viewportReports() - nReportsBefore;
    EXPECT_EQ(int(m_pFrame->previews().size()), nBefore + 1);
    EXPECT_EQ(m_pFrame->previews().last().second, m_pFrame->lastViewport());
    EXPECT_TRUE(pView->isPreviewShown());
    // Cancelled, given a pass of events and waited for before anything is released, so no preview
    // is still running. The processor goes before the filter it was made with.
    processor->cancelFilter(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(processor.getIface()));
    processor = nullptr;
    filter = nullptr;
}

TEST_F(FilterViewFrameTest, AfterTheDisconnectionNothingReachesEitherSide)
{
    VIEWER::CMainView* pView = open(QSize(400, 300), QSize(600, 450));
    m_pFrame->disconnectFilter(m_pFilter.getIface());
    // The paints made while the filter was still connected are not to count.
    m_pFilter->m_nPaints = 0;
    // Forces a paint that a connected filter would have been given.
    viewportImage();
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    pView->setFocus();
    QTest::keyClick(pView, Qt::Key_B);
    EXPECT_EQ(m_pFilter->m_nPaints, 0);
    EXPECT_TRUE(m_pFilter->m_lstMouse.isEmpty());
    EXPECT_TRUE(m_pFilter->m_lstKeys.isEmpty());
    const int nCommands = int(m_pFrame->commands().size());
    // The other direction: a command sent by the filter must no longer be recorded by the frame.
    m_pFilter->send(QLM::RC_UPDATE_RECT, QVariant());
    QCoreApplication::processEvents();
    EXPECT_EQ(int(m_pFrame->commands().size()), nCommands);
}

// Under xvfb-run with TZ_GRAB_DIR: the inverting frame around a square over light and dark parts.
TEST_F(FilterViewFrameTest, GrabAFrameDrawnAroundASquare)
{
    m_pFilter->m_bFrame = true;
    // Parked far outside the picture, so that the first shot shows the picture without a frame and
    // can serve as the reference.
    m_pFilter->m_rcSquare = QRectF(-5000, -5000, 10, 10);
    VIEWER::CMainView* pView = open(QSize(3000, 2000), QSize(900, 600), tz::test::cameraLikeImage(QSize(3000, 2000)));
    pView->slot_zoomFitFull();
    settle();
    const QImage plain = viewportImage();
    m_pFilter->m_rcSquare = QRectF(500, 300, 700, 700);
    // Changing the member tells the view nothing, so the repaint is requested by hand.
    pView->viewport()->update();
    const QImage shot = viewportImage();
    // Along the frame's top edge every pixel is the inverse of the picture under it, light or dark.
    const int y = toViewport(pView, QPointF(500, 300)).y();
    // The frame's top edge runs from 500 to 1200. The stretch from 600 to 1100 keeps clear of both
    // corners.
    const int x0 = toViewport(pView, QPointF(600, 300)).x(), x1 = toViewport(pView, QPointF(1100, 300)).x();
    int nInverted = 0, nLight = 0, nDark = 0;
    for (int x = x0; x < x1; ++x)
    {
        const QRgb was = plain.pixel(x, y) & 0xFFFFFF;
        // A pixel that is not inverted is only passed over here. It fails the test through the
        // total below, which must equal the whole stretch.
        if ((shot.pixel(x, y) & 0xFFFFFF) != (~was & 0xFFFFFF))
            continue;
        ++nInverted;
        (qGray(was) > 128 ? nLight : nDark)++;
    }
    EXPECT_EQ(nInverted, x1 - x0);
    // An empty stretch would satisfy the comparison above with 0 equal to 0. This line demands
    // that some pixels were really looked at.
    EXPECT_GT(nLight + nDark, 0);
    // (850, 650) is the middle of the 700 x 700 frame, 350 from each side.
    EXPECT_EQ(shot.pixel(toViewport(pView, QPointF(850, 650))), plain.pixel(toViewport(pView, QPointF(850, 650))))
        << "inside the frame untouched";
    // The picture is saved only when a grab folder is set; the checks above run either way.
    if (!tz::test::grabFolder().isEmpty())
        m_pFrame->grabWithPanel().save(tz::test::grabFolder() + QStringLiteral("/filter_view_frame.png"));
}

#include "FilterViewFrame_test.moc"
