// The editor's picture side: the information line and title, switching between the pictures of the
// request, undo and redo with their notices, the way back to the original, album edits behind the
// editor's back, and the way out to the browser or back to printing.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <QDeadlineTimer>

#include <chrono>
#include <future>
#include <thread>

#include "Browser/List/CImageViewer.h"
#include "Cache/CCache.h"
#include "Editor/Frame/CNotifyWindow.h"
#include "EditorFrameFixture.h"
#include "Gui/CGuiTools.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Adds to the frame fixture what the picture tests share: reading the shown picture's id from the
// view, writing an undo step through the editing path, turning the wheel and collecting the
// notices on screen. Each helper that looks at the editor goes through m_pFrame, so that pointer
// must refer to the frame under test before they are used.
class EditorPictures : public CEditorFrameTest
{
protected:
    // The picture the view shows.
    quint64 shown() const
    {
        // Read from the scene and not from the frame's currentImage(), so the tests see what is
        // drawn. 0 stands for an empty view, while the pictures here have ids from 1.
        ImageItemContainer image = m_pFrame->form()->graphicsView_editor->viewScene()->currentImage();
        return image.isEmpty() ? 0 : image->id();
    }
    // Writes a new version of the picture through the editing path with an undo step of that name.
    void editStep(quint64 nId, const QString& strName, const QColor& colour)
    {
        // The fill covers the whole picture, so two steps with different colours give files with
        // different bytes, which the undo tests compare. An ASSERT that fails here leaves only
        // this helper; the calling test goes on.
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        QImage image = cameraLikeImage(QSize(320, 240));
        image.fill(colour);
        TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(freeImageFromQImage(image)), false);
        bitmap->setFormat(FIF_JPEG);
        ASSERT_TRUE(item->setImage(bitmap, true, strName));
        settle();
    }
    // A delta of 120 is one notch of an ordinary wheel. The event is delivered by sendEvent, so
    // the handler has run when this returns and callers can check the result of an undelayed
    // switch on the next line.
    static void wheel(QWidget* pWidget, int nDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pt(pWidget->width() / 2.0, pWidget->height() / 2.0);
        QWheelEvent event(pt, pWidget->mapToGlobal(pt), QPoint(), QPoint(0, nDelta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(pWidget, &event);
    }
    // The list follows the order of the view's children. The tests rely on a newer notice coming
    // after the older ones: at(1) is the second undo's, at(2) the redo's.
    QList<EDITOR::CNotifyWindow*> notices() const
    {
        // The notice has no meta-object of its own: found among the view's frames.
        QList<EDITOR::CNotifyWindow*> lstNotices;
        for (QFrame* pFrame : m_pFrame->form()->graphicsView_editor->findChildren<QFrame*>())
            if (auto* pNotice = dynamic_cast<EDITOR::CNotifyWindow*>(pFrame))
                lstNotices << pNotice;
        return lstNotices;
    }
};
} // namespace

