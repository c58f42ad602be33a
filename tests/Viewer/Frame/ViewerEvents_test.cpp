// The viewer window's events: the wheel, full screen, the view-settings menu, a filter's remote commands and
// events, the refresh after a catalogue change, deactivation of a full-screen viewer, the picture area's
// double click and right click, and the saved window state.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPolygon>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "Gui/CToolButton.h"
#include "Viewer/Frame/CViewScene.h"
#include "ViewerFrameFixture.h"
#include "platform/ForegroundWindow.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using tz::test::CLoggingSwitch;
using tz::test::CMessageCapture;
using tz::test::SSent;

namespace
{
// A filter's Qt side as the frame sees it.
class CProbeFilter : public QObject
{
    Q_OBJECT

public:
    QList<int> m_lstEvents;
    bool m_bInsideEmit = false;

signals:
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload);

public slots:
    // Keeps only the id, cast to int, and drops the payload. Ids land in the order of arrival, so
    // a test can compare the whole list and see both which events came and in what sequence.
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) { m_lstEvents << int(id); }
};

class ViewerEvents : public tz::test::CViewerFrameTest
{
protected:
    // The foreground window source is set through a global function, so a lambda left by one test
    // would answer in the next. An empty source is put back before the base class tears the viewer
    // down.
    void TearDown() override
    {
        g_setForegroundWindowSource({});
        tz::test::CViewerFrameTest::TearDown();
    }
    // Makes a viewer of nCount pictures and waits until its window is exposed. nCurrent counts
    // from 0 while current() gives the picture's id: shown(3, 1) starts on picture 2. The check is
    // an EXPECT since gtest's ASSERT macros cannot be used in a function that returns a value.
    VIEWER::CFrame* shown(int nCount, int nCurrent = 0)
    {
        VIEWER::CFrame* pFrame = viewer(photos(nCount), nCurrent);
        pFrame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pFrame));
        return pFrame;
    }
    // Waits until the view has come to rest. The pending events run first: qWaitFor returns at
    // once when its condition already holds, so an animation that is still to be started by a
    // queued event would otherwise be missed.
    static void settle(VIEWER::CMainView* pView)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([pView] { return !pView->isAnimating(); }, 5000));
    }
    // Sends a wheel event straight to the frame, aimed at its centre, with nDelta as the vertical
    // angle; 120 is one notch of an ordinary wheel. It returns true only when the event was both
    // handled and left accepted.
    static bool wheel(QWidget* pFrame, int nDelta, Qt::KeyboardModifiers modifiers)
    {
        const QPointF pt(pFrame->width() / 2.0, pFrame->height() / 2.0);
        QWheelEvent event(pt, pFrame->mapToGlobal(pt), QPoint(), QPoint(0, nDelta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // Events are constructed as accepted. Clearing the flag makes the result below depend on
        // the delivery and not on the constructor.
        event.setAccepted(false);
        const bool bHandled = QCoreApplication::sendEvent(pFrame, &event);
        return bHandled && event.isAccepted();
    }
};
} // namespace

