// How the editor hosts filters: a button's command after the last click, the pending changes of the open
// filter resolved by one question, the panel in the left column and the view adapted to each filter, the
// end of every run, the filter's wiring to the view, and a close that waits for its apply.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "EditorFrameFixture.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Fixture for the tests below. changePanel() works on the panel of a filter that is really
// running, while panel() builds a widget that a test passes to showFilterGUI() itself, so the
// hosting can be checked without a run behind it. The ASSERTs in changePanel() leave just that
// helper: the calling test goes on after a failure.
class EditorFilters : public CEditorFrameTest
{
protected:
    // Moves the first slider of the open panel: the filter then has changes.
    void changePanel()
    {
        // The search starts at page_plugins, so this helper suits the filters hosted on page 1.
        // The light correction has its sliders under widget_light_correction and must be moved
        // there.
        auto* pSlider = m_pFrame->form()->page_plugins->findChild<QSlider*>();
        ASSERT_NE(pSlider, nullptr);
        // A quarter of the range is added: from 0 in a range of -100 to 100 the slider goes to 50.
        // QSlider clamps at the maximum, so a slider already standing there would not move and the
        // check for changes would fail.
        pSlider->setValue(pSlider->value() + (pSlider->maximum() - pSlider->minimum()) / 4);
        settle();
        ASSERT_NE(processor(), nullptr);
        ASSERT_TRUE(processor()->hasChanges());
    }
    // A bare filter panel of the frame, as the processor would hand it over.
    QWidget* panel(bool bFilterFrame = true, bool bPerspective = false)
    {
        // The frame is the first parent. Once showFilterGUI() places the panel it belongs to
        // page_plugins or widget_light_correction; a panel that is refused stays with the frame,
        // and the test has to delete it.
        auto* pPanel = new QWidget(m_pFrame);
        // The mark by which the frame recognises a filter's panel. Passing false gives the
        // unmarked panel that makes the frame report a failed assertion.
        pPanel->setProperty(EDITOR::DYNPROP_IS_FILTER_FRAME, bFilterFrame);
        auto* pLayout = new QVBoxLayout(pPanel);
        auto* pOk = new QPushButton(QStringLiteral("OK"), pPanel);
        pOk->setObjectName(QStringLiteral("ButtonOK"));
        pLayout->addWidget(pOk);
        if (bPerspective)
        {
            auto* pSlider = new QSlider(Qt::Horizontal, pPanel);
            pSlider->setObjectName(QStringLiteral("sl_Perspective"));
            // The range has to come before the value: under QSlider's default range of 0 to 99 the
            // 120 would be clamped to 99. All three numbers differ from the defaults, so a strip
            // that did not copy them is noticed.
            pSlider->setRange(-300, 700);
            pSlider->setValue(120);
            pLayout->addWidget(pSlider);
        }
        return pPanel;
    }
};

// A filter's side of the wiring: counts the events that reach it and sends commands.
class CFilterEnd : public QObject
{
    Q_OBJECT

public:
    int m_nEvents = 0;
    // Emits the object's own signal, so the command goes wherever connectFilter() has wired it and
    // nowhere after disconnectFilter().
    void send(QLM::CMD_REMOTE_IDS id, const QVariant& value) { emit signal_RemoteCommand(id, value); }

signals:
    // The body is written by moc. As the class lives in a .cpp, it comes in through the include of
    // EditorFilters_test.moc further down, which has to stay after this class.
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant value);

public slots:
    // The arguments are ignored on purpose: the wiring test asks how many events arrive, not what
    // they carry.
    void slot_RemoteEvent(QLM::REMOTE_EVENTS, QVariant) { ++m_nEvents; }
};
} // namespace

