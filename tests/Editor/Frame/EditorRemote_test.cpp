// The commands a running filter sends the editor to act on the view it cannot touch itself: repaint a
// scene or view area, drop the preview, turn the view and turn it back, scroll a polygon into sight.

#include <QPolygon>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>

#include <cmath>

#include "EditorFrameFixture.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/CConnectionsCatcher.h"

using namespace tz::test;

namespace
{
// Drives the editor frame's remote-command slot and reads the results from the view and from the
// frame's update signal. Most tests open one 1600x1200 picture through the fixture, set a known
// angle and a scale of 2, send a command directly and compare rectangles, angles or scroll values
// with ones computed by hand. One test sends its commands from a worker thread over a queued
// connection, and another lets the crop filter turn the view itself. The picture has to be decoded
// before anything is measured or grabbed, or a later decode could change what the view draws.
class EditorRemote : public CEditorFrameTest
{
protected:
    EDITOR::CFrame* zoomedEditor()
    {
        EDITOR::CFrame* pFrame = editor({photo(1, QSize(1600, 1200))});
        // The view decodes the picture at the size it shows it; the zooms, turns and filters here work on
        // the whole picture, which a filter decodes as it starts: decoded now, so that every view of the
        // tests (and its grabs) draws the same one.
        EXPECT_FALSE(pFrame->currentImage()->image(QSize(0, 0), false).isEmpty());
        settle(200);
        return pFrame;
    }
    // Packs an angle and its rectangle the way the rotate commands expect them. The default
    // rectangle is the whole picture opened by zoomedEditor(), so the two sizes have to change
    // together.
    static QVariant turn(double dAngle, const QRect& rect = QRect(0, 0, 1600, 1200))
    {
        QLM::ROTATION_ANGLE angle;
        angle.angle = dAngle;
        angle.rect = rect;
        return QVariant::fromValue(angle);
    }
    // Compares position and size with an absolute tolerance, because mapping through a turned and
    // scaled transform leaves tiny rounding errors.
    static bool nearRect(const QRectF& a, const QRectF& b)
    {
        return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 &&
               std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
    }
};

// A filter's sending side on a thread of its own.
class CSender : public QObject
{
    Q_OBJECT

public:
    // Emits on the calling thread; the kind of connection decides on which thread the receiving
    // slot then runs.
    void send(QLM::CMD_REMOTE_IDS id, const QVariant& value) { emit signal_RemoteCommand(id, value); }

signals:
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant value);
};
} // namespace

