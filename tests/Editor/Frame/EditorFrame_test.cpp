// The editor window's construction: its title and labels, the wiring of its buttons, film strip and view,
// the window-wide keys, the undo and redo labels, and the layout saved and restored (maximised with the
// first two filter groups 240 px high the very first time).

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMetaMethod>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

#include "Gui/CGuiTools.h"
#include "Gui/CPaneSplitter.h"
#include "MainFrame/FrameCreators.h"
#include "QLM.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "EditorFrameFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "tools/CLogger.h"

using namespace tz::test;

namespace
{
class EditorFrame : public CEditorFrameTest
{
};

// Whether sender's signal reaches receiver's method (both normalised signatures).
bool isWired(QObject* pSender, const char* szSignal, QObject* pReceiver, const char* szSlot)
{
    // Looks signal and slot up by signature in the meta-objects. normalizedSignature brings
    // spacing and const references into the form that moc stores, so a harmless difference in
    // spelling does not count as a missing connection. An unknown name gives index -1 and the
    // answer false, the same as for an existing but unconnected pair.
    const QMetaObject* pSenderMeta = pSender->metaObject();
    const int nSignal = pSenderMeta->indexOfSignal(QMetaObject::normalizedSignature(szSignal));
    if (nSignal < 0)
        return false;
    // Disconnecting answers whether such a connection existed; it is made again at once.
    const QMetaMethod signal = pSenderMeta->method(nSignal);
    const int nSlot = pReceiver->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(szSlot));
    if (nSlot < 0)
        return false;
    const QMetaMethod slot = pReceiver->metaObject()->method(nSlot);
    // The connect runs only if the disconnect found something, so a check doesn't create a wire
    // that was missing. The new connection has Qt's default type, whatever the old one had, so a
    // test of queued delivery must not follow this check on the same frame.
    return QObject::disconnect(pSender, signal, pReceiver, slot) &&
           QObject::connect(pSender, signal, pReceiver, slot);
}
} // namespace

