/*
 * Checks how the command manager starts, ends and cleans up filter runs, uploads and imports, and
 * what it reports about the current frame. A filter run starts from a test frame, passes through a
 * journalling factory into a processor that the manager keeps under that frame, and comes back as
 * progress and finished calls which the frame records. The upload and import tests emit the
 * signals of processes and frames straight into the manager's slots, so no service is needed. All
 * tests share one manager, so the fixtures take back their factories and frames, and deferred
 * deletions are delivered by hand before an object is expected to be gone.
 */
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CImageProcessor.h"
#include "Import/CImportImages.h"
#include "Integration/CFrameImzel.h"
#include "Integration/CFramePelto.h"
#include "Integration/CTarvikImzelProcess.h"
#include "MainFrame/CFilterRunFactory.h"
#include "Integration/PeltoArchive/CFrame.h"
#include "MainFrame/FrameCreators.h"
#include "Browser/Frame/CBrowserFrame.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace
{
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// The processor the bus keeps for the frame (command 39), null when none.
CImageProcessor* processorOf(CMainWindow* pFrame)
{
    // The slot is argument and result in one: it goes in holding the frame, and the command writes
    // the processor or null over it.
    void* pSlot = pFrame;
    bus().runCommand(QLM::CMD_GET_FRAME_PROCESSOR, false, &pSlot, false);
    return static_cast<CImageProcessor*>(pSlot);
}

// The program's factory, with the recording filter for its command and a journal of the bus's calls.
class CJournalFactory : public CFilterRunFactory
{
public:
    CAbstractImageFilter* createFilter(QLM::CMD_IDS eCmd) override
    {
        // Other commands go to the program's factory without an entry, so "filter" in the journal
        // always means the recording filter.
        if (eCmd != tz::test::CRecordingFilter::c_eId)
            return CFilterRunFactory::createFilter(eCmd);
        m_lstJournal << QStringLiteral("filter");
        // The filter gets a pointer to the factory's own setup, so the factory has to outlive the
        // filters it makes.
        return new tz::test::CRecordingFilter(&m_setup);
    }
    CImageProcessor* createProcessor(const QList<ImageItemContainer>& lstImages, CAbstractImageFilter* pFilter,
                                     CMainWindow* pFrame) override
    {
        CImageProcessor* p = CFilterRunFactory::createProcessor(lstImages, pFilter, pFrame);
        // Added before the journal line, because indexOf() would give -1 for an unknown processor.
        // The first one made is "create:0", the second "create:1", and later entries use the same
        // numbers.
        m_lstProcessors << p;
        m_lstAlive << QPointer<CImageProcessor>(p);
        m_lstJournal << QStringLiteral("create:%1").arg(m_lstProcessors.indexOf(p));
        return p;
    }
    void cancelFilter(CImageProcessor* p, bool bKeep) override
    {
        // Noted before the real call, so anything that call sets off in turn is journalled after
        // it. The pointer is only compared here, never followed.
        m_lstJournal << QStringLiteral("cancel:%1").arg(m_lstProcessors.indexOf(p));
        CFilterRunFactory::cancelFilter(p, bKeep);
    }
    void release(CImageProcessor* p) override
    {
        m_lstJournal << QStringLiteral("release:%1").arg(m_lstProcessors.indexOf(p));
        CFilterRunFactory::release(p);
    }
    void applyFilter(CImageProcessor* p) override
    {
        m_lstJournal << QStringLiteral("apply:%1").arg(m_lstProcessors.indexOf(p));
        CFilterRunFactory::applyFilter(p);
    }

    // Shared by the filters made here; usePanel() changes it before a run starts.
    tz::test::SFilterSetup m_setup;
    QStringList m_lstJournal;
    // Indexes the journal; the processors may be gone.
    QList<CImageProcessor*> m_lstProcessors;
    // These pointers go null when a processor is deleted, so TearDown can tell which ones are
    // still there to wait for.
    QList<QPointer<CImageProcessor>> m_lstAlive;
};

// Records the progress window's requests besides the frame contract.
class CProgressFrame : public tz::test::CRecordingFrame
{
public:
    // The entry joins direction and tool name: showing for the tool Негатив gives "show:Негатив",
    // and hiding with an empty name gives "hide:".
    void slot_showProgress(bool bShow, QString strToolName) override
    {
        m_lstProgress << QStringLiteral("%1:%2").arg(bShow ? "show" : "hide", strToolName);
        CRecordingFrame::slot_showProgress(bShow, strToolName);
    }
    // Counted from the base frame's own call journal, so a run that finishes twice shows as 2.
    int finishedCount() const { return int(calls().count(QStringLiteral("finished"))); }
    QStringList m_lstProgress;
};

// Answers the manager's message boxes with OK instead of showing them, so no test stops at a modal
// window. The runner holds a pointer to this object and is set for the whole program, so use one
// recorder at a time and let it go before the next is made.
class CBoxRecorder
{
public:
    CBoxRecorder()
    {
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                // Title and text are joined by a bar, so one string comparison covers both.
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                m_lstParents << box.parentWidget();
                return int(QMessageBox::Ok);
            });
    }
    ~CBoxRecorder() { CCmdManager::setMessageBoxRunner({}); }
    QStringList m_lstBoxes;
    QList<QWidget*> m_lstParents;
};

