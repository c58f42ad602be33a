/*
 * Saves bitmaps through CFIBitmap and checks the file that results: encoding, metadata, thumbnail,
 * pixels, permissions and the names left in the folder. The usual path is to write a picture into
 * a temporary folder, load it with an empty size hint, save it, then read the file back with
 * Exiv2, FreeImage or a second CFIBitmap. Failures are provoked by putting a folder where
 * g_scratchPath says the scratch file goes; the save must then report an error and leave the
 * target as it was. The ignore observer and the logging switch are shared by the whole process, so
 * they are put back after use.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "BitmapTestTools.h"
#include "Image/CFIBitmap.h"
#include "Monitoring/CMonitoring.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/CMetadataFile.h"
#include "tools/TIfaceContainer.h"

using namespace tz::test;
using namespace bitmap_test;

namespace
{
// The first quantisation table of a JPEG stream's own segments (not of the thumbnail inside its Exif):
// what the encoder's quality setting chose.
QByteArray firstQuantTable(const QByteArray& jpeg)
{
    // The walk starts at byte 2, past the two-byte start marker. A length that runs beyond the
    // data ends it at the loop condition, and an empty result means that no table was met.
    int n = 2;
    while (n + 4 <= jpeg.size() && uchar(jpeg[n]) == 0xFF)
    {
        // The big-endian length counts its own two bytes but not the two marker bytes, hence the
        // step of 2 + nLength: a segment at 2 with length 16 is followed by one at 20. An Exif
        // segment is stepped over whole, its thumbnail's tables with it.
        const int nLength = (uchar(jpeg[n + 2]) << 8) | uchar(jpeg[n + 3]);
        // The table starts five bytes in: two of marker, two of length and one for precision and
        // table number. At 8-bit precision a table is 64 bytes.
        if (uchar(jpeg[n + 1]) == 0xDB)
            return jpeg.mid(n + 5, 64);
        n += 2 + nLength;
    }
    return QByteArray();
}

// Gives the reference to compare saved files with. The table follows from the quality and not from
// the picture, so 16 x 16 pixels are enough.
QByteArray quantTableAt(int nQuality)
{
    FIBITMAP* p = freeImageFromQImage(quadrantImage(QSize(16, 16), g_red, g_green, g_blue, g_white));
    // FreeImage's JPEG writer does not take 32-bit pixels.
    FIBITMAP* p24 = FreeImage_ConvertTo24Bits(p);
    FIMEMORY* pMemory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, p24, pMemory, nQuality);
    BYTE* pData = nullptr;
    DWORD nSize = 0;
    FreeImage_AcquireMemory(pMemory, &pData, &nSize);
    // pData points into the stream's own buffer, which FreeImage_CloseMemory releases; the
    // QByteArray copies the bytes before that.
    const QByteArray table = firstQuantTable(QByteArray(reinterpret_cast<const char*>(pData), int(nSize)));
    FreeImage_CloseMemory(pMemory);
    FreeImage_Unload(p24);
    FreeImage_Unload(p);
    return table;
}

// Each test gets a fresh temporary folder, removed with its contents when the fixture goes, so
// dirEntries() shows only what that test made.
class BitmapSave : public ::testing::Test
{
protected:
    QString path(const QString& strName) const { return m_dir.filePath(strName); }

    // An upright quadrant picture stored turned (orientation 6) with one IPTC keyword.
    QString turnedJpeg(const QString& strName)
    {
        // The 400 x 300 picture is turned a quarter counter-clockwise and stored as 300 x 400.
        // Orientation 6 asks for a quarter turn clockwise, which gives the upright 400 x 300
        // again.
        const QImage upright = quadrantImage(QSize(400, 300), g_red, g_green, g_blue, g_white);
        const QString strFile = path(strName);
        EXPECT_TRUE(writePicture(upright.transformed(QTransform().rotate(-90)), strFile, FIF_JPEG, 95));
        EXPECT_TRUE(setExifOrientation(strFile, 6));
        EXPECT_TRUE(addIptcKeyword(strFile, "море"));
        return strFile;
    }

    // Folders are listed as well as files, so an extra visible entry of either kind makes a
    // comparison fail. QDir sorts by name by default, and the expected lists follow that order.
    QStringList dirEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};
} // namespace

TEST_F(BitmapSave, JpegGetsQualityUprightOrientationThumbnailEmptyCommentAndItsIptc)
{
    const QString strFile = turnedJpeg("turned.jpg");
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(strFile, QSize()), QLM::REZ_OK);
    // FIF_UNKNOWN keeps the format the bitmap was loaded with, here JPEG, and the save replaces
    // the very file it came from.
    ASSERT_EQ(bitmap.saveImage(strFile, FIF_UNKNOWN), QLM::REZ_OK);
    EXPECT_EQ(dirEntries(), QStringList{"turned.jpg"});

    const QByteArray saved = fileBytes(strFile);
    EXPECT_EQ(FreeImage_GetFileType(QFile::encodeName(strFile).constData(), 0), FIF_JPEG);
    // A JPEG does not record its quality setting, so the quantisation table stands in for it. The
    // check after this one proves that the table does tell two qualities apart.
    EXPECT_EQ(firstQuantTable(saved), quantTableAt(97));
    EXPECT_NE(quantTableAt(97), quantTableAt(75));

    auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strFile).toStdString());
    pImage->readMetadata();
    const Exiv2::ExifData& exif = pImage->exifData();
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(orientation, exif.end());
    // The source carried 6. The pixels are now stored upright, so any value but 1 would have a
    // viewer turn them again.
    EXPECT_EQ(orientation->toLong(), 1);
    EXPECT_EQ(pImage->comment(), std::string());
    const auto keyword = pImage->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    ASSERT_NE(keyword, pImage->iptcData().end());
    EXPECT_EQ(keyword->toString(), std::string("море"));

    Exiv2::ExifThumbC thumb(exif);
    // FreeImage reads straight from this buffer, so thumbBytes has to outlive pMemory.
    const Exiv2::DataBuf thumbBytes = thumb.copy();
    ASSERT_GT(thumbBytes.size_, 0);
    FIMEMORY* pMemory = FreeImage_OpenMemory(thumbBytes.pData_, DWORD(thumbBytes.size_));
    FIBITMAP* pThumb = FreeImage_LoadFromMemory(FIF_JPEG, pMemory, 0);
    ASSERT_NE(pThumb, nullptr);
    // The longer side becomes 160 and the other keeps the shape: 300 * 160 / 400 = 120. A
    // thumbnail left turned would be 120 x 160.
    EXPECT_EQ(FreeImage_GetWidth(pThumb), 160u);
    EXPECT_EQ(FreeImage_GetHeight(pThumb), 120u);
    FreeImage_Unload(pThumb);
    FreeImage_CloseMemory(pMemory);

    // The saved pixels are upright: a new load with orientation 1 shows the same corners.
    CFIBitmap again;
    ASSERT_EQ(again.loadImage(strFile, QSize()), QLM::REZ_OK);
    EXPECT_EQ(again.size(), QSize(400, 300));
    EXPECT_EQ(again.filePixelSize(), QSize(400, 300));
    expectCorners(again, g_red, g_green, g_blue, g_white);
}

TEST(BitmapSaveFormat, OnlyFiveFormatsPass)
{
    const struct
    {
        FREE_IMAGE_FORMAT in;
        FREE_IMAGE_FORMAT out;
    } cases[] = {{FIF_BMP, FIF_BMP},      {FIF_JPEG, FIF_JPEG}, {FIF_PNG, FIF_PNG},  {FIF_TARGA, FIF_TARGA},
                 {FIF_TIFF, FIF_TIFF},    {FIF_GIF, FIF_JPEG},  {FIF_ICO, FIF_JPEG}, {FIF_PCX, FIF_JPEG},
                 {FIF_UNKNOWN, FIF_JPEG}, {FIF_WEBP, FIF_JPEG}};
    for (const auto& c : cases)
        EXPECT_EQ(CFIBitmap::saveFormat(c.in), c.out) << c.in;
}

TEST_F(BitmapSave, FormatOfTheSaveDecidesTheEncoding)
{
    ASSERT_TRUE(writePicture(quadrantImage(QSize(30, 20), g_red, g_green, g_blue, g_white), path("a.png"), FIF_PNG));
    CFIBitmap png;
    ASSERT_EQ(png.loadImage(path("a.png"), QSize()), QLM::REZ_OK);
    // The extension has no say: gif.gif and j.png both end up holding JPEG data. Only same.png
    // leaves the choice to the bitmap, which came from a PNG.
    const struct
    {
        const char* name;
        FREE_IMAGE_FORMAT asked;
        FREE_IMAGE_FORMAT written;
    } cases[] = {{"same.png", FIF_UNKNOWN, FIF_PNG}, {"gif.gif", FIF_GIF, FIF_JPEG},  {"b.bmp", FIF_BMP, FIF_BMP},
                 {"t.tif", FIF_TIFF, FIF_TIFF},      {"t.tga", FIF_TARGA, FIF_TARGA}, {"j.png", FIF_JPEG, FIF_JPEG}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A save sets the bitmap's format() to what was written, so each case starts from a fresh
        // copy that still has PNG.
        CFIBitmap bitmap(png);
        ASSERT_EQ(bitmap.saveImage(path(c.name), c.asked), QLM::REZ_OK);
        EXPECT_EQ(FreeImage_GetFileType(QFile::encodeName(path(c.name)).constData(), 0), c.written);
        EXPECT_EQ(bitmap.format(), c.written);
        CFIBitmap back;
        ASSERT_EQ(back.loadImage(path(c.name), QSize()), QLM::REZ_OK);
        expectCorners(back, g_red, g_green, g_blue, g_white);
    }
    // A bitmap that never had a format is saved as JPEG, with the assertion.
    CMessageCapture capture;
    CLoggingOn on;
    // Built from bare pixels and not from a file, so it has no format to fall back on.
    CFIBitmap plain(FreeImage_ConvertTo32Bits(png.fiBitmap()));
    ASSERT_EQ(plain.saveImage(path("plain.png"), FIF_UNKNOWN), QLM::REZ_OK);
    EXPECT_EQ(FreeImage_GetFileType(QFile::encodeName(path("plain.png")).constData(), 0), FIF_JPEG);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST_F(BitmapSave, TransparencySurvivesWhereTheFormatHoldsIt)
{
    // Each quadrant is 10 x 10 pixels, so the samples at 2 and 17 lie well inside them. The top
    // two have alpha 0 and 128, to tell full from partial transparency.
    const QImage image = quadrantImage(QSize(20, 20), QColor(255, 0, 0, 0), QColor(0, 255, 0, 128), g_blue, g_white);
    ASSERT_TRUE(writePicture(image, path("alpha.png"), FIF_PNG));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("alpha.png"), QSize()), QLM::REZ_OK);
    for (FREE_IMAGE_FORMAT eFormat : {FIF_PNG, FIF_TARGA, FIF_TIFF})
    {
        SCOPED_TRACE(eFormat);
        // The name has no extension, so the load below has to recognise the format by the content.
        const QString strFile = path(QString("out%1").arg(int(eFormat)));
        ASSERT_EQ(bitmap.saveImage(strFile, eFormat), QLM::REZ_OK);
        CFIBitmap back;
        ASSERT_EQ(back.loadImage(strFile, QSize()), QLM::REZ_OK);
        EXPECT_EQ(pixelOf(back.bits(), back.pitch(), 2, 2).alpha(), 0);
        EXPECT_EQ(pixelOf(back.bits(), back.pitch(), 17, 2).alpha(), 128);
        EXPECT_EQ(pixelOf(back.bits(), back.pitch(), 17, 17), g_white);
    }
    ASSERT_EQ(bitmap.saveImage(path("flat.bmp"), FIF_BMP), QLM::REZ_OK);
    FIBITMAP* pFlat = FreeImage_Load(FIF_BMP, QFile::encodeName(path("flat.bmp")).constData(), 0);
    ASSERT_NE(pFlat, nullptr);
    // BMP is written without alpha, as plain 24-bit colour.
    EXPECT_EQ(FreeImage_GetBPP(pFlat), 24u);
    FreeImage_Unload(pFlat);
}

TEST_F(BitmapSave, IgnoreListCoversTheFileAndItsScratchOnlyWhileSaving)
{
    const QString strFile = turnedJpeg("watched.jpg");
    const QString strScratch = g_scratchPath(strFile);
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(strFile, QSize()), QLM::REZ_OK);
    QStringList events;
    // The lambda refers to the local list, so it has to be unset before the list goes out of
    // scope.
    CMonitoring::getInstance().setIgnoreObserver([&](const QString& strPath, bool bIgnored)
                                                 { events << (bIgnored ? "+" : "-") + strPath; });

    ASSERT_EQ(bitmap.saveImage(strFile, FIF_UNKNOWN), QLM::REZ_OK);
    // Both marks are set before either is released, the target's first.
    EXPECT_EQ(events, (QStringList{"+" + strFile, "+" + strScratch, "-" + strFile, "-" + strScratch}));

    // A new file is not ignored (it does not exist yet); its scratch file is.
    events.clear();
    ASSERT_EQ(bitmap.saveImage(path("new.jpg"), FIF_UNKNOWN), QLM::REZ_OK);
    EXPECT_EQ(events, (QStringList{"+" + g_scratchPath(path("new.jpg")), "-" + g_scratchPath(path("new.jpg"))}));

    // A failed save ends its marks too.
    events.clear();
    // With a folder in its place the scratch file cannot be made and never gets a mark, but the
    // target's mark must still be undone.
    ASSERT_TRUE(QDir().mkdir(strScratch));
    EXPECT_EQ(bitmap.saveImage(strFile, FIF_UNKNOWN), 1);
    EXPECT_EQ(events, (QStringList{"+" + strFile, "-" + strFile}));
    CMonitoring::getInstance().setIgnoreObserver(nullptr);
    EXPECT_FALSE(CMonitoring::getInstance().isPathIgnored(strFile));
    EXPECT_FALSE(CMonitoring::getInstance().isPathIgnored(strScratch));
}

TEST_F(BitmapSave, FailedSaveLeavesTheOriginalByteForByte)
{
    const QString strFile = turnedJpeg("keep.jpg");
    const QByteArray original = fileBytes(strFile);
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(strFile, QSize()), QLM::REZ_OK);

    // The scratch name is taken by a folder.
    ASSERT_TRUE(QDir().mkdir(g_scratchPath(strFile)));
    EXPECT_EQ(bitmap.saveImage(strFile, FIF_UNKNOWN), 1);
    EXPECT_EQ(fileBytes(strFile), original);
    // With the name free again, the next failure can only come from the empty bitmap, and the
    // folder listing holds the picture alone.
    ASSERT_TRUE(QDir().rmdir(g_scratchPath(strFile)));

    // An empty bitmap saves nothing.
    CFIBitmap empty;
    EXPECT_EQ(empty.saveImage(strFile, FIF_JPEG), 1);
    EXPECT_EQ(fileBytes(strFile), original);
    EXPECT_EQ(dirEntries(), (QStringList{"keep.jpg"}));
}

TEST_F(BitmapSave, SaveKeepsPermissionBitsAndLinks)
{
    const QString strFile = turnedJpeg("perm.jpg");
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(strFile, perms));
    ASSERT_TRUE(QFile::link(strFile, path("link.jpg")));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("link.jpg"), QSize()), QLM::REZ_OK);
    ASSERT_EQ(bitmap.saveImage(path("link.jpg"), FIF_UNKNOWN), QLM::REZ_OK);
    // Renaming a scratch file over the link would turn the link into a plain file; the save has to
    // reach the file behind it.
    EXPECT_TRUE(QFileInfo(path("link.jpg")).isSymLink());
    // Qt also reports the current user's rights, in the bits 0x0F00. They were not part of what
    // was set, so they are masked out.
    EXPECT_EQ(QFile::permissions(strFile) & ~QFile::Permissions(0x0F00), perms);
    CFIBitmap back;
    ASSERT_EQ(back.loadImage(strFile, QSize()), QLM::REZ_OK);
    EXPECT_EQ(back.size(), QSize(400, 300));
}

TEST_F(BitmapSave, CyrillicAndBackslashNamesSave)
{
    // The backslashes are ordinary characters of a folder and a file name here; only the slash
    // separates the two.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Отпуск\\2024"));
    const QString strFile = path("Отпуск\\2024/мост\\ночью.jpg");
    ASSERT_TRUE(QFile::copy(turnedJpeg("src.jpg"), strFile));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(strFile, QSize()), QLM::REZ_OK);
    ASSERT_EQ(bitmap.saveImage(strFile, FIF_UNKNOWN), QLM::REZ_OK);
    CFIBitmap back;
    ASSERT_EQ(back.loadImage(strFile, QSize()), QLM::REZ_OK);
    expectCorners(back, g_red, g_green, g_blue, g_white);
    ASSERT_NE(back.iptcData(), nullptr);
    // The one keyword added by turnedJpeg has come through the save.
    EXPECT_EQ(back.iptcData()->count(), 1u);
}

TEST(BitmapMemoryJpeg, EncodesAReducedCopy)
{
    FIBITMAP* p = freeImageFromQImage(quadrantImage(QSize(640, 480), g_red, g_green, g_blue, g_white));
    BYTE* pData = nullptr;
    unsigned long nLength = 0;
    // The shape is kept: 480 * 100 / 640 = 75. The caller owns the returned array and frees it
    // with delete[], here only after the stream that reads from it is closed.
    ASSERT_TRUE(CFIBitmap::makeMemoryJpeg(p, &pData, nLength, 100));
    ASSERT_GT(nLength, 0u);
    FIMEMORY* pMemory = FreeImage_OpenMemory(pData, DWORD(nLength));
    FIBITMAP* pBack = FreeImage_LoadFromMemory(FIF_JPEG, pMemory, 0);
    EXPECT_EQ(FreeImage_GetWidth(pBack), 100u);
    EXPECT_EQ(FreeImage_GetHeight(pBack), 75u);
    FreeImage_Unload(pBack);
    FreeImage_CloseMemory(pMemory);
    delete[] pData;

    ASSERT_TRUE(CFIBitmap::makeMemoryJpeg(p, &pData, nLength, 0));
    EXPECT_GT(nLength, 0u);
    delete[] pData;
    // A null bitmap is refused, and the length is set to 0 instead of keeping that of the previous
    // call.
    EXPECT_FALSE(CFIBitmap::makeMemoryJpeg(nullptr, &pData, nLength, 10));
    EXPECT_EQ(nLength, 0u);
    FreeImage_Unload(p);
}

TEST_F(BitmapSave, ClearOrientationAnswersWhetherTheTagExistsAndKeepsIt)
{
    const QString strTurned = turnedJpeg("turned.jpg");
    EXPECT_TRUE(CFIBitmap::clearOrientation(strTurned));
    auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strTurned).toStdString());
    pImage->readMetadata();
    // Despite the true result the tag still has its old value: the answer only says that the tag
    // was there.
    EXPECT_EQ(pImage->exifData()["Exif.Image.Orientation"].toLong(), 6);

    ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), g_red, g_red, g_red, g_red), path("plain.jpg"), FIF_JPEG, 90));
    EXPECT_FALSE(CFIBitmap::clearOrientation(path("plain.jpg")));
    EXPECT_FALSE(CFIBitmap::clearOrientation(path("missing.jpg")));
    // Asking about a missing file must not create it.
    EXPECT_EQ(dirEntries(), (QStringList{"plain.jpg", "turned.jpg"}));

    // A rewrite that cannot go through is an Exiv2 error: false, logged, the file untouched.
    const QByteArray before = fileBytes(strTurned);
    ASSERT_TRUE(QDir().mkdir(g_scratchPath(strTurned)));
    CMessageCapture capture;
    CLoggingOn on;
    EXPECT_FALSE(CFIBitmap::clearOrientation(strTurned));
    EXPECT_EQ(fileBytes(strTurned), before);
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}
