// Cameras behind the device manager: the listing by kind, an item's file name, the transfer of one item
// into a folder under a free name, the data callback, the arrival of a device, and devices that fail:
// libgphoto2's own "Directory Browse" driver over a folder, and folder devices.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Import/WiaDevices.h"
#include "platform/FileCopy.h"
#include "platform/ImagingDeviceEvents.h"
#include "support/DeviceFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "tools/FileTime.h"

using namespace platform::imaging;

namespace
{
constexpr qint64 c_nCardTime = 1700000000; // 2023-11-14 22:13:20

// The names in a folder, hidden ones too: no scratch file may stay behind.
QStringList allNames(const QString& strFolder)
{
    // Only files are listed, so subfolders never count, and the sort by name gives a fixed order
    // that the tests compare as a whole list.
    return QDir(strFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A linear congruential generator: the 32-bit state wraps on overflow, which is defined for
// unsigned arithmetic, and the top byte of each state becomes one output byte. The same size and
// seed give the same bytes on every run, so a failure can be repeated.
QByteArray randomBytes(qsizetype nSize, quint32 nSeed)
{
    // The buffer starts uninitialized because the loop below writes every byte of it.
    QByteArray bytes(nSize, Qt::Uninitialized);
    quint32 n = nSeed;
    for (char& c : bytes)
    {
        n = n * 1664525u + 1013904223u;
        c = char(n >> 24);
    }
    return bytes;
}

// An item of no real device, for the naming rules.
CWiaItem namedItem(const QString& strName, const QString& strExtension, ITEM_FORMAT eFormat)
{
    // The item gets no device here. A test that only asks for a file name needs none, while a test
    // that transfers the item must set pDevice itself.
    CWiaItem item;
    item.info.strFullName = QLatin1Char('/') + strName;
    item.info.strName = strName;
    item.info.strExtension = strExtension;
    item.info.eFormat = eFormat;
    return item;
}

// A device whose one item carries whatever name a test gives it, with fixed data.
class CNamedDevice final : public IDevice
{
public:
    explicit CNamedDevice(QByteArray data) : m_data(std::move(data)) { m_info.strId = QStringLiteral("test:named"); }
    const SDeviceInfo& info() const override { return m_info; }
    // The listing stays empty, so items reach this device only when a test builds them with
    // namedItem and points pDevice here.
    DEVICE_RESULT listItems(QList<SItemInfo>* pItems) override
    {
        pItems->clear();
        return DR_OK;
    }
    // The item name is ignored, so any name a test invents gets the same bytes. Progress is
    // reported twice: first the total size with no data, then the whole content in one block once
    // it has been written.
    DEVICE_RESULT fetch(const QString&, int nTarget, const FProgress& fnProgress) override
    {
        fnProgress(m_data.size(), 0, nullptr, 0);
        QFile file;
        // The descriptor belongs to the caller, so DontCloseHandle keeps the local QFile from
        // closing it on return. QFile buffers what it writes, so the flush has to succeed before
        // the device may report DR_OK. A short write counts as a failure too.
        if (!file.open(nTarget, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) || file.write(m_data) != m_data.size() ||
            !file.flush())
            return DR_FAILED;
        fnProgress(m_data.size(), 0, m_data.constData(), m_data.size());
        return DR_OK;
    }

private:
    SDeviceInfo m_info;
    QByteArray m_data;
};

class WiaDevices : public ::testing::Test
{
protected:
    // Only the target folder is created here. The card path is merely computed, and registerCard
    // fills it for the tests that want a camera.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_strCard = m_root.path() + QStringLiteral("/card");
        m_strTarget = m_root.path() + QStringLiteral("/target");
        ASSERT_TRUE(QDir().mkpath(m_strTarget));
    }

    // Creates the folder if it is missing and returns the id the manager gives it, "folder:"
    // followed by the path. The default of -1 for nFailAfter means no failure during a transfer; a
    // value such as 1 << 20 makes the device go after that many bytes.
    QString registerFolder(const QString& strPath, int nType = DT_CAMERA, bool bPropertiesFail = false,
                           qint64 nFailAfter = -1)
    {
        SFolderDevice device;
        device.strPath = strPath;
        device.nType = nType;
        device.bPropertiesFail = bPropertiesFail;
        device.nFailAfterBytes = nFailAfter;
        QDir().mkpath(strPath);
        return m_manager.registerFolder(device);
    }

    // Builds the card with its two pictures and registers it through the Directory Browse driver.
    // An empty id means the card could not be made, so a test can assert on the id before using
    // it.
    QString registerCard()
    {
        if (!tz::test::makeCameraCard(m_strCard, c_nCardTime))
            return {};
        return m_manager.registerCamera(tz::test::c_strDirectoryBrowse, tz::test::diskPort(m_strCard));
    }

    // Members are destroyed in reverse order, so the manager goes before the temporary folder that
    // its devices read from.
    QTemporaryDir m_root;
    QString m_strCard;
    QString m_strTarget;
    CDeviceManager m_manager;
};

// The camera is registered last on purpose, so that finding it first in the listing shows the
// manager's order and not the order of registration. The folder whose properties fail is in none
// of the expected lists.
TEST_F(WiaDevices, ListsTheDevicesOfAKindInTheManagersOrderAndSkipsUnreadableOnes)
{
    const QString strScanner = registerFolder(m_root.path() + QStringLiteral("/scanner"), DT_SCANNER);
    const QString strVideo = registerFolder(m_root.path() + QStringLiteral("/video"), DT_VIDEO);
    registerFolder(m_root.path() + QStringLiteral("/broken"), DT_CAMERA, true);
    const QString strFolderCamera = registerFolder(m_root.path() + QStringLiteral("/camera"));
    const QString strCamera = registerCard();
    ASSERT_FALSE(strCamera.isEmpty());
    EXPECT_EQ(strCamera, QStringLiteral("gphoto2:Directory Browse@disk:") + m_strCard);
    EXPECT_EQ(strScanner, QStringLiteral("folder:") + m_root.path() + QStringLiteral("/scanner"));

    // Reduces a listing to its ids, so that one comparison covers both which devices pass the kind
    // filter and their order.
    const auto ids = [this](int nKind)
    {
        QStringList lstIds;
        for (const SWiaDevice& device : enumWiaDevices(&m_manager, nKind))
            lstIds.append(device.id);
        return lstIds;
    };
    // libgphoto2's cameras first, then the folder devices in the order they came.
    EXPECT_EQ(ids(4), (QStringList{strCamera, strScanner, strVideo, strFolderCamera}));
    // Kinds 0 and 4 both list every readable device; 7 keeps the scanner alone, and 8 keeps the
    // cameras together with the video device.
    EXPECT_EQ(ids(0), ids(4));
    EXPECT_EQ(ids(7), (QStringList{strScanner}));
    EXPECT_EQ(ids(8), (QStringList{strCamera, strVideo, strFolderCamera}));
    EXPECT_TRUE(enumWiaDevices(nullptr, 4).isEmpty());

    const QList<SWiaDevice> lstCameras = enumWiaDevices(&m_manager, 8);
    ASSERT_FALSE(lstCameras.isEmpty());
    // The listing has its own type numbers: the DT_CAMERA device comes out as 2 and the DT_VIDEO
    // device after it as 3.
    EXPECT_EQ(lstCameras.first().name, tz::test::c_strDirectoryBrowse);
    EXPECT_EQ(lstCameras.first().type, 2);
    EXPECT_EQ(lstCameras.at(1).type, 3);
}

TEST_F(WiaDevices, AnItemsFileNameAndTime)
{
    struct SRow
    {
        QString strName;
        QString strExtension;
        ITEM_FORMAT eFormat;
        QString strExpected;
    };
    // An extension the item brings is kept in its own case; without one the format supplies it in
    // capitals, and IF_NONE leaves just the dot. An empty name, "." and ".." fall back to the
    // default name. Slashes and null characters become underscores, so "../../x" with IF_JPEG
    // turns into ".._.._x.JPG".
    const QList<SRow> lstRows = {
        {QString(), QString(), IF_JPEG, QStringLiteral("Изображение.JPG")},
        {QStringLiteral("IMG_0001"), QStringLiteral("jpeg"), IF_JPEG, QStringLiteral("IMG_0001.jpeg")},
        {QStringLiteral("IMG_0001"), QString(), IF_BMP, QStringLiteral("IMG_0001.BMP")},
        {QStringLiteral("IMG_0001"), QString(), IF_PNG, QStringLiteral("IMG_0001.PNG")},
        {QStringLiteral("IMG_0001"), QString(), IF_TIFF, QStringLiteral("IMG_0001.TIFF")},
        {QStringLiteral("IMG_0001"), QString(), IF_NONE, QStringLiteral("IMG_0001.")},
        {QString(), QString(), IF_NONE, QStringLiteral("Изображение.")},
        // A device's name is one name inside the target folder.
        {QStringLiteral("../../x"), QString(), IF_JPEG, QStringLiteral(".._.._x.JPG")},
        {QStringLiteral("a/b"), QStringLiteral("j/pg"), IF_JPEG, QStringLiteral("a_b.j_pg")},
        {QStringLiteral(".."), QString(), IF_JPEG, QStringLiteral("Изображение.JPG")},
        {QStringLiteral("."), QString(), IF_JPEG, QStringLiteral("Изображение.JPG")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString(), IF_JPEG, QStringLiteral("a_b.JPG")},
    };
    for (const SRow& row : lstRows)
    {
        const CWiaItem item = namedItem(row.strName, row.strExtension, row.eFormat);
        QString strName;
        // The two outputs are independent and either may be null: here the time is left out,
        // further down the name.
        EXPECT_EQ(wiaItemFileName(&item, &strName, nullptr), DR_OK);
        EXPECT_EQ(strName, row.strExpected) << row.strName.toStdString();
    }

    // A long name is cut on a character boundary before its extension, to 255 bytes.
    const CWiaItem longItem = namedItem(QString(200, QChar(0x0416)), QStringLiteral("JPG"), IF_JPEG);
    QString strLong;
    ASSERT_EQ(wiaItemFileName(&longItem, &strLong, nullptr), DR_OK);
    EXPECT_TRUE(strLong.endsWith(QStringLiteral(".JPG")));
    EXPECT_LE(strLong.toUtf8().size(), 255);
    // Each of the 200 letters takes two bytes in UTF-8. The extension with its dot takes 4 of the
    // 255 bytes, leaving 251, which hold 125 whole letters or 250 bytes. The result is 254 bytes,
    // because the one byte left over cannot hold half a letter.
    EXPECT_EQ(strLong.toUtf8().size(), 2 * 125 + 4);

    CWiaItem timed = namedItem(QStringLiteral("IMG"), QString(), IF_JPEG);
    // The start value of 1 shows that an item without a time really has 0 written to the output,
    // and that the output is not simply left alone.
    quint64 nTime = 1;
    EXPECT_EQ(wiaItemFileName(&timed, nullptr, &nTime), DR_OK);
    EXPECT_EQ(nTime, 0u);
    timed.info.bHasTime = true;
    timed.info.nTime = c_nCardTime;
    EXPECT_EQ(wiaItemFileName(&timed, nullptr, &nTime), DR_OK);
    // Seconds since 1970 are scaled to file-time ticks and then moved by the file-time value of
    // the Unix epoch.
    EXPECT_EQ(nTime, quint64(c_nUnixEpochFileTime + c_nCardTime * c_nFileTimeTicksPerSecond));

    QString strUntouched = QStringLiteral("x");
    // A null item is refused before any output is written, so the caller's name keeps its old
    // value.
    EXPECT_EQ(wiaItemFileName(nullptr, &strUntouched, &nTime), DR_INVALID_ARGUMENT);
    EXPECT_EQ(strUntouched, QStringLiteral("x"));
}

TEST_F(WiaDevices, TransfersOneItemThreeTimesUnderFreeNamesAndReplacesOnOverwrite)
{
    const QString strFolder = m_root.path() + QStringLiteral("/device");
    // The content is larger than a trivial buffer and not uniform, so a lost, repeated or
    // misplaced block would show in the byte comparison.
    const QByteArray bytes = randomBytes(300000, 1);
    ASSERT_TRUE(tz::test::writeFile(strFolder + QStringLiteral("/Pictures/IMG_0001.JPG"), bytes));
    const QString strId = registerFolder(strFolder);
    WIA_RESULT eOpened = DR_FAILED;
    std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, strId, &eOpened);
    ASSERT_EQ(eOpened, DR_OK);
    ASSERT_TRUE(pDevice);
    CWiaItem item;
    ASSERT_EQ(findWiaItemByName(pDevice.get(), QStringLiteral("/Pictures/IMG_0001.JPG"), &item), DR_OK);
    // The item's own name is taken, so the unnamed one is made of the same data.
    item.info.strName.clear();
    item.info.strExtension.clear();

    // A taken name gets "copy_of_" put in front, and this repeats until the result is free, so the
    // third copy carries the prefix twice.
    const QStringList lstExpected = {QStringLiteral("Изображение.JPG"), QStringLiteral("copy_of_Изображение.JPG"),
                                     QStringLiteral("copy_of_copy_of_Изображение.JPG")};
    for (const QString& strExpected : lstExpected)
    {
        QString strName;
        QString strPath;
        ASSERT_EQ(transferWiaItem(&item, m_strTarget, false, &strName, &strPath, false), DR_OK);
        EXPECT_EQ(strName, strExpected);
        EXPECT_EQ(strPath, m_strTarget + QLatin1Char('/') + strExpected);
        EXPECT_EQ(tz::test::fileBytes(strPath), bytes);
    }
    // In name order the Latin "copy_of_" names come before the Cyrillic one, and "copy_of_c"
    // before "copy_of_" with a Cyrillic letter, hence the reversed indexes.
    EXPECT_EQ(allNames(m_strTarget), (QStringList{lstExpected.at(2), lstExpected.at(1), lstExpected.at(0)}));

    // With overwrite the file is replaced.
    ASSERT_TRUE(tz::test::writeFile(m_strTarget + QStringLiteral("/Изображение.JPG"), "old"));
    QString strPath;
    // With overwrite on, the first name is used again and no further copy appears, so the folder
    // still holds three files. The name output may be null.
    ASSERT_EQ(transferWiaItem(&item, m_strTarget, true, nullptr, &strPath, false), DR_OK);
    EXPECT_EQ(tz::test::fileBytes(strPath), bytes);
    EXPECT_EQ(allNames(m_strTarget).size(), 3);

    // Null arguments and names past the limits.
    EXPECT_EQ(transferWiaItem(nullptr, m_strTarget, false, nullptr, nullptr, false), DR_INVALID_ARGUMENT);
    EXPECT_EQ(transferWiaItem(&item, QString(), false, nullptr, nullptr, false), DR_INVALID_ARGUMENT);
    // The folder path comes to 252 characters whatever the length of the temporary path: the
    // target, a slash and the filler. The folder alone can be created, but a slash and the 15
    // characters of the default name bring the file path to 268, past 259, so the transfer is
    // refused.
    const QString strDeep = m_strTarget + QLatin1Char('/') + QString(259 - m_strTarget.size() - 8, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(strDeep));
    // Set beforehand to show that a failed transfer clears the path, unlike wiaItemFileName, which
    // leaves its output alone on a null item.
    strPath = QStringLiteral("x");
    EXPECT_EQ(transferWiaItem(&item, strDeep, false, nullptr, &strPath, false), DR_INVALID_ARGUMENT);
    EXPECT_TRUE(strPath.isEmpty());
    EXPECT_TRUE(allNames(strDeep).isEmpty());
}

TEST_F(WiaDevices, DirectoryBrowseCameraListsItsPicturesWithTheirTimesAndTransfersThem)
{
    const QString strId = registerCard();
    ASSERT_FALSE(strId.isEmpty());
    WIA_RESULT eOpened = DR_FAILED;
    std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, strId, &eOpened);
    ASSERT_EQ(eOpened, DR_OK);
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(pDevice->info().nType, DT_CAMERA);

