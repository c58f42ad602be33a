// The import from a camera or a scanner as command 8 starts it: no device of the kind, the chooser that
// always asks (with its type filter), a device id given directly, the import record of the ticked items,
// real imports from libgphoto2's "Directory Browse" camera and SANE's "test" backend, and the faults: a
// camera emptied after its grid was shown, a busy device and a scanner that fails to read.

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <FreeImage.h>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Import/CDeviceChooser.h"
#include "Import/CDeviceItemsDialog.h"
#include "Import/DeviceImport.h"
#include "Import/ImportWorkerFixture.h"
#include "Settings/CSettings.h"
#include "platform/ImagingDevices.h"
#include "support/DeviceFixtures.h"
#include "support/GuiFixtures.h"

namespace tz::test
{
namespace
{
using namespace platform::imaging;

// Answers the modal dialogs as they come up: each handler takes the dialog on top and ends it.
class CModalDriver : public QObject
{
public:
    using FHandler = std::function<void(QDialog* pDialog)>;
    // A modal dialog blocks the code that opened it in a nested event loop, and timers still fire
    // there. So the driver can answer a dialog on the same thread while importFromWiaDevice has
    // not yet returned.
    CModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this,
                [this]
                {
                    auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    // Each dialog is handled once: the later ticks that find the same one still on
                    // top stop here. m_pLast is a QPointer, so it turns null when the dialog is
                    // destroyed, and a new dialog that gets the same address still counts as new.
                    if (!pDialog || pDialog == m_pLast || !pDialog->isVisible())
                        return;
                    m_pLast = pDialog;
                    m_lstSeen << QString::fromLatin1(pDialog->metaObject()->className());
                    // The handler leaves the list before it runs, so a dialog opened from inside
                    // it gets the next handler. A dialog that comes up after the last handler is
                    // recorded in m_lstSeen but stays open, and the call that opened it keeps
                    // waiting, so a test needs a handler for each dialog it expects.
                    if (!m_lstHandlers.isEmpty())
                        m_lstHandlers.takeFirst()(pDialog);
                });
        m_timer.start(20);
    }
    // Queue the handlers before the import call, in the order the dialogs will appear, because
    // that call returns only after its dialogs have ended.
    void then(FHandler fn) { m_lstHandlers << std::move(fn); }
    QStringList m_lstSeen;

private:
    QTimer m_timer;
    QPointer<QDialog> m_pLast;
    QList<FHandler> m_lstHandlers;
};