// A click stores its command in the queue and a delay starts it. plgBtn_9 stands for 1004 and
// plgBtn_8 for 1005, so after both clicks 1005 is the one to run.
TEST_F(EditorFilters, ButtonsWithin300MsRunOnlyTheLastCommandOnce)
{
    EDITOR::CFrame* pFrame = editor(photos(1));
    Ui::CEditorFrameClass* ui = pFrame->form();
    // Drops the records of the editor's own start, which would otherwise be counted with the runs
    // of the clicks.
    m_oRuns.m_lstCalls.clear();
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        ui->plgBtn_9->click();
        ui->plgBtn_8->click();
        // At the second click the queue holds 1004, which is neither CMD_INVALID nor the new 1005,
        // so the condition fails and is logged. The report does not stop the click: 1005 still
        // takes the place of 1004.
        EXPECT_TRUE(capture.contains(QStringLiteral("m_eQueuedCmd == QLM::CMD_INVALID || m_eQueuedCmd == eCmd")));
    }
    // Nothing runs before the delay.
    EXPECT_EQ(pFrame->queuedCommand(), QLM::CMD_IDS(1005));
    EXPECT_TRUE(m_oRuns.created().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1005); }, 5000));
    // Waits longer than the 300 ms of the delay, so a second, late run would be on record before
    // the counts are checked.
    settle(400);
    EXPECT_FALSE(m_oRuns.created().contains(QStringLiteral("create:1004")));
    EXPECT_EQ(m_oRuns.created().count(QStringLiteral("create:1005")), 1);

    // One button thrice: one run.
    QTest::keyClick(pFrame, Qt::Key_Escape);
    // Escape ends filter 1005 and the light correction, 1003, starts again. The second half of the
    // test needs this as its starting point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 5000));
    m_oRuns.m_lstCalls.clear();
    CLoggingSwitch logging;
    CMessageCapture capture;
    for (int i = 0; i < 3; ++i)
        ui->plgBtn_9->click();
    // Clicks two and three find 1004 queued and bring 1004 again, which the second half of the
    // condition allows, so nothing is logged.
    EXPECT_FALSE(capture.contains(QStringLiteral("m_eQueuedCmd == QLM::CMD_INVALID")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1004); }, 5000));
    settle(400);
    // The light correction's cancel starts a new one, which the new filter replaces at once.
    EXPECT_EQ(m_oRuns.created(), (QStringList{QStringLiteral("create:1003"), QStringLiteral("create:1004")}));
}