    QList<CWiaItem> lstItems;
    ASSERT_EQ(wiaDeviceItems(pDevice.get(), &lstItems), DR_OK);
    QStringList lstNames;
    for (const CWiaItem& item : lstItems)
        lstNames.append(wiaItemFullName(&item));
    EXPECT_EQ(lstNames, (QStringList{QStringLiteral("/DCIM/100TEST/IMG_0001.JPG"),
                                     QStringLiteral("/DCIM/100TEST/IMG_0002.JPG")}));
    ASSERT_EQ(lstItems.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        quint64 nTime = 0;
        QString strName;
        ASSERT_EQ(wiaItemFileName(&lstItems.at(i), &strName, &nTime), DR_OK);
        EXPECT_EQ(strName, QStringLiteral("IMG_000%1.JPG").arg(i + 1));
        // The card's pictures lie a minute apart: the first has 1700000000 and the second
        // 1700000060 as its Unix time.
        EXPECT_EQ(nTime, quint64(g_unixTimeToFileTime(c_nCardTime + 60 * i, 0)));
        EXPECT_EQ(lstItems.at(i).info.eFormat, IF_JPEG);
    }

    for (const CWiaItem& item : lstItems)
    {
        QString strPath;
        // Each item gets a fresh callback, so its announced size and its received count can be
        // compared with that one file.
        CWiaDataCallback callback;
        ASSERT_EQ(transferWiaItem(&item, m_strTarget, false, nullptr, &strPath, false, &callback), DR_OK);
        // The full name starts with a slash and is relative to the card, so appending it to the
        // card's folder gives the file on disk.
        const QByteArray source = tz::test::fileBytes(m_strCard + item.info.strFullName);
        ASSERT_FALSE(source.isEmpty());
        EXPECT_EQ(tz::test::fileBytes(strPath), source);
        EXPECT_EQ(callback.bufferSize(), source.size());
        EXPECT_EQ(callback.received(), source.size());
    }
    EXPECT_EQ(allNames(m_strTarget), (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}));

    // Found again by its full name, as the import worker does.
    CWiaItem found;
    EXPECT_EQ(findWiaItemByName(pDevice.get(), QStringLiteral("/DCIM/100TEST/IMG_0002.JPG"), &found), DR_OK);
    EXPECT_EQ(found.info.nTime, c_nCardTime + 60);
    // A name the device does not list is reported as a bad argument and not as a missing device.
    EXPECT_EQ(findWiaItemByName(pDevice.get(), QStringLiteral("/DCIM/100TEST/none.JPG"), &found), DR_INVALID_ARGUMENT);
}

