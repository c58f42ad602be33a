// Commands 8, 10, 12, 15 and 17: imports by kind, drives and cameras that come and go, uploads with the
// remembered choice, folder searches that take a folder off the excluded list, and dropped files; with
// the command manager's import and upload flags. Boxes, folder choosers, windows and the web process are
// the test's doubles.

#include <QMessageBox>
#include <QPointer>
#include <QSslSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stack>

#include "CCmdManager.h"
#include "CFrameManager.h"
#include "CmdRequests.h"
#include "DB/COvideraDB.h"
#include "Import/CImportImages.h"
#include "Import/CImportProcessWindow.h"
#include "Import/CScanDeviceWindow.h"
#include "Import/DeviceImport.h"
#include "Integration/CTarvikImzelLauncher.h"
#include "Integration/CTarvikImzelProcess.h"
#include "MainFrame/ImportCommands.h"
#include "Settings/CSettings.h"
#include "support/ServiceFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace
{
// Drives the import and upload commands through the command manager and checks what they return,
// which flags they leave set and what reaches the doubles. A test fills a request, run() passes it
// to the installed handler, and the handler ends in a hook, factory or frame creator that writes
// into the fixture's lists. The command manager, the settings and the catalogue are shared by the
// whole process, so SetUp() installs the handlers before the hooks and TearDown() takes every
// double out again. Tests that need a window on screen call showBrowser() before they run a
// command.
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

// Holds copies of the two texts, because the runner only gets a reference to the box and the
// checks come after the command has returned.
struct SBox
{
    QString strTitle;
    QString strText;
};

// Takes the place of the import frame. It keeps what it was given and does no import, so the paths
// in a request need not exist.
class CRecordingImport : public CImportImages
{
public:
    // Returning true makes the opening count as successful, which is what lets command 8 answer 1
    // in the tests.
    bool init(QStringList& lstSources) override
    {
        m_lstInit = lstSources;
        return true;
    }
    // Only counts, so that the removal test can tell one check from none or two.
    void checkSourceExists() override { ++m_nChecks; }
    QStringList m_lstInit;
    int m_nChecks = 0;
};

// Stands in for the upload process without signing in anywhere. The mode strings it collects tell
// an upload, which passes an empty one, from a plain sign-in, which passes "force".
class CRecordingProcess : public CTarvikImzelProcess
{
public:
    explicit CRecordingProcess(int nOperation) : CTarvikImzelProcess(nOperation, nullptr) {}
    void authBegin(QWidget*, const QString& strMode) override { m_lstAuth << strMode; }
    QStringList m_lstAuth;
};

// Answers the upload question at once instead of opening a modal loop. In these tests 0 is a
// cancel, 1 leads to a modeless process and 2 to one that is not modeless.
class CAnsweringLauncher : public CTarvikImzelLauncher
{
public:
    CAnsweringLauncher(const QString& strQuestion, const QString& strTitle, int nAnswer, bool bRemember)
        : CTarvikImzelLauncher(QPixmap(), strQuestion, strTitle, nullptr), m_nAnswer(nAnswer), m_bRemember(bRemember)
    {
    }
    int exec() override { return m_nAnswer; }
    // Read as the state of the "remember" box; together with answer 2 it makes the command store
    // the choice in the settings.
    bool isRememberChecked() const override { return m_bRemember; }
    int m_nAnswer;
    bool m_bRemember;
};

class ImportCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null frame manager skips the test here, and TearDown() looks at the same pointer to
        // know that nothing was set up.
        m_pFrames = bus().frameManager();
        // ctest runs each test in a process of its own; in one process an earlier test may have ended it.
        if (!m_pFrames)
            GTEST_SKIP() << "the command manager's frame manager was destroyed by an earlier test";
        // The settings are initialised once per process; a second test in the same process finds
        // them ready and leaves them alone.
        CSettings& settings = CSettings::getInstance();
        if (!settings.isInitialised())
            settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
        g_installImportCommands();
        // Both flags live in the command manager, so one left over from an earlier test would make
        // the first command here refuse to run.
        bus().setImportActive(false);
        bus().setUploadActive(false);
        // No box waits for a click: its texts are noted and m_nBoxAnswer is returned as the
        // pressed button.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << SBox{box.windowTitle(), box.text()};
                return m_nBoxAnswer;
            });
        SImportCommandHooks hooks;
        hooks.fnChooseFolder = [this](QWidget*, const QString& strTitle, const QString& strStart)
        {
            // Title and start folder go into one string, as in "Выберите папку для сканирования @
            // /", so one comparison covers both.
            m_lstChooser << strTitle + QStringLiteral(" @ ") + strStart;
            // An empty m_strChosen plays the user who cancels the folder chooser.
            return m_strChosen;
        };
        hooks.fnStartScan = [this](const QString& strPath) { m_lstJournal << QStringLiteral("scan:") + strPath; };
        hooks.fnShowScannerHint = [this] { m_lstJournal << QStringLiteral("hint"); };
        hooks.fnCreateProcess = [this](int nOperation)
        {
            // The caller gets the raw pointer while the fixture keeps a QPointer, which turns null
            // as soon as the process is deleted by either side.
            m_pProcess = new CRecordingProcess(nOperation);
            return m_pProcess.data();
        };
        g_setImportCommandHooks(hooks);
        // Mode and id are joined with colons: mode 1 with id "wia-7" is noted as "device:1:wia-7",
        // and an empty id leaves the last colon at the end.
        g_setDeviceImporter([this](QWidget*, int nMode, const QString& strId)
                            { m_lstJournal << QStringLiteral("device:%1:%2").arg(nMode).arg(strId); });
        m_pFrames->setCreator(QLM::FRAME_BROWSER,
                              []
                              {
                                  auto* p = new QWidget;
                                  // A plain QWidget carries no frame id of its own, so the creator
                                  // sets it as a property.
                                  p->setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
                                  return p;
                              });
        m_pFrames->setCreator(QLM::FRAME_IMPORT,
                              [this]
                              {
                                  m_pImport = new CRecordingImport;
                                  return m_pImport.data();
                              });
    }
    // Undoes everything SetUp() and the test bodies placed in the singletons, since their lambdas
    // capture this fixture or locals of a test and must not be called once those are gone.
    void TearDown() override
    {
        // GoogleTest calls TearDown() after a skipped SetUp() too, and then there is no frame
        // manager to work on.
        if (!m_pFrames)
            return;
        CCmdManager::setMessageBoxRunner({});
        g_setImportCommandHooks({});
        g_setDeviceImporter({});
        // The factories are set inside single tests and capture locals by reference. Those locals
        // have already gone out of scope here, so the factories go before another window can be
        // asked for.
        CScanDeviceWindow::setFactory({});
        CImportProcessWindow::setFactory({});
        CTarvikImzelLauncher::setFactory({});
        // The drive arrival test puts its own handler on command 8. It is emptied first, and the
        // installation that follows puts the real one back.
        bus().setCommandHandler(QLM::CMD_SHOW_IMPORT, {});
        g_installImportCommands();
        // Both pointers may be null already, because the test or the command deleted the object;
        // deleting null does nothing.
        delete m_pImport;
        delete m_pProcess;
        if (QWidget* pBrowser = m_pFrames->frame<QWidget>(QLM::FRAME_BROWSER))
            delete pBrowser;
        m_pFrames->setCreator(QLM::FRAME_BROWSER, {});
        m_pFrames->setCreator(QLM::FRAME_IMPORT, {});
        bus().setImportActive(false);
        bus().setUploadActive(false);
        // Number 7 in the catalogue's storage is the action for an arriving drive. It outlives the
        // test, so it goes back to 0.
        COvideraDB::getInstance().writeStorageInt(7, 0);
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void showBrowser() { ASSERT_TRUE(m_pFrames->activate(QLM::FRAME_BROWSER, true)); }

    // The request travels as a void pointer, so its type must be the one the command expects:
    // SImportRequest for commands 8 and 10, SServicesRequest for uploads and SImportProcessRequest
    // for dropped files.
    int run(QLM::CMD_IDS eCmd, bool bChecked, void* pData) { return bus().runCommand(eCmd, bChecked, pData, false); }

    CFrameManager* m_pFrames = nullptr;
    QPointer<CRecordingImport> m_pImport;
    QPointer<CRecordingProcess> m_pProcess;
    QList<SBox> m_lstBoxes;
    // The answer for every box of a test that does not install a runner of its own.
    int m_nBoxAnswer = QMessageBox::Ok;
    QStringList m_lstChooser;
    QString m_strChosen;
    // Filled by the scan, hint and device doubles together, so the order of their calls can be
    // checked as well.
    QStringList m_lstJournal;
};