TEST_F(EditorFilters, PendingChangesAreResolvedByOneQuestion)
{
    // One round per answer, each with a newly opened editor, because the answers leave it in
    // different states: 1005 running after Yes and No, 1004 still open after Cancel.
    struct SCase
    {
        QMessageBox::StandardButton eAnswer;
        const char* szName;
    };
    for (const SCase& c : {SCase{QMessageBox::Yes, "yes"}, SCase{QMessageBox::No, "no"},
                           SCase{QMessageBox::Cancel, "cancel"}})
    {
        SCOPED_TRACE(c.szName);
        EDITOR::CFrame* pFrame = editor({photo(1)});
        Ui::CEditorFrameClass* ui = pFrame->form();
        // The picture's bytes before any change. They tell a written file from an untouched one
        // and must turn up again in the .original copy.
        const QByteArray before = fileBytes(pathOf(1));
        openFilter("plgBtn_9", QLM::CMD_IDS(1004));
        changePanel();
        m_lstBoxes.clear();
        m_oRuns.m_lstCalls.clear();
        m_eAnswer = c.eAnswer;
        bool bApplyOpen = false;
        // Runs while the question is up and notes whether an apply is already under way. It must
        // not be: the apply may start only once the answer is known.
        m_fnInBox = [&](QMessageBox&) { bApplyOpen = pFrame->isApplying(); };
        ui->plgBtn_8->click();
        // The click merely queues the command, so the question appears after the delay and has to
        // be waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstBoxes.isEmpty(); }, 5000));
        // The hook refers to bApplyOpen, a local of this round, so it is emptied before that
        // variable goes out of scope.
        m_fnInBox = {};
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Сохранить изменения?"));
        EXPECT_EQ(m_lstBoxes.at(0).strText, QStringLiteral("Изображение было изменено. Сохранить изменения?"));
        EXPECT_EQ(m_lstBoxes.at(0).buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(m_lstBoxes.at(0).defaultButton, QMessageBox::Yes);
        EXPECT_FALSE(bApplyOpen);
        if (c.eAnswer == QMessageBox::Yes)
        {
            // The apply runs first; the new filter opens after it.
            EXPECT_TRUE(pFrame->isApplying());
            // The command survives the apply in the queue; the Cancel branch below expects the
            // opposite, an emptied queue.
            EXPECT_EQ(pFrame->queuedCommand(), QLM::CMD_IDS(1005));
            EXPECT_FALSE(m_oRuns.created().contains(QStringLiteral("create:1005")));
            ASSERT_TRUE(waitApplied());
            ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1005); }, 5000));
            EXPECT_NE(fileBytes(pathOf(1)), before);
            EXPECT_EQ(fileBytes(pathOf(1) + QStringLiteral(".original")), before);
            // The top undo step bears the name of filter 1004, the one just applied, although 1005
            // is already open by now.
            EXPECT_EQ(CUndoRedo::getInstance().currentUndoStateName(pFrame->currentImage()), QStringLiteral("Цветовой тон"));
        }
        else if (c.eAnswer == QMessageBox::No)
        {
            // The old run is cancelled, the light correction comes in between and is replaced at once.
            EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1005));
            EXPECT_EQ(m_oRuns.created(), (QStringList{QStringLiteral("create:1003"), QStringLiteral("create:1005")}));
            EXPECT_TRUE(m_oRuns.m_lstCalls.contains(QStringLiteral("press-cancel")));
            // No throws the changes away with the old run, so the file keeps its bytes.
            EXPECT_EQ(fileBytes(pathOf(1)), before);
        }
        else
        {
            // Everything stays and the command is dropped.
            EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1004));
            EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 1);
            EXPECT_EQ(pFrame->queuedCommand(), QLM::CMD_INVALID);
            EXPECT_TRUE(m_oRuns.created().isEmpty());
            EXPECT_TRUE(processor()->hasChanges());
        }
        closeFrame();
    }
}

TEST_F(EditorFilters, AnUnchangedFilterIsCancelledWithoutAQuestion)
{
    // The light correction untouched: no question.
    EDITOR::CFrame* pFrame = editor({photo(1)});
    // The light correction starts by itself with the editor. Both preconditions matter: with
    // another filter open, or with changes made, the next click would test something else.
    ASSERT_EQ(runningFilter(), QLM::CMD_IDS(1003));
    ASSERT_FALSE(processor()->hasChanges());
    m_lstBoxes.clear();
    m_oRuns.m_lstCalls.clear();
    pFrame->form()->plgBtn_8->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1005); }, 5000));
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    // Even without a question the old run is ended through its cancel and not simply dropped.
    EXPECT_TRUE(m_oRuns.m_lstCalls.contains(QStringLiteral("press-cancel")));

    // Touched, it asks.
    QTest::keyClick(pFrame, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 5000));
    // changePanel() cannot be used here, since it searches page_plugins; the quarter step is the
    // same.
    auto* pSlider = pFrame->form()->widget_light_correction->findChild<QSlider*>();
    ASSERT_NE(pSlider, nullptr);
    pSlider->setValue(pSlider->value() + (pSlider->maximum() - pSlider->minimum()) / 4);
    settle();
    ASSERT_TRUE(processor()->hasChanges());
    m_eAnswer = QMessageBox::Cancel;
    pFrame->form()->plgBtn_8->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstBoxes.isEmpty(); }, 5000));
    // Cancel holds for the light correction as for a filter on page 1: 1003 goes on running and
    // 1005 is not started.
    EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1003));
}