TEST_F(WiaDevices, CallbackKeepsTheAnnouncedSizeAndDropsDataPastIt)
{
    CWiaDataCallback callback;
    const QByteArray bytes("abcdefgh");
    // Data before any header has nowhere to go.
    EXPECT_EQ(callback.bandedDataCallback(IT_MSG_DATA, 0, 0, 0, 4, nullptr, bytes.constData()), DR_OK);
    EXPECT_EQ(callback.received(), 0);

    SWiaDataHeader header;
    header.nBufferSize = 8;
    header.eFormat = IF_JPEG;
    EXPECT_EQ(callback.bandedDataCallback(IT_MSG_DATA_HEADER, 0, 0, 0, 0, &header, nullptr), DR_OK);
    EXPECT_EQ(callback.bufferSize(), 8);
    // The header allocates the whole announced size filled with zeros, so a block that is dropped
    // leaves a defined content behind.
    EXPECT_EQ(callback.data(), QByteArray(8, '\0'));
    EXPECT_EQ(callback.format(), IF_JPEG);

    struct SRow
    {
        qint64 nOffset;
        qint64 nLength;
        qint64 nReceivedAfter;
    };
    // The rows run in order on one callback, and a block that does not fit is dropped whole, not
    // clipped: offset 6 with length 4 would end at 10 in a buffer of 8. The two rows with the
    // largest 64-bit value need a range check that does not simply add offset and length, since
    // that sum would overflow.
    const QList<SRow> lstRows = {
        {0, 4, 4},                                      // kept
        {6, 4, 4},                                      // past the announced size: dropped
        {std::numeric_limits<qint64>::max() - 1, 4, 4}, // offset and length overflow: dropped
        {4, std::numeric_limits<qint64>::max(), 4},     // the same
        {-2, 4, 4},                                     // before the buffer: dropped
        {4, 4, 8},                                      // kept
    };
    for (const SRow& row : lstRows)
    {
        EXPECT_EQ(callback.bandedDataCallback(IT_MSG_DATA, 0, 50, row.nOffset, row.nLength, nullptr, bytes.constData()),
                  DR_OK);
        // The count grows only with blocks that were kept, so it stays at 4 through the four bad
        // rows and reaches 8 with the last one.
        EXPECT_EQ(callback.received(), row.nReceivedAfter) << row.nOffset;
    }
    // Each call passes the source from its start, so the kept blocks at offsets 0 and 4 both hold
    // "abcd".
    EXPECT_EQ(callback.data(), QByteArray("abcdabcd"));
    // Every other message is answered with success too: the callback never cancels.
    EXPECT_EQ(callback.bandedDataCallback(IT_MSG_STATUS, 0, 50, 0, 0, nullptr, nullptr), DR_OK);
    EXPECT_EQ(callback.bandedDataCallback(IT_MSG_TERMINATION, 0, 100, 0, 0, nullptr, nullptr), DR_OK);
    EXPECT_EQ(callback.bandedDataCallback(99, 0, 0, 0, 0, nullptr, nullptr), DR_OK);
}