TEST_F(EditorFrame, CommandSixsCreatorMakesTheEditorWithItsTitleLabelsAndView)
{
    // The frame deletes itself when closed, but this test does not close it, so the unique_ptr
    // stays its only owner.
    std::unique_ptr<QWidget> pWidget(g_createFrame(QLM::FRAME_EDITOR));
    auto* pFrame = qobject_cast<EDITOR::CFrame*>(pWidget.get());
    ASSERT_NE(pFrame, nullptr);
    Ui::CEditorFrameClass* ui = pFrame->form();
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Редактирование"));
    // The title has been stripped of its "%1", while the origin keeps the pattern to be filled in
    // later.
    EXPECT_EQ(g_windowOriginTitle(pFrame), QStringLiteral("Редактирование%1"));
    EXPECT_EQ(pFrame->property(QLM::FRAMEID_PROPERTY).toInt(), 3);
    EXPECT_TRUE(pFrame->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(pFrame->isUndoSupported());
    EXPECT_EQ(g_labelOriginText(ui->label_foto_sizes), QStringLiteral("- %1х%2, %3"));
    EXPECT_EQ(g_labelOriginText(ui->label_selected_foto), QStringLiteral("%1 из %2 %3"));
    // No picture is set yet, so the placeholders must already have been emptied; otherwise a raw
    // "%1" could be seen in the window.
    for (QLabel* pLabel : {ui->label_foto_name, ui->label_album_name, ui->label_selected_foto, ui->label_foto_sizes})
        EXPECT_FALSE(pLabel->text().contains(QLatin1Char('%'))) << pLabel->objectName().toStdString();

    VIEWER::CMainView* pView = ui->graphicsView_editor;
    EXPECT_TRUE(pView->isEditorMode());
    EXPECT_NE(pView->findChild<QGraphicsView*>(), nullptr); // the navigator
    // The cast gives the list one element type: a braced list in a range-for must deduce to a
    // single type, and the view has a class of its own.
    for (QWidget* pHost : {ui->page_plugins, ui->widget_light_correction, static_cast<QWidget*>(pView)})
    {
        auto* pLayout = qobject_cast<QVBoxLayout*>(pHost->layout());
        ASSERT_NE(pLayout, nullptr) << pHost->objectName().toStdString();
        EXPECT_EQ(pLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    }
    EXPECT_FALSE(ui->frame_slider_surface->isVisible());
    // The window is not shown in this test, so isVisible is false for its children anyway.
    // isHidden is the check that tells that the strip itself was hidden.
    EXPECT_TRUE(ui->frame_slider_surface->isHidden());
    // The last of the four panes is a stub and not a filter group. The first-opening test counts
    // on the same four panes.
    ASSERT_EQ(ui->splitter_left_v->count(), 4);
    EXPECT_TRUE(ui->splitter_left_v->isStub(ui->splitter_left_v->widget(3)));

    // The undo and redo labels over their buttons.
    for (auto [pButton, pLabel, szText] : {std::tuple{ui->pushButton_undo, pFrame->undoLabel(), "Отменить"},
                                           std::tuple{ui->pushButton_redo, pFrame->redoLabel(), "Повторить"}})
    {
        // The button's own text must be empty because a label inside the button shows it instead;
        // both at once would be drawn over each other.
        EXPECT_TRUE(pButton->text().isEmpty());
        EXPECT_EQ(pLabel->text(), QString::fromUtf8(szText));
        // 8 pt, fixed to its pixels by the kit.
        EXPECT_EQ(pLabel->font().pixelSize(), 11);
        EXPECT_EQ(pLabel->font().family(), QStringLiteral("Arial"));
        EXPECT_TRUE(pLabel->property("fixFont").toBool());
        EXPECT_TRUE(pLabel->property("labelElideFade").toBool());
        // A small minimum lets the label shrink below its text, so a long undo name can't force
        // the button wider.
        EXPECT_EQ(pLabel->minimumWidth(), 10);
        auto* pLayout = qobject_cast<QHBoxLayout*>(pButton->layout());
        ASSERT_NE(pLayout, nullptr);
        EXPECT_EQ(pLayout->contentsMargins(), QMargins(5, 0, 5, 0));
        // Spacer, label, spacer: the two spacers keep the label in the middle of the button.
        ASSERT_EQ(pLayout->count(), 3);
        EXPECT_EQ(pLayout->itemAt(1)->widget(), pLabel);
        EXPECT_NE(pLayout->itemAt(0)->spacerItem(), nullptr);
        EXPECT_NE(pLayout->itemAt(2)->spacerItem(), nullptr);
    }
}

TEST_F(EditorFrame, TheConnectionsOfTheWindow)
{
    auto pFrame = std::make_unique<EDITOR::CFrame>();
    Ui::CEditorFrameClass* ui = pFrame->form();
    QObject* pView = ui->graphicsView_editor;
    QObject* f = pFrame.get();
    // One expected connection per row. The signatures are written without const and references, as
    // moc normalises them.
    struct SCase
    {
        QObject* pSender;
        const char* szSignal;
        QObject* pReceiver;
        const char* szSlot;
    };
    const std::vector<SCase> cases = {
        {pView, "signal_viewChanged(QRectF)", f, "slot_ViewportChanged(QRectF)"},
        {f, "signal_getPreviewImage(QImage*,QRectF*)", pView, "slot_getPreviewImage(QImage*,QRectF*)"},
        {f, "signal_setPreviewImage(QImage,QRectF)", pView, "setPreviewImage(QImage,QRectF)"},
        {pView, "signal_itemUpdated()", f, "slot_updateLabels()"},
        {ui->toolButton_image_next, "clicked()", f, "slot_showNext()"},
        {ui->toolButton_image_prev, "clicked()", f, "slot_showPrev()"},
        {ui->pushButton_zoom_in, "clicked()", pView, "slot_zoomIn()"},
        {ui->pushButton_zoom_out, "clicked()", pView, "slot_zoomOut()"},
        {ui->pushButton_zoom_real, "clicked()", pView, "slot_zoomReal()"},
        {ui->pushButton_zoom_fit, "clicked()", pView, "slot_zoomFitFull()"},
        {ui->toolButton_make_kolvant, "clicked()", f, "slot_kolvant()"},
        {ui->toolButton_run_browser, "clicked()", f, "slot_runBrowser()"},
        {f, "signal_updateLater(QRectF)", f, "slot_update(QRectF)"},
        {f, "signal_checkButtonStates()", f, "check_button_states()"},
        {ui->graphicsView_filmstrip, "signal_currentImageChanged(int)", f, "slot_showImage(int)"},
        {f, "signal_currentImageChanged(int)", ui->graphicsView_filmstrip, "slot_setCurrentImage(int)"},
        {ui->pushButton_undo, "clicked()", f, "on_pushButton_undo_clicked()"},
        {ui->pushButton_redo, "clicked()", f, "on_pushButton_redo_clicked()"},
        {ui->pushButton_undo_green, "clicked()", f, "on_pushButton_undo_green_clicked()"},
        {ui->pushButton_rotate_cw, "clicked()", f, "on_pushButton_rotate_cw_clicked()"},
        {ui->pushButton_rotate_ccw, "clicked()", f, "on_pushButton_rotate_ccw_clicked()"},
    };
    for (const SCase& c : cases)
        EXPECT_TRUE(isWired(c.pSender, c.szSignal, c.pReceiver, c.szSlot)) << c.szSignal << " -> " << c.szSlot;

    // Every filter button, and nothing else, reaches the activation.
    int nButtons = 0;
    for (QAbstractButton* pButton : pFrame->findChildren<QAbstractButton*>())
    {
        // The name prefix marks a filter button. Comparing with bFilter tests both directions: a
        // filter button without the connection fails, and so does another button that has it.
        const bool bFilter = pButton->objectName().startsWith(QLatin1String("plgBtn_"));
        EXPECT_EQ(isWired(pButton, "clicked()", f, "slot_itemActivated()"), bFilter)
            << pButton->objectName().toStdString();
        nButtons += bFilter ? 1 : 0;
    }
    // Without the count, the loop would also pass on a form whose filter buttons had lost their
    // prefix and their connection together.
    EXPECT_EQ(nButtons, 14);
}

TEST_F(EditorFrame, ConnectionTypesOfThePreviewAndTheNavigation)
{
    // Observed through behaviour: the queued ones do not act before the event loop runs.
    auto pFrame = std::make_unique<EDITOR::CFrame>();
    Ui::CEditorFrameClass* ui = pFrame->form();
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Sender and receiver live in the same thread, so a default connection would deliver at once.
    // The preview being still null on the next line proves that this one is queued; it arrives
    // with processEvents.
    emit pFrame->signal_setPreviewImage(image, QRectF());
    EXPECT_TRUE(ui->graphicsView_editor->previewImage().isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(ui->graphicsView_editor->previewImage().size(), QSize(4, 4));

    // The timer of the base switches at 300 ms.
    auto* pTimer = pFrame->findChild<QTimer*>();
    // The frame owns several timers, and which one findChild returns is not fixed, so the 300 ms
    // one is looked for among all of them.
    bool bFound = false;
    for (QTimer* t : pFrame->findChildren<QTimer*>())
        bFound = bFound || t->interval() == 300;
    EXPECT_NE(pTimer, nullptr);
    EXPECT_TRUE(bFound);
}

TEST_F(EditorFrame, WindowWideKeys)
{
    EDITOR::CFrame* pFrame = editor(photos(2));
    Ui::CEditorFrameClass* ui = pFrame->form();
    struct SKey
    {
        const char* szKey;
        const char* szSlot;
    };
    // Each key's action, found by its shortcut, reaches its slot.
    const std::vector<SKey> keys = {
        {"Esc", "slot_escape()"},
        {"Return", "slot_enter()"},
        {"Enter", "slot_enter()"},
        {"Ctrl+Z", "on_pushButton_undo_clicked()"},
        {"Ctrl+Shift+Z", "on_pushButton_redo_clicked()"},
        {"Ctrl+Shift+R", "on_pushButton_rotate_ccw_clicked()"},
        {"Ctrl+R", "on_pushButton_rotate_cw_clicked()"},
        {"Ctrl++", "slot_zoomIn()"},
        {"Ctrl+=", "slot_zoomIn()"},
        {"Ctrl+-", "slot_zoomOut()"},
        {"Ctrl+0", "slot_zoomFitFull()"},
        {"Ctrl+Alt+0", "slot_zoomReal()"},
    };
    for (const SKey& k : keys)
    {
        QAction* pFound = nullptr;
        // An action may carry several shortcuts, so the whole list is searched and not just the
        // first entry.
        for (QAction* pAction : pFrame->actions())
            if (pAction->shortcuts().contains(QKeySequence(QString::fromLatin1(k.szKey))))
                pFound = pAction;
        ASSERT_NE(pFound, nullptr) << k.szKey;
        EXPECT_EQ(pFound->shortcutContext(), Qt::WindowShortcut);
        // The slot's name decides the receiver: the zoom slots belong to the view, the others to
        // the frame itself.
        QObject* pReceiver = QByteArray(k.szSlot).startsWith("slot_zoom") ? static_cast<QObject*>(ui->graphicsView_editor)
                                                                          : static_cast<QObject*>(pFrame);
        EXPECT_TRUE(isWired(pFound, "triggered()", pReceiver, k.szSlot)) << k.szKey;
    }
    // The order of the two shortcuts of the zoom-in and enter actions.
    for (QAction* pAction : pFrame->actions())
        if (pAction->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+="))))
            EXPECT_EQ(pAction->shortcuts().first(), QKeySequence(QStringLiteral("Ctrl++")));

    // "Ctrl+R" and "Ctrl+Shift+R" turn the picture through filters 1006 and 1007; the keys reach the
    // window from wherever the focus is.
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        // The focus goes to the view while the key is sent to the frame, so the shortcut has to
        // work without the frame holding the focus.
        ui->graphicsView_editor->setFocus();
        QTest::keyClick(pFrame, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(capture.contains(QStringLiteral("CW")));
        // The turn runs as a filter whose result is applied in the event loop. Reading the undo
        // state before the apply has ended would find the old one.
        ASSERT_TRUE(waitApplied());
        settle(200);
        // A turn must be undoable like any other edit, and its state carries the name that the
        // undo button can show.
        EXPECT_TRUE(CUndoRedo::getInstance().canUndo(pFrame->currentImage()));
        EXPECT_EQ(CUndoRedo::getInstance().currentUndoStateName(pFrame->currentImage()), QStringLiteral("поворот"));
        // The apply dialog had the activation.
        pFrame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));
        QTest::keyClick(pFrame, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(capture.contains(QStringLiteral("CCW")));
        ASSERT_TRUE(waitApplied());
    }
}

TEST_F(EditorFrame, EscapeAndEnterByPage)
{
    EDITOR::CFrame* pFrame = editor(photos(1));
    Ui::CEditorFrameClass* ui = pFrame->form();
    // The default filter runs as soon as a picture is open. Its return is also the sign, further
    // down, that a panel was closed by OK or by Esc.
    EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1003));
    ASSERT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);

    // Enter on page 0 does nothing.
    QTest::keyClick(pFrame, Qt::Key_Return);
    // Both keys are tried, as they are separate shortcuts of the same action.
    QTest::keyClick(pFrame, Qt::Key_Enter);
    settle();
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
    EXPECT_TRUE(pFrame->isVisible());

    // On page 1: the first Enter focuses OK, the second applies.
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    ASSERT_EQ(ui->stackedWidget_left_panel->currentIndex(), 1);
    auto* pOk = ui->page_plugins->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"));
    ASSERT_NE(pOk, nullptr);
    auto* pSlider = ui->page_plugins->findChild<QSlider*>();
    ASSERT_NE(pSlider, nullptr);
    // Moves the focus away from OK, so that the first Enter has something to do. If OK already had
    // the focus, that Enter would apply at once.
    pSlider->setFocus();
    EXPECT_FALSE(pOk->hasFocus());
    QTest::keyClick(pFrame, Qt::Key_Return);
    EXPECT_TRUE(pOk->hasFocus());
    // The page must still be 1 here: the first Enter moves the focus and applies nothing.
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 1);
    QTest::keyClick(pFrame, Qt::Key_Return);
    ASSERT_TRUE(waitApplied());
    // The end of the apply is not the end of the sequence. The default filter has to be running
    // again before the page is back at 0 and another filter can be opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 5000));
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
    // Applying took the activation away from the window, and its shortcuts need an active window.
    pFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pFrame));

    // Esc on page 1 cancels the panel; on page 0 it closes the window.
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    QTest::keyClick(pFrame, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1003); }, 5000));
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 0);
    EXPECT_TRUE(pFrame->isVisible());
    QTest::keyClick(pFrame, Qt::Key_Escape);
    // Closing deletes the frame, so pFrame dangles from here on. The fixture's QPointer turns null
    // at that moment and is the one that can still be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 5000));
}