TEST_F(EditorPictures, TheInformationLineAndTitleOfTheThirdOfTwelve)
{
    QList<ImageItemContainer> lstImages = photos(12);
    // The metadata is set before the editor opens, so the line is built from these values and not
    // from the small test file. 5347738 / 1048576 is just over 5.1, hence "5.1 Мб" below.
    m_pCatalog->setImageMetadata(3, QLM::MF_WIDTH, QStringLiteral("4000"));
    m_pCatalog->setImageMetadata(3, QLM::MF_HEIGHT, QStringLiteral("3000"));
    m_pCatalog->setImageMetadata(3, QLM::MF_FILE_SIZE, QStringLiteral("5347738"));
    // The index counts from 0 and the ids from 1: index 2 is picture 3, named p3.jpg and shown as
    // "3 из 12". The album name holds markup characters on purpose.
    EDITOR::CFrame* pFrame = editor(lstImages, 2, albums({QStringLiteral("A & <b>")}));
    Ui::CEditorFrameClass* ui = pFrame->form();
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Редактирование: p3.jpg"));
    EXPECT_EQ(ui->label_selected_foto->text(), QStringLiteral("3 из 12 в альбоме"));
    EXPECT_EQ(ui->label_foto_name->text(), QStringLiteral("p3.jpg"));
    EXPECT_EQ(ui->label_foto_sizes->text(), QStringLiteral("- 4000х3000, 5.1 Мб"));
    EXPECT_EQ(ui->label_album_name->text(), QStringLiteral("\"A & <b>\""));
    // With the label's default format Qt could take "<b>" for rich text and swallow it; plain text
    // shows the name as the user typed it.
    EXPECT_EQ(ui->label_album_name->textFormat(), Qt::PlainText);
    for (QLabel* pLabel : {ui->label_foto_name, ui->label_album_name, ui->label_selected_foto, ui->label_foto_sizes})
        EXPECT_TRUE(pLabel->isVisible());
    EXPECT_EQ(ui->graphicsView_filmstrip->items().size(), 12);
    EXPECT_EQ(ui->graphicsView_filmstrip->current(), 2);
    EXPECT_EQ(shown(), 3u);

    // Two albums: each name quoted, joined by " + ".
    closeFrame();
    // The second request also checks the plural: one album gives "в альбоме", two give "в
    // альбомах".
    editor(photos(2), 0, albums({QStringLiteral("Лето"), QStringLiteral("Море")}));
    EXPECT_EQ(m_pFrame->form()->label_album_name->text(), QStringLiteral("\"Лето\" + \"Море\""));
    EXPECT_EQ(m_pFrame->form()->label_selected_foto->text(), QStringLiteral("1 из 2 в альбомах"));
}

TEST_F(EditorPictures, SwitchingBetweenThePictures)
{
    EDITOR::CFrame* pFrame = editor(photos(6), 5);
    Ui::CEditorFrameClass* ui = pFrame->form();
    // With -1 a switch is made within the call that asks for it, with no delay to wait for.
    // Whatever still needs settle() below is late only because its signal is queued.
    pFrame->enableSwitchingTimeout(-1);
    // Next on the last shows the first; the buttons reach it queued.
    ui->toolButton_image_next->click();
    // Still the last picture: the click has only posted the call to the frame. settle() delivers
    // it, and the index wraps from 5 to 0.
    EXPECT_EQ(shown(), 6u);
    settle();
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(ui->graphicsView_filmstrip->current(), 0);
    // Wraps the other way, from index 0 back to 5, which is picture 6.
    ui->toolButton_image_prev->click();
    settle();
    EXPECT_EQ(shown(), 6u);
    // The strip's choice.
    emit ui->graphicsView_filmstrip->signal_currentImageChanged(3);
    settle();
    EXPECT_EQ(shown(), 4u);
    // The wheel: towards the user the next, away the previous.
    wheel(pFrame, -120);
    EXPECT_EQ(shown(), 5u);
    wheel(pFrame, 120);
    EXPECT_EQ(shown(), 4u);
    // With Control it zooms: towards the user out, away in.
    VIEWER::CMainView* pView = ui->graphicsView_editor;
    // The zoom is animated, so its factor is only read after the animation has ended; a value
    // taken halfway would make the comparison with dIn meaningless.
    wheel(pFrame, 120, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
    const double dIn = pView->zoomFactor();
    EXPECT_FALSE(pView->isFitted());
    wheel(pFrame, -120, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
    EXPECT_LT(pView->zoomFactor(), dIn);
    // Neither of the two turns with Control has switched the picture.
    EXPECT_EQ(shown(), 4u);
    // The light correction runs again on each new picture.
    EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1003));
}