TEST_F(WiaDevices, ADeviceRegisteredWhileTheManagerWatchesIsAnnouncedOnce)
{
    QStringList lstHeard;
    // The handler writes to lstHeard by reference. The list is declared first, so it outlives the
    // registration.
    CDeviceEventRegistration registration([&lstHeard](const QString& strId) { lstHeard.append(strId); });
    const QString strBefore = registerFolder(m_root.path() + QStringLiteral("/before"));
    m_manager.startWatching();
    EXPECT_TRUE(m_manager.isWatching());
    const QString strFolder = registerFolder(m_root.path() + QStringLiteral("/arrived"));
    const QString strCamera = registerCard();
    // The same device again is no second arrival.
    registerFolder(m_root.path() + QStringLiteral("/arrived"));
    // Pending events are handled while the manager still watches, and once more after the last
    // registration, so that a wrong late announcement would also be heard before the check.
    QCoreApplication::processEvents();
    m_manager.stopWatching();
    EXPECT_FALSE(m_manager.isWatching());
    registerFolder(m_root.path() + QStringLiteral("/after"));
    QCoreApplication::processEvents();
    EXPECT_EQ(lstHeard, (QStringList{strFolder, strCamera}));
    EXPECT_FALSE(lstHeard.contains(strBefore));
}