// Gives each test a catalogue folder, a recording frame and the journalling factory in place of
// the bus's own. TearDown has to end all runs before these members go, since the processors and
// filters refer to them.
class FilterRuns : public tz::test::CProviderTest
{
protected:
    static constexpr quint64 c_nFolder = 700;

    void SetUp() override
    {
        CProviderTest::SetUp();
        catalog().addFolder(c_nFolder, QStringLiteral("Фильтры"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The call returns the factory used so far, which TearDown puts back.
        m_pOldFactory = bus().setFilterRunFactory(&m_factory);
    }
    // The order matters: the run is stopped and its work waited for while the journalling factory
    // is still installed, queued calls are delivered next, and only then does the old factory
    // return. The deferred deletions come last.
    void TearDown() override
    {
        // The bus keys its runs by frame: none may outlive the frame.
        if (processorOf(&m_frame))
            bus().runCommand(QLM::CMD_STOP_FILTER, true, &m_frame, false);
        // Also covers processors the bus has already let go, such as a cancelled first run. A
        // filter still working after this point would read a setup that is about to be destroyed.
        for (const QPointer<CImageProcessor>& p : m_factory.m_lstAlive)
            if (p)
                p->waitFilter();
        QCoreApplication::processEvents();
        bus().setFilterRunFactory(m_pOldFactory);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Writes a real 64 by 48 PNG and catalogues it with the same size, so the file and its entry
    // agree. The id gives the file name, so calling it again with one id writes the same file
    // again.
    ImageItemContainer picture(quint64 nId)
    {
        const QString strName = QStringLiteral("f%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        // Not an ASSERT, because the fatal checks need a function that returns void.
        EXPECT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(QSize(64, 48)), strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, 64);
        catalog().setSortValue(nId, QLM::MF_HEIGHT, 48);
        return provider().imageItem(nId);
    }
    void selectPictures() { m_frame.setSelection({picture(1), picture(2)}); }
    // With the panel a run waits for OK or Cancel; without it the filter is applied with no
    // further input. Call it before run(), and keep the button names, since a test looks up
    // ButtonOK by name.
    void usePanel()
    {
        m_factory.m_setup.bGUI = true;
        m_factory.m_setup.form = tz::test::g_panelForm({{"QPushButton", "ButtonOK"}, {"QPushButton", "ButtonCancel"}});
    }
    void run() { bus().runCommand(tz::test::CRecordingFilter::c_eId, false, &m_frame, false); }

    // Declared before the frame, so it is destroyed after the frame.
    CJournalFactory m_factory;
    IFilterRunFactory* m_pOldFactory = nullptr;
    CProgressFrame m_frame;
};
} // namespace

TEST_F(FilterRuns, AnEmptySelectionIsToldAndMakesNoProcessor)
{
    CBoxRecorder boxes;
    run();
    ASSERT_EQ(boxes.m_lstBoxes.size(), 1);
    EXPECT_EQ(boxes.m_lstBoxes[0], QStringLiteral("Редактор|Невозможно применить инструмент 'Негатив' : не выбрано "
                                                  "ни одного изображения"));
    EXPECT_EQ(boxes.m_lstParents[0], &m_frame);
    // The filter is created before the selection is looked at, and the message can then name the
    // tool. No "create" entry follows, so the run ends there.
    EXPECT_EQ(m_factory.m_lstJournal, QStringList({"filter"}));
    EXPECT_EQ(processorOf(&m_frame), nullptr);
    EXPECT_EQ(m_frame.finishedCount(), 0);
}

// The panel keeps the first run open, so the second one meets it unfinished. The new filter is
// made first, then the old run is cancelled and released, and only then does the second processor
// appear.
TEST_F(FilterRuns, ASecondRunCancelsAndReleasesTheFirstBeforeStoringItsOwn)
{
    selectPictures();
    usePanel();
    run();
    CImageProcessor* pFirst = processorOf(&m_frame);
    ASSERT_NE(pFirst, nullptr);
    QPointer<CImageProcessor> pWatch(pFirst);
    run();
    EXPECT_EQ(m_factory.m_lstJournal,
              QStringList({"filter", "create:0", "filter", "cancel:0", "release:0", "create:1"}));
    // The first processor may be gone already; the null check comes first, so a deleted object is
    // not asked whether it was cancelled.
    EXPECT_TRUE(pWatch.isNull() || pFirst->isCanceled());
    EXPECT_EQ(processorOf(&m_frame), m_factory.m_lstProcessors.value(1));
    // The map held the first one's only reference: it goes on a later pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
}

TEST_F(FilterRuns, OkShowsTheProgressAndAppliesOnALaterPassThenFinishes)
{
    selectPictures();
    usePanel();
    run();
    CImageProcessor* pProcessor = processorOf(&m_frame);
    ASSERT_NE(pProcessor, nullptr);
    QPointer<CImageProcessor> pWatch(pProcessor);
    ASSERT_NE(m_frame.panel(), nullptr);
    CBoxRecorder boxes;
    m_frame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    // The panel reaches the processor queued: one pass delivers the OK, the application waits for the next.
    QCoreApplication::sendPostedEvents();
    // The progress window is asked for in the pass that delivers the OK, while the journal has no
    // "apply:0" yet, so the request always comes before the work.
    EXPECT_EQ(m_frame.m_lstProgress, QStringList({"show:Негатив"}));
    EXPECT_FALSE(m_factory.m_lstJournal.contains(QStringLiteral("apply:0")));

    // The wait runs the event loop, which the queued application needs, and gives up after 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.finishedCount() == 1; }, 20000));
    EXPECT_TRUE(boxes.m_lstBoxes.isEmpty()) << boxes.m_lstBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_frame.m_lstProgress, QStringList({"show:Негатив", "hide:"}));
    EXPECT_EQ(m_factory.m_lstJournal, QStringList({"filter", "create:0", "apply:0", "release:0"}));
    EXPECT_EQ(processorOf(&m_frame), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
    // One more pass shows that nothing left in the queue reports the end a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_frame.finishedCount(), 1);
}

// The setup is left without a panel, so the progress request is there as soon as run() returns,
// while the end still needs the event loop.
TEST_F(FilterRuns, AFilterWithoutPanelAppliesAtOnceOnTheNextPass)
{
    CBoxRecorder boxes;
    selectPictures();
    run();
    EXPECT_EQ(m_frame.m_lstProgress, QStringList({"show:Негатив"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.finishedCount() == 1; }, 20000));
    EXPECT_GT(m_factory.m_lstProcessors.size(), 0);
    EXPECT_EQ(m_frame.m_lstProgress.last(), QStringLiteral("hide:"));
}

TEST_F(FilterRuns, StopAndCancelEndTheRunAndFrameClosedKeepsIt)
{
    struct SCase
    {
        const char* pName;
        QLM::CMD_IDS eCmd;
        bool bChecked;
        QStringList lstProgress; // the progress requests afterwards
        bool bKept;              // command 39 still finds the processor
        int nFinished;
    };
    // Checked decides how a stop ends the run: true asks the frame to hide the progress, false
    // leaves the progress alone and takes the cancel road. Both finish once and drop the entry. A
    // closed frame does neither, so its processor stays and the finished count is 0.
    const SCase cases[] = {
        {"2001 finishes", QLM::CMD_STOP_FILTER, true, {"hide:"}, false, 1},
        {"2001 presses cancel", QLM::CMD_STOP_FILTER, false, {}, false, 1},
        {"2000 keeps the entry", QLM::CMD_FRAME_CLOSED, false, {}, true, 0},
    };
    for (const SCase& c : cases)
    {
        // A fresh frame for each case, because runs are kept by frame and the journals start empty
        // with it.
        CProgressFrame frame;
        frame.setSelection({picture(10)});
        usePanel();
        bus().runCommand(tz::test::CRecordingFilter::c_eId, false, &frame, false);
        CImageProcessor* pProcessor = processorOf(&frame);
        ASSERT_NE(pProcessor, nullptr) << c.pName;
        bus().runCommand(c.eCmd, c.bChecked, &frame, false);
        EXPECT_EQ(frame.m_lstProgress, c.lstProgress) << c.pName;
        EXPECT_EQ(processorOf(&frame) == pProcessor, c.bKept) << c.pName;
        EXPECT_EQ(frame.finishedCount(), c.nFinished) << c.pName;
        // This "hide:" is in the frame's general call journal and ends in the command id; it is
        // not the progress entry of the same beginning.
        if (!c.bChecked && c.eCmd == QLM::CMD_STOP_FILTER)
            EXPECT_TRUE(frame.calls().contains(QStringLiteral("hide:%1").arg(int(tz::test::CRecordingFilter::c_eId))))
                << c.pName;
        // The frame is destroyed at the end of this turn, so a run that was kept has to be ended
        // first.
        if (c.bKept)
        {
            // The run still ends through the bus.
            bus().runCommand(QLM::CMD_STOP_FILTER, true, &frame, false);
            EXPECT_EQ(processorOf(&frame), nullptr) << c.pName;
        }
        // Delivers what the run has queued while the frame is still alive.
        QCoreApplication::processEvents();
    }
}

TEST_F(FilterRuns, AFrameThatGoesDuringItsRunLetsItsProcessorGo)
{
    auto pFrame = std::make_unique<CProgressFrame>();
    pFrame->setSelection({picture(40)});
    usePanel();
    bus().runCommand(tz::test::CRecordingFilter::c_eId, false, pFrame.get(), false);
    QPointer<CImageProcessor> pProcessor = processorOf(pFrame.get());
    ASSERT_FALSE(pProcessor.isNull());
    // Only the address is needed later, as the key of the lookup. A stale entry under it could be
    // taken for the run of a new frame that happens to get the same address.
    CMainWindow* pGone = pFrame.get();
    pFrame.reset();
    // No events are handled between the reset and this check, so cancel and release both happen
    // while the frame is being destroyed.
    EXPECT_EQ(m_factory.m_lstJournal, QStringList({"filter", "create:0", "cancel:0", "release:0"}));
    EXPECT_EQ(processorOf(pGone), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pProcessor.isNull());
}

TEST_F(FilterRuns, BadFilterRequestsOnlyLogAnAssertion)
{
    CBoxRecorder boxes;
    struct SCase
    {
        QLM::CMD_IDS eCmd;
        bool bChecked;
        bool bFrame;
    };
    // The cases are a command 1024 that gives no run, a filter command without a frame, both forms
    // of stop and a frame closing where no run exists, and a stop without a frame.
    const SCase cases[] = {
        {QLM::CMD_IDS(1024), false, true},   {QLM::CMD_IDS(1013), false, false},   {QLM::CMD_STOP_FILTER, true, true},
        {QLM::CMD_STOP_FILTER, false, true}, {QLM::CMD_FRAME_CLOSED, false, true}, {QLM::CMD_STOP_FILTER, true, false},
    };
    selectPictures();
    for (const SCase& c : cases)
    {
        // Made anew for each case, so an assertion logged by an earlier one cannot satisfy this
        // check.
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        EXPECT_EQ(bus().runCommand(c.eCmd, c.bChecked, c.bFrame ? &m_frame : nullptr, false), 0) << int(c.eCmd);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT("))) << int(c.eCmd);
    }
    EXPECT_TRUE(boxes.m_lstBoxes.isEmpty());
    EXPECT_TRUE(m_factory.m_lstProcessors.isEmpty());
    EXPECT_EQ(m_frame.finishedCount(), 0);
    // Command 39 without data does nothing; for a frame without a run it writes null.
    EXPECT_EQ(bus().runCommand(QLM::CMD_GET_FRAME_PROCESSOR, false, nullptr, false), 0);
    EXPECT_EQ(processorOf(&m_frame), nullptr);
    // The filter commands are the bus's own.
    bus().setCommandHandler(QLM::CMD_IDS(1013), [](bool, void*) { return 7; });
    // The handler's 7 would show in the return value; the 0 below means that the manager answered
    // the stop itself.
    bus().setCommandHandler(QLM::CMD_STOP_FILTER, [](bool, void*) { return 7; });
    EXPECT_EQ(bus().runCommand(QLM::CMD_STOP_FILTER, true, &m_frame, false), 0);
}

TEST_F(FilterRuns, OnlyPicturesWhoseFilesStillExistAreKept)
{
    ImageItemContainer a = picture(30);
    ImageItemContainer b = picture(31);
    ImageItemContainer c = picture(32);
    ASSERT_TRUE(QFile::remove(b->name(true)));
    // The pictures go in as 32, 31, 30, and the file of 31 is gone. The result 32, 30 shows that
    // the given order is kept and not sorted by id.
    const QList<ImageItemContainer> lstKept = bus()._filterExistingImages({c, b, a});
    ASSERT_EQ(lstKept.size(), 2);
    EXPECT_EQ(lstKept[0]->id(), 32u);
    EXPECT_EQ(lstKept[1]->id(), 30u);
}

namespace
{
// An upload process that notes the album it had when its upload began.
class CNotingProcess : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    // Does not call the base class, so nothing is sent and no end is signalled; the tests emit
    // signal_Done themselves.
    void uploadBegin(QWidget* pParent) override
    {
        m_lstBegun << albumId();
        m_pParent = pParent;
    }
    QList<quint64> m_lstBegun;
    QWidget* m_pParent = nullptr;
};

// The export frame's own client, which here signs in nowhere.
class CQuietClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    // Left empty, so a frame opened by a test neither asks for a login nor reports a result of its
    // own.
    void authBegin(QWidget*, const QString&) override {}
};

// Opens the program's real frames, but with clients that stay quiet. It needs a living frame
// manager, so its tests have to run before the one that destroys it.
class Uploads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_installFrameCreators();
        INTEGRATION::CFrame_Base::setClientFactory([](int nOperation) { return new CQuietClient(nOperation); });
        // The archive frame has a client factory apart from the one of the export frames, so both
        // have to be set.
        INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory([](int nOperation) { return new CQuietClient(nOperation); });
    }
    void TearDown() override
    {
        INTEGRATION::CFrame_Base::setClientFactory(nullptr);
        INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory(nullptr);
        CFrameManager* pFrames = bus().frameManager();
        // Goes through the whole id range, because the slots open frames on their own, such as the
        // archive frame after operation 2. Deleting null is harmless, so ids without a frame need
        // no check.
        for (int nId = QLM::FRAME_LAST; nId >= QLM::FRAME_FIRST; --nId)
            delete pFrames->frame<QWidget>(QLM::FRAMEID(nId));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Joins a process to the bus by hand. These string-based connections are checked only at run
    // time, so a renamed signal or slot still compiles and shows up as a failed test.
    void connectAuth(CTarvikImzelProcess* pProcess)
    {
        QObject::connect(pProcess, SIGNAL(signal_Auth(bool)), &bus(), SLOT(slot_TarvikImzelAuth(bool)));
        QObject::connect(pProcess, SIGNAL(signal_Done(bool)), &bus(), SLOT(slot_TarvikImzelDone(bool)));
    }
};
} // namespace