TEST_F(ImportCommandsTest, AnImportOfFoldersOpensTheImportFrameAndKeepsTheFlagUntilItEnds)
{
    SImportRequest request;
    request.nKind = 0;
    request.lstPaths = QStringList{QStringLiteral("/media/cam")};
    // The result 1 stands for an import that was opened; the refusal further down gives 0.
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 1);
    ASSERT_TRUE(m_pImport);
    EXPECT_EQ(m_pImport->m_lstInit, request.lstPaths);
    EXPECT_TRUE(bus().isImportActive());
    // While it runs, a second import with a frame on screen is refused with a message.
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 0);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Информация"));
    EXPECT_EQ(m_lstBoxes[0].strText,
              QStringLiteral("Процесс импорта активен, пожалуйста, дождитесь его завершения и попробуйте снова."));
    // The end of the import is this signal. It is emitted by hand, since the recording frame
    // imports nothing and would not end by itself.
    emit m_pImport->signal_Imported();
    EXPECT_FALSE(bus().isImportActive());
}

TEST_F(ImportCommandsTest, AnImportFrameThatCannotBeMadeLeavesNoImportMarkedAsRunning)
{
    // Without a creator the frame manager has nothing to build the import frame with. A flag left
    // set here would refuse every later import, as no frame exists to announce an end.
    m_pFrames->setCreator(QLM::FRAME_IMPORT, {});
    SImportRequest request;
    request.nKind = 0;
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 0);
    EXPECT_FALSE(bus().isImportActive());
}