TEST_F(ViewerEvents, TheWheelStepsThroughThePicturesOrZoomsWithCtrl)
{
    // Each round starts on picture 2. A delta of -120 goes forward to 3 and 120 goes back to 1. A
    // delta of 0 goes back too, so it is counted with the positive ones.
    for (const auto& [nDelta, nExpected] : QList<std::pair<int, int>>{{-120, 3}, {120, 1}, {0, 1}})
    {
        viewer(photos(3), 1);
        EXPECT_TRUE(wheel(m_pFrame, nDelta, Qt::NoModifier)) << nDelta;
        EXPECT_EQ(current(), nExpected) << nDelta;
        // The next round needs a fresh viewer standing on picture 2 again, so this one is deleted
        // at once and not through the event loop.
        delete m_pFrame.data();
    }
    VIEWER::CFrame* pFrame = shown(3, 1);
    VIEWER::CMainView* pView = pFrame->mainView();
    settle(pView);
    // Taken after settling, so this is the resting zoom of the first fit. The later readings also
    // wait for the animation, as a value read halfway could satisfy the comparison by chance.
    const double dFit = pView->zoomFactor();
    EXPECT_TRUE(wheel(pFrame, 120, Qt::ControlModifier));
    settle(pView);
    EXPECT_GT(pView->zoomFactor(), dFit);
    const double dIn = pView->zoomFactor();
    EXPECT_TRUE(wheel(pFrame, -120, Qt::ControlModifier));
    settle(pView);
    EXPECT_LT(pView->zoomFactor(), dIn);
    // With Ctrl held the wheel must not step as well: two notches later the picture is still the
    // one the viewer opened with.
    EXPECT_EQ(current(), 2);

    // An event of the wheel's type that is no wheel event only logs.
    CLoggingSwitch logging;
    CMessageCapture capture;
    QEvent odd(QEvent::Wheel);
    QCoreApplication::sendEvent(pFrame, &odd);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    EXPECT_EQ(current(), 2);
}