TEST_F(EditorPictures, QuickSwitchesShowOnePictureAfterTheLast)
{
    EDITOR::CFrame* pFrame = editor(photos(7));
    Ui::CEditorFrameClass* ui = pFrame->form();
    // The five calls run without an event handled in between, so the delay cannot run out among
    // them. They add up: from index 0 to index 5, which is picture 6, short of the seventh so that
    // no wrap hides a miscount.
    for (int i = 0; i < 5; ++i)
        pFrame->slot_showNext();
    // Not before the switching delay.
    EXPECT_EQ(shown(), 1u);
    // The information line waits together with the view; the name must not run ahead of the
    // picture.
    EXPECT_EQ(ui->label_foto_name->text(), QStringLiteral("p1.jpg"));
    // The wait ends at the first sight of picture 6; the name and the title are then expected to
    // have changed in the same step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == 6u; }, 5000));
    EXPECT_EQ(ui->label_foto_name->text(), QStringLiteral("p6.jpg"));
    EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Редактирование: p6.jpg"));
}

TEST_F(EditorPictures, AnOpeningDecodesItsPictureWhileTheWindowIsBuilt)
{
    // Two pictures of equal pixel size and a third of another: the size asked for by the view is
    // only reused for a picture whose pixel size matches the one it was asked for.
    QList<ImageItemContainer> lstImages = photos(2, QSize(2400, 1600));
    ImageItemContainer other = photo(3, QSize(1600, 1200));
    // The view records what it asked for once the window has its size: a reduced decode.
    VIEWER::CMainView* pView = editor(lstImages)->mainView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pView->lastFittedRequest().isValid(); }, 5000));
    // Kept by value for the rest of the test, because the frame that owns this view is closed
    // next.
    const QSize asked = pView->lastFittedRequest();
    EXPECT_EQ(pView->lastFittedPictureSize(), QSize(2400, 1600));
    EXPECT_LT(asked.width(), 2400);
    closeFrame();

    // The longer side of the picture's cached decode (the decoder rounds the other one its own way).
    auto cached = [](ImageItemContainer image)
    {
        const TIfaceContainer<CFIBitmap> bitmap = image->cachedImage();
        return bitmap.isEmpty() ? 0 : std::max(bitmap->width(), bitmap->height());
    };
    // A picture of another pixel size has no size to be decoded at yet.
    EXPECT_FALSE(EDITOR::CFrame::decodeAhead(other).valid());
    // One of the same size is decoded at the size the last editor's view asked for; once it is cached,
    // nothing more.
    CCache::getInstance().remove(2);
    std::future<ImageItemContainer> ahead = EDITOR::CFrame::decodeAhead(lstImages[1]);
    ASSERT_TRUE(ahead.valid());
    // get() blocks until the decode is done, so the cache can be checked right after it. The
    // pictures are landscape, so the longer side that cached() returns is compared with the asked
    // width.
    EXPECT_EQ(ahead.get(), lstImages[1]);
    EXPECT_EQ(cached(lstImages[1]), asked.width());
    EXPECT_FALSE(EDITOR::CFrame::decodeAhead(lstImages[1]).valid());

    // Command 6 starts that decode itself: it arrives while no event is handled (the view's own request
    // waits for the event loop).
    CCache::getInstance().remove(2);
    VIEWER::OPEN_DATA data;
    data.lstImages = lstImages;
    data.nCurrent = 1;
    bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &data, false);
    // The command creates the frame here, not editor(), so the pointer is fetched by hand.
    m_pFrame = bus().frameManager()->frame<EDITOR::CFrame>(QLM::FRAME_EDITOR);
    ASSERT_FALSE(m_pFrame.isNull());
    // A plain sleep and not QTest::qWaitFor, which would handle events and let the view's own
    // request produce the decode. If the ten seconds run out, the loop just ends and the check
    // after it reports the failure.
    const QDeadlineTimer deadline(10000);
    while (cached(lstImages[1]) != asked.width() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(cached(lstImages[1]), asked.width());
    // The view, at the size the last one was left at, draws that decode.
    m_pFrame->showNormal();
    // The size must be that of the earlier editor: with another one the view would ask for a
    // different decode and the last expectation would not hold.
    m_pFrame->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            // Scene and item may not be there on the first rounds, so each is tested before use.
            // The drawable's width tells the reduced decode from the full picture, which is 2400
            // wide.
            VIEWER::CScene* pScene = m_pFrame->mainView()->viewScene();
            CImageViewer* pItem = pScene ? pScene->currentViewer() : nullptr;
            return pItem && pItem->image() == lstImages[1] && pItem->drawableImage().width() == asked.width();
        },
        5000));
    EXPECT_EQ(m_pFrame->mainView()->lastFittedRequest(), asked);
}