// The fixture puts hooks between the import and the user: message boxes, the select-folder command
// and the record of each import all land in lists the tests read. The hooks and registered devices
// live in process-wide objects, so SetUp and TearDown have to mirror each other.
class DeviceImport : public CImportTrayTest
{
protected:
    void SetUp() override
    {
        CImportTrayTest::SetUp();
        ASSERT_TRUE(prepareSettingsServices());
        resetSaneConfiguration();
        m_strPictures = path(QStringLiteral("Pictures"));
        ASSERT_TRUE(QDir().mkpath(m_strPictures));
        CSettings::getInstance().setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), m_strPictures);
        // A box is never shown: it is kept as "title|text" and answered with Ok. That is why the
        // expected strings hold a bar, and why the driver does not list boxes among the dialogs it
        // saw.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
        // Catches the ids the import asks to have selected when it is done, one set for each
        // command, instead of changing a real view.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_FOLDER,
                                                     [this](bool, void* pData)
                                                     {
                                                         const auto* p = static_cast<SSelectFolderData*>(pData);
                                                         m_lstSelected << p->setImages;
                                                         return 0;
                                                     });
        CImportProcessWindow::setRecordFactory(
            [this](bool bAutomatic, const _SImportProcessData& request, QWidget* pParent)
            {
                m_lstRecords << request;
                // With m_bRun off the factory returns no window, so the request is recorded but no
                // file is transferred. A test can then check the record alone.
                if (!m_bRun)
                    return std::unique_ptr<CImportProcessWindow>();
                auto pWindow = std::make_unique<CImportProcessWindow>(bAutomatic, request, pParent);
                // A progress bar with minimum and maximum both 0 is Qt's busy indicator. It is
                // read here, as soon as the window is built, because the window is gone by the
                // time the import call returns to the test.
                if (auto* pBar = pWindow->findChild<QProgressBar*>(QStringLiteral("progressBar")))
                    m_bBusyForm = pBar->minimum() == 0 && pBar->maximum() == 0;
                return pWindow;
            });
    }
    void TearDown() override
    {
        // The three hooks capture this, so they must be cleared before the fixture is destroyed; a
        // later call would otherwise run on a dead object.
        CImportProcessWindow::setRecordFactory({});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_FOLDER, {});
        CCmdManager::setMessageBoxRunner({});
        // The device manager outlives the test. A folder left registered would appear in the next
        // test's chooser and could change which device is listed first.
        for (const QString& strId : std::as_const(m_lstDevices))
            CWiaDeviceManager::instance().unregister(strId);
        // Takes back the fault AScannerThatFailsToRead sets, so that it cannot reach the scans of
        // later tests.
        setScanReadFault(-1);
        resetSaneConfiguration();
        CSettings::getInstance().setValue(CSettings::SETTING_PICTURES_FOLDER, QString(), QString());
        CImportTrayTest::TearDown();
    }

    // A folder device of nCount JPEGs.
    QString folderDevice(const QString& strRelative, int nCount, int nType = DT_CAMERA)
    {
        // The pictures lie directly in the device's folder, named from IMG_0001.JPG upwards, so an
        // item's path on the device is just "/IMG_0001.JPG".
        writeJpegFiles(path(strRelative), nCount, 64, 48);
        SFolderDevice device;
        device.strPath = path(strRelative);
        device.strName = strRelative;
        device.nType = nType;
        const QString strId = CWiaDeviceManager::instance().registerFolder(device);
        // Remembered so that TearDown can unregister it even when an assertion ends the test
        // early.
        m_lstDevices << strId;
        return strId;
    }
    // A "Directory Browse" camera over three real JPEGs in DCIM/100TEST.
    QString directoryCamera(const QString& strRelative)
    {
        const QString strCard = path(strRelative);
        // The source paths are kept so that a test can compare the imported copies with them byte
        // for byte.
        m_lstCameraFiles = writeJpegFiles(strCard + QStringLiteral("/DCIM/100TEST"), 3, 640, 480);
        const QString strId = CWiaDeviceManager::instance().registerCamera(c_strDirectoryBrowse, diskPort(strCard));
        m_lstDevices << strId;
        return strId;
    }
    // Ticks the rows of the camera grid in the order given (once the grid has its items) and accepts.
    static CModalDriver::FHandler tick(const QList<int>& lstRows)
    {
        // The rows are captured by value: the handler runs later, inside the import call, when the
        // list passed to tick() is already gone.
        return [lstRows](QDialog* pDialog)
        {
            auto* pItems = qobject_cast<CDeviceItemsDialog*>(pDialog);
            ASSERT_NE(pItems, nullptr);
            // The order of ticking matters, since the import numbers its files by it: tick({2, 0})
            // makes the third picture file 0 and the first picture file 1.
            for (int nRow : lstRows)
                pItems->grid()->item(nRow)->setCheckState(Qt::Checked);
            // With no rows the dialog is rejected instead of accepted, so it closes on either
            // branch and the import call can return.
            if (lstRows.isEmpty())
                pItems->reject();
            else
                pItems->acceptButton()->click();
        };
    }
    static void cancel(QDialog* pDialog) { pDialog->reject(); }

    QString m_strPictures;
    QStringList m_lstBoxes;
    QList<QSet<quint64>> m_lstSelected;
    QList<_SImportProcessData> m_lstRecords;
    QStringList m_lstDevices;
    QStringList m_lstCameraFiles;
    // Set it to false before the import call to record the request without running it.
    bool m_bRun = true;
    bool m_bBusyForm = false;
};