TEST_F(EditorRemote, CommandsOverAViewAtAKnownTransform)
{
    EDITOR::CFrame* pFrame = zoomedEditor();
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    QSignalSpy updates(pFrame, &EDITOR::CFrame::signal_updateLater);

    // 0: that scene rectangle; an empty value the whole scene.
    pFrame->slot_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant(QRectF(10, 20, 30, 40)));
    pFrame->slot_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    // A value that is no rectangle ends up as the same null rectangle as an empty one, so it also
    // repaints the whole scene.
    pFrame->slot_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant(QStringLiteral("no rectangle")));
    ASSERT_EQ(updates.size(), 3);
    EXPECT_EQ(updates.at(0).at(0).toRectF(), QRectF(10, 20, 30, 40));
    EXPECT_TRUE(updates.at(1).at(0).toRectF().isNull());
    EXPECT_TRUE(updates.at(2).at(0).toRectF().isNull());

    // 2: view pixels to scene units at the view's scale, whatever the turn; centred where it was.
    struct SCase
    {
        double dAngle;
    };
    // The scale has to be found correctly under a turn too, where m11 of the transform alone no
    // longer equals it: at 90 degrees it is 0.
    for (double dAngle : {0.0, 30.0, 90.0, 270.0, -45.0})
    {
        SCOPED_TRACE(dAngle);
        pView->setAngle(dAngle, QPointF(800, 600));
        pView->scale(2.0, false);
        // Forgets whatever setting the angle and scale has signalled, so that the count below
        // belongs to the command.
        updates.clear();
        // At scale 2 the 100x50 pixel area covers 50x25 scene units. The centre (300, 200) is
        // kept, so x runs from 275 to 325 and y from 187.5 to 212.5.
        QRectF rc(0, 0, 100, 50);
        rc.moveCenter(QPointF(300, 200));
        pFrame->slot_RemoteCommand(QLM::RC_UPDATE_VIEW_RECT, QVariant(rc));
        ASSERT_EQ(updates.size(), 1);
        QRectF expected(0, 0, 50, 25);
        expected.moveCenter(QPointF(300, 200));
        EXPECT_TRUE(nearRect(updates.at(0).at(0).toRectF(), expected)) << updates.at(0).at(0).toRectF().width();
    }

    // 1: the preview goes first, then as 2.
    pView->setAngle(0, QPointF());
    pView->scale(2.0, false);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A preview has to be in place first, or finding none after the command would prove nothing.
    pView->setPreviewImage(image, QRectF());
    ASSERT_FALSE(pView->previewImage().isNull());
    updates.clear();
    pFrame->slot_RemoteCommand(QLM::RC_CLEAR_PREVIEW, QVariant(QRectF(0, 0, 40, 40)));
    // Runs pending events, so that anything the command has queued for the view is done before the
    // preview is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pView->previewImage().isNull());
    ASSERT_EQ(updates.size(), 2); // the dropped preview's repaint, then the area
    // The 40x40 area has its centre at (20, 20); halved to 20x20 around that point it starts at
    // (10, 10).
    EXPECT_TRUE(nearRect(updates.at(1).at(0).toRectF(), QRectF(10, 10, 20, 20)));

    // 3, 4, 8 and others: nothing.
    updates.clear();
    const QTransform before = pView->transform();
    // The ids are cast from plain numbers, so that values no handler acts on can be sent as well.
    // The transform is compared too, since a turn or zoom need not show up as an update signal.
    for (int nId : {3, 4, 8, 9, 42})
        pFrame->slot_RemoteCommand(QLM::CMD_REMOTE_IDS(nId), QVariant(1.0));
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_EQ(pView->transform(), before);

    // 5 turns the view, 7 turns it back whatever angle it carries; a wrong value reads as angle 0.
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, turn(30));
    EXPECT_DOUBLE_EQ(pView->angle(), 30);
    EXPECT_NE(pView->transform().m12(), 0);
    // 55 deliberately differs from the 30 in force: subtracting it would leave -25, while a true
    // reset gives 0.
    pFrame->slot_RemoteCommand(QLM::RC_RESET_ROTATION, turn(55));
    EXPECT_DOUBLE_EQ(pView->angle(), 0);
    EXPECT_DOUBLE_EQ(pView->transform().m12(), 0);
    // Turns the view away from 0 again, so that the 0 after the wrong value is an effect of that
    // command.
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, turn(30));
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, QVariant(QStringLiteral("no angle")));
    EXPECT_DOUBLE_EQ(pView->angle(), 0);
}

// Each case sets both scroll bars, sends one polygon and checks where the bars end up. A bar moves
// just far enough to bring the nearer edge into sight, and stays put when the polygon is visible
// or too large to fit.
TEST_F(EditorRemote, ScrollingAPolygonIntoSight)
{
    EDITOR::CFrame* pFrame = zoomedEditor();
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    pView->setAngle(0, QPointF());
    // At scale 2 the picture is 3200x2400 pixels, which gives both scroll bars room to move.
    pView->scale(2.0, false);
    settle();
    QScrollBar* pH = pView->horizontalScrollBar();
    QScrollBar* pV = pView->verticalScrollBar();
    const int W = pView->viewport()->width();
    const int H = pView->viewport()->height();
    // The cases start at scroll values of up to 800 across and 900 down; with a shorter range
    // those starts would be cut off and the cases would test something else.
    ASSERT_GT(pH->maximum(), 1000);
    ASSERT_GT(pV->maximum(), 1000);
    // R: the polygon through the view's transform, without the scroll.
    auto mapped = [&](const QPolygon& polygon) { return pView->transform().map(polygon).boundingRect(); };
    // One set of outcomes serves both axes; for the vertical bar LEFT stands for the top edge and
    // RIGHT for the bottom edge.
    enum EExpect
    {
        SAME,
        LEFT,   // h becomes R.left (or v R.top)
        RIGHT,  // h becomes R.right - W (or v R.bottom - H)
    };
    struct SCase
    {
        const char* szName;
        QRect box; // in scene units
        // Scroll values before the command, in view pixels and not in scene units like the box.
        int nH0, nV0;
        EExpect eH, eV;
    };
    // In the first case x 1000 to 1050 maps to 2000 to 2100, so the horizontal bar goes from 0 to
    // 2100 - W. A box W units wide becomes 2W pixels and cannot fit, so nothing moves. In the last
    // case the left edge maps to 400, exactly the starting value, so the bar stays at 400.
    const std::vector<SCase> cases = {
        {"beyond the right edge", QRect(1000, 300, 50, 20), 0, 500, RIGHT, SAME},
        {"beyond the left edge", QRect(100, 300, 50, 20), 800, 500, LEFT, SAME},
        {"below", QRect(300, 1000, 20, 50), 500, 0, SAME, RIGHT},
        {"above", QRect(300, 100, 20, 50), 500, 900, SAME, LEFT},
        {"in sight", QRect(400, 400, 20, 20), 600, 600, SAME, SAME},
        {"wider than the viewport", QRect(0, 300, W, 20), 300, 500, SAME, SAME},
        {"higher than the viewport", QRect(300, 0, 20, H), 500, 300, SAME, SAME},
        {"left edge exactly at the scroll value", QRect(200, 300, 20, 20), 400, 500, LEFT, SAME},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        pH->setValue(c.nH0);
        pV->setValue(c.nV0);
        // Read back from the bars, since setValue() limits a value to the bar's range.
        const int h0 = pH->value(), v0 = pV->value();
        // A polygon made from a rectangle has its right side at x + width, so the box at 1000 with
        // width 50 reaches 1050, not the 1049 of QRect::right().
        const QPolygon polygon(c.box);
        const QRect r = mapped(polygon);
        pFrame->slot_RemoteCommand(QLM::RC_ENSURE_VISIBLE, QVariant::fromValue(polygon));
        const int nH = c.eH == SAME ? h0 : c.eH == LEFT ? r.left() : r.right() - W;
        const int nV = c.eV == SAME ? v0 : c.eV == LEFT ? r.top() : r.bottom() - H;
        // The bar cannot leave its range, so the computed target is limited in the same way before
        // comparing.
        EXPECT_EQ(pH->value(), std::clamp(nH, pH->minimum(), pH->maximum()));
        EXPECT_EQ(pV->value(), std::clamp(nV, pV->minimum(), pV->maximum()));
    }
}