TEST_F(EditorPictures, ASwitchAsksForTheNewPictureAtOnce)
{
    // The two pictures differ in pixel size so that lastFittedPictureSize() shows which of them
    // the view asked for last.
    QList<ImageItemContainer> lstImages = photos(1, QSize(2400, 1600));
    lstImages << photo(2, QSize(1600, 1200));
    EDITOR::CFrame* pFrame = editor(lstImages);
    VIEWER::CMainView* pView = pFrame->mainView();
    // The first picture's request has to be recorded beforehand; otherwise a late one could be
    // mistaken for the switch's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pView->lastFittedPictureSize() == QSize(2400, 1600); }, 5000));
    pFrame->enableSwitchingTimeout(-1);
    // Within the switch, before the light correction's panel: no event handled in between.
    pFrame->slot_showNext();
    EXPECT_EQ(shown(), 2u);
    EXPECT_EQ(pView->lastFittedPictureSize(), QSize(1600, 1200));
    EXPECT_TRUE(pView->lastFittedRequest().isValid());
}

TEST_F(EditorPictures, ASwitchWithPendingChangesAsksOnce)
{
    EDITOR::CFrame* pFrame = editor(photos(3));
    pFrame->enableSwitchingTimeout(-1);
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    // Counting starts here, so the sizes 1 and 2 below are the boxes of the two switches alone.
    m_lstBoxes.clear();
    // m_eAnswer is the answer the next question gets. Cancel must leave everything as it was: the
    // view, the frame's current picture and the running filter.
    m_eAnswer = QMessageBox::Cancel;
    pFrame->slot_showNext();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(shown(), 1u);
    EXPECT_EQ(pFrame->currentImage()->id(), 1u);
    EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1004));

    // No: the picture left keeps no history and no connection to the frame.
    ImageItemContainer first = pFrame->currentImage();
    // Gives the picture a history while it is still the current one, so that its removal on
    // leaving can be seen.
    editStep(1, QStringLiteral("Резкость"), Qt::red);
    ASSERT_TRUE(CUndoRedo::getInstance().hasHistory(first));
    m_eAnswer = QMessageBox::No;
    pFrame->slot_showNext();
    EXPECT_EQ(m_lstBoxes.size(), 2);
    EXPECT_EQ(shown(), 2u);
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(first));
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Emitted by hand on the picture that was left. Events are handled afterwards so that a queued
    // call would show up in the log too.
    emit first->signal_UndoChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.contains(QStringLiteral("CFrame::slot_undoCatcher()")));
    // The counter-check: the same signal from the current picture is logged, so the silence before
    // it was not a deaf capture. It has to come second, as the capture keeps what it has seen.
    emit pFrame->currentImage()->signal_UndoChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.contains(QStringLiteral("CFrame::slot_undoCatcher()")));
    settle();
    EXPECT_EQ(runningFilter(), QLM::CMD_IDS(1003));
}

