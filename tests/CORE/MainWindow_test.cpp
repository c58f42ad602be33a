// The frame base: the closing mark its children see while they are destroyed, the delayed busy indicator,
// the neutral answers of the frame contract, and the progress window of a filter run with its cancel path
// and its reports from workers.

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "CCmdManager.h"
#include "CMainWindow.h"
#include "Gui/CDialogProgress.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

namespace
{
// A child that reads its window's closing mark while it is destroyed, as the fade effects do.
class CClosingWitness : public QLabel
{
public:
    // The flag is written in the destructor, so it has to outlive the widget and cannot be a
    // member of it.
    CClosingWitness(QWidget* pParent, bool* pSeen) : QLabel(pParent), m_pSeen(pSeen) {}
    // A QWidget deletes its children in its own destructor, after that of CMainWindow has
    // finished. The child can still reach the window and its dynamic properties then, so the mark
    // must have been set earlier, in the derived part.
    ~CClosingWitness() override { *m_pSeen = window()->property("__MainWindow_closed").toBool(); }

private:
    bool* m_pSeen;
};

// The override draws nothing and records what isActivityWanted() says at each call, so the list
// gives the order of showing (true) and hiding (false).
class CActivityFrame : public CMainWindow
{
public:
    void slot_showActivityInternal() override { m_lstShown << isActivityWanted(); }
    QList<bool> m_lstShown;
};
} // namespace

TEST(MainWindow, ChildrenSeeTheClosingMarkWhileTheFrameIsDestroyed)
{
    bool bSeen = false;
    // The frame lives on the heap so that it can be destroyed before bSeen is read. The property
    // must not exist before that, or the child would find it in a living window too.
    auto* pFrame = new CMainWindow;
    new CClosingWitness(pFrame, &bSeen);
    EXPECT_FALSE(pFrame->property("__MainWindow_closed").isValid());
    delete pFrame;
    EXPECT_TRUE(bSeen);
}

TEST(MainWindow, TheBusyIndicatorShowsOnlyForWorkLongerThanAQuarterSecond)
{
    CActivityFrame frame;
    // Short work: asked to hide at once, never shown.
    frame.slot_showActivity(true);
    frame.slot_showActivity(false);
    // The start itself records nothing because it only arms the delay. The one entry comes from
    // the request to hide.
    EXPECT_EQ(frame.m_lstShown, QList<bool>{false});
    // 300 ms is longer than the quarter second of the delay, so a timer that the hiding had failed
    // to stop would add a true here.
    QTest::qWait(300);
    EXPECT_EQ(frame.m_lstShown, QList<bool>{false});

    frame.m_lstShown.clear();
    frame.slot_showActivity(true);
    frame.slot_showActivity(true); // a second start while armed changes nothing
    // The wait ends with the first entry; the long limit is for slow machines. Two starts must
    // give a single true.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.m_lstShown.isEmpty(); }, 10000));
    EXPECT_EQ(frame.m_lstShown, QList<bool>{true});
    frame.slot_showActivity(false);
    EXPECT_EQ(frame.m_lstShown, (QList<bool>{true, false}));
    // Off while idle does nothing.
    frame.slot_showActivity(false);
    EXPECT_EQ(frame.m_lstShown.size(), 2);
}

TEST(MainWindow, TheBaseAnswersNeutrallyAndHostsNoPanel)
{
    CMainWindow frame;
    EXPECT_FALSE(frame.isUndoSupported());
    EXPECT_TRUE(frame.selectedImages().isEmpty());
    EXPECT_FALSE(frame.tryEnableAcceleration());
    QRectF rect(1, 2, 3, 4);
    EXPECT_TRUE(frame.previewImage(&rect).isNull());

    QPointer<QWidget> pPanel = new QWidget(&frame);
    // The base frame has no place for a panel, so it takes the panel over and disposes of it with
    // a deferred deletion. The caller's pointer stays valid until those events are delivered.
    frame.showFilterGUI(QLM::CMD_IDS(1013), pPanel);
    EXPECT_FALSE(pPanel.isNull()) << "deleted while its builder still holds it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pPanel.isNull());

    frame.slot_lockUptadeViews(true);
    EXPECT_TRUE(frame.isUpdateViewsLocked());
    // Looking a type up by name works once it has been registered, so this fails if the frame's
    // pointer type is not.
    EXPECT_EQ(QMetaType::fromName("CMainWindow*"), QMetaType::fromType<CMainWindow*>());
}