// Sends 22 commands from another thread and checks that they are carried out on the GUI thread in
// the order sent.
TEST_F(EditorRemote, ABurstFromAWorkerRunsInOrderOnTheGuiThread)
{
    EDITOR::CFrame* pFrame = zoomedEditor();
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    QList<QRectF> lstSeen;
    QList<QThread*> lstThreads;
    // A direct connection runs the lambda on whichever thread emits the signal, so the recorded
    // thread is the one the slot ran on.
    QObject::connect(pFrame, &EDITOR::CFrame::signal_updateLater, pFrame, [&](QRectF rect) {
        lstSeen << rect;
        lstThreads << QThread::currentThread();
    }, Qt::DirectConnection);
    QThread worker;
    CSender sender;
    sender.moveToThread(&worker);
    // Queued, so each command becomes an event for the frame's thread. The signature is matched as
    // text, so the type names here have to agree with the declarations.
    ASSERT_TRUE(g_connect(&sender, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), pFrame,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), Qt::QueuedConnection));
    worker.start();
    // Blocks the GUI thread until the whole burst is sent, so the commands pile up in its queue.
    // The wait also keeps the locals captured by reference valid while the worker uses them.
    QMetaObject::invokeMethod(&sender, [&] {
        for (int i = 1; i <= 20; ++i)
            sender.send(QLM::RC_UPDATE_RECT, QVariant(QRectF(i, 0, 1, 1)));
        sender.send(QLM::RC_ROTATE_VIEW, turn(10));
        sender.send(QLM::RC_ROTATE_VIEW, turn(20));
    }, Qt::BlockingQueuedConnection);
    // The worker is stopped before it and the sender go out of scope; the commands already queued
    // for the frame are unaffected.
    worker.quit();
    worker.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lstSeen.size() >= 20; }, 5000));
    // The two turns were queued behind the rectangles and may still be waiting when the twentieth
    // rectangle is seen.
    settle();
    for (int i = 0; i < 20; ++i)
    {
        // The x coordinate carries the serial number: the rectangle sent with i = 1 has to be at
        // index 0.
        EXPECT_EQ(lstSeen.at(i).x(), i + 1);
        EXPECT_EQ(lstThreads.at(i), QCoreApplication::instance()->thread());
    }
    // The turn to 20 was sent last; with the two swapped the view would end at 10.
    EXPECT_DOUBLE_EQ(pView->angle(), 20);
}