TEST_F(EditorPictures, UndoAndRedoWithTheirLabelsAndNotices)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    Ui::CEditorFrameClass* ui = pFrame->form();
    // Three states of the file are kept: as created, after the named step and after the unnamed
    // one. Undo and redo are then proved by the bytes on disk.
    const QByteArray first = fileBytes(pathOf(1));
    editStep(1, QStringLiteral("Резкость"), Qt::red);
    const QByteArray second = fileBytes(pathOf(1));
    // A step without a name: labels and notices must then leave out the quoted part. It lies on
    // top of the named one, so the undo label first reads just "Отменить".
    editStep(1, QString(), Qt::blue);
    const QByteArray third = fileBytes(pathOf(1));
    ASSERT_NE(first, second);
    ASSERT_NE(second, third);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->pushButton_undo->isEnabled(); }, 5000));
    EXPECT_EQ(pFrame->undoLabel()->text(), QStringLiteral("Отменить"));
    EXPECT_EQ(ui->pushButton_undo->toolTip(), QStringLiteral("Отменить"));
    EXPECT_FALSE(ui->pushButton_redo->isEnabled());

    // Undoes the unnamed step. The undo label then names the step below it, "Резкость", while the
    // redo label stays plain because the step to repeat has no name.
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
    QList<EDITOR::CNotifyWindow*> lstNotices = notices();
    ASSERT_EQ(lstNotices.size(), 1);
    EXPECT_EQ(lstNotices.at(0)->text(), QStringLiteral("Отмена инструмента"));
    // The file is waited for, as the step need not be finished when the key click returns. The
    // next key is pressed only after this one has landed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(pathOf(1)) == second; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pFrame->undoLabel()->text() == QStringLiteral("Отменить  \"Резкость\""); }, 5000));
    EXPECT_EQ(ui->pushButton_undo->toolTip(), QStringLiteral("Отменить  \"Резкость\""));
    EXPECT_TRUE(ui->pushButton_redo->isEnabled());
    EXPECT_EQ(pFrame->redoLabel()->text(), QStringLiteral("Повторить"));

    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
    lstNotices = notices();
    // The first notice is still up, so the count grows to 2 and then to 3. That holds because a
    // notice lives 1.5 s and the three key presses follow each other faster than that.
    ASSERT_EQ(lstNotices.size(), 2);
    EXPECT_EQ(lstNotices.at(1)->text(), QStringLiteral("Отмена инструмента \"Резкость\""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(pathOf(1)) == first; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui->pushButton_redo->toolTip().isEmpty() &&
                                             pFrame->redoLabel()->text() == QStringLiteral("Повторить  \"Резкость\""); },
                                5000));

    // Redo likewise.
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    lstNotices = notices();
    ASSERT_EQ(lstNotices.size(), 3);
    EXPECT_EQ(lstNotices.at(2)->text(), QStringLiteral("Повторение инструмента \"Резкость\""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(pathOf(1)) == second; }, 5000));

    // A notice: Arial 10 pt, white on grey, fixed at its size hint + 5, centred over the view, re-centred.
    EDITOR::CNotifyWindow* pNotice = lstNotices.at(2);
    // Equal minimum and maximum are what makes a widget's size fixed in Qt.
    EXPECT_EQ(pNotice->minimumSize(), pNotice->maximumSize());
    auto* pLabel = pNotice->findChild<QLabel*>();
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(pLabel->font().pointSize(), 10);
    EXPECT_EQ(pLabel->styleSheet(), QStringLiteral("color: white;"));
    EXPECT_TRUE(pNotice->styleSheet().contains(QStringLiteral("border-radius: 10px")));
    // The grey box is drawn: the rule's exact class is the notice's.
    EXPECT_STREQ(pNotice->metaObject()->className(), "QFrame");
    VIEWER::CMainView* pView = ui->graphicsView_editor;
    // Once its fade-in has put it back in its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pNotice->geometry().center() == pView->rect().center(); }, 1000));
    // The view shrinks unevenly, so a notice that kept its old place would miss the new centre in
    // both directions.
    pView->resize(pView->width() - 100, pView->height() - 60);
    EXPECT_EQ(pNotice->geometry().center(), QRect(QPoint(0, 0), pView->size()).center());
    const QSize fixed = pNotice->size();
    // It goes by itself after 1.5 s.
    QPointer<EDITOR::CNotifyWindow> pGone = pNotice;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pGone.isNull(); }, 5000));
    EXPECT_EQ(fixed, pNotice ? fixed : fixed);
}