TEST_F(ImportCommandsTest, TheScanWindowIsShownModelessAndItsEndClearsTheFlag)
{
    showBrowser();
    QPointer<CScanDeviceWindow> pScan;
    bool bHadParent = false;
    CScanDeviceWindow::setFactory(
        [&](QStringList& lstPaths, bool bHasParent, QWidget* pParent)
        {
            bHadParent = bHasParent;
            // A scan that has not ended yet: the plain window's own end is left out.
            auto* p = new CScanDeviceWindow(lstPaths, bHasParent, pParent);
            // While signals are blocked the window's end cannot reach the handler, so the flag can
            // be seen set after the command has returned.
            p->blockSignals(true);
            pScan = p;
            return p;
        });
    SImportRequest request;
    request.nKind = 1;
    request.lstPaths = QStringList{QStringLiteral("/home/u/Фото")};
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 1);
    ASSERT_TRUE(pScan);
    EXPECT_TRUE(bHadParent);
    EXPECT_TRUE(pScan->isVisible());
    EXPECT_FALSE(pScan->isModal());
    EXPECT_EQ(pScan->paths(), request.lstPaths);
    EXPECT_TRUE(bus().isImportActive());
    // Unblocked before the emit, because a blocked object delivers no signals, not even one
    // emitted by hand.
    pScan->blockSignals(false);
    emit pScan->signal_Scanned();
    EXPECT_FALSE(bus().isImportActive());
    // The window has no owner: the bus closes it and deletes it later.
    EXPECT_FALSE(pScan->isVisible());
    // A window marked with deleteLater() goes only when its deferred delete event is handled.
    // Sending those events here does that without running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pScan.isNull());
}

TEST_F(ImportCommandsTest, DeviceKindsGoToTheDeviceImportAndOthersDoNothing)
{
    struct SCase
    {
        int nKind;
        const char* szExpected;
    };
    // Kinds 2 and 3 both use mode 1 with the first path as the device id. Kinds 4, 7 and 8 pass
    // their own number and an empty id, although the request holds a path, and kinds 5 and 6 reach
    // no importer.
    for (const SCase& c : {SCase{2, "device:1:wia-7"}, SCase{3, "device:1:wia-7"}, SCase{4, "device:4:"},
                           SCase{7, "device:7:"}, SCase{8, "device:8:"}, SCase{5, ""}, SCase{6, ""}})
    {
        SCOPED_TRACE(c.nKind);
        m_lstJournal.clear();
        SImportRequest request;
        request.nKind = c.nKind;
        request.lstPaths = QStringList{QStringLiteral("wia-7")};
        EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 0);
        // Joining the whole journal also catches a second call, which would add a comma and
        // another entry.
        EXPECT_EQ(m_lstJournal.join(QLatin1Char(',')), QLatin1String(c.szExpected));
        EXPECT_FALSE(bus().isImportActive());
    }
}