TEST_F(ViewerEvents, FullScreenSwapsTheButtonsBothWays)
{
    VIEWER::CFrame* pFrame = shown(1);
    // Each key is triggered twice, once to enter full screen and once to leave it. The round
    // therefore ends windowed, which is the state the next key starts from.
    for (const QString& strKey : {QStringLiteral("Ctrl+F"), QStringLiteral("F11")})
    {
        shortcut(strKey)->trigger();
        // The window system may apply the state later than the call, hence the wait of up to 5
        // seconds. It is an ASSERT because the button checks below mean nothing in the wrong
        // state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->isFullScreen(); }, 5000)) << strKey.toStdString();
        QCoreApplication::processEvents();
        // isHidden() tells whether the button itself was hidden, whatever its parents do.
        // isVisible() would also be false for a button inside a hidden panel.
        EXPECT_TRUE(child<QToolButton>("toolButton_fullscreen_on")->isHidden());
        EXPECT_FALSE(child<QToolButton>("toolButton_fullscreen_off")->isHidden());
        EXPECT_FALSE(child<QToolButton>("toolButton_topright_close")->isHidden());
        {
            CLoggingSwitch logging;
            CMessageCapture capture;
            // Asking for full screen a second time is refused: the call logs an assertion and the
            // window stays as it is. The block limits the logging and the capture to this one
            // call.
            pFrame->slot_showFullscreen();
            EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
            EXPECT_TRUE(pFrame->isFullScreen());
        }
        shortcut(strKey)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pFrame->isFullScreen(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(child<QToolButton>("toolButton_fullscreen_on")->isHidden());
        EXPECT_TRUE(child<QToolButton>("toolButton_fullscreen_off")->isHidden());
        EXPECT_TRUE(child<QToolButton>("toolButton_topright_close")->isHidden());
    }
}

TEST_F(ViewerEvents, TheViewSettingsMenuKeepsOneFitAndRefitsThePicture)
{
    // A picture smaller than the window: enlarging it on a fit shows.
    QList<ImageItemContainer> lstImages{photo(1, QSize(64, 48))};
    viewer(lstImages);
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
    VIEWER::CMainView* pView = m_pFrame->mainView();
    QMenu* pMenu = child<QPushButton>("pushButton_settings")->menu();
    ASSERT_NE(pMenu, nullptr);
    QStringList lstTexts;
    for (QAction* pAction : pMenu->actions())
        lstTexts << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    // Separators were turned into "-", so one comparison covers the texts, their order and the
    // place of the separator. The indexes used below rely on this order.
    EXPECT_EQ(lstTexts,
              (QStringList{QStringLiteral("Вписать в экран по ширине"), QStringLiteral("Вписать в экран по высоте"),
                           QStringLiteral("Вписать в экран"), QStringLiteral("Оригинальный размер"),
                           QStringLiteral("-"), QStringLiteral("Увеличивать маленькие фото при вписывании")}));
    QList<QAction*> lstActions = pMenu->actions();
    ASSERT_EQ(lstActions.size(), 6);
    // The four ways to fit each belong to an exclusive group, where checking one entry unchecks
    // the others. The enlarging entry, index 5, belongs to no group because it combines with a
    // fit.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(lstActions[i]->actionGroup(), nullptr);
        EXPECT_TRUE(lstActions[i]->actionGroup()->isExclusive());
    }
    EXPECT_EQ(lstActions[5]->actionGroup(), nullptr);

    // The original size: the small picture at 1, the enlarging switched off.
    lstActions[3]->trigger();
    settle(pView);
    // Choosing the original size does two things at once: it takes the check from the
    // whole-picture fit and stores the enlarging as off.
    EXPECT_FALSE(lstActions[2]->isChecked());
    EXPECT_FALSE(settings().isValueEnabled(CSettings::SETTING_WND_VIEWER, QStringLiteral("subprop_zoom_small")));
    EXPECT_NEAR(pView->zoomFactor(), 1.0, 1e-6);

    // The whole picture, enlarged: toggling the enlarging refits either way.
    lstActions[2]->trigger();
    settle(pView);
    // Choosing the whole picture reverses that: the enlarging is stored as on and the
    // original-size setting as off.
    EXPECT_TRUE(settings().isValueEnabled(CSettings::SETTING_WND_VIEWER, QStringLiteral("subprop_zoom_small")));
    EXPECT_FALSE(settings().value(CSettings::SETTING_WND_VIEWER, QStringLiteral("subprop_fit_100")).toBool());
    lstActions[5]->trigger();
    settle(pView);
    // The file is 64 x 48, so a zoom of 2 would cover only 128 x 96, far less than the window.
    // Anything above 2 means the fit enlarged the picture; the second trigger below brings it back
    // to 1.
    EXPECT_GT(pView->zoomFactor(), 2.0);
    lstActions[5]->trigger();
    settle(pView);
    EXPECT_NEAR(pView->zoomFactor(), 1.0, 1e-6);

    // The screenshot is taken only when a grab folder is set. popup() returns while the menu is
    // open, unlike exec(), so the grab can run before the menu is hidden.
    if (!tz::test::grabFolder().isEmpty())
    {
        pMenu->popup(child<QPushButton>("pushButton_settings")
                         ->mapToGlobal(QPoint(0, child<QPushButton>("pushButton_settings")->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pMenu));
        tz::test::grabWithPopup(m_pFrame, pMenu, QStringLiteral("viewer_view_settings"));
        pMenu->hide();
    }
}

TEST_F(ViewerEvents, AFiltersCommandsArriveQueuedAndTheViewsEventsDirectly)
{
    VIEWER::CFrame* pFrame = shown(2);
    VIEWER::CMainView* pView = pFrame->mainView();
    settle(pView);
    CProbeFilter filter;
    pFrame->connectFilter(&filter);

    // Queued: nothing happens inside the emit.
    const QTransform before = pView->transform();
    emit filter.signal_RemoteCommand(QLM::RC_SET_TRANSFORM, QVariant(QTransform::fromScale(2, 2)));
    // Read straight after the emit, the transform must still be the old one. The command takes
    // effect only when the event loop delivers the queued call, which processEvents() does next.
    EXPECT_EQ(pView->transform(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(pView->transform(), QTransform::fromScale(2, 2));

    // Directly from the scene and the view. The new transform may have had the view painted meanwhile (a slow
    // run paints inside the events above); only what follows counts.
    filter.m_lstEvents.clear();
    ASSERT_NE(pView->viewScene(), nullptr);
    // No events are processed between this emit and the check, so the id can be in the list only
    // if the filter's slot ran inside the emit.
    emit pView->viewScene()->signal_RemoteEvent(QLM::RE_MOUSE_MOVE, QVariant(0));
    EXPECT_EQ(filter.m_lstEvents, QList<int>{QLM::RE_MOUSE_MOVE});
    emit pView->signal_RemoteEvent(QLM::RE_PAINT, QVariant(0));
    EXPECT_EQ(filter.m_lstEvents, (QList<int>{QLM::RE_MOUSE_MOVE, QLM::RE_PAINT}));
}

TEST_F(ViewerEvents, RemoteCommandsZoomTurnAndScrollTheView)
{
    VIEWER::CFrame* pFrame = shown(1);
    pFrame->resize(1000, 700);
    VIEWER::CMainView* pView = pFrame->mainView();
    settle(pView);
    QGraphicsScene* pScene = pView->scene();
    ASSERT_NE(pScene, nullptr);

    // A factor this close to 1 counts as exactly 1. Used as given it would miss by 0.00005, fifty
    // times the tolerance of the check.
    pFrame->slot_RemoteCommand(QLM::RC_ZOOM, QVariant(1.00005));
    settle(pView);
    EXPECT_NEAR(pView->zoomFactor(), 1.0, 1e-6);
    pFrame->slot_RemoteCommand(QLM::RC_ZOOM, QVariant(-0.00005));
    settle(pView);
    // A factor close to 0 asks for the fit, even when slightly negative. The expected scale is
    // worked out from the viewport less 50 pixels in each direction and the size of the scene.
    const double k = g_calcZoom(pView->viewport()->size() - QSize(50, 50), pScene->sceneRect().size(), 0);
    EXPECT_NEAR(pView->transform().m11(), k, 1e-6);
    const QTransform fitted = pView->transform();
    // 0.5 is neither close to 1 nor to 0, and the command leaves the fitted transform untouched.
    pFrame->slot_RemoteCommand(QLM::RC_ZOOM, QVariant(0.5));
    settle(pView);
    EXPECT_EQ(pView->transform(), fitted);

    // 4 replaces the transform.
    pFrame->slot_RemoteCommand(QLM::RC_SET_TRANSFORM, QVariant(QTransform::fromScale(0.5, 0.5)));
    EXPECT_EQ(pView->transform(), QTransform::fromScale(0.5, 0.5));

    // 5 turns about the rectangle's centre, un-turning first; 7 turns back.
    QSignalSpy spy(pFrame, SIGNAL(signal_RemoteEvent(QLM::REMOTE_EVENTS, QVariant)));
    // The spy starts after the zoom and transform commands, so it holds only what the rotations
    // send. The centre meant here is half the width and height, (20, 10); QRect::center() would
    // give (19, 9) in whole numbers.
    const QRect rc(0, 0, 40, 20);
    // The angles are absolute. After 10 degrees the command for 25 must end at 25 and not at 35,
    // which is why the earlier turn has to be undone first.
    for (const double dAngle : {10.0, 25.0})
    {
        QLM::ROTATION_ANGLE turn;
        turn.angle = dAngle;
        turn.rect = rc;
        pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, QVariant::fromValue(turn));
        // QTransform applies the call made last to a point first. A point is moved so that the
        // centre is at the origin, turned, moved back and then halved, so the centre (20, 10)
        // lands on (10, 5) at either angle.
        QTransform expected = QTransform::fromScale(0.5, 0.5);
        expected.translate(20, 10);
        expected.rotate(dAngle);
        expected.translate(-20, -10);
        const QTransform t = pView->transform();
        // Three points that are not on one line determine an affine transform, so agreement on
        // these means the same transform without comparing its elements.
        for (const QPointF& pt : {QPointF(0, 0), QPointF(40, 0), QPointF(13, 17)})
        {
            EXPECT_NEAR(t.map(pt).x(), expected.map(pt).x(), 1e-6) << dAngle;
            EXPECT_NEAR(t.map(pt).y(), expected.map(pt).y(), 1e-6) << dAngle;
        }
        // last() must not be called on an empty list, so the test stops here if no event came. The
        // event carries the transform already in force.
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.last().at(0).value<QLM::REMOTE_EVENTS>(), QLM::RE_TRANSFORM_CHANGED);
        EXPECT_EQ(spy.last().at(1).value<QTransform>(), pView->transform());
    }
    // Only the rectangle is filled in, for the centre. After the reset m12 is 0, so no turn is
    // left, m11 keeps the scale of 0.5, and the centre's x of 20 maps to 10 as before.
    QLM::ROTATION_ANGLE reset;
    reset.rect = rc;
    pFrame->slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant::fromValue(reset));
    const QTransform back = pView->transform();
    EXPECT_NEAR(back.m11(), 0.5, 1e-6);
    EXPECT_NEAR(back.m12(), 0.0, 1e-6);
    EXPECT_NEAR(back.map(QPointF(20, 10)).x(), 10.0, 1e-6);

    // Bad payloads are ignored.
    pFrame->slot_RemoteCommand(QLM::RC_ROTATE_VIEW, QVariant(3.0));
    pFrame->slot_RemoteCommand(QLM::RC_RESET_ROTATION, QVariant(QStringLiteral("x")));
    // The command takes a QPolygon, as the next test shows. A QRect in the payload is a different
    // type and is dropped like the number and the text above.
    pFrame->slot_RemoteCommand(QLM::RC_ENSURE_VISIBLE, QVariant(QRect(0, 0, 5, 5)));
    EXPECT_EQ(pView->transform(), back);
    for (const int nId : {1, 2, 8})
        pFrame->slot_RemoteCommand(QLM::CMD_REMOTE_IDS(nId), QVariant());
    EXPECT_EQ(pView->transform(), back);
}