TEST_F(WiaDevices, ADeviceGoneMidTransferLeavesNoFileAndABusyDeviceSaysSo)
{
    // The folder device goes after 1 MB.
    const QString strFolder = m_root.path() + QStringLiteral("/failing");
    // The file has 3 MiB and the device goes after 1 MiB, so the failure falls in the middle of
    // the data and not at either end.
    ASSERT_TRUE(tz::test::writeFile(strFolder + QStringLiteral("/IMG_0001.JPG"), randomBytes(3 << 20, 2)));
    const QString strId = registerFolder(strFolder, DT_CAMERA, false, 1 << 20);
    std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, strId);
    ASSERT_TRUE(pDevice);
    CWiaItem item;
    ASSERT_EQ(findWiaItemByName(pDevice.get(), QStringLiteral("/IMG_0001.JPG"), &item), DR_OK);
    QString strPath = QStringLiteral("x");
    CWiaDataCallback callback;
    EXPECT_EQ(transferWiaItem(&item, m_strTarget, false, nullptr, &strPath, false, &callback), DR_DEVICE_GONE);
    EXPECT_TRUE(strPath.isEmpty());
    // The callback keeps count of what arrived before the failure, exactly 1048576 bytes, although
    // no file remains in the target.
    EXPECT_EQ(callback.received(), 1 << 20);
    EXPECT_TRUE(allNames(m_strTarget).isEmpty());

    // A camera file taken off after the listing.
    const QString strCamera = registerCard();
    std::unique_ptr<IWiaDevice> pCamera = createWiaDevice(&m_manager, strCamera);
    ASSERT_TRUE(pCamera);
    QList<CWiaItem> lstItems;
    ASSERT_EQ(wiaDeviceItems(pCamera.get(), &lstItems), DR_OK);
    ASSERT_EQ(lstItems.size(), 2);
    // The listed item stays in lstItems, so the next transfer asks for a file that is gone. That
    // gives the same result code as a device lost in the middle of a transfer.
    ASSERT_TRUE(QFile::remove(m_strCard + QStringLiteral("/DCIM/100TEST/IMG_0002.JPG")));
    EXPECT_EQ(transferWiaItem(&lstItems.at(1), m_strTarget, false, nullptr, &strPath, false), DR_DEVICE_GONE);
    EXPECT_TRUE(strPath.isEmpty());
    EXPECT_TRUE(allNames(m_strTarget).isEmpty());

    // A device another process holds.
    m_manager.setBusy(strId, true);
    // Starting from DR_OK shows that the refusal writes the result itself.
    WIA_RESULT eResult = DR_OK;
    EXPECT_FALSE(createWiaDevice(&m_manager, strId, &eResult));
    EXPECT_EQ(eResult, DR_BUSY);
    m_manager.setBusy(strId, false);
    EXPECT_TRUE(createWiaDevice(&m_manager, strId, &eResult));
    EXPECT_EQ(eResult, DR_OK);

    // A device that was never there, or whose folder went.
    EXPECT_FALSE(createWiaDevice(&m_manager, QStringLiteral("folder:/nowhere"), &eResult));
    EXPECT_EQ(eResult, DR_DEVICE_GONE);
    EXPECT_FALSE(createWiaDevice(&m_manager, QStringLiteral("gphoto2:No Such Camera@disk:/nowhere"), &eResult));
    EXPECT_EQ(eResult, DR_DEVICE_GONE);
}

