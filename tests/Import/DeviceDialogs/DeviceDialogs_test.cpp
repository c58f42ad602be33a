// The dialogs of a device import: the device chooser, a camera's pictures to tick (libgphoto2's "Directory
// Browse" driver over real JPEGs) and a scanner's settings (SANE's "test" backend).

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>

#include "Import/CDeviceChooser.h"
#include "Import/CDeviceItemsDialog.h"
#include "support/DeviceFixtures.h"
#include "support/TextFiles.h"
#include "support/WidgetGrab.h"

using namespace platform::imaging;

namespace
{
// Runs the event loop until the dialog's preview loader has ended and its last preview is in the grid
// (bounded: a loader that never ends fails the test instead of hanging it).
bool waitForPreviews(CDeviceItemsDialog& dialog)
{
    // The spy records just what is emitted from here on, so this must be called before the event
    // loop has run for the dialog, or the end may be missed.
    QSignalSpy spy(&dialog, &CDeviceItemsDialog::signal_previewLoaded);
    // The loader reports its end with -1 as the signal's first argument; other values are passed
    // over.
    const auto ended = [&spy]
    {
        for (const QList<QVariant>& args : spy)
        {
            if (args.first().toInt() == -1)
                return true;
        }
        return false;
    };
    // wait() returns at the next signal or after 100 ms, and the end is looked for after each.
    // With no signal at all, 600 rounds of 100 ms give up after 60 seconds.
    for (int i = 0; i < 600 && !ended(); ++i)
        spy.wait(100);
    return ended();
}

// A camera whose reads fail as it is unplugged from the second item on; it counts the reads.
class CUnpluggedCamera final : public IDevice
{
public:
    explicit CUnpluggedCamera(QByteArray picture) : m_picture(std::move(picture))
    {
        m_info.strId = QStringLiteral("test:unplugged");
        m_info.strName = QStringLiteral("Камера");
        m_info.nType = DT_CAMERA;
    }
    const SDeviceInfo& info() const override { return m_info; }
    // Lists /IMG_1.JPG to /IMG_3.JPG without fail, so the dialog gets its three rows before any
    // read is refused.
    DEVICE_RESULT listItems(QList<SItemInfo>* pItems) override
    {
        pItems->clear();
        for (int i = 1; i <= 3; ++i)
        {
            SItemInfo item;
            item.strFullName = QStringLiteral("/IMG_%1.JPG").arg(i);
            item.strName = QStringLiteral("IMG_%1").arg(i);
            item.strExtension = QStringLiteral("JPG");
            item.eFormat = IF_JPEG;
            pItems->append(item);
        }
        return DR_OK;
    }
    // A transfer never succeeds on this camera; the previews are counted through read().
    DEVICE_RESULT fetch(const QString&, int, const FProgress&) override { return DR_DEVICE_GONE; }
    DEVICE_RESULT read(const QString& strFullName, QByteArray* pData) override
    {
        // Counted before the name is looked at, so refused reads are in the count too.
        ++m_nReads;
        if (strFullName != QStringLiteral("/IMG_1.JPG"))
            return DR_DEVICE_GONE;
        *pData = m_picture;
        return DR_OK;
    }
    // Atomic, so that the loader may raise it on another thread than the one the test reads it on.
    std::atomic<int> m_nReads{0};

private:
    SDeviceInfo m_info;
    QByteArray m_picture;
};

// Sets up a temporary folder, SANE's test backend and a device manager over both. The two test
// scanners are there from the start, while a camera appears only after registerCamera(), so a test
// that needs one calls it first and checks the id it returns.
class DeviceDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Just a path so far; the pictures are written under it by registerCamera().
        m_strCard = m_root.path() + QStringLiteral("/card");
        // The scanner starts at 50 dpi, a value the scanner test relies on: it lies below the
        // lowest step the dialog offers.
        ASSERT_TRUE(tz::test::configureSaneTestBackend("resolution 50.0\n"));
    }

    // The configuration outlives the fixture, so it is undone after each test, also when SetUp
    // failed.
    void TearDown() override { tz::test::resetSaneConfiguration(); }

    // A "Directory Browse" camera over three real JPEGs; its id.
    QString registerCamera()
    {
        const QStringList lstPaths = tz::test::writeJpegFiles(m_strCard + QStringLiteral("/DCIM/100TEST"), 3, 640, 480);
        // An empty id tells the caller that the pictures could not be written; the tests stop on
        // it.
        if (lstPaths.size() != 3)
            return {};
        return m_manager.registerCamera(tz::test::c_strDirectoryBrowse, tz::test::diskPort(m_strCard));
    }

    // Declared before the manager and so destroyed after it: the camera's folder is still there
    // when the manager goes.
    QTemporaryDir m_root;
    QString m_strCard;
    CDeviceManager m_manager;
};