TEST_F(EditorFilters, ACommandDuringTheApplyRunsAfterItAndEveryRunEndsAlike)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    Ui::CEditorFrameClass* ui = pFrame->form();
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    changePanel();
    auto* pOk = ui->page_plugins->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"));
    ASSERT_NE(pOk, nullptr);
    // Cleared right before the confirmation, so that the first record afterwards shows what
    // followed the apply.
    m_oRuns.m_lstCalls.clear();
    // A cursor that differs from the editor's normal one. Without it the cursor check at the end
    // could pass although nobody had reset it.
    ui->graphicsView_editor->viewport()->setCursor(Qt::CrossCursor);
    pOk->click();
    // The panel's confirmation reaches the processor queued; the apply itself comes later still.
    QCoreApplication::sendPostedEvents(processor(), QEvent::MetaCall);
    // The apply dialog is open; the one-click fix waits for the apply's end.
    ASSERT_TRUE(pFrame->isApplying());
    // This click has to fall inside the apply. That is why just the processor's posted calls were
    // delivered above: a settle() there could let the apply finish first.
    ui->toolButton_make_kolvant->click();
    EXPECT_EQ(pFrame->queuedCommand(), QLM::CMD_IDS(1001));
    EXPECT_TRUE(m_oRuns.created().isEmpty());
    // The fix, 1001, needs no confirmation in a panel: it starts from the queue, applies itself,
    // and the light correction returns after it. The three waits follow that order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_oRuns.created().contains(QStringLiteral("create:1001")); }, 10000));
    ASSERT_TRUE(waitApplied());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 10000));
    settle();
    // Checks the first record and not the whole list, because 1003 is created later. Had the light
    // correction come between the apply and the fix, it would stand first.
    EXPECT_EQ(m_oRuns.created().first(), QStringLiteral("create:1001"));
    EXPECT_EQ(pFrame->queuedCommand(), QLM::CMD_INVALID);
    EXPECT_EQ(ui->graphicsView_editor->viewport()->cursor().shape(),
              CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114).shape());
    EXPECT_TRUE(ui->graphicsView_editor->previewImage().isNull());
    // Two steps now: the colour tone and the fix.
    EXPECT_TRUE(ui->pushButton_undo->isEnabled());
}

