#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Image/CFIBitmap.h"
#include "Image/ExifPreview.h"
#include "support/ImportFixtures.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
class ExifPreview : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oDir.isValid()); }
    QString path(const QString& strName) const { return m_oDir.filePath(strName); }

    QTemporaryDir m_oDir;
};

struct SCorners
{
    QColor topLeft;
    QColor topRight;
    QColor bottomLeft;
    QColor bottomRight;
};

// Samples each quadrant away from the edges, where the JPEG blocks blur the colours.
SCorners cornersOf(CFIBitmap& bitmap)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    const int dx = w / 8;
    const int dy = h / 8;
    const BYTE* pBits = bitmap.bits();
    return {pixelOf(pBits, bitmap.pitch(), dx, dy), pixelOf(pBits, bitmap.pitch(), w - 1 - dx, dy),
            pixelOf(pBits, bitmap.pitch(), dx, h - 1 - dy), pixelOf(pBits, bitmap.pitch(), w - 1 - dx, h - 1 - dy)};
}

qint64 fileTimeOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    SYSTEMTIME t{quint16(nYear),   quint16(nMonth),  0, quint16(nDay), quint16(nHour),
                 quint16(nMinute), quint16(nSecond), 0};
    qint64 nValue = 0;
    EXPECT_TRUE(g_systemTimeToFileTime(t, &nValue));
    return nValue;
}

// Every output of one reading.
struct SRead
{
    bool bResult = false;
    qint64 nTaken = -1;
    QString strModel;
    int nWidth = 0;
    int nHeight = 0;
    TIfaceContainer<CFIBitmap> preview;
};

SRead readAll(const QString& strPath)
{
    SRead r;
    r.bResult = g_readExifPreview(strPath, &r.nTaken, &r.strModel, &r.nWidth, &r.nHeight, &r.preview);
    return r;
}
} // namespace

TEST_F(ExifPreview, CameraPictureGivesDateModelSizeAndAnUprightPreview)
{
    struct SCase
    {
        int nOrientation;
        QSize expectedSize;    // the outputs
        QSize expectedPreview; // the preview's pixels
        SCorners corners;
    };
    const SCase cases[] = {
        {1, {400, 300}, {160, 120}, {c_thumbTopLeft, c_thumbTopRight, c_thumbBottomLeft, c_thumbBottomRight}},
        // A quarter clockwise: the left column becomes the top row.
        {6, {300, 400}, {120, 160}, {c_thumbBottomLeft, c_thumbTopLeft, c_thumbBottomRight, c_thumbTopRight}},
        {3, {400, 300}, {160, 120}, {c_thumbBottomRight, c_thumbBottomLeft, c_thumbTopRight, c_thumbTopLeft}},
        {8, {300, 400}, {120, 160}, {c_thumbTopRight, c_thumbBottomRight, c_thumbTopLeft, c_thumbBottomLeft}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.nOrientation);
        const QString strPath = path(QStringLiteral("cam%1.jpg").arg(c.nOrientation));
        SCameraJpeg spec;
        spec.baDateTaken = "2009:05:12 14:03:59";
        spec.baModel = "Tarvik Z-1";
        spec.nOrientation = c.nOrientation;
        ASSERT_TRUE(writeCameraJpeg(strPath, spec));

        const SRead r = readAll(strPath);
        EXPECT_TRUE(r.bResult);
        EXPECT_EQ(r.nTaken, fileTimeOf(2009, 5, 12, 14, 3, 59));
        EXPECT_EQ(r.strModel, QStringLiteral("Tarvik Z-1"));
        EXPECT_EQ(QSize(r.nWidth, r.nHeight), c.expectedSize);
        ASSERT_FALSE(r.preview.isEmpty());
        CFIBitmap& bitmap = *r.preview.getIface();
        EXPECT_EQ(bitmap.size(), c.expectedPreview);
        EXPECT_EQ(bitmap.bpp(), 32);
        EXPECT_EQ(FreeImage_GetImageType(bitmap.fiBitmap()), FIT_BITMAP);
        const SCorners corners = cornersOf(bitmap);
        EXPECT_TRUE(nearColour(corners.topLeft, c.corners.topLeft)) << qPrintable(corners.topLeft.name());
        EXPECT_TRUE(nearColour(corners.topRight, c.corners.topRight)) << qPrintable(corners.topRight.name());
        EXPECT_TRUE(nearColour(corners.bottomLeft, c.corners.bottomLeft)) << qPrintable(corners.bottomLeft.name());
        EXPECT_TRUE(nearColour(corners.bottomRight, c.corners.bottomRight)) << qPrintable(corners.bottomRight.name());
    }
}