TEST_F(ViewerEvents, EnsureVisibleScrollsOnlyWhatFits)
{
    QList<ImageItemContainer> lstImages{photo(1, QSize(1600, 1200))};
    viewer(lstImages);
    // At scale 1 a picture of 1600 x 1200 overflows this window both ways, which gives both scroll
    // bars a range. The two ASSERTs below make sure of it, since without a range nothing could
    // scroll.
    m_pFrame->resize(800, 600);
    m_pFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
    VIEWER::CMainView* pView = m_pFrame->mainView();
    settle(pView);
    m_pFrame->slot_RemoteCommand(QLM::RC_ZOOM, QVariant(1.0));
    settle(pView);
    QScrollBar* pH = pView->horizontalScrollBar();
    QScrollBar* pV = pView->verticalScrollBar();
    ASSERT_GT(pH->maximum(), 0);
    ASSERT_GT(pV->maximum(), 0);
    // Both bars start at their minimum, so the polygons below can be placed relative to a known
    // visible part.
    pH->setValue(pH->minimum());
    pV->setValue(pV->minimum());
    const int w = pView->viewport()->width();
    const int h = pView->viewport()->height();
    const int h0 = pH->value();
    const int v0 = pV->value();

    // Right of and below the visible part: scrolled so that its right and bottom edges show.
    const QPolygon far(QRect(QPoint(h0 + w + 100, v0 + h + 50), QSize(40, 30)));
    m_pFrame->slot_RemoteCommand(QLM::RC_ENSURE_VISIBLE, QVariant(far));
    // For example, with w = 780, h0 = 0 and a scale of 1, the polygon spans x from 880 to 920 and
    // the bar must stand at 920 - 780 = 140. The maximum caps it where the picture ends earlier.
    const QRect rFar = pView->transform().map(far).boundingRect();
    EXPECT_EQ(pH->value(), std::min(pH->maximum(), rFar.right() - w));
    EXPECT_EQ(pV->value(), std::min(pV->maximum(), rFar.bottom() - h));

    // Wider than the viewport: horizontally nothing moves.
    const int hBefore = pH->value();
    // Each direction is decided by itself. The polygon is 10 wider than the viewport, so the
    // horizontal bar stays, but its height of 10 fits and the view scrolls up to its top at 0.
    const QPolygon wide(QRect(QPoint(0, 0), QSize(w + 10, 10)));
    m_pFrame->slot_RemoteCommand(QLM::RC_ENSURE_VISIBLE, QVariant(wide));
    EXPECT_EQ(pH->value(), hBefore);
    EXPECT_EQ(pV->value(), std::max(pV->minimum(), 0));
}