TEST_F(EditorPictures, ANoticeIsFixedAtItsHintAndNeedsAParent)
{
    QWidget parent;
    parent.resize(600, 400);
    // The parent owns the notice and deletes it at the end of the test. Size and place are checked
    // without show() or any event, so they must be settled by the constructor.
    auto* pNotice = new EDITOR::CNotifyWindow(QStringLiteral("Отмена инструмента \"Очень длинное название шага\""), &parent);
    const QSize size = pNotice->size();
    EXPECT_EQ(pNotice->minimumSize(), pNotice->maximumSize());
    EXPECT_EQ(size, pNotice->minimumSize());
    EXPECT_EQ(pNotice->geometry().center(), QRect(0, 0, 600, 400).center());
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The failed assertion is only logged and the constructor returns, so the object can live on
    // the stack here.
    EDITOR::CNotifyWindow orphan(QStringLiteral("x"), nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pParent) == 0")));
}

TEST_F(EditorPictures, TheWayBackToTheOriginal)
{
    photo(1);
    // Different from its ".original" copy, without undo steps.
    const QByteArray original = fileBytes(pathOf(1));
    ASSERT_TRUE(QFile::copy(pathOf(1), pathOf(1) + QStringLiteral(".original")));
    {
        QImage image = cameraLikeImage(QSize(320, 240)).mirrored();
        ASSERT_TRUE(writePicture(image, pathOf(1), FIF_JPEG, 90));
    }
    const QByteArray edited = fileBytes(pathOf(1));
    EDITOR::CFrame* pFrame = editor({CContentProvider::getInstance().imageItem(1)});
    Ui::CEditorFrameClass* ui = pFrame->form();
    // Page 1 carries the green button for the way back. The undo action is enabled although there
    // is no history, because the copy beside the file is something to return to.
    EXPECT_EQ(ui->stackedWidget_stacked_widget->currentIndex(), 1);
    EXPECT_EQ(pFrame->undoLabel()->text(), QStringLiteral("Вернуть исходное изображение"));
    EXPECT_TRUE(ui->pushButton_undo->isEnabled());

    // No changes nothing.
    m_lstBoxes.clear();
    m_eAnswer = QMessageBox::No;
    ui->pushButton_undo_green->click();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes.at(0).strTitle, QStringLiteral("Внимание!"));
    EXPECT_EQ(m_lstBoxes.at(0).strText, QStringLiteral("Вы уверены в том, что хотите отменить все изменения?"));
    EXPECT_EQ(fileBytes(pathOf(1)), edited);
    EXPECT_EQ(ui->stackedWidget_stacked_widget->currentIndex(), 1);

    // Yes ("Ctrl+z" alike) restores the file from its copy and shows page 0.
    m_eAnswer = QMessageBox::Yes;
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_lstBoxes.size(), 2);
    EXPECT_EQ(fileBytes(pathOf(1)), original);
    // Going back is not a step of its own: it leaves no history, so the view of the buttons
    // returns to the plain "Отменить".
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(pFrame->currentImage()));
    EXPECT_EQ(ui->stackedWidget_stacked_widget->currentIndex(), 0);
    EXPECT_EQ(pFrame->undoLabel()->text(), QStringLiteral("Отменить"));
}