TEST_F(ExifPreview, QuarterTurnLeavesASingleSizeOutputAlone)
{
    const QString strPath = path(QStringLiteral("cam6.jpg"));
    SCameraJpeg spec;
    spec.nOrientation = 6;
    ASSERT_TRUE(writeCameraJpeg(strPath, spec));
    int nWidth = 0;
    TIfaceContainer<CFIBitmap> preview;
    qint64 nTaken = -1;
    EXPECT_FALSE(g_readExifPreview(strPath, &nTaken, nullptr, &nWidth, nullptr, &preview));
    EXPECT_EQ(nWidth, 400);
    EXPECT_EQ(nTaken, 0);
    EXPECT_FALSE(preview.isEmpty());
}

TEST_F(ExifPreview, PictureWithoutDateOrThumbnailGivesItsSizeOnly)
{
    const QString strPath = path(QStringLiteral("plain.jpg"));
    SCameraJpeg spec;
    spec.baModel = "Tarvik Z-2";
    spec.thumbSize = QSize();
    ASSERT_TRUE(writeCameraJpeg(strPath, spec));
    const SRead r = readAll(strPath);
    EXPECT_FALSE(r.bResult);
    EXPECT_EQ(r.nTaken, 0);
    EXPECT_EQ(r.strModel, QStringLiteral("Tarvik Z-2"));
    EXPECT_EQ(QSize(r.nWidth, r.nHeight), QSize(400, 300));
    EXPECT_TRUE(r.preview.isEmpty());
}

TEST_F(ExifPreview, OtherFormatsReportTheirHeaderSizeAndNoDate)
{
    struct SCase
    {
        const char* szName;
        FREE_IMAGE_FORMAT eFormat;
    };
    const SCase cases[] = {{"a.png", FIF_PNG}, {"a.tga", FIF_TARGA}, {"a.bmp", FIF_BMP}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const QString strPath = path(QString::fromLatin1(c.szName));
        ASSERT_TRUE(
            writePicture(quadrantImage({50, 40}, Qt::red, Qt::green, Qt::blue, Qt::yellow), strPath, c.eFormat));
        const SRead r = readAll(strPath);
        EXPECT_FALSE(r.bResult);
        EXPECT_EQ(r.nTaken, 0);
        EXPECT_EQ(QSize(r.nWidth, r.nHeight), QSize(50, 40));
        EXPECT_TRUE(r.preview.isEmpty());
    }
}

TEST_F(ExifPreview, DamagedOrMissingFilesGiveNoDate)
{
    const QString strGood = path(QStringLiteral("good.jpg"));
    SCameraJpeg spec;
    spec.baDateTaken = "2009:05:12 14:03:59";
    ASSERT_TRUE(writeCameraJpeg(strGood, spec));
    const QByteArray baGood = fileBytes(strGood);
    const int nExif = baGood.indexOf("Exif");
    ASSERT_GT(nExif, 0);

    // The Exif block's byte order and first directory offset overwritten: the directory cannot be found.
    QByteArray baBrokenExif = baGood;
    for (int i = nExif + 6; i < nExif + 14; ++i)
        baBrokenExif[i] = char(0xee);
    // The file cut in the middle of the Exif block.
    const QByteArray baCut = baGood.left(nExif + 40);
    // Only a date in a form the clock cannot take.
    const QString strBadDate = path(QStringLiteral("baddate.jpg"));
    spec.baDateTaken = "2009:13:45 99:03:59";
    ASSERT_TRUE(writeCameraJpeg(strBadDate, spec));

    const QList<QPair<QString, QByteArray>> files = {{QStringLiteral("broken.jpg"), baBrokenExif},
                                                     {QStringLiteral("cut.jpg"), baCut}};
    QStringList lstPaths;
    for (const auto& file : files)
    {
        QFile f(path(file.first));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.second);
        lstPaths << f.fileName();
    }
    lstPaths << strBadDate << path(QStringLiteral("missing.jpg"));
    for (const QString& strPath : std::as_const(lstPaths))
    {
        SCOPED_TRACE(qPrintable(strPath));
        const SRead r = readAll(strPath);
        EXPECT_FALSE(r.bResult);
        EXPECT_EQ(r.nTaken, 0);
    }
}