TEST_F(EditorFilters, ThePanelAndTheViewFollowTheFilter)
{
    EDITOR::CFrame* pFrame = editor({photo(1, QSize(1600, 1200))});
    Ui::CEditorFrameClass* ui = pFrame->form();
    VIEWER::CMainView* pView = ui->graphicsView_editor;
    // The filters that switch off dragging in the view. 1004 is in the list and locks it; 1005 is
    // not and leaves it free.
    const QList<int> lstLocking = {1004, 1008, 1009, 1010, 1011, 1016, 1020, 1022, 1026, 1027};
    for (int nCmd = 1004; nCmd <= 1027; ++nCmd)
    {
        SCOPED_TRACE(nCmd);
        // 1009 alone gets the perspective slider, as the frame refuses a crop panel without one.
        QWidget* pPanel = panel(true, nCmd == 1009);
        pFrame->showFilterGUI(QLM::CMD_IDS(nCmd), pPanel);
        EXPECT_EQ(pView->isDragDisabled(), lstLocking.contains(nCmd));
        EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 1);
        EXPECT_EQ(pPanel->parentWidget(), ui->page_plugins);
        EXPECT_FALSE(ui->pushButton_undo->isEnabled());
        EXPECT_FALSE(ui->pushButton_redo->isEnabled());
        EXPECT_EQ(ui->stackedWidget_stacked_widget->currentIndex(), 0);
        EXPECT_TRUE(pView->isFitted());
        // Three filters forbid zooming, and the four zoom buttons have to agree with the view.
        const bool bZoom = nCmd != 1009 && nCmd != 1010 && nCmd != 1023;
        EXPECT_EQ(pView->isZoomEnabled(), bZoom);
        for (QWidget* pw : {static_cast<QWidget*>(ui->pushButton_zoom_in), static_cast<QWidget*>(ui->pushButton_zoom_out),
                            static_cast<QWidget*>(ui->pushButton_zoom_fit), static_cast<QWidget*>(ui->pushButton_zoom_real)})
            EXPECT_EQ(pw->isEnabled(), bZoom);
        for (QWidget* pw : {static_cast<QWidget*>(ui->toolButton_run_browser), static_cast<QWidget*>(ui->toolButton_make_kolvant),
                            static_cast<QWidget*>(ui->pushButton_rotate_cw), static_cast<QWidget*>(ui->pushButton_rotate_ccw)})
            EXPECT_FALSE(pw->isEnabled());
        // Narrower than the zoom rule: 1009 and 1010 get a margin of 50 and lose the shadow, while
        // 1023 has no zoom either but keeps margin 0 and the shadow.
        const bool bFramed = nCmd == 1009 || nCmd == 1010;
        EXPECT_EQ(pView->fitMargin(), bFramed ? 50 : 0);
        EXPECT_EQ(pView->isShadowEnabled(), !bFramed);
        // A widget has the focus only in an active window, so the check lets an inactive frame
        // pass.
        EXPECT_TRUE(pPanel->findChild<QWidget*>(QStringLiteral("ButtonOK"))->hasFocus() || !pFrame->isActiveWindow());
        if (nCmd == 1009)
        {
            // The horizon strip takes the panel slider's range and value and drives it.
            EXPECT_EQ(ui->horizontalSlider_crop->minimum(), -300);
            EXPECT_EQ(ui->horizontalSlider_crop->maximum(), 700);
            EXPECT_EQ(ui->horizontalSlider_crop->value(), 120);
            EXPECT_TRUE(ui->frame_slider_surface->isVisible());
            auto* pPerspective = pPanel->findChild<QSlider*>(QStringLiteral("sl_Perspective"));
            // The strip below the picture takes over, so the panel's own slider is hidden. It
            // stays alive and receives the strip's value, as the 400 shows.
            EXPECT_TRUE(pPerspective->isHidden());
            ui->horizontalSlider_crop->setValue(400);
            EXPECT_EQ(pPerspective->value(), 400);
        }
        // Turns the picture by 30 degrees about the centre of its 1600 x 1200 pixels, so that the
        // reset to 0 below has something to undo.
        pView->setAngle(30, QPointF(800, 600));
        // A QPointer turns null when its widget is deleted, which lets the test tell a deletion
        // still pending from one already done.
        QPointer<QWidget> pOld = pPanel;
        // A null panel is the signal that the filter has ended; the frame then takes out the panel
        // it holds.
        pFrame->showFilterGUI(QLM::CMD_IDS(nCmd), nullptr);
        // Any panel's end: margin 0, frame shown, zoom on, the turn reset, page 0.
        EXPECT_EQ(pView->fitMargin(), 0);
        EXPECT_TRUE(pView->isShadowEnabled());
        EXPECT_TRUE(pView->isZoomEnabled());
        EXPECT_FALSE(pView->isDragDisabled());
        EXPECT_DOUBLE_EQ(pView->angle(), 0);
        EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
        EXPECT_FALSE(ui->frame_slider_surface->isVisible());
        EXPECT_TRUE(ui->toolButton_run_browser->isEnabled());
        EXPECT_TRUE(ui->pushButton_rotate_ccw->isEnabled());
        EXPECT_EQ(pView->viewport()->cursor().shape(),
                  CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114).shape());
        // The old panel goes later, on the application's thread.
        EXPECT_FALSE(pOld.isNull());
        // Posted deletions are delivered here by hand, for every receiver, so the panel is gone
        // before the next round brings its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pOld.isNull());
    }

    // The light correction's panel goes into the third group on page 0 and stays when hidden.
    QWidget* pLight = panel();
    pFrame->showFilterGUI(QLM::CMD_IDS(1003), pLight);
    EXPECT_EQ(pLight->parentWidget(), ui->widget_light_correction);
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
    EXPECT_FALSE(pView->isDragDisabled());
    pFrame->showFilterGUI(QLM::CMD_IDS(1003), nullptr);
    // Delivers pending deletions first: a panel wrongly marked for deletion would vanish now and
    // the count of 1 would fail. The count also shows that the light correction's earlier panel
    // has left the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui->widget_light_correction->layout()->count(), 1);
    EXPECT_EQ(ui->widget_light_correction->layout()->itemAt(0)->widget(), pLight);
}