TEST_F(EditorFrame, EscapeAndEnterOnAPageWithoutTheirButtonsAssertAndDoNothing)
{
    // Built without pictures, so no filter is open and page 1 has neither an OK nor a Cancel
    // button.
    auto pFrame = std::make_unique<EDITOR::CFrame>();
    Ui::CEditorFrameClass* ui = pFrame->form();
    ui->stackedWidget_left_panel->setCurrentIndex(1);
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The slots are called directly, so neither a shown window nor the keyboard is needed to reach
    // the two assertions.
    pFrame->slot_enter();
    pFrame->slot_escape();
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pPage && pOk) == 0")));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pPage && pCancel) == 0")));
    EXPECT_EQ(ui->stackedWidget_left_panel->currentIndex(), 1);
}

TEST_F(EditorFrame, TheFirstOpeningEverIsMaximisedWithTheFirstTwoGroups240High)
{
    // SetUp saves the user's value and marks the editor as seen, so that the other tests get an
    // ordinary window. Only here is the flag turned back, and TearDown restores the saved value.
    settings().setValue(CSettings::SETTING_SEEN_EDITOR, QString(), false);
    QList<int> lstSaved;
    {
        // The inner block ends the first frame's life before the second is built, so the second
        // can find the saved layout.
        EDITOR::CFrame frame;
        Ui::CEditorFrameClass* ui = frame.form();
        // The flag is already set when the constructor returns, so a second editor no longer
        // counts as the first one.
        EXPECT_TRUE(settings().value(CSettings::SETTING_SEEN_EDITOR, QString()).toBool());
        EXPECT_TRUE(frame.isMaximized());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // The pane sizes settle after the maximised window is laid out. value(0) gives 0 for an
        // empty list, so polling early is harmless.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui->splitter_left_v->sizes().value(0) == 240; }, 2000));
        const QList<int> lstSizes = ui->splitter_left_v->sizes();
        ASSERT_EQ(lstSizes.size(), 4);
        EXPECT_EQ(lstSizes.at(0), 240);
        EXPECT_EQ(lstSizes.at(1), 240);
        // A collapsed group stays collapsed the next time.
        ASSERT_TRUE(ui->splitter_left_v->expand(1, false, false));
        settle();
        lstSaved = ui->splitter_left_v->sizes();
        frame.showNormal();
        // Leaves the maximised state and sets a height of 760, which the second frame is
        // recognised by.
        frame.setGeometry(100, 100, 1000, 760);
        settle();
    }
    // The next one takes the state the first one saved; setting 40 stays true.
    EDITOR::CFrame second;
    EXPECT_FALSE(second.isMaximized());
    EXPECT_TRUE(settings().value(CSettings::SETTING_SEEN_EDITOR, QString()).toBool());
    // Both the pane's state and the window's height must come from the saved layout, as the
    // first-opening sizes would give an expanded pane of 240.
    EXPECT_EQ(second.form()->splitter_left_v->state(1), PANESPLITTER::CFrame::PS_COLLAPSED);
    EXPECT_EQ(second.height(), 760);
}