TEST_F(ViewerEvents, ACatalogueChangeRefreshesTheListAroundTheShownPicture)
{
    QList<ImageItemContainer> lstImages = photos(5);
    catalog().addFolder(100, QStringLiteral("Фото"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    SMetaFolderData meta;
    meta.lstFolders << CContentProvider::getInstance().folderItem(
        100, CContentProvider::getInstance().rootFolders(COvideraDB::FT_DESKTOP));
    MetaFolderContainer folder(new CMetaFolder(meta), false);
    // The answer has to be in place before the viewer opens, and it is reversed like the ones
    // refresh() sets.
    m_pTagged->setQueryAnswer({5, 4, 3, 2, 1});
    VIEWER::CFrame* pFrame = viewer(lstImages, 3, folder);
    ASSERT_EQ(current(), 4);
    // The catalogue's query pushes the pictures on a stack: the list comes in the reverse order.
    const auto refresh = [&](QList<quint64> lstAnswer)
    {
        // The list is taken by value, so turning it round here does not touch the caller's. The
        // tests can then name the pictures in the order the viewer shows them.
        std::reverse(lstAnswer.begin(), lstAnswer.end());
        m_pTagged->setQueryAnswer(lstAnswer);
        QSignalSpy spy(pFrame, SIGNAL(signal_currentImageChanged(int)));
        emit folder->signal_ItemUpdated();
        // Runs the event loop for a quarter of a second, so that work put off by the signal is
        // done before the caller checks the result.
        QTest::qWait(250);
    };

    // Another picture goes: the shown one stays.
    refresh({1, 3, 4, 5});
    // Picture 4 moves from index 3 to index 2 when 2 goes, so it is found again by its id and not
    // by its place.
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(pFrame->selectedImages().size(), 1);
    EXPECT_TRUE(child<QLabel>("label_album_descr")->text().contains(QStringLiteral("4")));
    // The shown one goes: the old position, clamped.
    refresh({1, 3, 5});
    // Picture 4 stood at index 2 of {1, 3, 4, 5}, and index 2 of {1, 3, 5} is 5. In the next step
    // index 2 is past the end of {1} and is clamped to 0. With one picture left the slide show is
    // disabled.
    EXPECT_EQ(current(), 5);
    refresh({1});
    EXPECT_EQ(current(), 1);
    EXPECT_FALSE(child<QToolButton>("toolButton_slideshow_play")->isEnabled());
    // Every picture goes: the old list and labels stay.
    const QString strLabel = child<QLabel>("label_album_descr")->text();
    CLoggingSwitch logging;
    refresh({});
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(child<QLabel>("label_album_descr")->text(), strLabel);
}

TEST_F(ViewerEvents, AFullScreenViewerGivesWayToAForeignWindowInFront)
{
    VIEWER::CFrame* pFrame = shown(1);
    pFrame->showFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->isFullScreen(); }, 5000));
    // The event is sent by hand to the frame, so each case decides alone what lies in front and
    // the outcome does not wait for a real change of the active window.
    QEvent deactivate(QEvent::WindowDeactivate);

    // No rectangle: nothing.
    g_setForegroundWindowSource([] { return std::optional<QRect>(); });
    QCoreApplication::sendEvent(pFrame, &deactivate);
    EXPECT_FALSE(pFrame->isMinimized());

    // A dialog of the viewer in front: nothing.
    QDialog dialog(pFrame);
    dialog.resize(200, 100);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Shrunk by 10 on each side, the rectangle lies wholly inside the viewer. In this case only
    // the active dialog, a child of the viewer, can keep it from being minimised.
    const QRect rcOverlap = pFrame->frameGeometry().adjusted(10, 10, -10, -10);
    g_setForegroundWindowSource([rcOverlap] { return std::optional<QRect>(rcOverlap); });
    QCoreApplication::sendEvent(pFrame, &deactivate);
    EXPECT_FALSE(pFrame->isMinimized());
    dialog.hide();

    // A rectangle beside the viewer: nothing either.
    const QRect rcBeside(pFrame->frameGeometry().right() + 10, 0, 100, 100);
    // Now the dialog is gone and only the position counts: the rectangle begins 10 pixels past the
    // viewer's right edge and does not touch it.
    g_setForegroundWindowSource([rcBeside] { return std::optional<QRect>(rcBeside); });
    QCoreApplication::sendEvent(pFrame, &deactivate);
    EXPECT_FALSE(pFrame->isMinimized());

    // A foreign window over it: minimised.
    QWidget foreign;
    // This widget has no parent, so it is not one of the viewer's dialogs. With it active and the
    // overlapping rectangle in front, both conditions for giving way are met.
    foreign.show();
    foreign.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&foreign));
    g_setForegroundWindowSource([rcOverlap] { return std::optional<QRect>(rcOverlap); });
    QCoreApplication::sendEvent(pFrame, &deactivate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->isMinimized(); }, 5000));

    // Activated again, it returns to full screen with the picture focused.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(pFrame, &activate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pFrame->isMinimized() && pFrame->isFullScreen(); }, 5000));
}