TEST_F(DeviceImport, NoDeviceOfTheKindSaysSoBeforeAnyDialog)
{
    folderDevice(QStringLiteral("cam"), 1);
    CModalDriver driver;
    importFromWiaDevice(nullptr, 7, QString());
    // Kind 7 lists scanners only, so the registered camera does not count and the message comes in
    // place of an empty chooser.
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Информация|Не обнаружено ни одного устройства")});
    EXPECT_TRUE(driver.m_lstSeen.isEmpty());
    EXPECT_TRUE(m_lstRecords.isEmpty());
}

TEST_F(DeviceImport, TheChooserAlwaysAsksWithTheKindsTypeFilter)
{
    ASSERT_TRUE(configureSaneTestBackend());
    // The order of registration is part of the test: the video folder comes first, so it is listed
    // before the camera for kind 4 and decides the type shown for kind 8.
    const QString strVideo = folderDevice(QStringLiteral("video"), 1, DT_VIDEO);
    const QString strCamera = folderDevice(QStringLiteral("camera"), 1, DT_CAMERA);
    const struct
    {
        int nKind;
        QStringList lstShownTypes; // the type of each row the chooser shows
    } aCases[] = {
        {4, {"1", "1", "3", "2"}}, // two SANE test scanners, then the folders
        {7, {"1", "1"}},
        {8, {"3"}}, // the first listed device is the video one: the cameras are not shown
    };
    for (const auto& c : aCases)
    {
        CModalDriver driver;
        QStringList lstTypes;
        // Capturing by reference is fine here: the handler runs inside the import call below,
        // while lstTypes and the driver are still in scope.
        driver.then(
            [&](QDialog* pDialog)
            {
                auto* pChooser = qobject_cast<CDeviceChooser*>(pDialog);
                ASSERT_NE(pChooser, nullptr);
                for (const SWiaDevice& device : pChooser->devices())
                    lstTypes << QString::number(device.type);
                pChooser->reject();
            });
        importFromWiaDevice(nullptr, c.nKind, QString());
        EXPECT_EQ(lstTypes, c.lstShownTypes) << c.nKind;
        EXPECT_EQ(driver.m_lstSeen, QStringList{QStringLiteral("CDeviceChooser")}) << "Отмена ends it" << c.nKind;
        EXPECT_TRUE(m_lstBoxes.isEmpty());
    }
    // Even one device is asked for.
    resetSaneConfiguration();
    // With the video device gone the camera is the first one listed, so kind 8 now shows cameras,
    // and exactly one of them.
    CWiaDeviceManager::instance().unregister(strVideo);
    CModalDriver driver;
    driver.then(cancel);
    importFromWiaDevice(nullptr, 8, QString());
    EXPECT_EQ(driver.m_lstSeen, QStringList{QStringLiteral("CDeviceChooser")});
    Q_UNUSED(strCamera);
}

TEST_F(DeviceImport, AGivenIdOpensThatDeviceWithoutAChooser)
{
    const QString strCamera = folderDevice(QStringLiteral("given"), 2);
    {
        CModalDriver driver;
        // An id that matches no device ends the call quietly, with neither a dialog nor a message
        // box.
        importFromWiaDevice(nullptr, 1, QStringLiteral("folder:/nowhere"));
        EXPECT_TRUE(driver.m_lstSeen.isEmpty());
        EXPECT_TRUE(m_lstBoxes.isEmpty());
    }
    CModalDriver driver;
    driver.then(cancel);
    importFromWiaDevice(nullptr, 1, strCamera);
    EXPECT_EQ(driver.m_lstSeen, QStringList{QStringLiteral("CDeviceItemsDialog")});
    EXPECT_TRUE(m_lstRecords.isEmpty());
}