TEST_F(ImportCommandsTest, ADriveArrivalFollowsTheStoredAction)
{
    showBrowser();
    QList<SImportRequest> lstSent;
    // Replaces command 8 so that only what command 10 passes on is seen. The request is copied,
    // because the pointer need not stay valid after the handler returns.
    bus().setCommandHandler(QLM::CMD_SHOW_IMPORT,
                            [&](bool, void* pData)
                            {
                                lstSent << *static_cast<SImportRequest*>(pData);
                                return 0;
                            });
    struct SCase
    {
        const char* szName;
        int nAction;
        int nKind;
        const char* szChosen;
        const char* szSent; // empty: command 8 not run
        const char* szAsked;
    };
    // Action 2 ignores the drive, 0 imports its root at once and 1 asks for a folder first. A
    // chosen "/media/u/CARD/" is passed on without its last slash, and a camera, kind 3, goes
    // through unasked even with action 1.
    const SCase cases[] = {
        {"nothing", 2, 0, "", "", ""},
        {"at once", 0, 0, "", "/media/u/CARD", ""},
        {"pick the root", 1, 0, "/media/u/CARD/", "/media/u/CARD",
         "Выберите папку для импорта фотографий @ /media/u/CARD"},
        {"pick a folder", 1, 0, "/media/u/CARD/DCIM/100", "/media/u/CARD/DCIM/100",
         "Выберите папку для импорта фотографий @ /media/u/CARD"},
        {"cancelled", 1, 0, "", "", "Выберите папку для импорта фотографий @ /media/u/CARD"},
        {"camera", 1, 3, "", "usb:001,007", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        lstSent.clear();
        m_lstChooser.clear();
        ASSERT_TRUE(COvideraDB::getInstance().writeStorageInt(7, c.nAction));
        m_strChosen = QString::fromUtf8(c.szChosen);
        SImportRequest incoming;
        incoming.nKind = c.nKind;
        incoming.lstPaths = QStringList{c.nKind == 3 ? QStringLiteral("usb:001,007") : QStringLiteral("/media/u/CARD")};
        // Kept to show that the handler works on a copy: a chosen folder must not find its way
        // into the caller's request.
        const SImportRequest before = incoming;
        EXPECT_EQ(run(QLM::CMD_DEVICE_CHANGED, true, &incoming), 0);
        EXPECT_EQ(m_lstChooser.join(QLatin1Char('|')), QString::fromUtf8(c.szAsked));
        if (*c.szSent)
        {
            ASSERT_EQ(lstSent.size(), 1);
            EXPECT_EQ(lstSent[0].nKind, c.nKind);
            EXPECT_EQ(lstSent[0].lstPaths, QStringList{QString::fromUtf8(c.szSent)});
        }
        else
            EXPECT_TRUE(lstSent.isEmpty());
        // The incoming request is left as it came.
        EXPECT_EQ(incoming.nKind, before.nKind);
        EXPECT_EQ(incoming.lstPaths, before.lstPaths);
    }
}

TEST_F(ImportCommandsTest, ADriveRemovalOnlyAsksAnOpenImportFrameToCheckItsSource)
{
    // With false the command means a removal and needs no data. No import frame is open yet, so
    // this first run has nothing to ask.
    EXPECT_EQ(run(QLM::CMD_DEVICE_CHANGED, false, nullptr), 0);
    ASSERT_TRUE(m_pFrames->activate(QLM::FRAME_IMPORT, true));
    ASSERT_TRUE(m_pImport);
    EXPECT_EQ(run(QLM::CMD_DEVICE_CHANGED, false, nullptr), 0);
    // One check from two removals, since only the second found a frame.
    EXPECT_EQ(m_pImport->m_nChecks, 1);
}

TEST_F(ImportCommandsTest, AnUploadAsksWithThePluralOfTheCountAndRemembersATickedChoice)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    showBrowser();
    CSettings& settings = CSettings::getInstance();
    QStringList lstAsked;
    int nAnswer = 1;
    bool bRemember = false;
    // Answer and tick are captured by reference, so changing them further down changes what the
    // next launcher does.
    CTarvikImzelLauncher::setFactory(
        [&](const QPixmap&, const QString& strQuestion, const QString& strTitle, QWidget*)
        {
            lstAsked << strTitle + QStringLiteral(": ") + strQuestion;
            return std::make_unique<CAnsweringLauncher>(strQuestion, strTitle, nAnswer, bRemember);
        });
    struct SCase
    {
        int nKind;
        int nPictures;
        const char* szAsked;
    };
    // The noun follows the Russian plural rules: 21 takes the singular "фотография" like 1, while
    // 11 takes "фотографий" like 5 and 25. The verb is "Выбрана" for exactly 1 and "Выбрано" for
    // every other count here, 21 included. The kind picks the service named in the title.
    for (const SCase& c : {SCase{0, 1, "Загрузка фотографий на Тарвик.Имзел: Выбрана 1 фотография, продолжить?"},
                           SCase{0, 3, "Загрузка фотографий на Тарвик.Имзел: Выбрано 3 фотографии, продолжить?"},
                           SCase{0, 5, "Загрузка фотографий на Тарвик.Имзел: Выбрано 5 фотографий, продолжить?"},
                           SCase{0, 21, "Загрузка фотографий на Тарвик.Имзел: Выбрано 21 фотография, продолжить?"},
                           SCase{1, 11, "Загрузка фотографий на Пелто: Выбрано 11 фотографий, продолжить?"},
                           SCase{1, 25, "Загрузка фотографий на Пелто: Выбрано 25 фотографий, продолжить?"}})
    {
        SCOPED_TRACE(c.nPictures);
        lstAsked.clear();
        // The recording process announces no end, so the flag from the previous pass is still set
        // and would refuse this one.
        bus().setUploadActive(false);
        // With 0 no choice is remembered and the question is asked; any mode kept from before
        // could answer it silently.
        settings.setValue(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString(), 0);
        settings.setValue(CSettings::SETTING_PELTO_UPLOAD_MODE, QString(), 0);
        SServicesRequest request;
        request.nKind = c.nKind;
        for (int i = 0; i < c.nPictures; ++i)
            request.lstImages << ImageItemContainer();
        EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
        EXPECT_EQ(lstAsked, QStringList{QString::fromUtf8(c.szAsked)});
        ASSERT_TRUE(m_pProcess);
        EXPECT_EQ(m_pProcess->operation(), c.nKind);
        EXPECT_EQ(m_pProcess->items().size(), c.nPictures);
        EXPECT_EQ(m_pProcess->m_lstAuth, QStringList{QString()});
        EXPECT_TRUE(m_pProcess->isModeless());
        EXPECT_TRUE(bus().isUploadActive());
        // Deleting it turns the QPointer null, so the next pass or the cancel below cannot mistake
        // it for a new process.
        delete m_pProcess;
    }
    // A cancel starts nothing and leaves no upload marked; a ticked "by hand" is kept and asks no more.
    bus().setUploadActive(false);
    // Zero is the cancel. The request is still valid, so only the answer can be what keeps the
    // process from starting.
    nAnswer = 0;
    SServicesRequest request;
    request.nKind = 0;
    EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
    EXPECT_FALSE(m_pProcess);
    EXPECT_FALSE(bus().isUploadActive());
    nAnswer = 2;
    bRemember = true;
    EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
    // The answer itself, 2, is what is stored as the mode.
    EXPECT_EQ(settings.value(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString()).toInt(), 2);
    ASSERT_TRUE(m_pProcess);
    EXPECT_FALSE(m_pProcess->isModeless());
    delete m_pProcess;
    bus().setUploadActive(false);
    lstAsked.clear();
    // The stored 2 now takes the place of the answer: no launcher is made, yet the process again
    // comes up not modeless.
    EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
    EXPECT_TRUE(lstAsked.isEmpty());
    ASSERT_TRUE(m_pProcess);
    EXPECT_FALSE(m_pProcess->isModeless());
    // TearDown() does not reset this setting, so it goes back to 0 here or later uploads would
    // skip the question.
    settings.setValue(CSettings::SETTING_IMZEL_UPLOAD_MODE, QString(), 0);
}