TEST_F(EditorFilters, BadPanelsAndCommands)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    Ui::CEditorFrameClass* ui = pFrame->form();
    CLoggingSwitch logging;
    {
        // A crop panel without its slider is not placed; the page stays.
        CMessageCapture capture;
        QWidget* pPanel = panel(true, false);
        pFrame->showFilterGUI(QLM::CMD_IDS(1009), pPanel);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pPerspective) == 0")));
        EXPECT_NE(pPanel->parentWidget(), ui->page_plugins);
        EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
        EXPECT_TRUE(pFrame->form()->frame_slider_surface->isHidden());
        // The refused panel was never hosted, so no showFilterGUI() with null will take it away.
        delete pPanel;
    }
    {
        // A panel without the mark is still removed.
        CMessageCapture capture;
        // The capture spans both showing and ending. The missing mark is reported but does not
        // keep the panel from being deleted or the layout from being emptied.
        QPointer<QWidget> pPanel = panel(false);
        pFrame->showFilterGUI(QLM::CMD_IDS(1005), pPanel);
        pFrame->showFilterGUI(QLM::CMD_IDS(1005), nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("pw && pw->property(DYNPROP_IS_FILTER_FRAME).toBool()")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pPanel.isNull());
        EXPECT_EQ(ui->page_plugins->layout()->count(), 0);
    }
    // Commands outside the filters' range are ignored.
    for (int nCmd : {999, 1031})
    {
        CMessageCapture capture;
        QWidget root;
        auto* pButton = new QPushButton(&root);
        pButton->setObjectName(QStringLiteral("plgBtn_50"));
        // The command travels in this property. The button and its root are locals outside the
        // frame's own widgets and go at the end of the round.
        pButton->setProperty(EDITOR::DYNPROP_EDITOR_PLUGIN_ID, nCmd);
        pFrame->connectFilterButtons(&root);
        m_oRuns.m_lstCalls.clear();
        pButton->click();
        // An ignored command must leave the queue empty as well. A 999 left there would make the
        // next button's click fail the queue condition seen in the first test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->queuedCommand() == QLM::CMD_INVALID; }, 5000));
        settle();
        EXPECT_TRUE(capture.contains(QStringLiteral("eCmd >= QLM::CMD_IP_FIRST && eCmd <= QLM::CMD_IP_LAST"))) << nCmd;
        EXPECT_TRUE(m_oRuns.created().isEmpty());
        // The rejection comes before the running filter is touched: the light correction is still
        // the one at work.
        EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1003));
    }
}

TEST_F(EditorFilters, TheFilterIsWiredToTheViewUntilDisconnected)
{
    EDITOR::CFrame* pFrame = editor({photo(1, QSize(1600, 1200))});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    CFilterEnd filter;
    pFrame->connectFilter(&filter);
    // Events of the scene, the view and the frame reach the filter.
    emit pView->viewScene()->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    emit pView->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    emit pFrame->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    // Three sources with one event each. Fewer would mean a source left unwired, more a source
    // wired twice.
    EXPECT_EQ(filter.m_nEvents, 3);
    // Its commands reach the frame queued.
    pView->setAngle(30, QPointF(10, 10));
    QLM::ROTATION_ANGLE turn;
    turn.angle = 12;
    filter.send(QLM::RC_ROTATE_VIEW, QVariant::fromValue(turn));
    // Directly after the send the view still stands at 30, because the call is only posted.
    // processEvents() delivers it and the angle becomes 12.
    EXPECT_DOUBLE_EQ(pView->angle(), 30);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(pView->angle(), 12);

    pFrame->disconnectFilter(&filter);
    filter.m_nEvents = 0;
    emit pView->viewScene()->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    emit pView->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    emit pFrame->signal_RemoteEvent(QLM::REMOTE_EVENTS(0), QVariant());
    EXPECT_EQ(filter.m_nEvents, 0);
    // A new angle, so a connection left behind would show: the view would go to 40 and not stay at
    // 12.
    turn.angle = 40;
    filter.send(QLM::RC_ROTATE_VIEW, QVariant::fromValue(turn));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(pView->angle(), 12);
}

