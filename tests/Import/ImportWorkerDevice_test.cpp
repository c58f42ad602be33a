// The import worker's device loop over folder devices of the device manager.

#include "Import/WiaDevices.h"
#include "platform/FileCopy.h"
#include "ImportWorkerFixture.h"

namespace tz::test
{
namespace
{
// Runs the import worker against folders registered as devices with the shared device manager, and
// checks what it shows, catalogues and leaves behind when the device works, is cut off, is busy or
// the worker is stopped. deviceRecord() makes the pictures, registers their folder and reads the
// items back through the device interface, so a record holds the paths and names the device itself
// reports. The ids it collects in m_lstDevices are unregistered by TearDown(), because the manager
// is not part of the fixture and would carry them into later tests.
class CImportDeviceTest : public CImportWorkerTest
{
protected:
    void TearDown() override
    {
        for (const QString& strId : m_lstDevices)
            CWiaDeviceManager::instance().unregister(strId);
        CImportWorkerTest::TearDown();
    }
    // A folder device holding n JPEGs IMG_0001.JPG ...; the record of its items in order.
    _SImportProcessData deviceRecord(const QString& strFolder, int n, qint64 nFailAfterBytes = -1)
    {
        // Without a byte limit the pictures are 16 pixels in size. With one, those after the first
        // are made at 200, so that a limit can fall inside a later file yet clear the first. The
        // hue is i * 50 and must stay below 360, which allows for at most seven pictures.
        for (int i = 1; i <= n; ++i)
            jpeg(strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), QColor::fromHsv(i * 50, 200, 200),
                 nFailAfterBytes >= 0 && i > 1 ? 200 : 16);
        platform::imaging::SFolderDevice device;
        device.strPath = path(strFolder);
        device.nFailAfterBytes = nFailAfterBytes;
        const QString strId = CWiaDeviceManager::instance().registerFolder(device);
        m_lstDevices << strId;
        _SImportProcessData data;
        data.targetFolder = path(QStringLiteral("Цифровая камера-") + strFolder);
        data.device.id = strId;
        data.device.type = platform::imaging::DT_CAMERA;
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&CWiaDeviceManager::instance(), strId);
        QList<CWiaItem> lstItems;
        EXPECT_EQ(wiaDeviceItems(pDevice.get(), &lstItems), platform::imaging::DR_OK);
        // Keys count up from 0 in the order the device lists its items, and the tests compare ids
        // and progress in that order.
        quint64 nKey = 0;
        for (const CWiaItem& item : lstItems)
        {
            SImportItemInfo info;
            info.strPath = wiaItemFullName(&item);
            wiaItemFileName(&item, &info.strName, nullptr);
            data.files.insert(nKey++, info);
        }
        // Guards the tests against a short listing: their percentages and "из N" texts depend on
        // this count.
        EXPECT_EQ(data.files.size(), n);
        return data;
    }
    QStringList m_lstDevices;
};

TEST_F(CImportDeviceTest, ItemsAreFetchedCataloguedAndSelected)
{
    _SImportProcessData data = deviceRecord(QStringLiteral("cam1"), 3);
    data.createAlbum = true;
    data.albumName = QStringLiteral("Album-device");
    data.tags = QStringList{QStringLiteral("камера")};
    // An item the device no longer has is skipped without a progress step.
    SImportItemInfo missing;
    missing.strPath = QStringLiteral("/NOPE.JPG");
    missing.strName = QStringLiteral("NOPE.JPG");
    // Key 100 lies clear of 0 to 2, so this adds a fourth entry instead of replacing one. It still
    // counts in the total: the three real items report 1, 2 and 3 of 4, hence 25, 50 and 75.
    data.files.insert(100, missing);
    CImportProcessThread worker(data);
    run(worker);
    EXPECT_EQ(m_record.lstPercents, (QList<int>{25, 50, 75}));
    EXPECT_TRUE(m_record.lstShown.contains(QStringLiteral("\"IMG_0001.JPG\"|Загрузка фото. 1 из 4|16x16")));
    // The name is already in the catalogue after the run, so this call serves as a lookup. The
    // comparison below holds only if it gives back the id the worker used.
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    QList<quint64> lstExpected;
    for (int i = 1; i <= 3; ++i)
    {
        const quint64 nId = db().imageID(data.targetFolder + QStringLiteral("/IMG_000%1.JPG").arg(i));
        ASSERT_NE(nId, 0u) << i;
        lstExpected << nId;
        EXPECT_EQ(tagsOf(nId), QStringList{QStringLiteral("камера")});
        EXPECT_EQ(albumsOf(nId), std::set<quint64>{nAlbum});
    }
    const std::deque<quint64>& ids = worker.importedIds();
    EXPECT_EQ(QList<quint64>(ids.begin(), ids.end()), lstExpected);
    // When an album was made, the selection names the album and not the target folder.
    EXPECT_EQ(m_record.lstSelections.value(0), qMakePair(nAlbum, quint64(2)));
}