TEST_F(ImportCommandsTest, ASignInAsksNothingAndForcesTheLoginWhileARunningUploadRefusesAnother)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS library";
    showBrowser();
    int nLaunchers = 0;
    CTarvikImzelLauncher::setFactory(
        [&](const QPixmap&, const QString& q, const QString& t, QWidget*)
        {
            ++nLaunchers;
            return std::make_unique<CAnsweringLauncher>(q, t, 1, false);
        });
    SServicesRequest request;
    request.nKind = 5;
    EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
    EXPECT_EQ(nLaunchers, 0);
    ASSERT_TRUE(m_pProcess);
    EXPECT_EQ(m_pProcess->m_lstAuth, QStringList{QStringLiteral("force")});
    // Deleting the double sends no end signal, so the upload still counts as running, which the
    // next run of the command needs.
    delete m_pProcess;
    ASSERT_TRUE(bus().isUploadActive());
    EXPECT_EQ(run(QLM::CMD_TARVIK_SERVICES, true, &request), 0);
    // The command gives 0 whether it starts or refuses, so the null pointer and the box are what
    // show the refusal.
    EXPECT_FALSE(m_pProcess);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Информация"));
    EXPECT_EQ(m_lstBoxes[0].strText,
              QStringLiteral("Пожалуйста, завершите другой процесс загрузки и попробуйте снова."));
}