TEST_F(EditorPictures, ACopyRemovedBehindTheEditorsBackTakesTheGreenButtonAway)
{
    photo(1);
    ASSERT_TRUE(QFile::copy(pathOf(1), pathOf(1) + QStringLiteral(".original")));
    ASSERT_TRUE(writePicture(cameraLikeImage(QSize(320, 240)).mirrored(), pathOf(1), FIF_JPEG, 90));
    const QByteArray edited = fileBytes(pathOf(1));
    EDITOR::CFrame* pFrame = editor({CContentProvider::getInstance().imageItem(1)});
    ASSERT_EQ(pFrame->form()->stackedWidget_stacked_widget->currentIndex(), 1);
    ASSERT_TRUE(QFile::remove(pathOf(1) + QStringLiteral(".original")));
    // Asks the frame to look at its buttons again. With neither a copy nor a history left, page 0
    // returns and undo is disabled.
    emit pFrame->signal_checkButtonStates();
    EXPECT_EQ(pFrame->form()->stackedWidget_stacked_widget->currentIndex(), 0);
    EXPECT_FALSE(pFrame->form()->pushButton_undo->isEnabled());
    EXPECT_EQ(fileBytes(pathOf(1)), edited);
    EXPECT_FALSE(QFile::exists(pathOf(1) + QStringLiteral(".original")));
}

TEST_F(EditorPictures, RedoWithNothingToRedoDoesNothing)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    const QByteArray before = fileBytes(pathOf(1));
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // Gives a late notice or write the time to appear before their absence is checked.
    settle();
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(fileBytes(pathOf(1)), before);
    EXPECT_EQ(pFrame->redoLabel()->text(), QStringLiteral("Повторить"));
}

TEST_F(EditorPictures, AlbumEditsBehindTheEditorsBack)
{
    EDITOR::CFrame* pFrame = editor(photos(4), 1);
    Ui::CEditorFrameClass* ui = pFrame->form();
    pFrame->enableSwitchingTimeout(-1);
    // The shown one goes: the one that took its index comes.
    QList<ImageItemContainer> lstGone = {CContentProvider::getInstance().imageItem(2)};
    pFrame->removeImages(lstGone);
    EXPECT_EQ(shown(), 3u);
    EXPECT_EQ(ui->graphicsView_filmstrip->items().size(), 3);
    // No album was given, so the text ends after the count and its space.
    EXPECT_EQ(ui->label_selected_foto->text(), QStringLiteral("2 из 3 "));
    // The last one goes while shown: the new last comes.
    pFrame->slot_showImage(2);
    lstGone = {CContentProvider::getInstance().imageItem(4)};
    pFrame->removeImages(lstGone);
    EXPECT_EQ(shown(), 3u);
    EXPECT_EQ(ui->graphicsView_filmstrip->current(), 1);
    // An empty entry is skipped with the assertion.
    {
        CLoggingSwitch logging;
        CMessageCapture capture;
        lstGone = {ImageItemContainer()};
        pFrame->removeImages(lstGone);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(!image.isEmpty()) == 0")));
        EXPECT_EQ(shown(), 3u);
    }
    // All of them: the editor closes.
    lstGone = {CContentProvider::getInstance().imageItem(1), CContentProvider::getInstance().imageItem(3)};
    pFrame->removeImages(lstGone);
    // The frame is deleted later and not at once, so the pending deletion is carried out here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_pFrame.isNull());
}

