// Scanners behind the device manager, with SANE's "test" backend from the tests' own configuration
// folder: the listing, the scan's choices, the scan written as a BMP through the import's transfer, its
// progress, and the faults of a scanner.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <sane/sane.h>

#include "Import/WiaDevices.h"
#include "support/DeviceFixtures.h"
#include "support/TextFiles.h"

using namespace platform::imaging;

namespace
{
struct SPicture
{
    int nWidth = 0;
    int nHeight = 0;
    int nBpp = 0;
    FREE_IMAGE_COLOR_TYPE eColour = FIC_MINISBLACK;
    QByteArray pixels; // the rows' bytes, bottom row first
};

bool readBmp(const QString& strPath, SPicture* pPicture)
{
    const QByteArray strName = QFile::encodeName(strPath);
    if (FreeImage_GetFileType(strName.constData(), 0) != FIF_BMP)
        return false;
    FIBITMAP* pBitmap = FreeImage_Load(FIF_BMP, strName.constData(), 0);
    if (!pBitmap)
        return false;
    pPicture->nWidth = int(FreeImage_GetWidth(pBitmap));
    pPicture->nHeight = int(FreeImage_GetHeight(pBitmap));
    pPicture->nBpp = int(FreeImage_GetBPP(pBitmap));
    pPicture->eColour = FreeImage_GetColorType(pBitmap);
    const int nRowBytes = int(FreeImage_GetLine(pBitmap));
    for (int y = 0; y < pPicture->nHeight; ++y)
        pPicture->pixels.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(pBitmap, y)), nRowBytes);
    FreeImage_Unload(pBitmap);
    return true;
}

// A picture's pixels as red, green and blue bytes, rows from the top (16-bit grey by its high byte); empty
// when FreeImage cannot read it.
QByteArray rgbPixels(const QString& strPath, int* pWidth, int* pHeight)
{
    const QByteArray strName = QFile::encodeName(strPath);
    FIBITMAP* pBitmap = FreeImage_Load(FreeImage_GetFileType(strName.constData(), 0), strName.constData(), 0);
    if (!pBitmap)
        return {};
    *pWidth = int(FreeImage_GetWidth(pBitmap));
    *pHeight = int(FreeImage_GetHeight(pBitmap));
    QByteArray pixels;
    pixels.reserve(3 * *pWidth * *pHeight);
    const bool bWide = FreeImage_GetImageType(pBitmap) == FIT_UINT16;
    FIBITMAP* pRgb = bWide ? nullptr : FreeImage_ConvertTo24Bits(pBitmap);
    for (int y = *pHeight - 1; y >= 0 && (bWide || pRgb); --y)
    {
        const BYTE* pLine = FreeImage_GetScanLine(bWide ? pBitmap : pRgb, y);
        for (int x = 0; x < *pWidth; ++x)
        {
            if (bWide)
                pixels.append(3, char(reinterpret_cast<const WORD*>(pLine)[x] >> 8));
            else
                pixels.append(char(pLine[3 * x + FI_RGBA_RED]))
                    .append(char(pLine[3 * x + FI_RGBA_GREEN]))
                    .append(char(pLine[3 * x + FI_RGBA_BLUE]));
        }
    }
    if (pRgb)
        FreeImage_Unload(pRgb);
    FreeImage_Unload(pBitmap);
    return pixels;
}