TEST_F(ImportCommandsTest, AFolderSearchTakesAConfirmedFolderOffTheExcludedList)
{
    // With false the command scans without asking for a folder: the scan hook gets an empty path,
    // which leaves "scan:" with nothing behind it.
    EXPECT_EQ(run(QLM::CMD_SCAN_FOLDER, false, nullptr), 0);
    EXPECT_EQ(m_lstJournal, QStringList{QStringLiteral("scan:")});
    showBrowser();
    COvideraDB& db = COvideraDB::getInstance();
    const QString strRoot = tz::test::processRoot();
    // The catalogue takes the folders as a stack, so the list is pushed onto one first.
    auto setExcluded = [&](const QStringList& lstPaths)
    {
        std::stack<QString> stk;
        for (const QString& s : lstPaths)
            stk.push(s);
        db.setExcludedFolders(stk);
    };
    // Popping gives the folders in stack order, not in a fixed one, so they are sorted before the
    // comparison.
    auto excluded = [&]
    {
        std::stack<QString> stk;
        db.excludedFolders(stk);
        QStringList lst;
        for (; !stk.empty(); stk.pop())
            lst << stk.top();
        lst.sort();
        return lst;
    };
    const QString strA = strRoot + QStringLiteral("/a"), strB = strRoot + QStringLiteral("/b"),
                  strC = strRoot + QStringLiteral("/c");
    // Set once for all cases, which build on each other: the first leaves b on the list, the
    // second takes it off and the third finds b an ordinary folder.
    setExcluded({strC, strA, strB});
    struct SCase
    {
        const char* szName;
        int nExcludedAnswer;
        int nScanAnswer;
        QStringList lstExcludedAfter;
        QStringList lstJournal;
    };
    const SCase cases[] = {
        {"excluded, refused", QMessageBox::Cancel, QMessageBox::Ok, {strA, strB, strC}, {}},
        {"excluded, confirmed, scan refused", QMessageBox::Ok, QMessageBox::Cancel, {strA, strC}, {}},
        {"plain folder, scanned",
         QMessageBox::Ok,
         QMessageBox::Ok,
         {strA, strC},
         {QStringLiteral("hint"), QStringLiteral("scan:") + strB}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        m_lstJournal.clear();
        m_lstBoxes.clear();
        m_lstChooser.clear();
        // The slash at the end must be dropped by the command, or b would not match its entry on
        // the list and the journal would read "scan:" with the slash.
        m_strChosen = strB + QLatin1Char('/');
        int nBox = 0;
        // The first box titled "Сканирование" is the question about the excluded folder; every
        // other box gets the scan answer. In the second case Ok takes b off the list and Cancel
        // then stops the scan, so the journal stays empty. It is set again in each pass, since it
        // captures that pass's counter and case.
        CCmdManager::setMessageBoxRunner(
            [&](QMessageBox& box)
            {
                m_lstBoxes << SBox{box.windowTitle(), box.text()};
                return nBox++ == 0 && box.windowTitle() == QStringLiteral("Сканирование") ? c.nExcludedAnswer
                                                                                          : c.nScanAnswer;
            });
        EXPECT_EQ(run(QLM::CMD_SCAN_FOLDER, true, nullptr), 0);
        EXPECT_EQ(m_lstChooser, QStringList{QStringLiteral("Выберите папку для сканирования @ /")});
        EXPECT_EQ(excluded(), c.lstExcludedAfter);
        EXPECT_EQ(m_lstJournal, c.lstJournal);
    }
    EXPECT_EQ(m_lstBoxes.last().strTitle, QStringLiteral("Внимание"));
    EXPECT_EQ(
        m_lstBoxes.last().strText,
        QStringLiteral("Папка сейчас будет просканирована, в это время Вы можете спокойно работать с программой"));
    // The list is kept in the catalogue and TearDown() does not clear it.
    setExcluded({});
}

TEST_F(ImportCommandsTest, DroppedFilesRunTheModalImportWindowWithTheDropsFolderAndText)
{
    showBrowser();
    quint64 nFolder = 0;
    QString strText;
    int nRuns = 0;
    class CCountingWindow : public CImportProcessWindow
    {
    public:
        CCountingWindow(quint64 n, QString& s, QWidget* p, int& nRuns) : CImportProcessWindow(n, s, p), m_nRuns(nRuns)
        {
        }
        // Counts instead of opening a modal loop, which would wait for a user.
        int exec() override { return ++m_nRuns; }
        // A reference into the test, because the command owns the window and destroys it before
        // the count is read. A local class cannot use the test's local variables directly, so it
        // comes in through the constructor.
        int& m_nRuns;
    };
    CImportProcessWindow::setFactory(
        [&](quint64 nId, QString& strDrag, QWidget* pParent)
        {
            nFolder = nId;
            strText = strDrag;
            return std::make_unique<CCountingWindow>(nId, strDrag, pParent, nRuns);
        });
    SImportProcessRequest request;
    request.nFolderId = 42;
    request.strDragText = QStringLiteral("copy|7|101|102");
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT_PROCESS, true, &request), 0);
    EXPECT_EQ(nFolder, 42u);
    EXPECT_EQ(strText, request.strDragText);
    EXPECT_EQ(nRuns, 1);
}

