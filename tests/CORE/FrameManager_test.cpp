/*
 * Drives a frame manager, mostly with fake windows, and checks which frame is current, which was
 * last active and what stays booked as frames are opened, closed, focused and deleted. The manager
 * asks a creator registered per number for a missing frame, so the fixture registers one for each
 * number and counts the calls. An ordinary close is booked on the next pass of the event loop, so
 * the tests close, process events and then look. The editor differs: it leaves only when its
 * object is destroyed.
 */
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Browser/Frame/CBrowserFrame.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "Tasks/CActionProcessor.h"
#include "Viewer/Frame/CFrame.h"
#include "support/BlockingTask.h"
#include "support/TestEnvironment.h"
#include "tools/TIfaceContainer.h"

namespace
{
// A frame of any number, which may refuse its close or carry a wrong number. Like every frame of the
// program it ends itself once closed.
class CFakeFrame : public CMainWindow
{
    Q_OBJECT

public:
    explicit CFakeFrame(int nProperty)
    {
        // The manager compares this number with the one it asked for and keeps no frame that
        // differs.
        setProperty(QLM::FRAMEID_PROPERTY, nProperty);
        setAttribute(Qt::WA_DeleteOnClose);
    }
    bool m_bRefuse = false;

protected:
    void closeEvent(QCloseEvent* pEvent) override
    {
        if (m_bRefuse)
            pEvent->ignore();
        else
            pEvent->accept();
    }
};

// A picture load as the task runner sees one.
class CFakePictureLoad : public CAbstractTask
{
public:
    bool onStart(void*) override { return true; }
    int onTick(void*) override { return 0; }
    void onEnd(void*) override {}
    // Marks the task as the kind that activate() takes out of the queues.
    bool isImageItemTask() const override { return true; }
};

class FrameManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int nId = QLM::FRAME_FIRST; nId <= QLM::FRAME_LAST; ++nId)
            m_manager.setCreator(QLM::FRAMEID(nId),
                                 [this, nId]
                                 {
                                     // Counts creator calls, so activating a frame that is already
                                     // open must leave the number unchanged.
                                     ++m_nCreated[nId];
                                     return new CFakeFrame(nId);
                                 });
    }
    void TearDown() override
    {
        // Closes still waiting to be booked are handled first, then the deletions of closed
        // frames, both while m_manager still exists.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CFakeFrame* fake(QLM::FRAMEID eId) { return m_manager.frame<CFakeFrame>(eId); }
    // Closes the frame as its close button does and lets the manager book it on the next pass.
    void closeFrame(QLM::FRAMEID eId)
    {
        ASSERT_NE(fake(eId), nullptr);
        fake(eId)->close();
        QCoreApplication::processEvents();
    }
    // Calls the manager's focus slot by name, without a real focus change; the direct connection
    // has it finished on return.
    void focusInto(QWidget* pOld, QWidget* pNow)
    {
        QMetaObject::invokeMethod(&m_manager, "_slot_focusChanged", Qt::DirectConnection, Q_ARG(QWidget*, pOld),
                                  Q_ARG(QWidget*, pNow));
    }

    CFrameManager m_manager;
    int m_nCreated[QLM::FRAME_LAST + 1] = {};
};
} // namespace

TEST_F(FrameManager, ActivateCreatesOnceAndDropsTheQueuedPictureLoads)
{
    // Every worker is held, so the loads queued behind them are still waiting at the switch.
    CActionProcessor& runner = CActionProcessor::getInstance();
    QList<TIfaceContainer<tz::test::CBlockingTask>> lstBlockers;
    for (int i = 0; i < runner.workerCount(); ++i)
    {
        TIfaceContainer<tz::test::CBlockingTask> pBlocker(new tz::test::CBlockingTask, false);
        // The index pins one blocker to each worker. waitStarted() makes sure it occupies the
        // worker before the picture loads are queued.
        runner.addTaskTo(pBlocker.getIface(), nullptr, i);
        ASSERT_TRUE(pBlocker->waitStarted());
        lstBlockers.append(pBlocker);
    }
    TIfaceContainer<CFakePictureLoad> pLoad(new CFakePictureLoad, false);
    for (int i = 0; i < 3; ++i)
        runner.addTask(pLoad.getIface(), reinterpret_cast<void*>(quintptr(i + 1)));
    // One reference is held by pLoad and one by each of the three queue entries: 1 + 3 = 4. After
    // the switch it is back to 1, so the entries gave up their references too.
    ASSERT_EQ(pLoad->ref(), 4);

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    EXPECT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    EXPECT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    EXPECT_EQ(m_nCreated[QLM::FRAME_BROWSER], 1);
    EXPECT_EQ(m_manager.count(), 1);
    EXPECT_TRUE(fake(QLM::FRAME_BROWSER)->isVisible());
    EXPECT_TRUE(capture.contains(QStringLiteral("CFrameManager::activate CImageItem removed from AP")));
    EXPECT_EQ(pLoad->ref(), 1);
    for (int i = 0; i < runner.workerCount(); ++i)
        EXPECT_EQ(runner.conveyor(i)->queueSize(), 0) << i;

    // The workers stay blocked until here, so the loads can have left the queues only by being
    // dropped, not by running.
    for (auto& pBlocker : lstBlockers)
        pBlocker->releaseConveyor();
}

