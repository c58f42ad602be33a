// What the editor gives a running filter: the visible part for the processor's preview and the preview
// laid back over it (both refused while the save question is open or a result is applied), a new preview
// when the visible part or the scale changes, the apply dialog with the preview frozen under it, and the
// busy indicator at the bottom of the view.

#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>

#include <algorithm>
#include <thread>

#include "EditorFrameFixture.h"
#include "Gui/CProgress.h"
#include "IProgressWindow.h"
#include "Viewer/Frame/CViewScene.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
class EditorServices : public CEditorFrameTest
{
protected:
};
} // namespace

TEST_F(EditorServices, TheVisiblePartAndThePreviewExchange)
{
    // The whole picture is decoded before the editor opens: the editor's own decode of it would otherwise
    // arrive at a moment of the worker's choosing, renewing the view, which drops any preview then.
    ImageItemContainer picture = photo(1, QSize(1600, 1200));
    const TIfaceContainer<CFIBitmap> whole = picture->image(QSize(1600, 1200), false);
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_EQ(whole->size(), QSize(1600, 1200));
    EDITOR::CFrame* pFrame = editor({picture});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    ASSERT_TRUE(waitDrawn());
    // A worker's capture is rendered by the view on the GUI thread.
    QImage image;
    QRectF rect;
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        image = pFrame->previewImage(&rect);
        bDone = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bDone.load(); }, 5000));
    worker.join();
    EXPECT_FALSE(image.isNull());
    EXPECT_FALSE(rect.isEmpty());
    // The preview goes to the view queued, with a button check and a repaint, both on the GUI thread: the
    // undo button, enabled here with nothing to undo, is only disabled once the GUI thread's events run.
    QAbstractButton* pUndo = pFrame->form()->pushButton_undo;
    pUndo->setEnabled(true);
    QSignalSpy checks(pFrame, &EDITOR::CFrame::signal_checkButtonStates);
    QSignalSpy updates(pFrame, &EDITOR::CFrame::signal_updateLater);
    QImage preview = image.copy();
    preview.fill(Qt::green);
    std::thread setter([&] { pFrame->setPreviewImage(preview, rect); });
    setter.join();
    EXPECT_EQ(checks.size(), 1);
    EXPECT_EQ(updates.size(), 1);
    EXPECT_TRUE(updates.at(0).at(0).toRectF().isNull());
    EXPECT_TRUE(pUndo->isEnabled()) << "the buttons were checked on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(pView->previewImage().size(), preview.size());
    EXPECT_FALSE(pUndo->isEnabled());
}

TEST_F(EditorServices, NoPreviewWhileTheQuestionIsOpenOrAResultIsApplied)
{
    EDITOR::CFrame* pFrame = editor({photo(1, QSize(1600, 1200))});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    QImage image;
    bool bSetRefused = false;
    m_eAnswer = QMessageBox::Cancel;
    m_fnInBox = [&](QMessageBox&)
    {
        // A worker meanwhile: refused both ways.
        emit pFrame->signal_setPreviewImage(QImage(), QRectF());
        QCoreApplication::processEvents();
        QRectF rect;
        std::thread worker([&] {
            image = pFrame->previewImage(&rect);
            QImage red(16, 16, QImage::Format_ARGB32);
            red.fill(Qt::red);
            pFrame->setPreviewImage(red, QRectF());
        });
        worker.join();
        QCoreApplication::processEvents();
        bSetRefused = pView->previewImage().isNull();
        EXPECT_TRUE(pFrame->isCheckingChanges());
    };
    pFrame->form()->plgBtn_8->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_lstBoxes.isEmpty(); }, 5000));
    m_fnInBox = {};
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(bSetRefused);
    EXPECT_FALSE(pFrame->isCheckingChanges());

    // While a result is applied.
    auto* pOk = pFrame->form()->page_plugins->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"));
    pOk->click();
    QCoreApplication::sendPostedEvents(processor(), QEvent::MetaCall);
    ASSERT_TRUE(pFrame->isApplying());
    QRectF rect;
    std::thread worker([&] { image = pFrame->previewImage(&rect); });
    worker.join();
    EXPECT_TRUE(image.isNull());
    ASSERT_TRUE(waitApplied());
}

TEST_F(EditorServices, ANewPreviewWhenTheVisiblePartOrTheScaleChanges)
{
    EDITOR::CFrame* pFrame = editor({photo(1, QSize(1600, 1200))});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    pView->slot_zoomReal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pView->isAnimating(); }, 5000));
    settle(300);
    QSignalSpy reports(pFrame, &CMainWindow::signal_ViewportChanged);
    QSignalSpy clears(pFrame, &EDITOR::CFrame::signal_setPreviewImage);
    // The same rectangle and scale again: nothing.
    const QRectF rcNow = pView->visibleSceneRect();
    QMetaObject::invokeMethod(pFrame, "slot_ViewportChanged", Q_ARG(QRectF, rcNow));
    QMetaObject::invokeMethod(pFrame, "slot_ViewportChanged", Q_ARG(QRectF, rcNow));
    const int nFirst = reports.size();
    EXPECT_LE(nFirst, 1);
    QMetaObject::invokeMethod(pFrame, "slot_ViewportChanged", Q_ARG(QRectF, rcNow));
    EXPECT_EQ(reports.size(), nFirst);
    // A scroll at the same scale: the preview goes and a new one is asked for.
    clears.clear();
    reports.clear();
    pView->horizontalScrollBar()->setValue(pView->horizontalScrollBar()->value() + 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 1; }, 5000));
    // A preview of the zoom still on its way on a loaded machine may arrive before the clearing one.
    EXPECT_TRUE(std::any_of(clears.cbegin(), clears.cend(),
                            [](const QList<QVariant>& args) { return args.at(0).value<QImage>().isNull(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pView->previewImage().isNull(); }, 10000));
}