TEST_F(EditorFilters, ClosingWithPendingChanges)
{
    // The order of the answers matters for the files: Yes leaves an .original copy, and No, which
    // comes next, checks that there is none.
    for (QMessageBox::StandardButton eAnswer : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
    {
        SCOPED_TRACE(int(eAnswer));
        EDITOR::CFrame* pFrame = editor({photo(1)});
        const QByteArray before = fileBytes(pathOf(1));
        openFilter("plgBtn_9", QLM::CMD_IDS(1004));
        changePanel();
        int nClosed = 0;
        // The lambda holds a reference to nClosed, so the frame has to be gone before the round
        // ends; closeFrame() below sees to that.
        QObject::connect(pFrame, &CMainWindow::signal_WindowClosed, [&] { ++nClosed; });
        m_lstBoxes.clear();
        m_eAnswer = eAnswer;
        pFrame->close();
        // No wait is needed here, unlike after a button: close() asks at once, without the delay
        // of the command queue.
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Сохранить изменения?"));
        // Fetched from the provider and not from the frame, since the undo history is checked when
        // the frame no longer exists.
        ImageItemContainer picture = CContentProvider::getInstance().imageItem(1);
        if (eAnswer == QMessageBox::Yes)
        {
            // The window waits for the apply, then closes by itself without a second question.
            EXPECT_FALSE(m_pFrame.isNull());
            EXPECT_TRUE(pFrame->isVisible());
            EXPECT_EQ(nClosed, 0);
            // From here on pFrame dangles, so the checks after the wait use m_pFrame, the local
            // counters and the files.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 10000));
            EXPECT_EQ(m_lstBoxes.size(), 1);
            EXPECT_EQ(nClosed, 1);
            EXPECT_NE(fileBytes(pathOf(1)), before);
            EXPECT_EQ(fileBytes(pathOf(1) + QStringLiteral(".original")), before);
            // The history goes with the window, though the applied change and the .original copy
            // remain on disk.
            EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(picture));
        }
        else if (eAnswer == QMessageBox::No)
        {
            // The closed window is deleted through a posted event; without delivering it m_pFrame
            // would not be null yet.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(m_pFrame.isNull());
            EXPECT_EQ(nClosed, 1);
            EXPECT_EQ(fileBytes(pathOf(1)), before);
            EXPECT_FALSE(QFile::exists(pathOf(1) + QStringLiteral(".original")));
        }
        else
        {
            EXPECT_FALSE(m_pFrame.isNull());
            EXPECT_TRUE(pFrame->isVisible());
            EXPECT_EQ(nClosed, 0);
            EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1004));
            // A refused close must leave no trace of closing, for the window goes on being used.
            EXPECT_FALSE(pFrame->isClosing());
        }
        closeFrame();
        // Removes the copy left by the Yes round, which would otherwise fail the check for a
        // missing .original in the No round.
        QFile::remove(pathOf(1) + QStringLiteral(".original"));
    }
}