namespace
{
// A frame whose progress window comes from the widget kit. The stop commands (2001) it sends are read
// from the command trace, whoever handles the command.
class CProgressFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cancel button's text is a setting.
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        // The maker belongs to the CMainWindow class and not to one frame, so it is set before the
        // frame is used.
        CProgressDialog::registerAsProgressWindow();
        m_pFrame = std::make_unique<CMainWindow>();
        m_pFrame->resize(640, 480);
        m_pFrame->show();
    }
    // The frame is declared before the capture and would be destroyed after it. Releasing it here
    // ends the frame while logging and capture still exist.
    void TearDown() override { m_pFrame.reset(); }

    // The stop commands sent with bChecked since the capture began.
    int stopsSent() const
    {
        // The count covers the whole test and is never reset, so the expected numbers grow: 1, 2,
        // 3.
        return int(m_oCapture.lines()
                       .filter(QStringLiteral("cmd:%1 bChecked:1 bAsync:0").arg(int(QLM::CMD_STOP_FILTER)))
                       .size());
    }

    // The result is null when there is no window, and also when the window is of another class, so
    // tests check it before use.
    CProgressDialog* window() const { return dynamic_cast<CProgressDialog*>(m_pFrame->progressWindow()); }

    std::unique_ptr<CMainWindow> m_pFrame;
    tz::test::CLoggingSwitch m_oLogging;
    tz::test::CMessageCapture m_oCapture;
};
} // namespace

TEST_F(CProgressFrameTest, AFilterRunShowsOneWindowModalProgressWindowUntilItIsHidden)
{
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    QPointer<CProgressDialog> pDialog = window();
    ASSERT_TRUE(pDialog);
    EXPECT_EQ(pDialog->parentWidget(), m_pFrame.get());
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_EQ(pDialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Обработка"));
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Применение инструмента \"Резкость\""));
    EXPECT_EQ(pDialog->cancelButton()->text(), QStringLiteral("Прервать"));
    EXPECT_FALSE(pDialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(pDialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_DOUBLE_EQ(pDialog->fraction(), 0.0);
    EXPECT_FALSE(m_pFrame->isCancelDisabled());

    // A second start keeps the first window.
    m_pFrame->slot_showProgress(true, QStringLiteral("Другое"));
    EXPECT_EQ(window(), pDialog.data());
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Применение инструмента \"Резкость\""));

    m_pFrame->updateProgress(0.25);
    EXPECT_DOUBLE_EQ(pDialog->fraction(), 0.25);
    m_pFrame->slot_setProgressLabel(QStringLiteral("Сохранение"));
    // The label may be set by a posted event, as it is for workers, so pending events are
    // delivered before the text is read. The fraction above could be read at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Сохранение"));

    m_pFrame->slot_showProgress(false, QString());
    // The frame lets go of the window at once, while the dialog itself is hidden and lives on
    // until the deferred deletion.
    EXPECT_EQ(m_pFrame->progressWindow(), nullptr);
    ASSERT_FALSE(pDialog.isNull()) << "deleted on a later pass";
    EXPECT_FALSE(pDialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pDialog.isNull());

    // Hiding again, and reports without a window, do nothing.
    m_pFrame->slot_showProgress(false, QString());
    m_pFrame->updateProgress(0.5);
    m_pFrame->slot_Progress(0.5);
    m_pFrame->slot_disableCancelProgress(true);
    // Disabling the cancel without a window is not remembered, so it cannot carry over into the
    // next run.
    EXPECT_FALSE(m_pFrame->isCancelDisabled());
}

TEST_F(CProgressFrameTest, AFrameDestroyedWithItsProgressWindowOpenTakesTheWindowAlong)
{
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    QPointer<CProgressDialog> pDialog = window();
    ASSERT_TRUE(pDialog);
    // No deferred events are sent here: the dialog is a child of the frame and is destroyed
    // together with it.
    m_pFrame.reset();
    EXPECT_TRUE(pDialog.isNull());
}

TEST_F(CProgressFrameTest, AFiltersOwnProgressIsCutToAWholePercentAndHeldInRange)
{
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    ASSERT_TRUE(window());
    // The value is cut and not rounded: 0.999 gives 99 and 0.0149, being 1.49 percent, gives 1.
    // Results outside the range are held at its ends, so 1.7 gives 100 and -0.2 gives 0.
    const std::pair<double, int> cases[] = {{0.999, 99}, {1.7, 100}, {-0.2, 0}, {0.5, 50}, {0.0149, 1}};
    for (const auto& [dProgress, nValue] : cases)
    {
        m_pFrame->slot_Progress(dProgress);
        EXPECT_EQ(window()->progressBar()->value(), nValue) << dProgress;
    }
}