TEST_F(FrameManager, ShownFramesBecomeCurrentAndAFrameIsFoundByItsClass)
{
    m_manager.setCreator(QLM::FRAME_BROWSER, [] { return new CBrowserFrame; });
    m_manager.setCreator(QLM::FRAME_VIEWER, [] { return new VIEWER::CFrame; });
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_INVALID);
    EXPECT_EQ(m_manager.frame<QWidget>(), nullptr);

    ASSERT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    // With no earlier current frame the first one is both current and last active. When the viewer
    // then takes over, the browser it replaces stays as the last active.
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_BROWSER);
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_VIEWER, true));
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_VIEWER);
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_BROWSER);

    // Without a number the lookup takes the current frame, here the viewer, and answers null if it
    // is not of the requested class. Asking for a base class such as CMainWindow also succeeds.
    EXPECT_EQ(m_manager.frame<CBrowserFrame>(), nullptr);
    EXPECT_NE(m_manager.frame<VIEWER::CFrame>(), nullptr);
    EXPECT_NE(m_manager.frame<CMainWindow>(), nullptr);
    EXPECT_NE(m_manager.frame<CBrowserFrame>(QLM::FRAME_BROWSER), nullptr);
    EXPECT_EQ(m_manager.frame<VIEWER::CFrame>(QLM::FRAME_BROWSER), nullptr);
    EXPECT_EQ(m_manager.frame<QWidget>(QLM::FRAME_PRINTER), nullptr);
    // Looking a number up makes no entry.
    EXPECT_EQ(m_manager.count(), 2);

    // Shown without bShow: on screen, but the current frame stays.
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_PELTO_FILES, false));
    EXPECT_TRUE(m_manager.frame<QWidget>(QLM::FRAME_PELTO_FILES)->isVisible());
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_VIEWER);
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_BROWSER);
}

TEST_F(FrameManager, FirstFrameShownWithoutFrontBecomesOnlyTheLastActive)
{
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_PELTO_FILES, false));
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_INVALID);
    // No frame was last active yet, so this one takes the place although it was not brought to the
    // front. In the test above the place was already taken and stayed with the browser.
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_PELTO_FILES);
}

TEST_F(FrameManager, BadNumbersAndWrongPropertiesKeepNothing)
{
    struct SCase
    {
        int nId;
        int nProperty; // what the creator's frame carries; -1: no creator is asked
    };
    const SCase cases[] = {
        {10, -1}, {0, -1}, {-3, -1}, {QLM::FRAME_PRINTER, QLM::FRAME_VIEWER}, {QLM::FRAME_IMPORT, 0}};
    for (const SCase& c : cases)
    {
        QPointer<QWidget> pMade;
        if (c.nProperty >= 0)
            m_manager.setCreator(QLM::FRAMEID(c.nId),
                                 [&pMade, c]
                                 {
                                     pMade = new CFakeFrame(c.nProperty);
                                     return pMade.data();
                                 });
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        EXPECT_FALSE(m_manager.activate(QLM::FRAMEID(c.nId), true)) << c.nId;
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << c.nId;
        EXPECT_EQ(m_manager.count(), 0) << c.nId;
        EXPECT_EQ(m_manager.currentView(), QLM::FRAME_INVALID) << c.nId;
        // No events are processed in this loop, so a rejected frame must be deleted before
        // activate() returns.
        EXPECT_TRUE(pMade.isNull()) << c.nId;
    }
}