class Scanners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(tz::test::configureSaneTestBackend());
        m_strTarget = m_root.path() + QStringLiteral("/Сканер");
        ASSERT_TRUE(QDir().mkpath(m_strTarget));
    }

    void TearDown() override
    {
        setScanReadFault(-1);
        tz::test::resetSaneConfiguration();
    }

    // The backend's configuration; read when SANE starts again.
    void configure(const QByteArray& text) { ASSERT_TRUE(tz::test::configureSaneTestBackend(text)); }

    // One scan with the settings through the import's transfer; its result, with the path and the callback.
    WIA_RESULT scan(const SScanSettings& settings, QString* pName, QString* pPath, CWiaDataCallback* pCallback)
    {
        WIA_RESULT eResult = DR_FAILED;
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, QStringLiteral("sane:test:0"), &eResult);
        if (!pDevice)
            return eResult;
        pDevice->setScanSettings(settings);
        QList<CWiaItem> lstItems;
        eResult = wiaDeviceItems(pDevice.get(), &lstItems);
        if (eResult != DR_OK || lstItems.size() != 1)
            return DR_FAILED;
        return transferWiaItem(&lstItems.first(), m_strTarget, false, pName, pPath, true, pCallback);
    }

    QStringList targetNames() const
    {
        return QDir(m_strTarget).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir m_root;
    QString m_strTarget;
    CDeviceManager m_manager;
};

TEST_F(Scanners, TheTestBackendsTwoScannersAreListedAsScanners)
{
    for (int nKind : {7, 4})
    {
        const QList<SWiaDevice> lstDevices = enumWiaDevices(&m_manager, nKind);
        ASSERT_EQ(lstDevices.size(), 2) << nKind;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(lstDevices.at(i).id, QStringLiteral("sane:test:%1").arg(i));
            EXPECT_EQ(lstDevices.at(i).type, 1);
            EXPECT_EQ(lstDevices.at(i).name, QStringLiteral("Noname frontend-tester"));
            EXPECT_EQ(lstDevices.at(i).description, QStringLiteral("virtual device"));
        }
    }
    EXPECT_TRUE(enumWiaDevices(&m_manager, 8).isEmpty());

    configure("number_of_devices 1\n");
    EXPECT_EQ(enumWiaDevices(&m_manager, 7).size(), 1);
}

TEST_F(Scanners, TheScansChoicesAreTheDevicesOwn)
{
    // Without a configuration the backend holds its default resolution unscaled (a fraction of a dpi).
    configure("resolution 50.0\n");
    std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, QStringLiteral("sane:test:0"));
    ASSERT_TRUE(pDevice);
    SScanChoices choices;
    ASSERT_EQ(pDevice->scanChoices(&choices), DR_OK);
    EXPECT_EQ(choices.lstModes, (QStringList{QStringLiteral("Gray"), QStringLiteral("Color")}));
    EXPECT_EQ(choices.strMode, QStringLiteral("Gray"));
    EXPECT_EQ(choices.lstResolutions, (QList<int>{75, 100, 150, 200, 300, 600, 1200}));
    EXPECT_EQ(choices.nResolution, 50);

    // The one item stands for a scan; its file name is the unnamed BMP with the time of the scan.
    QList<CWiaItem> lstItems;
    ASSERT_EQ(wiaDeviceItems(pDevice.get(), &lstItems), DR_OK);
    ASSERT_EQ(lstItems.size(), 1);
    QString strName;
    quint64 nTime = 0;
    ASSERT_EQ(wiaItemFileName(&lstItems.first(), &strName, &nTime), DR_OK);
    EXPECT_EQ(strName, QStringLiteral("Изображение.BMP"));
    EXPECT_GT(nTime, 0u);
}