TEST_F(EditorFrame, BadInputOfTheConstruction)
{
    EDITOR::CFrame frame;
    CLoggingSwitch logging;
    {
        // A filter button without its command is connected all the same.
        CMessageCapture capture;
        QWidget root;
        auto* pButton = new QPushButton(&root);
        pButton->setObjectName(QStringLiteral("plgBtn_99"));
        // The command number is stored as text and not as an int. The number itself would be
        // valid, so it is the type alone that is refused.
        pButton->setProperty(EDITOR::DYNPROP_EDITOR_PLUGIN_ID, QStringLiteral("1004"));
        frame.connectFilterButtons(&root);
        EXPECT_TRUE(
            capture.contains(QStringLiteral("ASSERT(pbt->property(DYNPROP_EDITOR_PLUGIN_ID).type() == QVariant::Int) == 0")));
        // The assertion reports the button but does not skip it, so the type has to be checked
        // again when it is clicked.
        EXPECT_TRUE(isWired(pButton, "clicked()", &frame, "slot_itemActivated()"));
        // Its click runs nothing: the activation wants an int.
        capture.clear();
        pButton->click();
        EXPECT_TRUE(capture.contains(QStringLiteral("command.typeId() == QMetaType::Int")));
        // A command taken over in spite of the wrong type would be waiting here.
        EXPECT_EQ(frame.queuedCommand(), QLM::CMD_INVALID);
    }
    {
        // A splitter without its four panes keeps its sizes.
        CMessageCapture capture;
        // Two panes instead of the expected four. The sizes are read after the resize and compared
        // afterwards, so that a partial change would be noticed as well.
        QSplitter splitter(Qt::Vertical);
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(100, 600);
        const QList<int> lstBefore = splitter.sizes();
        EDITOR::CFrame::setFirstOpeningSizes(&splitter);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(lstSizes.size() == 4) == 0")));
        EXPECT_EQ(splitter.sizes(), lstBefore);
    }
}

TEST_F(EditorFrame, Screenshot)
{
    // Pictures larger than the window and an album named by the meta folder give the view and the
    // album label real content to show.
    EDITOR::CFrame* pFrame = editor(photos(3, QSize(1600, 1200)), 0, albums({QStringLiteral("Лето")}));
    settle(300);
    // The light correction group holds exactly one widget once the default filter is open; a
    // second would mean that an earlier panel was left behind.
    EXPECT_EQ(pFrame->form()->widget_light_correction->layout()->count(), 1);
    grabWidget(pFrame, QStringLiteral("editor_frame_idle"));
}