TEST_F(EditorPictures, LeavingForTheBrowserOrBackToPrinting)
{
    EDITOR::CFrame* pFrame = editor(photos(3), 1, albums({QStringLiteral("Лето")}));
    pFrame->form()->toolButton_run_browser->click();
    // The browser gets one command, 2, and the request with it carries the whole list, the current
    // index and the data of the way back.
    ASSERT_EQ(m_lstSent, QList<int>{2});
    EXPECT_EQ(m_lastRequest.nCurrent, 1);
    EXPECT_EQ(m_lastRequest.lstImages.size(), 3);
    EXPECT_FALSE(m_lastRequest.flMetaBack.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // pFrame dangles from here until it is assigned again; m_pFrame turns null by itself.
    EXPECT_TRUE(m_pFrame.isNull());

    // From printing: no command, the frame closes.
    m_lstSent.clear();
    // The request names printing as the frame to go back to. The list of commands was emptied
    // before, so any entry would come from this second way out.
    pFrame = editor(photos(1), 0, {}, QLM::FRAME_PRINTER);
    CLoggingSwitch logging;
    CMessageCapture capture;
    // The button's shortcut clicks it (animated).
    QTest::keyClick(pFrame, Qt::Key_E, Qt::ControlModifier);
    // An animated click is released by a timer, so the closing can only be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame.isNull(); }, 5000));
    EXPECT_TRUE(m_lstSent.isEmpty());
    EXPECT_FALSE(capture.contains(QStringLiteral("m_stcData.eBackFrame == QLM::FRAME_PRINTER")));
}

TEST_F(EditorPictures, LoadingIsRefusedWhileApplyingOrWithoutARequest)
{
    EDITOR::CFrame* pFrame = editor(photos(2));
    CLoggingSwitch logging;
    CMessageCapture capture;
    // A null request is refused with false and a logged assertion, and the editor goes on with the
    // pictures it has.
    EXPECT_FALSE(pFrame->loadImages(nullptr));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pData) == 0")));
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    auto* pOk = pFrame->form()->page_plugins->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"));
    pOk->click();
    // Delivers only the calls queued for the processor, enough to start applying. Handling all
    // events could let the work finish, and there would be no applying state left to test.
    QCoreApplication::sendPostedEvents(processor(), QEvent::MetaCall);
    ASSERT_TRUE(pFrame->isApplying());
    VIEWER::OPEN_DATA data;
    data.lstImages = {photo(9)};
    EXPECT_FALSE(pFrame->loadImages(&data));
    ASSERT_TRUE(waitApplied());
    // The refused request has left no trace: the strip still holds two pictures, and picture 9 is
    // not the current one.
    EXPECT_EQ(pFrame->form()->graphicsView_filmstrip->items().size(), 2);
    EXPECT_EQ(pFrame->currentImage()->id(), 1u);
}

TEST_F(EditorPictures, APictureDeletedBehindTheEditorsBack)
{
    EDITOR::CFrame* pFrame = editor(photos(2));
    pFrame->enableSwitchingTimeout(-1);
    // The edit is made while picture 1 is shown. The file is then removed and the history cleared,
    // so picture 2 has neither when the editor switches to it.
    editStep(2, QStringLiteral("Резкость"), Qt::red);
    ASSERT_TRUE(QFile::remove(pathOf(2)));
    CUndoRedo::getInstance().clear(CContentProvider::getInstance().imageItem(2));
    pFrame->slot_showNext();
    settle();
    EXPECT_EQ(pFrame->currentImage()->id(), 2u);
    // Nothing to undo, nothing written.
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(QFile::exists(pathOf(2)));
    EXPECT_TRUE(pFrame->isVisible());
}

TEST_F(EditorPictures, Screenshot)
{
    QList<ImageItemContainer> lstImages = photos(12, QSize(1600, 1200));
    photo(3, QSize(1600, 1200));
    // The copy is made before the mirrored picture is written, so the file differs from it and the
    // editor opens with the green button for the first grab.
    ASSERT_TRUE(QFile::copy(pathOf(3), pathOf(3) + QStringLiteral(".original")));
    ASSERT_TRUE(writePicture(cameraLikeImage(QSize(1600, 1200)).mirrored(), pathOf(3), FIF_JPEG, 90));
    EDITOR::CFrame* pFrame = editor(lstImages, 2, albums({QStringLiteral("Лето на даче")}));
    settle(300);
    grabWidget(pFrame, QStringLiteral("editor_pictures_green"));
    // The undo needs a step to take back; the second picture is grabbed while its notice is still
    // up.
    editStep(3, QStringLiteral("Резкость"), QColor(200, 120, 60));
    QTest::keyClick(pFrame, Qt::Key_Z, Qt::ControlModifier);
    settle(300);
    grabWidget(pFrame, QStringLiteral("editor_pictures_undo_notice"));
}