TEST_F(CImportDeviceTest, ThreeItemsReportAThirdEach)
{
    const _SImportProcessData data = deviceRecord(QStringLiteral("cam2"), 3);
    runRecord(data);
    // The percentage is cut to a whole number and taken after the item: 1 of 3 is 33, 2 of 3 is
    // 66, 3 of 3 is 100. The file loop differs, since it reports the share done before the item
    // and starts at 0.
    EXPECT_EQ(m_record.lstPercents, (QList<int>{33, 66, 100}));
    EXPECT_EQ(m_record.lstShown.value(1), QStringLiteral("\"IMG_0002.JPG\"|Загрузка фото. 2 из 3|16x16"));
    const quint64 nTarget = db().folderID(data.targetFolder);
    // Without an album the selection is the target folder together with its parent.
    EXPECT_EQ(m_record.lstSelections, (QList<QPair<quint64, quint64>>{{nTarget, db().parentID(nTarget)}}));
}

TEST_F(CImportDeviceTest, StopEndsAfterTheItemInHand)
{
    // The stop comes while the first item's bytes come (its progress is shown only once its batch is durable).
    const _SImportProcessData data = deviceRecord(QStringLiteral("cam3"), 3);
    CImportProcessThread worker(data);
    int nCopies = 0;
    platform::setCopyChunkHook(
        [&](const QString&, qint64 nDone)
        {
            // A done count of 0 marks the start of a copy, so nCopies counts items and not chunks.
            // The stop is asked for at the first one, and returning 0 lets that copy go on to its
            // end.
            if (nDone == 0 && ++nCopies == 1)
                worker.stop();
            return 0;
        });
    run(worker);
    // The hook holds references to nCopies and worker, both locals of this test, so it has to be
    // gone before they are.
    platform::setCopyChunkHook({});
    EXPECT_EQ(nCopies, 1);
    EXPECT_EQ(m_record.lstPercents, QList<int>{33});
    EXPECT_EQ(worker.importedIds().size(), 1u);
    // A stopped import keeps what it has fetched but selects nothing.
    EXPECT_TRUE(m_record.lstSelections.isEmpty());
}

TEST_F(CImportDeviceTest, DeviceGoneMidItemStopsWithTheCountReallyImported)
{
    // The first picture is small, the others some kilobytes: the device goes in the middle of the second.
    _SImportProcessData data = deviceRecord(QStringLiteral("cam4"), 3, 0);
    const qint64 nFirst = QFileInfo(path(QStringLiteral("cam4/IMG_0001.JPG"))).size();
    CWiaDeviceManager::instance().unregister(data.device.id);
    platform::imaging::SFolderDevice device;
    device.strPath = path(QStringLiteral("cam4"));
    // The limit lets the first file through whole and falls inside the next one: were the first
    // 600 bytes long, the limit would be 700, far short of a picture of some kilobytes.
    device.nFailAfterBytes = nFirst + 100;
    // The items in the record keep their paths, as the new device stands for the same folder. Only
    // the id has to follow.
    data.device.id = CWiaDeviceManager::instance().registerFolder(device);
    CImportProcessThread worker(data);
    run(worker);
    EXPECT_EQ(m_record.lstFailures,
              QStringList{QStringLiteral("Импорт остановлен: устройство отключено. Импортировано 1 из 3.")});
    EXPECT_EQ(entries(data.targetFolder), QStringList{QStringLiteral("IMG_0001.JPG")}) << "no half a picture";
    ASSERT_EQ(worker.importedIds().size(), 1u);
    EXPECT_EQ(worker.importedIds().front(), db().imageID(data.targetFolder + QStringLiteral("/IMG_0001.JPG")));
    EXPECT_TRUE(m_record.lstSelections.isEmpty());
}

TEST_F(CImportDeviceTest, DeviceThatCannotBeOpenedImportsNothingYetCommits)
{
    _SImportProcessData data = deviceRecord(QStringLiteral("cam5"), 2);
    // Set only after deviceRecord(), which has to open the device itself to list the items.
    CWiaDeviceManager::instance().setBusy(data.device.id, true);
    runRecord(data);
    CWiaDeviceManager::instance().setBusy(data.device.id, false);
    EXPECT_TRUE(m_record.lstPercents.isEmpty());
    EXPECT_TRUE(entries(data.targetFolder).isEmpty());
    // Failing to open the device is not handled like a stop or a lost device: the worker still
    // goes through its closing steps, the flush and one selection.
    EXPECT_TRUE(m_record.lstSteps.contains(QStringLiteral("flush")));
    EXPECT_EQ(m_record.lstSelections.size(), 1);
}
} // namespace
} // namespace tz::test