TEST_F(FrameManager, AClosedFrameBringsTheRightOneBack)
{
    using F = QLM::FRAMEID;
    struct SCase
    {
        const char* pName;
        QList<F> lstOpened;     // activated in this order, each brought to the front
        QList<F> lstClosed;     // closed in this order by their close button
        const char* pSkipFrame; // "viewer": the viewer closes with "__skipWndRestore"
        F eCurrent;             // the current frame afterwards
        int nCount;
    };
    // In the third row 1, 4 and 2 are opened, so 4 is last active while 2 is current. Closing 4
    // first leaves no last active frame to return to, so closing 2 brings back the lowest open
    // number, 1. In the second row 4 is still open, so it returns and two frames remain.
    const SCase cases[] = {
        {"viewer back to browser", {F(1), F(2)}, {F(2)}, nullptr, F(1), 1},
        {"viewer back to the last-active print frame", {F(1), F(4), F(2)}, {F(2)}, nullptr, F(4), 2},
        {"last active gone: the lowest number", {F(1), F(4), F(2)}, {F(4), F(2)}, nullptr, F(1), 1},
        {"import: nothing comes back", {F(1), F(5)}, {F(5)}, nullptr, F(5), 1},
        {"viewer switching by itself", {F(1), F(2)}, {F(2)}, "viewer", F(2), 1},
        {"a frame that was not current", {F(1), F(2), F(9)}, {F(1)}, nullptr, F(9), 2},
        {"the last frame", {F(1)}, {F(1)}, nullptr, F(0), 0},
    };
    for (const SCase& c : cases)
    {
        CFrameManager manager;
        for (int nId = QLM::FRAME_FIRST; nId <= QLM::FRAME_LAST; ++nId)
            manager.setCreator(QLM::FRAMEID(nId), [nId] { return new CFakeFrame(nId); });
        for (F eId : c.lstOpened)
            ASSERT_TRUE(manager.activate(eId, true)) << c.pName;
        // Set before the close, so that the mark is in place whenever the manager books the
        // departure.
        if (c.pSkipFrame)
            manager.frame<QWidget>(QLM::FRAME_VIEWER)->setProperty(QLM::SKIP_WND_RESTORE_PROPERTY, true);
        for (F eId : c.lstClosed)
        {
            manager.frame<QWidget>(eId)->close();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(manager.currentView(), c.eCurrent) << c.pName;
        EXPECT_EQ(manager.count(), c.nCount) << c.pName;
        for (F eId : c.lstClosed)
            EXPECT_EQ(manager.frame<QWidget>(eId), nullptr) << c.pName;
        // The current number may name a frame that is gone, as in the import and skip rows, so
        // visibility is checked only where a frame is found.
        if (c.nCount > 0 && manager.frame<QWidget>(c.eCurrent))
        {
            EXPECT_TRUE(manager.frame<QWidget>(c.eCurrent)->isVisible()) << c.pName;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FrameManager, TheEditorLeavesOnlyWithItsObject)
{
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_VIEWER, true));
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_EDITOR, true));
    // An editor whose object outlives its close.
    fake(QLM::FRAME_EDITOR)->setAttribute(Qt::WA_DeleteOnClose, false);
    fake(QLM::FRAME_EDITOR)->close();
    QCoreApplication::processEvents();
    // A closed editor still counts: 3 frames are booked until the object itself is destroyed.
    EXPECT_EQ(m_manager.count(), 3);

    // Switching back to the viewer by itself: the manager brings nothing back.
    fake(QLM::FRAME_EDITOR)->setProperty(QLM::SKIP_WND_RESTORE_PROPERTY, true);
    delete fake(QLM::FRAME_EDITOR);
    EXPECT_EQ(m_manager.count(), 2);
    // The number stays at the editor although its object is gone, so the lookup of the current
    // frame finds nothing.
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_EDITOR);
    EXPECT_EQ(m_manager.frame<QWidget>(), nullptr);

    // Without the mark the viewer, the last active, comes back.
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_EDITOR, true));
    EXPECT_EQ(m_nCreated[QLM::FRAME_EDITOR], 2);
    // Reopening the editor while its number was still current left the viewer as last active, so
    // there is a frame to return to.
    delete fake(QLM::FRAME_EDITOR);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_VIEWER);
}