TEST_F(EditorRemote, AViewWithoutSceneStillHandlesTheCommand)
{
    EDITOR::CFrame* pFrame = zoomedEditor();
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    // The view does not own its scene, so the pointer stays valid while the view is without it.
    QGraphicsScene* pScene = pView->scene();
    pView->setScene(nullptr);
    CLoggingSwitch logging;
    CMessageCapture capture;
    pFrame->slot_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant(QRectF(0, 0, 10, 10)));
    // Repainting needs the scene, so its absence is logged; turning, checked next, works on the
    // view alone.
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(m_pui->graphicsView_editor->scene()) == 0")));
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, turn(15));
    EXPECT_DOUBLE_EQ(pView->angle(), 15);
    // The scene goes back before the reset, so that the view is whole again when the fixture
    // cleans up.
    pView->setScene(pScene);
    pFrame->slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant());
}

// Runs the commands through a real filter: the crop strip turns the view both ways, the frame is
// dragged, and Escape has to restore the view, the running filter and the file.
TEST_F(EditorRemote, TheCropFilterTurnsAndRepaintsTheView)
{
    EDITOR::CFrame* pFrame = zoomedEditor();
    Ui::CEditorFrameClass* ui = pFrame->form();
    VIEWER::CMainView* pView = ui->graphicsView_editor;
    settle(300);
    // Grabbed before the filter opens, as the reference for the view after the cancel.
    const QImage before = pView->viewport()->grab().toImage();
    openFilter("plgBtn_7", QLM::CMD_IDS(1009));
    settle(300);
    ASSERT_TRUE(ui->frame_slider_surface->isVisible());
    // The horizon strip turns the view through command 5.
    QSlider* pStrip = ui->horizontalSlider_crop;
    pStrip->setValue(pStrip->minimum() + (pStrip->maximum() - pStrip->minimum()) * 3 / 4);
    // The turn reaches the view through the event loop, so the angle is waited for and not read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(pView->angle()) > 1; }, 5000));
    const double dAngle = pView->angle();
    settle(200);
    grabWidget(pFrame, QStringLiteral("editor_crop_turned"));
    // A quarter and three quarters lie on opposite sides of the middle: on a strip from -100 to
    // 100 they are -50 and 50. The angles must therefore have opposite signs, which makes their
    // product negative.
    pStrip->setValue(pStrip->minimum() + (pStrip->maximum() - pStrip->minimum()) / 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(pView->angle() - dAngle) > 1; }, 5000));
    EXPECT_LT(pView->angle() * dAngle, 0);

    // A drag of the frame leaves no trail: the view after it equals a fresh repaint.
    const QPoint ptFrom = pView->viewport()->rect().center();
    QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, ptFrom);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(pView->viewport(), ptFrom + QPoint(10 * i, 6 * i));
    // Released at the point of the last move, so the release adds no further movement.
    QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, ptFrom + QPoint(50, 30));
    settle(300);
    const QImage afterDrag = pView->viewport()->grab().toImage();
    pView->scene()->update();
    pView->viewport()->update();
    settle(100);
    EXPECT_EQ(afterDrag, pView->viewport()->grab().toImage());

    // Cancel turns the view back through command 7; the picture stays as it was.
    const QByteArray bytes = fileBytes(pathOf(1));
    QTest::keyClick(pFrame, Qt::Key_Escape);
    // 1003 is the filter that runs when the editor has just opened, so its return means the crop
    // filter has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 5000));
    settle(300);
    EXPECT_DOUBLE_EQ(pView->angle(), 0);
    EXPECT_FALSE(ui->frame_slider_surface->isVisible());
    EXPECT_EQ(pView->viewport()->grab().toImage(), before);
    EXPECT_EQ(fileBytes(pathOf(1)), bytes);
    EXPECT_FALSE(QFile::exists(pathOf(1) + QStringLiteral(".original")));
}

TEST_F(EditorRemote, Screenshot)
{
    EDITOR::CFrame* pFrame = editor(photos(3, QSize(1600, 1200)), 0, albums({QStringLiteral("Лето")}));
    settle(300);
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, turn(30, QRect(0, 0, 1600, 1200)));
    settle(300);
    // Makes sure the turn took effect, so that the grab stored next really shows a turned view.
    EXPECT_DOUBLE_EQ(pFrame->form()->graphicsView_editor->angle(), 30);
    grabWidget(pFrame, QStringLiteral("editor_turned_30"));
    pFrame->slot_RemoteCommand(QLM::RC_RESET_ROTATION, turn(30));
    settle(300);
    grabWidget(pFrame, QStringLiteral("editor_turned_back"));
}

#include "EditorRemote_test.moc"
