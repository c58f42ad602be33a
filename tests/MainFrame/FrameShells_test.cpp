/*
 * Builds the program's frames, directly and through a frame manager, and checks what the rest of
 * the program relies on: the number each carries as a property, its class, its interfaces and its
 * end after closing. Client factories and the message box runner are static, so tests that need
 * them set them before building frames and clear them afterwards. The last two tests cover the
 * upload process's starting state and the import frame's delayed refresh.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Browser/Frame/CBrowserFrame.h"
#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CMainWindow.h"
#include "Editor/Frame/CFrame.h"
#include "FrameInterfaces.h"
#include "Import/CImportImages.h"
#include "Integration/CFrameImzel.h"
#include "Integration/CFramePelto.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Integration/PeltoArchive/CFrame.h"
#include "MainFrame/FrameCreators.h"
#include "Print/CFrame.h"
#include "QLM.h"
#include "SlideShow/CFrame.h"
#include "Viewer/Frame/CFrame.h"

namespace
{
// One expected row: the frame's number, how to make it, whether it derives from CMainWindow, and
// the class name with its namespaces as the meta object reports it.
struct SFrameCase
{
    QLM::FRAMEID eId;
    std::function<QWidget*()> fnMake;
    bool bMainWindow;
    const char* pClassName;
};

// The frames' own clients sign in nowhere here.
struct CQuietClient : CTarvikImzelProcess
{
    using CTarvikImzelProcess::CTarvikImzelProcess;
    void authBegin(QWidget*, const QString&) override {}
};

// While alive, the stored-files frame gets a quiet client.
struct SQuietArchiveFrame
{
    // The factory is static and shared by all frames of the class, so of two overlapping objects
    // the first to go would clear it for both.
    SQuietArchiveFrame()
    {
        INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory([](int nOperation) { return new CQuietClient(nOperation); });
    }
    ~SQuietArchiveFrame() { INTEGRATION::PELTO_ARCHIVE::CFrame::setClientFactory(nullptr); }
};
} // namespace

TEST(FrameShells, EveryFrameCarriesItsNumberAndIsFoundByItsClass)
{
    // Declared before the frames, so it is destroyed after them and the factory stays set for
    // their whole life.
    SQuietArchiveFrame quiet;
    const SFrameCase cases[] = {
        {QLM::FRAME_BROWSER, [] { return new CBrowserFrame; }, true, "CBrowserFrame"},
        {QLM::FRAME_VIEWER, [] { return new VIEWER::CFrame; }, true, "VIEWER::CFrame"},
        {QLM::FRAME_EDITOR, [] { return new EDITOR::CFrame; }, true, "EDITOR::CFrame"},
        {QLM::FRAME_PRINTER, [] { return new PRINT::CFrame; }, true, "PRINT::CFrame"},
        {QLM::FRAME_IMPORT, [] { return new CImportImages; }, true, "CImportImages"},
        {QLM::FRAME_SLIDESHOW, [] { return new SLIDESHOW::CFrame; }, true, "SLIDESHOW::CFrame"},
        {QLM::FRAME_IMZEL, [] { return new INTEGRATION::CFrameImzel; }, true, "INTEGRATION::CFrameImzel"},
        {QLM::FRAME_PELTO, [] { return new INTEGRATION::CFramePelto; }, true, "INTEGRATION::CFramePelto"},
        {QLM::FRAME_PELTO_FILES, [] { return new INTEGRATION::PELTO_ARCHIVE::CFrame; }, false,
         "INTEGRATION::PELTO_ARCHIVE::CFrame"},
    };
    for (const SFrameCase& c : cases)
    {
        std::unique_ptr<QWidget> pFrame(c.fnMake());
        // Made without a parent, a frame must be a window of its own.
        EXPECT_TRUE(pFrame->isWindow()) << c.pClassName;
        EXPECT_EQ(pFrame->property(QLM::FRAMEID_PROPERTY), QVariant(int(c.eId))) << c.pClassName;
        EXPECT_EQ(qobject_cast<CMainWindow*>(pFrame.get()) != nullptr, c.bMainWindow) << c.pClassName;
        // Each class has its own meta object, so a type-safe cast tells the frames apart.
        EXPECT_STREQ(pFrame->metaObject()->className(), c.pClassName);
        // An unset property also reads as false, so a frame need not define it to pass.
        EXPECT_FALSE(pFrame->property(QLM::SKIP_WND_RESTORE_PROPERTY).toBool()) << c.pClassName;
    }
}

TEST(FrameShells, AClosedFrameEndsAndTheNextUseMakesANewOne)
{
    // The print frame prepares the printer meanwhile; with no printer here it warns, and the warning is
    // answered at once.
    CCmdManager::setMessageBoxRunner([](QMessageBox&) { return int(QMessageBox::Ok); });
    SQuietArchiveFrame quiet;
    // The manager only forgets a closed frame; a frame that did not end itself would stay for the life of
    // the program, one more with every use.
    for (int nId = QLM::FRAME_FIRST; nId <= QLM::FRAME_LAST; ++nId)
    {
        const auto eId = QLM::FRAMEID(nId);
        // A new manager for each number keeps the count to this one frame: it must fall to 0 after
        // the close.
        CFrameManager manager;
        manager.setCreator(eId, [eId] { return g_createFrame(eId); });
        ASSERT_TRUE(manager.activate(eId, false)) << nId;
        // The guarded pointer becomes null when the widget is destroyed, which tells a deleted
        // frame from one that is merely hidden.
        QPointer<QWidget> pFrame = manager.frame<QWidget>(eId);
        ASSERT_FALSE(pFrame.isNull()) << nId;
        EXPECT_TRUE(pFrame->close()) << nId;
        QCoreApplication::processEvents();
        // Outside a running event loop, processEvents() leaves deferred deletions waiting, so they
        // are delivered explicitly; without this the frame would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pFrame.isNull()) << nId;
        EXPECT_EQ(manager.count(), 0) << nId;

        ASSERT_TRUE(manager.activate(eId, false)) << nId;
        // The manager was empty just before, so a frame found now must be a new one. Comparing
        // addresses would prove nothing, as memory can be reused.
        EXPECT_NE(manager.frame<QWidget>(eId), nullptr) << nId;
    }
    CCmdManager::setMessageBoxRunner({});
}

TEST(FrameShells, ExportFramesHaveTheirModeAndKeepThePictures)
{
    // Set on the common base class, the factory serves both export frames below.
    INTEGRATION::CFrame_Base::setClientFactory([](int nOperation) { return new CQuietClient(nOperation); });
    INTEGRATION::CFrameImzel imzel;
    INTEGRATION::CFramePelto pelto;
    EXPECT_EQ(imzel.mode(), INTEGRATION::CFrame_Base::MODE_IMZEL);
    EXPECT_EQ(pelto.mode(), INTEGRATION::CFrame_Base::MODE_PELTO);
    EXPECT_NE(qobject_cast<INTEGRATION::CFrame_Base*>(&pelto), nullptr);
    // The command manager reaches the export frames and the browser without linking them.
    IExportFrame* pExport = qobject_cast<IExportFrame*>(static_cast<QObject*>(&imzel));
    // The cast to an interface succeeds only if the class declares it to the meta-object system;
    // inheriting from it is not enough.
    ASSERT_NE(pExport, nullptr);
    EXPECT_TRUE(pExport->loadImages({ImageItemContainer(new CImageItem(5), false)}));
    EXPECT_EQ(imzel.images().size(), 1);
    INTEGRATION::CFrame_Base::setClientFactory(nullptr);

    CBrowserFrame browser;
    ISignInView* pView = qobject_cast<ISignInView*>(static_cast<QObject*>(&browser));
    ASSERT_NE(pView, nullptr);
    pView->showLogin(true);
    EXPECT_TRUE(browser.isLoginShown());
    // The counterpart: an export frame must not answer as a sign-in view.
    EXPECT_EQ(qobject_cast<ISignInView*>(static_cast<QObject*>(&imzel)), nullptr);
}

TEST(FrameShells, UploadProcessStartsAutomaticAndReadsBack)
{
    // Values are set through the class and read through the interface, or the other way round, to
    // show that both reach the same state.
    CTarvikImzelProcess process(1);
    auto* pProcess = qobject_cast<IServicesProcess*>(static_cast<QObject*>(&process));
    ASSERT_NE(pProcess, nullptr);
    EXPECT_EQ(pProcess->operation(), 1);
    EXPECT_TRUE(pProcess->isModeless());
    process.setModalProgress();
    EXPECT_FALSE(pProcess->isModeless());
    // Even empty items are kept, so the count stays 2.
    process.setItems({ImageItemContainer(), ImageItemContainer()});
    EXPECT_EQ(pProcess->items().size(), 2);
    pProcess->setAlbumId(42);
    EXPECT_EQ(process.albumId(), 42u);
}

// The command is given no frame, so the living import frame has to be reached by the command
// itself.
TEST(FrameShells, ImportFrameRefreshesOnALaterPassAfterCommand30)
{
    CImportImages import;
    CCmdManager::getInstance().runCommand(QLM::CMD_UPDATE_IMPORT, false, nullptr, false);
    // Still 0 right after the command: the refresh is only queued. One pass of events then brings
    // exactly one.
    EXPECT_EQ(import.updateCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(import.updateCount(), 1);
}