TEST_F(DeviceDialogs, TheChooserListsTheDevicesOfItsTypeAndAnswersTheChosenOne)
{
    const QString strCamera = registerCamera();
    ASSERT_FALSE(strCamera.isEmpty());
    const QList<SWiaDevice> lstDevices = enumWiaDevices(&m_manager, 4);
    // The registered camera and the two test scanners, in that order.
    ASSERT_EQ(lstDevices.size(), 3);

    // Type 0 lists every device, 1 the scanners and 2 the cameras; 3 matches nothing here.
    CDeviceChooser all(lstDevices, 0, nullptr);
    EXPECT_EQ(all.windowTitle(), QStringLiteral("Выбор устройства"));
    ASSERT_EQ(all.list()->topLevelItemCount(), 3);
    EXPECT_EQ(all.list()->topLevelItem(0)->text(0), tz::test::c_strDirectoryBrowse);
    EXPECT_EQ(all.list()->topLevelItem(0)->text(2), QStringLiteral("Цифровая камера"));
    EXPECT_EQ(all.list()->topLevelItem(1)->text(0), QStringLiteral("Noname frontend-tester"));
    EXPECT_EQ(all.list()->topLevelItem(1)->text(1), QStringLiteral("virtual device"));
    EXPECT_EQ(all.list()->topLevelItem(1)->text(2), QStringLiteral("Сканер"));
    EXPECT_EQ(all.okButton()->text(), QStringLiteral("ОК"));
    // "ОК" waits for a choice.
    EXPECT_FALSE(all.okButton()->isEnabled());
    // Making a row current is what counts as a choice and enables the button.
    all.list()->setCurrentItem(all.list()->topLevelItem(2));
    EXPECT_TRUE(all.okButton()->isEnabled());
    EXPECT_EQ(all.chosenId(), QStringLiteral("sane:test:1"));
    tz::test::grabWidget(&all, QStringLiteral("device_chooser"));

    // A device that arrives while the chooser is open changes none of its rows.
    SFolderDevice folder;
    folder.strPath = m_root.path();
    m_manager.registerFolder(folder);
    // The chooser shows the list it was given and does not ask the manager again.
    EXPECT_EQ(all.list()->topLevelItemCount(), 3);

    CDeviceChooser scanners(lstDevices, 1, nullptr);
    // The camera is left out and the order kept, so the scanner that was row 1 of the full list is
    // now first.
    ASSERT_EQ(scanners.devices().size(), 2);
    EXPECT_EQ(scanners.devices().at(0).id, QStringLiteral("sane:test:0"));

    // A double click is "ОК"; Esc is "Отмена"; one device is still asked for.
    QString strId;
    // choose() blocks in a modal loop, so the answer is prepared first; the timer fires inside
    // that loop and finds the chooser as the active modal window.
    QTimer::singleShot(0,
                       []
                       {
                           auto* pChooser = qobject_cast<CDeviceChooser*>(QApplication::activeModalWidget());
                           ASSERT_TRUE(pChooser);
                           QTreeWidgetItem* pItem = pChooser->list()->topLevelItem(0);
                           // The row is made current before the signal is emitted by hand, as a
                           // real double click would do.
                           pChooser->list()->setCurrentItem(pItem);
                           emit pChooser->list()->itemDoubleClicked(pItem, 0);
                       });
    EXPECT_EQ(CDeviceChooser::choose(nullptr, lstDevices, 2, &strId), CDeviceChooser::CR_CHOSEN);
    // Type 2 leaves one device, and its id comes back through the pointer.
    EXPECT_EQ(strId, strCamera);
    QTimer::singleShot(0,
                       []
                       {
                           QWidget* pChooser = QApplication::activeModalWidget();
                           ASSERT_TRUE(pChooser);
                           QTest::keyClick(pChooser, Qt::Key_Escape);
                       });
    // The id of the first call is still in it, and the check after the cancelled call needs it
    // empty.
    strId.clear();
    EXPECT_EQ(CDeviceChooser::choose(nullptr, lstDevices, 1, &strId), CDeviceChooser::CR_CANCELLED);
    EXPECT_TRUE(strId.isEmpty());
    // Nothing of the type: answered without showing.
    EXPECT_EQ(CDeviceChooser::choose(nullptr, lstDevices, 3, &strId), CDeviceChooser::CR_NONE_AVAILABLE);
}