TEST_F(DeviceImport, TheRecordOfTheTickedItems)
{
    const QString strCamera = folderDevice(QStringLiteral("record"), 3);
    const QDateTime when(QDate(2024, 6, 1), QTime(10, 20, 30), Qt::UTC);
    // Only the third picture gets a known time, so the times checked below can have come from that
    // file alone.
    ASSERT_TRUE(setModificationTime(path(QStringLiteral("record/IMG_0003.JPG")), when.toSecsSinceEpoch()));
    m_bRun = false;
    CModalDriver driver;
    driver.then(tick({2, 0}));
    importFromWiaDevice(nullptr, 1, strCamera);
    ASSERT_EQ(m_lstRecords.size(), 1);
    const _SImportProcessData& r = m_lstRecords.first();
    EXPECT_FALSE(r.createAlbum);
    EXPECT_EQ(r.transferMode, 0);
    EXPECT_EQ(r.device.id, strCamera);
    EXPECT_EQ(r.device.type, int(DT_CAMERA));
    EXPECT_EQ(r.device.name, QStringLiteral("record"));
    EXPECT_EQ(r.targetFolder, m_strPictures + QStringLiteral("/Цифровая камера"));
    // The keys are places in the order of ticking, not grid rows: row 2 was ticked first and
    // became 0, row 0 became 1.
    EXPECT_EQ(r.files.keys(), (QList<quint64>{0, 1}));
    // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the test.
    const SImportItemInfo& first = r.files.value(0);
    EXPECT_EQ(first.strPath, QStringLiteral("/IMG_0003.JPG"));
    EXPECT_EQ(first.strName, QStringLiteral("IMG_0003.JPG"));
    EXPECT_TRUE(first.strModel.isEmpty());
    // The folder device gives the file's modification time as the time taken, and the created and
    // modified times repeat it.
    EXPECT_EQ(first.nTaken, g_dateTimeToFileTime(when));
    EXPECT_EQ(first.nCreated, first.nTaken);
    EXPECT_EQ(first.nModified, first.nTaken);
    EXPECT_EQ(first.nSize, 0);
    EXPECT_EQ(first.nWidth, 0);
    EXPECT_EQ(first.nHeight, 0);
    EXPECT_TRUE(first.preview.isEmpty());
    EXPECT_EQ(first.nInCatalog, 0);
    EXPECT_EQ(r.files.value(1).strPath, QStringLiteral("/IMG_0001.JPG"));
    EXPECT_TRUE(r.albumName.isEmpty());
    EXPECT_TRUE(r.place.isEmpty());
    EXPECT_TRUE(r.tags.isEmpty());
    EXPECT_EQ(r.date, 0);
    EXPECT_FALSE(QDir(r.targetFolder).exists()) << "nothing ran";
}