TEST_F(CProgressFrameTest, CancelAndEscapeStopTheRunOnceEachUntilCancellingIsDisabled)
{
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    CProgressDialog* pDialog = window();
    ASSERT_TRUE(pDialog);

    QTest::mouseClick(pDialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(stopsSent(), 1);
    QTest::keyClick(pDialog, Qt::Key_Escape);
    EXPECT_EQ(stopsSent(), 2);

    // Escape may have hidden the dialog. It is shown again so that the visibility check below
    // means something.
    pDialog->show();
    m_pFrame->slot_disableCancelProgress(true);
    EXPECT_TRUE(m_pFrame->isCancelDisabled());
    EXPECT_TRUE(pDialog->isCancelDisabled());
    // Five ways to cancel are tried while cancelling is disabled: the button, Escape, closing the
    // window, the dialog's slot and the frame's slot. None may send a stop, so the count stays at
    // 2.
    QTest::mouseClick(pDialog->cancelButton(), Qt::LeftButton);
    QTest::keyClick(pDialog, Qt::Key_Escape);
    EXPECT_FALSE(pDialog->close());
    pDialog->on_pb_Cancel_clicked();
    m_pFrame->slot_Progress_Cancel();
    EXPECT_EQ(stopsSent(), 2);
    EXPECT_TRUE(pDialog->isVisible());

    // A new run may be cancelled again.
    m_pFrame->slot_showProgress(false, QString());
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    EXPECT_FALSE(m_pFrame->isCancelDisabled());
    // The window is fetched again because pDialog points to the one of the previous run.
    QTest::mouseClick(window()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(stopsSent(), 3);
}

TEST_F(CProgressFrameTest, WorkersReportThroughTheFrameWithoutTouchingTheWindowsWidgets)
{
    m_pFrame->slot_showProgress(true, QStringLiteral("Резкость"));
    CProgressDialog* pDialog = window();
    ASSERT_TRUE(pDialog);
    pDialog->stop(); // no ticks while the workers run: the indicator must stay as it is
    const QString strLabel = pDialog->label()->text();
    std::vector<std::unique_ptr<QThread>> workers;
    // Each worker reports 100 fractions and sets the label four times, at 25, 50, 75 and 100. Only
    // the last worker disables the cancel.
    for (int nWorker = 0; nWorker < 4; ++nWorker)
        workers.emplace_back(QThread::create(
            [this, nWorker]
            {
                for (int i = 1; i <= 100; ++i)
                {
                    m_pFrame->updateProgress(i / 100.0);
                    if (i % 25 == 0)
                        m_pFrame->slot_setProgressLabel(QStringLiteral("Поток %1").arg(nWorker));
                }
                if (nWorker == 3)
                    m_pFrame->slot_disableCancelProgress(true);
            }));
    for (auto& pWorker : workers)
        pWorker->start();
    // Waiting blocks this thread without handling events, so whatever the workers posted to the
    // widgets is still undelivered at the checks below.
    for (auto& pWorker : workers)
        ASSERT_TRUE(pWorker->wait(30000));

    // The fraction and the cancel flag are plain state that can be read at once. The smallest
    // report is 0.01, so any order of the workers leaves a value above 0.
    EXPECT_GT(pDialog->fraction(), 0.0);
    EXPECT_EQ(pDialog->label()->text(), strLabel);
    EXPECT_EQ(pDialog->progressBar()->maximum(), 0);
    EXPECT_TRUE(pDialog->isEnabled());
    EXPECT_TRUE(m_pFrame->isCancelDisabled());

    QCoreApplication::processEvents();
    // Which worker set the label last is not determined, so only the common beginning is compared.
    EXPECT_TRUE(pDialog->label()->text().startsWith(QStringLiteral("Поток ")))
        << pDialog->label()->text().toStdString();
    EXPECT_FALSE(pDialog->isEnabled());
}

TEST(MainWindow, WithoutAProgressWindowMakerAFrameShowsNoProgressWindow)
{
    // The maker is shared by all frames, so it is registered again at the end; otherwise later
    // tests would get no progress window.
    CMainWindow::setProgressWindowMaker({});
    CMainWindow frame;
    frame.slot_showProgress(true, QStringLiteral("Резкость"));
    EXPECT_EQ(frame.progressWindow(), nullptr);
    frame.slot_Progress(0.5);
    frame.slot_showProgress(false, QString());
    CProgressDialog::registerAsProgressWindow();
}