TEST_F(DeviceDialogs, ACamerasPicturesAreTickedAndAnsweredInTickOrder)
{
    const QString strCamera = registerCamera();
    ASSERT_FALSE(strCamera.isEmpty());
    // Both rounds tick the same pictures, so the empty answer of the second comes from the
    // rejection and not from missing ticks.
    for (bool bAccept : {true, false})
    {
        // The dialog takes over the opened device, so each round opens a new one.
        CDeviceItemsDialog dialog(m_manager.open(strCamera), nullptr);
        EXPECT_EQ(dialog.windowTitle(), tz::test::c_strDirectoryBrowse);
        // The rows are there as soon as the dialog is built; the previews follow later from the
        // loader.
        ASSERT_EQ(dialog.grid()->count(), 3);
        dialog.show();
        ASSERT_TRUE(waitForPreviews(dialog));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(dialog.hasPreview(i)) << i;
        EXPECT_EQ(dialog.selectAllButton()->text(), QStringLiteral("Выделить все"));
        EXPECT_EQ(dialog.selectAllButton()->toolTip(), QStringLiteral("Выделить все изображения"));
        EXPECT_EQ(dialog.clearButton()->text(), QStringLiteral("Снять выделение"));
        EXPECT_EQ(dialog.clearButton()->toolTip(), QStringLiteral("Снять выделение со всех изображений"));
        EXPECT_EQ(dialog.acceptButton()->text(), QStringLiteral("Импортировать"));
        EXPECT_EQ(dialog.acceptButton()->toolTip(), QStringLiteral("Импортировать выбранные фотографии"));
        // Nothing is ticked yet, so there is nothing to import.
        EXPECT_FALSE(dialog.acceptButton()->isEnabled());
        EXPECT_EQ(dialog.counter()->text(),
                  QStringLiteral("Выберите фотографии, которые хотите загрузить в программу"));

        // All, none, then the third and the first.
        dialog.selectAllButton()->click();
        EXPECT_TRUE(dialog.acceptButton()->isEnabled());
        dialog.clearButton()->click();
        EXPECT_FALSE(dialog.acceptButton()->isEnabled());
        // The third is ticked before the first, against the order of the grid, so that the answer
        // can show which order it follows.
        dialog.grid()->item(2)->setCheckState(Qt::Checked);
        dialog.grid()->item(0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(dialog.acceptButton()->isEnabled());
        // The count is 2, so the three ticks set and cleared before are no longer in it. The text
        // goes on after this part, hence the comparison by its beginning.
        EXPECT_TRUE(dialog.counter()->text().startsWith(QStringLiteral("Выбрано 2 фотографии")));
        if (bAccept)
            tz::test::grabWidget(&dialog, QStringLiteral("device_items_camera"));
        if (bAccept)
            dialog.acceptButton()->click();
        else
            dialog.reject();
        if (!bAccept)
        {
            EXPECT_TRUE(dialog.answer().isEmpty());
            continue;
        }
        ASSERT_EQ(dialog.answer().size(), 2);
        // Row 2 is IMG_0003.JPG, as the files are numbered from 1. It comes first because it was
        // ticked first.
        EXPECT_EQ(wiaItemFullName(&dialog.answer().at(0)), QStringLiteral("/DCIM/100TEST/IMG_0003.JPG"));
        EXPECT_EQ(wiaItemFullName(&dialog.answer().at(1)), QStringLiteral("/DCIM/100TEST/IMG_0001.JPG"));
        // The dialog's handle is closed: the items are found again on a handle of one's own.
        EXPECT_EQ(dialog.answer().at(0).pDevice, nullptr);
        QString strName;
        // The item has no device any more, yet its file name can still be told.
        EXPECT_EQ(wiaItemFileName(&dialog.answer().at(0), &strName, nullptr), DR_OK);
        EXPECT_EQ(strName, QStringLiteral("IMG_0003.JPG"));
    }
}

TEST_F(DeviceDialogs, APreviewThatCannotBeMadeOrAnUnpluggedCameraLeavesTheGridUsable)
{
    // A broken picture keeps its placeholder and can still be ticked.
    const QString strCamera = registerCamera();
    ASSERT_FALSE(strCamera.isEmpty());
    // The file in row 1 is overwritten before the dialog opens. It keeps its name, so the camera
    // still lists three pictures.
    ASSERT_TRUE(tz::test::writeFile(m_strCard + QStringLiteral("/DCIM/100TEST/IMG_0002.JPG"), "not a picture at all"));
    {
        CDeviceItemsDialog dialog(m_manager.open(strCamera), nullptr);
        ASSERT_EQ(dialog.grid()->count(), 3);
        // The dialog is not shown here: the previews load without it.
        ASSERT_TRUE(waitForPreviews(dialog));
        EXPECT_TRUE(dialog.hasPreview(0));
        EXPECT_FALSE(dialog.hasPreview(1));
        // The loader goes on after a picture it cannot read, unlike after a device that is gone,
        // as below.
        EXPECT_TRUE(dialog.hasPreview(2));
        dialog.grid()->item(1)->setCheckState(Qt::Checked);
        dialog.accept();
        ASSERT_EQ(dialog.answer().size(), 1);
        // Having no preview does not keep a picture out of the answer.
        EXPECT_EQ(wiaItemFullName(&dialog.answer().first()), QStringLiteral("/DCIM/100TEST/IMG_0002.JPG"));
    }

    // Unplugged while the grid loads: the loader stops at the first refusal, the rows stay.
    QFile picture(m_strCard + QStringLiteral("/DCIM/100TEST/IMG_0001.JPG"));
    // A picture that was left intact, so the single read that succeeds can give a real preview.
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    std::unique_ptr<IWiaDevice> pDevice = std::make_unique<CUnpluggedCamera>(picture.readAll());
    // Kept before the device is moved into the dialog, which owns it from then on; the pointer
    // serves to read the counter while the dialog is open.
    CUnpluggedCamera* pCamera = static_cast<CUnpluggedCamera*>(pDevice.get());
    CDeviceItemsDialog dialog(std::move(pDevice), nullptr);
    ASSERT_TRUE(waitForPreviews(dialog));
    EXPECT_EQ(dialog.grid()->count(), 3);
    EXPECT_TRUE(dialog.hasPreview(0));
    EXPECT_FALSE(dialog.hasPreview(1));
    EXPECT_FALSE(dialog.hasPreview(2));
    // Two reads: IMG_1.JPG succeeded and IMG_2.JPG was refused. IMG_3.JPG was never asked for. The
    // count is taken before reject(), while the dialog still holds the camera.
    EXPECT_EQ(pCamera->m_nReads.load(), 2);
    dialog.reject();
}

TEST_F(DeviceDialogs, TheScannerFormOffersTheDevicesModesAndResolutions)
{
    // The same dialog serves both kinds of device; given a scanner, it offers settings instead of
    // a grid of pictures.
    CDeviceItemsDialog dialog(m_manager.open(QStringLiteral("sane:test:0")), nullptr);
    EXPECT_TRUE(dialog.isScanner());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Noname frontend-tester"));
    ASSERT_TRUE(dialog.modeBox());
    ASSERT_EQ(dialog.modeBox()->count(), 2);
    EXPECT_EQ(dialog.modeBox()->itemText(0), QStringLiteral("Оттенки серого"));
    EXPECT_EQ(dialog.modeBox()->itemText(1), QStringLiteral("Цветное"));
    EXPECT_EQ(dialog.modeBox()->currentIndex(), 0);
    QStringList lstResolutions;
    for (int i = 0; i < dialog.resolutionBox()->count(); ++i)
        lstResolutions.append(dialog.resolutionBox()->itemText(i));
    EXPECT_EQ(lstResolutions,
              (QStringList{"75 dpi", "100 dpi", "150 dpi", "200 dpi", "300 dpi", "600 dpi", "1200 dpi"}));
    // The device's 50 dpi lies below the steps: the first step up.
    EXPECT_EQ(dialog.resolutionBox()->currentText(), QStringLiteral("75 dpi"));
    EXPECT_EQ(dialog.acceptButton()->text(), QStringLiteral("Сканировать"));
    // A known mode is translated, an unknown one such as "Halftone" is shown as the device names
    // it.
    EXPECT_EQ(CDeviceItemsDialog::modeText(QStringLiteral("Lineart")), QStringLiteral("Чёрно-белое"));
    EXPECT_EQ(CDeviceItemsDialog::modeText(QStringLiteral("Halftone")), QStringLiteral("Halftone"));

    // Both settings are moved off their starting values, to colour and to "150 dpi", so the scan
    // below can prove that they were passed on.
    dialog.modeBox()->setCurrentIndex(1);
    dialog.resolutionBox()->setCurrentIndex(2);
    tz::test::grabWidget(&dialog, QStringLiteral("device_items_scanner"));
    dialog.acceptButton()->click();
    ASSERT_EQ(dialog.answer().size(), 1);

    // The worker scans with what was chosen, on its own handle (the dialog's is closed: it may open one).
    std::unique_ptr<IWiaDevice> pWorker = m_manager.open(QStringLiteral("sane:test:0"));
    ASSERT_TRUE(pWorker);
    CWiaItem item;
    // The item is looked up by the full name from the answer, which is what carries the choice
    // from the dialog to another handle.
    ASSERT_EQ(findWiaItemByName(pWorker.get(), wiaItemFullName(&dialog.answer().first()), &item), DR_OK);
    QString strPath;
    ASSERT_EQ(transferWiaItem(&item, m_root.path(), false, nullptr, &strPath, true), DR_OK);
    const QImage scanned(strPath);
    // 472 pixels at 150 dpi are about 80 mm. At the 75 dpi the form started with, the same width
    // would give about 236, so the chosen resolution was used.
    EXPECT_EQ(scanned.width(), 472);
    // A colour format: the scan did not fall back to the grey mode that was selected at first.
    EXPECT_EQ(scanned.format(), QImage::Format_RGB32);

    // "Отмена" answers nothing.
    CDeviceItemsDialog cancelled(m_manager.open(QStringLiteral("sane:test:1")), nullptr);
    cancelled.reject();
    // The form had valid settings from the start, so the answer is empty because of the rejection.
    EXPECT_TRUE(cancelled.answer().isEmpty());
}
} // namespace