TEST_F(ImportCommandsTest, NoDataOpensNothingAndChangesNoFlag)
{
    showBrowser();
    int nWindows = 0;
    CImportProcessWindow::setFactory(
        [&](quint64 n, QString& s, QWidget* p)
        {
            ++nWindows;
            return std::make_unique<CImportProcessWindow>(n, s, p);
        });
    CTarvikImzelLauncher::setFactory(
        [&](const QPixmap&, const QString& q, const QString& t, QWidget*)
        {
            ++nWindows;
            return std::make_unique<CAnsweringLauncher>(q, t, 1, false);
        });
    // The folder search is left out, because a null pointer is its normal call.
    for (QLM::CMD_IDS eCmd :
         {QLM::CMD_SHOW_IMPORT, QLM::CMD_DEVICE_CHANGED, QLM::CMD_TARVIK_SERVICES, QLM::CMD_SHOW_IMPORT_PROCESS})
    {
        SCOPED_TRACE(int(eCmd));
        EXPECT_EQ(run(eCmd, true, nullptr), 0);
    }
    EXPECT_EQ(nWindows, 0);
    EXPECT_FALSE(m_pImport);
    EXPECT_FALSE(m_pProcess);
    EXPECT_FALSE(bus().isImportActive());
    EXPECT_FALSE(bus().isUploadActive());
    EXPECT_TRUE(m_lstJournal.isEmpty());
}
} // namespace

namespace
{
TEST_F(ImportCommandsTest, WithoutImagingDevicesTheUserHearsThatNoneWasFoundAndAPlainScanEndsAtOnce)
{
    showBrowser();
    // Takes out the recording importer, so the request for a device goes the command's own way.
    g_setDeviceImporter({});
    SImportRequest request;
    request.nKind = 4;
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 0);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Информация"));
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Не обнаружено ни одного устройства"));
    // The plain scan window finds nothing yet: its end comes on the next pass and clears the import mark.
    request.nKind = 1;
    EXPECT_EQ(run(QLM::CMD_SHOW_IMPORT, true, &request), 1);
    // The mark must still be there when the command returns: the real window reports its end from
    // the event loop, which runs only inside the wait below.
    EXPECT_TRUE(bus().isImportActive());
    // However long a loaded machine takes to get there.
    EXPECT_TRUE(tz::test::waitUntil([] { return !bus().isImportActive(); }));
}
} // namespace