TEST_F(Scanners, AScanIsWrittenAsABmpUnderTheFreeNames)
{
    struct SRow
    {
        const char* szCase;
        QByteArray config;
        SScanSettings settings;
        int nBpp;
        bool bLinesKnown;
        qint64 nAnnounced; // bytes per line, times the lines, times the frames
    };
    const QList<SRow> lstRows = {
        {"gray", {}, {QStringLiteral("Gray"), 75, 8}, 8, true, 236 * 295},
        {"colour", {}, {QStringLiteral("Color"), 75, 8}, 24, true, 3 * 236 * 295},
        {"one bit", {}, {QStringLiteral("Gray"), 75, 1}, 1, true, 30 * 295},
        {"sixteen bits", {}, {QStringLiteral("Gray"), 75, 16}, 8, true, 2 * 236 * 295},
        {"three passes", "three-pass true\n", {QStringLiteral("Color"), 75, 8}, 24, true, 3 * 236 * 295},
        {"hand scanner", "hand-scanner true\n", {QStringLiteral("Gray"), 75, 8}, 8, false, 0},
    };
    for (const SRow& row : lstRows)
    {
        SCOPED_TRACE(row.szCase);
        configure(row.config);
        for (const QString& strExpected :
             {QStringLiteral("Изображение.BMP"), QStringLiteral("copy_of_Изображение.BMP")})
        {
            QString strName;
            QString strPath;
            CWiaDataCallback callback;
            ASSERT_EQ(scan(row.settings, &strName, &strPath, &callback), DR_OK);
            EXPECT_EQ(strName, strExpected);
            SPicture picture;
            ASSERT_TRUE(readBmp(strPath, &picture));
            // A hand scanner has a width of its own and as many lines as came.
            if (row.bLinesKnown)
            {
                EXPECT_EQ(picture.nHeight, 295);
                EXPECT_EQ(picture.nWidth, 236);
            }
            else
            {
                EXPECT_GT(picture.nHeight, 0);
            }
            EXPECT_EQ(picture.nBpp, row.nBpp);
            EXPECT_EQ(picture.eColour, row.nBpp == 24 ? FIC_RGB : row.nBpp == 1 ? FIC_MINISWHITE : FIC_MINISBLACK);
            // The progress: the announced size (0 for a hand scanner) and every byte received.
            EXPECT_EQ(callback.bufferSize(), row.nAnnounced);
            EXPECT_EQ(callback.received(), row.nAnnounced);
        }
        for (const QString& strName : targetNames())
            QFile::remove(m_strTarget + QLatin1Char('/') + strName);
    }
}

TEST_F(Scanners, AScansPixelsAreTheScannersAsItsOwnFrontEndWritesThem)
{
    // The backend's colour pattern, through our BMP and through SANE's own command-line front end (a PNM
    // file) from the same configuration: the same pixels, whatever the frames, depth and rows.
    const QString strScanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    ASSERT_FALSE(strScanimage.isEmpty()) << "sane-utils is missing";
    struct SRow
    {
        const char* szCase;
        QByteArray config;
        SScanSettings settings;
    };
    const QList<SRow> lstRows = {
        {"colour", {}, {QStringLiteral("Color"), 75, 8}},
        {"grey", {}, {QStringLiteral("Gray"), 75, 8}},
        {"one bit", {}, {QStringLiteral("Gray"), 75, 1}},
        {"sixteen bits", {}, {QStringLiteral("Gray"), 75, 16}},
        {"three passes", "three-pass true\n", {QStringLiteral("Color"), 75, 8}},
    };
    const QString strReference = m_root.path() + QStringLiteral("/reference.pnm");
    for (const SRow& row : lstRows)
    {
        SCOPED_TRACE(row.szCase);
        configure("test-picture \"Color pattern\"\n" + row.config);
        QString strPath;
        ASSERT_EQ(scan(row.settings, nullptr, &strPath, nullptr), DR_OK);
        QProcess frontEnd;
        frontEnd.setStandardOutputFile(strReference);
        frontEnd.start(strScanimage, {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"),
                                      row.settings.strMode, QStringLiteral("--resolution"),
                                      QString::number(row.settings.nResolution), QStringLiteral("--depth"),
                                      QString::number(row.settings.nDepth), QStringLiteral("--format=pnm")});
        ASSERT_TRUE(frontEnd.waitForFinished(60000));
        ASSERT_EQ(frontEnd.exitCode(), 0) << frontEnd.readAllStandardError().toStdString();
        int nWidth = 0, nHeight = 0, nReferenceWidth = 0, nReferenceHeight = 0;
        const QByteArray ours = rgbPixels(strPath, &nWidth, &nHeight);
        const QByteArray reference = rgbPixels(strReference, &nReferenceWidth, &nReferenceHeight);
        ASSERT_FALSE(ours.isEmpty());
        EXPECT_EQ(nWidth, nReferenceWidth);
        EXPECT_EQ(nHeight, nReferenceHeight);
        EXPECT_TRUE(ours == reference);
        // Not a picture of one colour, which any channel order would pass.
        EXPECT_GT(QSet<char>(ours.cbegin(), ours.cend()).size(), 1);
        QFile::remove(strPath);
        QFile::remove(strReference);
    }
}