TEST_F(EditorServices, TheApplyDialogFreezesThePreview)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    pFrame->slot_showProgress(true, QStringLiteral("Цветовой тон"));
    ASSERT_NE(pFrame->progressWindow(), nullptr);
    EXPECT_TRUE(pFrame->progressWindow()->dialog()->findChild<QLabel*>() != nullptr);
    bool bLabel = false;
    for (QLabel* pLabel : pFrame->progressWindow()->dialog()->findChildren<QLabel*>())
        bLabel = bLabel || pLabel->text() == QStringLiteral("Применение инструмента \"Цветовой тон\"");
    EXPECT_TRUE(bLabel);
    EXPECT_TRUE(pView->isPreviewLocked());
    EXPECT_TRUE(pFrame->isApplying());
    pFrame->slot_Progress(0.5);
    auto* pBar = pFrame->progressWindow()->dialog()->findChild<QProgressBar*>();
    ASSERT_NE(pBar, nullptr);
    // The window's setValue puts the percentage on the indicator as it is (a direct value).
    EXPECT_EQ(pBar->value(), 50);
    pFrame->slot_showProgress(false, QString());
    EXPECT_EQ(pFrame->progressWindow(), nullptr);
    EXPECT_FALSE(pView->isPreviewLocked());
}

TEST_F(EditorServices, TheBusyIndicatorAtTheBottomOfTheView)
{
    EDITOR::CFrame* pFrame = editor({photo(1)});
    VIEWER::CMainView* pView = pFrame->form()->graphicsView_editor;
    // Under 250 ms nothing shows.
    pFrame->slot_showActivity(true);
    pFrame->slot_showActivity(false);
    settle(400);
    EXPECT_EQ(pFrame->busyIndicator(), nullptr);
    EXPECT_TRUE(pView->findChildren<CProgress*>().isEmpty());
    // Longer: one running indicator at the bottom; twice on, still one.
    pFrame->slot_showActivity(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pFrame->busyIndicator() != nullptr; }, 5000));
    pFrame->slot_showActivity(true);
    pFrame->slot_showActivityInternal();
    settle(300);
    ASSERT_EQ(pView->findChildren<CProgress*>().size(), 1);
    CProgress* pProgress = pFrame->busyIndicator();
    EXPECT_EQ(pProgress->minimum(), 0);
    EXPECT_EQ(pProgress->maximum(), 0);
    EXPECT_TRUE(pProgress->isVisible());
    EXPECT_EQ(pProgress->geometry().bottom(), pView->rect().bottom());
    QPointer<CProgress> pGone = pProgress;
    pFrame->slot_showActivity(false);
    EXPECT_EQ(pFrame->busyIndicator(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pGone.isNull());
}

TEST_F(EditorServices, CancelsAndClosesWhilePreviewsRunDoNotDeadlock)
{
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EDITOR::CFrame* pFrame = editor({photo(1, QSize(2400, 1800))});
        openFilter("plgBtn_9", QLM::CMD_IDS(1004));
        auto* pSlider = pFrame->form()->page_plugins->findChild<QSlider*>();
        ASSERT_NE(pSlider, nullptr);
        pSlider->setValue(pSlider->value() + 10 + i);
        QCoreApplication::processEvents();
        if (i % 2 == 0)
        {
            // No to the question while a preview is computed.
            m_eAnswer = QMessageBox::No;
            pFrame->form()->plgBtn_8->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1005); }, 10000));
        }
        else
        {
            // A close while a preview is computed.
            m_eAnswer = QMessageBox::No;
            pFrame->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(m_pFrame.isNull());
        }
        closeFrame();
    }
}

TEST_F(EditorServices, TheSilentCancelOfAnUnchangedFilterWhileItsPreviewIsComputed)
{
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EDITOR::CFrame* pFrame = editor({photo(1, QSize(2400, 1800))});
        ASSERT_EQ(runningFilter(), QLM::CMD_IDS(1003));
        // The light correction, untouched, asks for a preview just before another filter's delayed command
        // cancels it without a question.
        m_lstBoxes.clear();
        pFrame->form()->plgBtn_9->click();
        QTest::qWait(200 + 30 * i);
        // (A loaded machine may have run the delayed command already.)
        if (runningFilter() == QLM::CMD_IDS(1003))
            processor()->slot_ViewportChanged(QRectF());
        ASSERT_TRUE(QTest::qWaitFor([&] { return runningFilter() == QLM::CMD_IDS(1004); }, 10000));
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        closeFrame();
    }
}

TEST_F(EditorServices, ATruncatedPicture)
{
    photo(1, QSize(1600, 1200));
    QFile file(pathOf(1));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 3));
    file.close();
    EDITOR::CFrame* pFrame = editor({CContentProvider::getInstance().imageItem(1)});
    openFilter("plgBtn_9", QLM::CMD_IDS(1004));
    auto* pSlider = pFrame->form()->page_plugins->findChild<QSlider*>();
    ASSERT_NE(pSlider, nullptr);
    pSlider->setValue(pSlider->value() + 20);
    settle(500);
    EXPECT_TRUE(pFrame->isVisible());
}