TEST_F(DeviceImport, TwoPicturesOfADirectoryBrowseCamera)
{
    const QString strCamera = directoryCamera(QStringLiteral("card"));
    ASSERT_EQ(m_lstCameraFiles.size(), 3);
    const QString strTarget = m_strPictures + QStringLiteral("/Цифровая камера");

    // Nothing ticked, or "Отмена": no window, no folder.
    for (int i = 0; i < 2; ++i)
    {
        // Each round has its own driver, because a handler serves one dialog only. Both rounds
        // must leave m_lstRecords empty, so the single record expected after the loop belongs to
        // the third call.
        CModalDriver driver;
        driver.then(i == 0 ? tick({}) : CModalDriver::FHandler(cancel));
        importFromWiaDevice(nullptr, 1, strCamera);
        EXPECT_TRUE(m_lstRecords.isEmpty());
        EXPECT_FALSE(QDir(strTarget).exists());
    }

    CModalDriver driver;
    driver.then(tick({0, 2}));
    importFromWiaDevice(nullptr, 1, strCamera);
    ASSERT_EQ(m_lstRecords.size(), 1);
    QSet<quint64> setIds;
    for (int n : {0, 2})
    {
        const QString strName = QFileInfo(m_lstCameraFiles.at(n)).fileName();
        const QString strCopy = strTarget + QLatin1Char('/') + strName;
        EXPECT_EQ(fileBytes(strCopy), fileBytes(m_lstCameraFiles.at(n))) << strName.toStdString();
        // An id other than 0 means the copy was also entered in the catalog, not just written to
        // disk.
        const quint64 nId = db().imageID(strCopy);
        EXPECT_NE(nId, 0u);
        setIds.insert(nId);
    }
    EXPECT_EQ(QDir(strTarget).entryList(QDir::Files).size(), 2);
    ASSERT_EQ(m_lstSelected.size(), 1);
    // The selection asked for at the end holds exactly the two new pictures.
    EXPECT_EQ(m_lstSelected.first(), setIds);
    EXPECT_TRUE(m_lstBoxes.isEmpty()) << m_lstBoxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeviceImport, OneGreyScanOfTheTestScanner)
{
    ASSERT_TRUE(configureSaneTestBackend());
    CModalDriver driver;
    // Two dialogs follow each other here, the chooser and then the scan's settings, so the two
    // handlers are queued in that order.
    driver.then(
        [](QDialog* pDialog)
        {
            auto* pChooser = qobject_cast<CDeviceChooser*>(pDialog);
            ASSERT_NE(pChooser, nullptr);
            pChooser->list()->setCurrentItem(pChooser->list()->topLevelItem(0));
            pChooser->okButton()->click();
        });
    driver.then(
        [](QDialog* pDialog)
        {
            auto* pItems = qobject_cast<CDeviceItemsDialog*>(pDialog);
            ASSERT_NE(pItems, nullptr);
            ASSERT_TRUE(pItems->isScanner());
            // The mode is looked up by the item's data, which holds the backend's own word, while
            // the resolution is looked up by the text shown.
            pItems->modeBox()->setCurrentIndex(pItems->modeBox()->findData(QStringLiteral("Gray")));
            pItems->resolutionBox()->setCurrentIndex(pItems->resolutionBox()->findText(QStringLiteral("75 dpi")));
            pItems->acceptButton()->click();
        });
    importFromWiaDevice(nullptr, 7, QString());
    ASSERT_EQ(m_lstRecords.size(), 1);
    EXPECT_EQ(m_lstRecords.first().targetFolder, m_strPictures + QStringLiteral("/Сканер"));
    EXPECT_EQ(m_lstRecords.first().device.type, int(DT_SCANNER));
    EXPECT_TRUE(m_bBusyForm);
    const QString strScan = m_strPictures + QStringLiteral("/Сканер/Изображение.BMP");
    ASSERT_TRUE(QFileInfo::exists(strScan)) << QDir(m_strPictures + QStringLiteral("/Сканер")).entryList().join(',').toStdString();
    // FreeImage takes the path as bytes, so the Cyrillic name has to go through the file system's
    // encoding first.
    const QByteArray baName = QFile::encodeName(strScan);
    ASSERT_EQ(FreeImage_GetFileType(baName.constData(), 0), FIF_BMP);
    FIBITMAP* pBitmap = FreeImage_Load(FIF_BMP, baName.constData(), 0);
    ASSERT_NE(pBitmap, nullptr);
    // The size shows that the chosen resolution reached the scanner: the width follows the dpi,
    // 236 at 75 dpi against 472 at 150 in the scanner tests.
    EXPECT_EQ(FreeImage_GetWidth(pBitmap), 236u);
    EXPECT_EQ(FreeImage_GetHeight(pBitmap), 295u);
    FreeImage_Unload(pBitmap);
    EXPECT_NE(db().imageID(strScan), 0u);
    EXPECT_TRUE(m_lstBoxes.isEmpty()) << m_lstBoxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeviceImport, ACameraEmptiedAfterItsGridWasShown)
{
    const QString strCamera = directoryCamera(QStringLiteral("emptied"));
    const QString strTarget = m_strPictures + QStringLiteral("/Цифровая камера");
    CModalDriver driver;
    driver.then(
        [this](QDialog* pDialog)
        {
            auto* pItems = qobject_cast<CDeviceItemsDialog*>(pDialog);
            ASSERT_NE(pItems, nullptr);
            for (int nRow : {0, 1, 2})
                pItems->grid()->item(nRow)->setCheckState(Qt::Checked);
            // The card goes after the grid: its folder is no longer there.
            ASSERT_TRUE(QDir(path(QStringLiteral("emptied"))).removeRecursively());
            pItems->acceptButton()->click();
        });
    importFromWiaDevice(nullptr, 1, strCamera);
    // The record exists, so the import had really started and the fault struck during the
    // transfer, not while the dialog was open.
    ASSERT_EQ(m_lstRecords.size(), 1);
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Внимание|Импорт остановлен: устройство отключено. Импортировано 0 из 3.")});
    // Hidden files are listed too, so a partly written temporary file would also be noticed.
    EXPECT_TRUE(QDir(strTarget).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(m_lstSelected.isEmpty() || m_lstSelected.first().isEmpty());
}

TEST_F(DeviceImport, ACameraGoneInTheMiddleKeepsThePicturesBeforeIt)
{
    // The first picture is small enough to come whole; the device goes during the second.
    const QString strFolder = path(QStringLiteral("unplugged"));
    writeJpegFiles(strFolder, 1, 16, 16);
    const QStringList lstLarge = writeJpegFiles(path(QStringLiteral("large")), 3, 400, 300);
    // Pictures 2 and 3 are copied in under the names that continue the series: i = 1 gives
    // IMG_0002.JPG and i = 2 gives IMG_0003.JPG.
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(QFile::copy(lstLarge.at(i), strFolder + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0'))));
    SFolderDevice device;
    device.strPath = strFolder;
    device.nFailAfterBytes = 4000;
    const QString strId = CWiaDeviceManager::instance().registerFolder(device);
    m_lstDevices << strId;
    // The test rests on this: were the first picture 4000 bytes or more, the device would go
    // during it and the count would not be 1 of 3.
    ASSERT_LT(QFileInfo(strFolder + QStringLiteral("/IMG_0001.JPG")).size(), 4000);
    CModalDriver driver;
    driver.then(tick({0, 1, 2}));
    importFromWiaDevice(nullptr, 1, strId);
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Внимание|Импорт остановлен: устройство отключено. Импортировано 1 из 3.")});
    const QString strTarget = m_strPictures + QStringLiteral("/Цифровая камера");
    // The second picture, cut off partway, leaves no file behind, while the finished first one
    // stays and keeps its catalog entry.
    EXPECT_EQ(QDir(strTarget).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("IMG_0001.JPG")});
    EXPECT_NE(db().imageID(strTarget + QStringLiteral("/IMG_0001.JPG")), 0u);
}

TEST_F(DeviceImport, ABusyDeviceIsNamedSo)
{
    const QString strCamera = folderDevice(QStringLiteral("busy"), 1);
    CWiaDeviceManager::instance().setBusy(strCamera, true);
    CModalDriver driver;
    importFromWiaDevice(nullptr, 1, strCamera);
    // Released before the checks, so the busy state does not outlast the one call it is meant for.
    CWiaDeviceManager::instance().setBusy(strCamera, false);
    EXPECT_EQ(m_lstBoxes,
              QStringList{QStringLiteral("Информация|Устройство занято другой программой. Закройте ее и попробуйте снова.")});
    // The busy device is noticed on opening, before the grid could be shown.
    EXPECT_TRUE(driver.m_lstSeen.isEmpty());
}

TEST_F(DeviceImport, AScannerThatFailsToRead)
{
    // The scanner fails in the middle of the page. (Not through the test backend's own read status: that fails
    // the first read, and the backend then stops its reader thread asynchronously while the thread may still be
    // setting itself up, which now and then leaves the process's allocator locked.)
    ASSERT_TRUE(configureSaneTestBackend());
    setScanReadFault(100);
    CModalDriver driver;
    driver.then(
        [](QDialog* pDialog)
        {
            auto* pItems = qobject_cast<CDeviceItemsDialog*>(pDialog);
            ASSERT_NE(pItems, nullptr);
            pItems->acceptButton()->click();
        });
    // The id is given, so no chooser comes up and the one handler meets the settings dialog, which
    // it accepts unchanged.
    importFromWiaDevice(nullptr, 1, QStringLiteral("sane:test:0"));
    ASSERT_EQ(m_lstRecords.size(), 1);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_TRUE(m_lstBoxes.first().contains(QStringLiteral("Импорт остановлен"))) << m_lstBoxes.first().toStdString();
    // The rows read before the fault are not kept as a shortened picture: the scanner's folder has
    // no file, hidden or not.
    EXPECT_TRUE(QDir(m_strPictures + QStringLiteral("/Сканер")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
} // namespace
} // namespace tz::test