TEST_F(Uploads, AFailedSignInClearsTheFlagAndDeletesTheProcessLater)
{
    auto* pProcess = new CNotingProcess(0);
    QPointer<QObject> pWatch(pProcess);
    connectAuth(pProcess);
    bus().setUploadActive(true);
    emit pProcess->signal_Auth(false);
    EXPECT_FALSE(bus().isUploadActive());
    // The process is still inside its own signal when the slot runs, so it must survive until the
    // emit returns; its deletion waits for a later pass.
    EXPECT_FALSE(pWatch.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWatch.isNull());
    EXPECT_EQ(bus().frameManager()->count(), 0);
}

TEST_F(Uploads, AManualSignInShowsTheExportFrameWithThePicturesAndEndsWithIt)
{
    struct SCase
    {
        int nOperation;
        QLM::FRAMEID eFrame;
    };
    for (const SCase c : {SCase{0, QLM::FRAME_IMZEL}, SCase{1, QLM::FRAME_PELTO}})
    {
        ASSERT_TRUE(bus().frameManager()->activate(QLM::FRAME_BROWSER, true));
        auto* pProcess = new CNotingProcess(c.nOperation);
        QPointer<QObject> pWatch(pProcess);
        // With modal progress set, a good sign-in leads to the export frame and no upload begins.
        // The automatic test below leaves it off, and there operations 0 and 1 begin inside the
        // signal.
        pProcess->setModalProgress();
        pProcess->setItems({ImageItemContainer(new CImageItem(1), false), ImageItemContainer(new CImageItem(2), false),
                            ImageItemContainer(new CImageItem(3), false)});
        connectAuth(pProcess);
        bus().setUploadActive(true);
        emit pProcess->signal_Auth(true);

        EXPECT_TRUE(bus().frameManager()->frame<CBrowserFrame>(QLM::FRAME_BROWSER)->isLoginShown());
        EXPECT_EQ(bus().currentFrameId(), c.eFrame);
        auto* pExport = bus().frameManager()->frame<INTEGRATION::CFrame_Base>(c.eFrame);
        ASSERT_NE(pExport, nullptr);
        EXPECT_EQ(pExport->images().size(), 3);
        EXPECT_TRUE(pProcess->m_lstBegun.isEmpty());
        EXPECT_TRUE(bus().isUploadActive());
        // Even with deferred deletions delivered the process stays: it is tied to the export frame
        // until that frame reports its end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(pWatch.isNull());

        emit pExport->signal_Exported();
        EXPECT_FALSE(bus().isUploadActive());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pWatch.isNull());
        // Removed by hand, so the next operation starts without this frame.
        delete pExport;
    }
}