TEST_F(FrameManager, ARefusedCloseKeepsTheFrameForTheNextActivate)
{
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_PRINTER, true));
    fake(QLM::FRAME_PRINTER)->m_bRefuse = true;
    closeFrame(QLM::FRAME_PRINTER);
    // A refused close changes neither the count nor the current frame, and the next activate
    // reuses the same object, so the creator count stays at 1.
    EXPECT_EQ(m_manager.count(), 2);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_PRINTER);
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_PRINTER, true));
    EXPECT_EQ(m_nCreated[QLM::FRAME_PRINTER], 1);

    // Once it lets itself close it is forgotten, and the next activate makes a new one.
    fake(QLM::FRAME_PRINTER)->m_bRefuse = false;
    // Kept after its close, so that its object goes only after the successor is made.
    fake(QLM::FRAME_PRINTER)->setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<QWidget> pOld = fake(QLM::FRAME_PRINTER);
    closeFrame(QLM::FRAME_PRINTER);
    EXPECT_EQ(m_manager.count(), 1);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_PRINTER, true));
    EXPECT_EQ(m_nCreated[QLM::FRAME_PRINTER], 2);
    // The old object going later takes nothing of its successor with it.
    ASSERT_FALSE(pOld.isNull());
    // Both objects carry FRAME_PRINTER, so the manager has to tell them apart by identity and not
    // by number.
    delete pOld.data();
    EXPECT_EQ(m_manager.count(), 2);
    EXPECT_NE(fake(QLM::FRAME_PRINTER), nullptr);
}

TEST_F(FrameManager, FocusFollowsFramesAndADialogKeepsTheCurrentOne)
{
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_VIEWER, true));
    // A child of the browser frame: focus on a widget inside a frame has to count as focus on that
    // frame.
    auto* pEdit = new QLineEdit(fake(QLM::FRAME_BROWSER));
    // The dialog has no parent and is no frame, so focus inside it must leave both the current and
    // the last active number alone.
    QDialog dialog;
    auto* pDialogEdit = new QLineEdit(&dialog);

    focusInto(fake(QLM::FRAME_VIEWER), pEdit);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_VIEWER);
    focusInto(pEdit, pDialogEdit);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_VIEWER);
    // The focus leaving the program changes nothing.
    focusInto(pDialogEdit, nullptr);
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    focusInto(nullptr, fake(QLM::FRAME_VIEWER));
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_VIEWER);
    EXPECT_EQ(m_manager.lastActive(), QLM::FRAME_BROWSER);
}

TEST(FrameManagerLife, DeletingTheManagerDeletesItsFramesWithoutBringingAnyBack)
{
    QList<QPointer<QWidget>> lstFrames;
    int nCreated = 0;
    {
        CFrameManager manager;
        for (int nId = QLM::FRAME_FIRST; nId <= QLM::FRAME_LAST; ++nId)
            manager.setCreator(QLM::FRAMEID(nId),
                               [nId, &nCreated]
                               {
                                   ++nCreated;
                                   return new CFakeFrame(nId);
                               });
        for (QLM::FRAMEID eId : {QLM::FRAME_BROWSER, QLM::FRAME_VIEWER, QLM::FRAME_EDITOR, QLM::FRAME_SLIDESHOW})
        {
            ASSERT_TRUE(manager.activate(eId, true));
            lstFrames.append(manager.frame<QWidget>(eId));
        }
        // A close still waiting for its bookkeeping when the manager goes.
        lstFrames.first()->close();
    }
    // The pending close must neither reach the destroyed manager nor bring a frame back; nCreated
    // staying at 4 shows that no creator was called again.
    QCoreApplication::processEvents();
    for (const QPointer<QWidget>& pFrame : lstFrames)
        EXPECT_TRUE(pFrame.isNull());
    EXPECT_EQ(nCreated, 4);
}

TEST(FrameManagerLife, UnderAPlainApplicationItNamesNoActivationWindow)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // Logging and capture must be set up before the manager, since it reports the missing
    // application while it is being constructed.
    CFrameManager manager;
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(m_pApplication) == 0")));
}

#include "FrameManager_test.moc"