TEST_F(Scanners, APageEndingEarlyGivesAShorterWholePicture)
{
    // The page ends in its middle, whatever the scanner announced: the rows that came are the picture's top.
    configure("test-picture \"Color pattern\"\n");
    QString strWhole;
    ASSERT_EQ(scan({QStringLiteral("Gray"), 600, 8}, nullptr, &strWhole, nullptr), DR_OK);
    int nWidth = 0, nHeight = 0;
    const QByteArray whole = rgbPixels(strWhole, &nWidth, &nHeight);
    ASSERT_EQ(nHeight, 2362);
    setScanReadFault(2 << 20, SANE_STATUS_EOF);
    QString strShort;
    ASSERT_EQ(scan({QStringLiteral("Gray"), 600, 8}, nullptr, &strShort, nullptr), DR_OK);
    int nShortWidth = 0, nShortHeight = 0;
    const QByteArray part = rgbPixels(strShort, &nShortWidth, &nShortHeight);
    EXPECT_EQ(nShortWidth, nWidth);
    EXPECT_GT(nShortHeight, 0);
    EXPECT_LE(nShortHeight, (2 << 20) / nWidth);
    EXPECT_TRUE(part == whole.left(3 * nWidth * nShortHeight));
    // The file is the picture and nothing after it.
    EXPECT_EQ(QFileInfo(strShort).size(), 14 + 40 + 4 * 256 + qint64((nWidth + 3) / 4 * 4) * nShortHeight);
}

TEST_F(Scanners, TheWorkerScansWithTheDialogsSettings)
{
    // The dialog's handle chooses, and closes; the worker finds the item again by its name on its own handle.
    QString strFullName;
    {
        std::unique_ptr<IWiaDevice> pDialog = createWiaDevice(&m_manager, QStringLiteral("sane:test:1"));
        ASSERT_TRUE(pDialog);
        pDialog->setScanSettings({QStringLiteral("Color"), 150, 8});
        QList<CWiaItem> lstItems;
        ASSERT_EQ(wiaDeviceItems(pDialog.get(), &lstItems), DR_OK);
        strFullName = wiaItemFullName(&lstItems.first());
    }
    std::unique_ptr<IWiaDevice> pWorker = createWiaDevice(&m_manager, QStringLiteral("sane:test:1"));
    ASSERT_TRUE(pWorker);
    CWiaItem item;
    ASSERT_EQ(findWiaItemByName(pWorker.get(), strFullName, &item), DR_OK);
    QString strPath;
    ASSERT_EQ(transferWiaItem(&item, m_strTarget, false, nullptr, &strPath, true), DR_OK);
    SPicture picture;
    ASSERT_TRUE(readBmp(strPath, &picture));
    EXPECT_EQ(picture.nWidth, 472);
    EXPECT_EQ(picture.nBpp, 24);
}