TEST_F(Uploads, AutomaticUploadsTakeTheLastAlbumAndOtherOperationsEnd)
{
    // The settings store, over a catalogue in the test's own profile.
    ASSERT_TRUE(tz::test::prepareUndoServices());
    SImzelSession session;
    session.strLogin = QStringLiteral("anna");
    session.lstCookies = {QByteArray("c=1")};
    CSettings::getInstance().storeImzelSession(session);
    CSettings::getInstance().setImzelAlbumId(77);
    // Makes sure that 77 was really stored for this session; otherwise the table below would fail
    // for the wrong reason.
    ASSERT_EQ(CSettings::getInstance().imzelAlbumId(QString()), 77);
    ASSERT_TRUE(bus().frameManager()->activate(QLM::FRAME_BROWSER, true));

    struct SCase
    {
        int nOperation;
        QList<quint64> lstBegun;
        bool bUploadActive;
        bool bDeleted;
        int nFrames;
    };
    // Operations 0 and 1 begin with album 77 and stay active. Operations 2 and 5 end at once, and
    // 3 stays active without an upload. The frame count rises from 1 to 2 at operation 2 and keeps
    // that value, since the frames stay open between cases, so the order of the rows matters.
    const SCase cases[] = {
        {0, {77}, true, false, 1}, {1, {77}, true, false, 1}, {2, {}, false, true, 2},
        {5, {}, false, true, 2},   {3, {}, true, false, 2},
    };
    for (const SCase& c : cases)
    {
        auto* pProcess = new CNotingProcess(c.nOperation);
        QPointer<QObject> pWatch(pProcess);
        connectAuth(pProcess);
        bus().setUploadActive(true);
        emit pProcess->signal_Auth(true);
        EXPECT_EQ(pProcess->m_lstBegun, c.lstBegun) << c.nOperation;
        if (!c.lstBegun.isEmpty())
            EXPECT_EQ(pProcess->m_pParent, bus().frameManager()->frame<QWidget>()) << c.nOperation;
        EXPECT_EQ(bus().isUploadActive(), c.bUploadActive) << c.nOperation;
        EXPECT_EQ(bus().frameManager()->count(), c.nFrames) << c.nOperation;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(pWatch.isNull(), c.bDeleted) << c.nOperation;
        // For operations 2 and 5 the process is already deleted here, so pProcess may be used only
        // behind this check.
        if (!pWatch.isNull())
        {
            // The end of the upload deletes it and clears the flag.
            emit pProcess->signal_Done(true);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(pWatch.isNull()) << c.nOperation;
            EXPECT_FALSE(bus().isUploadActive()) << c.nOperation;
        }
    }
    EXPECT_NE(bus().frameManager()->frame<QWidget>(QLM::FRAME_PELTO_FILES), nullptr);
    CSettings::getInstance().clearImzelSession();
}