TEST_F(WiaDevices, ABatchBecomesDurableTogetherUnderFreeNamesAndADeviceGoneKeepsOnlyWhatCameBefore)
{
    // Three transfers of one item in one batch: the names are free among each other before any is in place,
    // and a file that comes under a chosen name meanwhile is never replaced.
    const QByteArray bytes = randomBytes(200000, 5);
    CNamedDevice named(bytes);
    CWiaItem item = namedItem(QStringLiteral("IMG"), QStringLiteral("JPG"), IF_JPEG);
    // The item holds a plain pointer, so the device has to outlive each transfer made with it.
    item.pDevice = &named;
    {
        CWiaTransferBatch batch(m_strTarget);
        QStringList lstNames;
        for (int i = 0; i < 3; ++i)
        {
            QString strName;
            // Staging already reports the chosen name though nothing is visible under it yet. The
            // batch therefore has to compare a new name with those it has given out as well as
            // with the folder.
            ASSERT_EQ(batch.stage(&item, nullptr, &strName), DR_OK);
            lstNames << strName;
        }
        EXPECT_EQ(lstNames, (QStringList{QStringLiteral("IMG.JPG"), QStringLiteral("copy_of_IMG.JPG"),
                                         QStringLiteral("copy_of_copy_of_IMG.JPG")}));
        // Takes the second staged name between staging and commit, as another program could.
        ASSERT_TRUE(tz::test::writeFile(m_strTarget + QStringLiteral("/copy_of_IMG.JPG"), "another writer"));
        const QList<SWiaTransfer> lstDone = batch.commit();
        ASSERT_EQ(lstDone.size(), 3);
        // Only the second transfer is renamed. Its name is taken on disk and the next one, with
        // two prefixes, is held by the third transfer, so it ends up with three.
        const QStringList lstFinal = {QStringLiteral("IMG.JPG"), QStringLiteral("copy_of_copy_of_copy_of_IMG.JPG"),
                                      QStringLiteral("copy_of_copy_of_IMG.JPG")};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(lstDone.at(i).eResult, DR_OK);
            EXPECT_EQ(lstDone.at(i).strName, lstFinal.at(i));
            EXPECT_EQ(tz::test::fileBytes(lstDone.at(i).strPath), bytes);
        }
        EXPECT_EQ(tz::test::fileBytes(m_strTarget + QStringLiteral("/copy_of_IMG.JPG")), "another writer");
        // A batch left without its commit leaves nothing.
        ASSERT_EQ(batch.stage(&item), DR_OK);
        // Five files: the three committed ones, the other writer's file and the scratch file of
        // the new stage. The scratch file goes when the batch leaves its scope, which gives the
        // four below.
        EXPECT_EQ(allNames(m_strTarget).size(), 5);
    }
    EXPECT_EQ(allNames(m_strTarget).size(), 4);
    // The target is emptied because the cases below expect exact names, and leftovers would add to
    // the lists.
    for (const QString& strName : allNames(m_strTarget))
        QFile::remove(m_strTarget + QLatin1Char('/') + strName);

    // The device goes at the third item of a batch: a folder device in the middle of the file, a camera
    // whose file was taken off after the listing.
    struct SRow
    {
        const char* szCase;
        bool bCamera;
    };
    for (const SRow& row : {SRow{"folder device", false}, SRow{"camera", true}})
    {
        SCOPED_TRACE(row.szCase);
        QString strId;
        QString strFiles;
        if (row.bCamera)
        {
            strId = registerCard();
            strFiles = m_strCard + QStringLiteral("/DCIM/100TEST");
            // The card has two pictures, so a third is added before the device is listed. It must
            // be in the listing to be staged after its removal.
            ASSERT_TRUE(QFile::copy(strFiles + QStringLiteral("/IMG_0001.JPG"), strFiles + QStringLiteral("/IMG_0003.JPG")));
        }
        else
        {
            strFiles = m_root.path() + QStringLiteral("/going");
            for (int i = 1; i <= 3; ++i)
                ASSERT_TRUE(tz::test::writeFile(strFiles + QStringLiteral("/IMG_000%1.JPG").arg(i),
                                                randomBytes(i < 3 ? 300000 : 3 << 20, quint32(i))));
            // The first two files have 300000 bytes each, 600000 together, and so stay under the
            // limit of 1048576 even when added up. The third has 3 MiB and crosses it.
            strId = registerFolder(strFiles, DT_CAMERA, false, 1 << 20);
        }
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, strId);
        ASSERT_TRUE(pDevice);
        QList<CWiaItem> lstItems;
        ASSERT_EQ(wiaDeviceItems(pDevice.get(), &lstItems), DR_OK);
        ASSERT_EQ(lstItems.size(), 3);
        // The contents are read before the third camera file is removed, so they can be compared
        // with both the copies and the sources afterwards.
        QList<QByteArray> lstBytes;
        for (int i = 1; i <= 3; ++i)
            lstBytes << tz::test::fileBytes(strFiles + QStringLiteral("/IMG_000%1.JPG").arg(i));
        if (row.bCamera)
        {
            ASSERT_TRUE(QFile::remove(strFiles + QStringLiteral("/IMG_0003.JPG")));
        }

        // Every sync sees no picture under a final name yet: the bytes are on the disk before any name is.
        QStringList lstSynced;
        bool bNamedBeforeSync = false;
        // The hook notes each scratch file and looks for a target name without a leading dot. If
        // the batch synced and named its files one at a time, the second sync would already find
        // IMG_0001.JPG and set the flag.
        platform::setCopySyncHook(
            [&](const QString& strScratch)
            {
                lstSynced << QFileInfo(strScratch).fileName();
                for (const QString& strName : allNames(m_strTarget))
                    bNamedBeforeSync = bNamedBeforeSync || !strName.startsWith(QLatin1Char('.'));
                return 0;
            });
        CWiaTransferBatch batch(m_strTarget);
        EXPECT_EQ(batch.stage(&lstItems.at(0)), DR_OK);
        EXPECT_EQ(batch.stage(&lstItems.at(1)), DR_OK);
        // The failed item does not spoil the batch: the two staged before it stay and can still be
        // committed.
        EXPECT_EQ(batch.stage(&lstItems.at(2)), DR_DEVICE_GONE);
        // Until the commit only the hidden scratch files of the two before it.
        const QStringList lstWaiting = allNames(m_strTarget);
        EXPECT_EQ(lstWaiting.size(), 2);
        for (const QString& strName : lstWaiting)
            EXPECT_TRUE(strName.startsWith(QLatin1Char('.'))) << strName.toStdString();
        const QList<SWiaTransfer> lstDone = batch.commit();
        // The hook refers to locals of this loop pass and has to be removed before they go. The
        // checks since it was set are EXPECT, which do not return; an ASSERT among them could
        // leave the hook behind with dead references.
        platform::setCopySyncHook({});
        EXPECT_EQ(lstSynced.size(), 2);
        EXPECT_FALSE(bNamedBeforeSync);
        // The commit reports only the items that were staged, so the failed third one has no
        // entry.
        ASSERT_EQ(lstDone.size(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(lstDone.at(i).eResult, DR_OK);
            EXPECT_EQ(lstDone.at(i).strName, QStringLiteral("IMG_000%1.JPG").arg(i + 1));
            EXPECT_EQ(tz::test::fileBytes(lstDone.at(i).strPath), lstBytes.at(i));
        }
        EXPECT_EQ(allNames(m_strTarget), (QStringList{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")}));
        // Nothing was taken off the device.
        for (int i = 0; i < (row.bCamera ? 2 : 3); ++i)
            EXPECT_EQ(tz::test::fileBytes(strFiles + QStringLiteral("/IMG_000%1.JPG").arg(i + 1)), lstBytes.at(i));
        // The next case stages the same names. Files left here would push its copies to "copy_of_"
        // names.
        for (const QString& strName : allNames(m_strTarget))
            QFile::remove(m_strTarget + QLatin1Char('/') + strName);
    }
}

TEST_F(WiaDevices, AnItemNamedLikeAPathLandsAsOneNameInsideTheFolder)
{
    CNamedDevice device("picture");
    for (const QString& strName : {QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral("..")})
    {
        CWiaItem item = namedItem(strName, QString(), IF_JPEG);
        item.pDevice = &device;
        QString strPath;
        ASSERT_EQ(transferWiaItem(&item, m_strTarget, false, nullptr, &strPath, false), DR_OK);
        // The path is compared as a folder, so a name whose slashes survived would show up as a
        // different parent.
        EXPECT_EQ(QFileInfo(strPath).absolutePath(), m_strTarget) << strName.toStdString();
    }
    EXPECT_EQ(allNames(m_strTarget), (QStringList{QStringLiteral(".._.._x.JPG"), QStringLiteral("a_b.JPG"),
                                                  QStringLiteral("Изображение.JPG")}));
    // Only files are counted, so the target folder itself does not matter here, while a picture
    // written one level up would.
    EXPECT_TRUE(allNames(m_root.path()).isEmpty());
}
} // namespace