TEST_F(ViewerEvents, TheDoubleClickReturnsToTheBrowserAndTheRightClickRunsTheMenu)
{
    VIEWER::CFrame* pFrame = shown(2, 1);
    QWidget* pViewport = pFrame->mainView()->viewport();

    // The right click: the menu runs modally and is gone afterwards.
    QTimer::singleShot(0,
                       []
                       {
                           if (QWidget* pPopup = QApplication::activePopupWidget())
                               pPopup->close();
                       });
    // The menu holds up the sending of its event until it closes, so only a timer can close it.
    // The single shot may fire before the menu is open and find nothing; this one tries again
    // every 50 ms.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout,
                     []
                     {
                         if (QWidget* pPopup = QApplication::activePopupWidget())
                             pPopup->close();
                     });
    closer.start(50);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), pViewport->mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(QCoreApplication::sendEvent(pViewport, &menuEvent));
    closer.stop();
    // Deferred deletions wait for the event loop, to which the test does not return by itself.
    // Running them here lets a menu that was released with deleteLater() disappear before the
    // search for leftovers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pFrame->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_TRUE(m_lstSent.isEmpty());

    // A foreign object is not the frame's.
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        QEvent any(QEvent::MouseButtonDblClick);
        // The frame is passed as its own watched object, which is not one it filters for. It logs
        // and returns false, so the event would go on to its receiver.
        EXPECT_FALSE(pFrame->eventFilter(pFrame, &any));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
    }

    sendMouse(pViewport, QEvent::MouseButtonDblClick, QPoint(20, 20));
    // The double click reports picture 2, the current one, together with the ids of both pictures,
    // and then closes the viewer. The closing deletes it later, so the pointer is null only after
    // the deferred deletions have run.
    EXPECT_EQ(m_lstSent, (QList<SSent>{{2, true, {1, 2}}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pFrame.isNull());
}

TEST_F(ViewerEvents, ClosingKeepsTheWindowStateForTheNextViewer)
{
    VIEWER::CFrame* pFrame = shown(1);
    pFrame->resize(710, 470);
    QCoreApplication::processEvents();
    pFrame->close();
    // The old viewer has to be gone before the settings are read and the next one is made; close()
    // only schedules its deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_pFrame.isNull());
    EXPECT_TRUE(settings().value(CSettings::SETTING_WND_VIEWER, QString()).isValid());
    // The new frame is given no size and no pictures, so 710 x 470 can come only from the stored
    // state.
    m_pFrame = new VIEWER::CFrame;
    EXPECT_EQ(m_pFrame->size(), QSize(710, 470));
}

#include "ViewerEvents_test.moc"