TEST_F(Uploads, ImportEndsClearTheFlagAndAFinishedImportClosesItsFrame)
{
    ASSERT_TRUE(bus().frameManager()->activate(QLM::FRAME_BROWSER, true));
    ASSERT_TRUE(bus().frameManager()->activate(QLM::FRAME_IMPORT, true));
    auto* pImport = bus().frameManager()->frame<CImportImages>(QLM::FRAME_IMPORT);
    ASSERT_NE(pImport, nullptr);
    QObject::connect(pImport, SIGNAL(signal_Imported()), &bus(), SLOT(slot_Imported()));
    QObject::connect(pImport, SIGNAL(signal_ImportClose()), &bus(), SLOT(slot_ImportClose()));

    bus().setImportActive(true);
    // Closing ends the import but leaves the frame visible; the finished import further down hides
    // it as well.
    emit pImport->signal_ImportClose();
    EXPECT_FALSE(bus().isImportActive());
    EXPECT_TRUE(pImport->isVisible());

    bus().setImportActive(true);
    emit pImport->signal_Imported();
    EXPECT_FALSE(bus().isImportActive());
    EXPECT_FALSE(pImport->isVisible());
    // The frame is hidden at once, but it leaves the frame manager only in a later pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(bus().frameManager()->frame<QWidget>(QLM::FRAME_IMPORT), nullptr);

    // A finished scan ends the import too, so that the next one is not refused.
    bus().setImportActive(true);
    // Called by name and from the same thread, so the slot has run by the time the flag is read.
    QMetaObject::invokeMethod(&bus(), "slot_Scanned");
    EXPECT_FALSE(bus().isImportActive());
}

// Has to stay the last test here: destroy() leaves the shared bus without a frame manager, and the
// fixtures above use that manager without checking for null.
TEST(CmdManagerFrames, CurrentFrameIdIsZeroWithoutFramesAndWithoutAManager)
{
    // Holds only if earlier tests have left no frame open.
    EXPECT_EQ(bus().currentFrameId(), QLM::FRAME_INVALID);
    g_installFrameCreators();
    ASSERT_TRUE(bus().frameManager()->activate(QLM::FRAME_VIEWER, true));
    EXPECT_EQ(bus().currentFrameId(), QLM::FRAME_VIEWER);
    QPointer<QWidget> pViewer = bus().frameManager()->frame<QWidget>();
    bus().destroy();
    EXPECT_EQ(bus().frameManager(), nullptr);
    EXPECT_EQ(bus().currentFrameId(), QLM::FRAME_INVALID);
    // No deferred deletions are delivered first, so destroy() itself has to delete the viewer.
    EXPECT_TRUE(pViewer.isNull());
}