TEST_F(Scanners, AFailingScannerLeavesNothingAndSaysWhy)
{
    // The scanner's answers come in the middle of the page: the test backend's own failing read comes at the
    // first one, and the backend then stops its reader thread asynchronously while the thread may still be
    // setting itself up, which now and then leaves the process's allocator locked for good.
    struct SRow
    {
        const char* szStatus;
        SANE_Status eStatus;
        WIA_RESULT eExpected;
    };
    const QList<SRow> lstRows = {
        {"SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR, DR_DEVICE_GONE},
        {"SANE_STATUS_JAMMED", SANE_STATUS_JAMMED, DR_FAILED},
        {"SANE_STATUS_COVER_OPEN", SANE_STATUS_COVER_OPEN, DR_FAILED},
        {"SANE_STATUS_NO_DOCS", SANE_STATUS_NO_DOCS, DR_FAILED},
    };
    for (const SRow& row : lstRows)
    {
        SCOPED_TRACE(row.szStatus);
        configure({});
        setScanReadFault(100, row.eStatus);
        std::unique_ptr<IWiaDevice> pDevice = createWiaDevice(&m_manager, QStringLiteral("sane:test:0"));
        ASSERT_TRUE(pDevice);
        pDevice->setScanSettings({QStringLiteral("Gray"), 75, 8});
        QList<CWiaItem> lstItems;
        ASSERT_EQ(wiaDeviceItems(pDevice.get(), &lstItems), DR_OK);
        QString strPath = QStringLiteral("x");
        EXPECT_EQ(transferWiaItem(&lstItems.first(), m_strTarget, false, nullptr, &strPath, true), row.eExpected);
        EXPECT_TRUE(strPath.isEmpty());
        EXPECT_TRUE(targetNames().isEmpty());
        // The failed scanner was closed: a second handle may open it while the first still lives.
        WIA_RESULT eOpened = DR_FAILED;
        EXPECT_TRUE(createWiaDevice(&m_manager, QStringLiteral("sane:test:0"), &eOpened));
        EXPECT_EQ(eOpened, DR_OK);
    }

    // A scanner that goes in the middle of the scan.
    configure({});
    setScanReadFault(10000);
    QString strPath;
    EXPECT_EQ(scan({QStringLiteral("Gray"), 75, 8}, nullptr, &strPath, nullptr), DR_DEVICE_GONE);
    EXPECT_TRUE(strPath.isEmpty());
    EXPECT_TRUE(targetNames().isEmpty());
    setScanReadFault(-1);

    // A scanner open elsewhere is busy.
    std::unique_ptr<IWiaDevice> pHolder = createWiaDevice(&m_manager, QStringLiteral("sane:test:0"));
    ASSERT_TRUE(pHolder);
    WIA_RESULT eBusy = DR_OK;
    EXPECT_FALSE(createWiaDevice(&m_manager, QStringLiteral("sane:test:0"), &eBusy));
    EXPECT_EQ(eBusy, DR_BUSY);

    // A scan cancelled through its progress stops and writes nothing.
    // Large enough to come in several reads.
    pHolder->setScanSettings({QStringLiteral("Gray"), 600, 8});
    QList<CWiaItem> lstItems;
    ASSERT_EQ(wiaDeviceItems(pHolder.get(), &lstItems), DR_OK);
    const QString strScratch = m_root.path() + QStringLiteral("/scratch.bmp");
    QFile scratch(strScratch);
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    int nCalls = 0;
    // The data messages (bytes received) are counted, the header (no bytes) is not.
    EXPECT_EQ(pHolder->fetch(lstItems.first().info.strFullName, int(scratch.handle()),
                             [&nCalls](qint64, qint64, const char*, qint64 nLength) { return nLength == 0 || ++nCalls < 2; }),
              DR_FAILED);
    EXPECT_EQ(nCalls, 2);
    scratch.close();
    EXPECT_EQ(QFileInfo(strScratch).size(), 0);
    QFile::remove(strScratch);
    // The scanner is still there for the next scan.
    QString strAfter;
    pHolder.reset();
    EXPECT_EQ(scan({QStringLiteral("Gray"), 75, 8}, nullptr, &strAfter, nullptr), DR_OK);
}
} // namespace