TEST_F(EditorFilters, Screenshot)
{
    EDITOR::CFrame* pFrame = editor(photos(3, QSize(1600, 1200)), 0, albums({QStringLiteral("Лето")}));
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    changePanel();
    settle(300);
    grabWidget(pFrame, QStringLiteral("editor_colour_tone"));
    // Cancel keeps the filter and its changes, so the question closes without starting an apply.
    m_eAnswer = QMessageBox::Cancel;
    m_fnInBox = [&](QMessageBox& box)
    {
        // The hook shows the box itself and waits until it is exposed, so that there is something
        // painted to grab.
        box.show();
        (void)QTest::qWaitForWindowExposed(&box);
        // Centres the box on the frame: with the frame's centre at (700, 450) and a box of 400 x
        // 160, whose centre is (199, 79), the box's corner goes to (501, 371).
        box.move(pFrame->geometry().center() - box.rect().center());
        grabWithPopup(pFrame, &box, QStringLiteral("editor_save_question"));
    };
    pFrame->form()->plgBtn_8->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstBoxes.isEmpty(); }, 5000));
    m_fnInBox = {};
}

#include "EditorFilters_test.moc"

TEST_F(EditorFilters, AnApplyWhoseFolderWasRemovedLeavesNoFileAndAWorkingEditor)
{
    // P in a folder of its own, which goes while the colour tone is open.
    const QString strFolder = m_oDir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(strFolder));
    const QString strPath = strFolder + QStringLiteral("/p9.jpg");
    ASSERT_TRUE(writePicture(cameraLikeImage(QSize(640, 480)), strPath, FIF_JPEG, 90));
    m_pCatalog->addImage(9, QStringLiteral("p9.jpg"), strPath, c_nDisk);
    // The size is entered by hand and has to match the 640 x 480 picture written above.
    m_pCatalog->setSortValue(9, QLM::MF_WIDTH, 640);
    m_pCatalog->setSortValue(9, QLM::MF_HEIGHT, 480);
    m_lstPhotos << 9;
    // Picture 9 comes first and picture 1 second, so slot_showNext() at the end has an intact
    // picture to go to.
    EDITOR::CFrame* pFrame = editor({CContentProvider::getInstance().imageItem(9), photo(1)});
    Ui::CEditorFrameClass* ui = pFrame->form();
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    changePanel();
    settle(200);
    // The folder goes only after the filter is open and changed, so loading succeeds and the
    // failure falls on the saving.
    ASSERT_TRUE(QDir(strFolder).removeRecursively());
    auto* pOk = ui->page_plugins->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"));
    ASSERT_NE(pOk, nullptr);
    m_lstBoxes.clear();
    // The landed editing fails at the copy of the original and asks; Yes aborts.
    m_eAnswer = QMessageBox::Yes;
    pOk->click();
    QCoreApplication::sendPostedEvents(processor(), QEvent::MetaCall);
    ASSERT_TRUE(waitApplied());
    // A failed save ends the run like a successful one: the light correction comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 10000));
    settle(200);
    // Exactly one box: the Yes has ended the operation, with no second attempt and no further
    // question.
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Сохранение p9.jpg"));
    EXPECT_EQ(m_lstBoxes.at(0).strText, QStringLiteral("Не удается сохранить оригинал изображения.\n Прервать операцию?"));
    EXPECT_EQ(m_lstBoxes.at(0).buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry);
    // Nothing written where the folder was, nor beside the other pictures.
    EXPECT_FALSE(QFileInfo::exists(strFolder));
    // entryList() does not descend into subfolders, so this looks for a p9.jpg or its .original
    // copy that landed beside the removed folder.
    EXPECT_EQ(QDir(m_oDir.path()).entryList({QStringLiteral("p9*")}, QDir::Files), QStringList());
    // The editor goes on: the next picture with its light correction.
    ASSERT_TRUE(pFrame->isVisible());
    // Moving on shows that the failed apply does not block the frame: it takes the next picture
    // and starts its light correction.
    pFrame->slot_showNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->currentImage() == CContentProvider::getInstance().imageItem(1); },
                                5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 10000));
    EXPECT_FALSE(pFrame->isApplying());
}
