/*
 * Tests CFIBitmap::loadImage on files that are written first, then loaded and compared with the
 * picture they came from. A good file must end as 32-bit pixels, top row first, turned upright by
 * its Exif orientation, reduced if a smaller size was asked for, and with its metadata kept. A bad
 * one must give its result code and an empty bitmap, while a truncated one is shown as far as it
 * decodes. Colours are often compared with a tolerance, because JPEG and resampling change them
 * slightly. Log lines are part of what is tested, so several tests capture messages and switch
 * logging on.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTransform>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

#include "BitmapTestTools.h"
#include "Image/CFIBitmap.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TextFiles.h"
#include "tools/TIfaceContainer.h"

using namespace tz::test;
using namespace bitmap_test;

namespace
{
// Gives each test a temporary directory of its own, removed together with the fixture, so tests
// can reuse file names such as a.png or whole.jpg.
class BitmapLoad : public ::testing::Test
{
protected:
    QString path(const QString& strName) const { return m_dir.filePath(strName); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BitmapLoad, EveryFormatLoadsAs32BitsTopRowFirst)
{
    // Red above blue, alike from left to right: a bitmap loaded bottom row first would show blue
    // in row 0 and red in row 19.
    const QImage image = quadrantImage(QSize(40, 20), g_red, g_red, g_blue, g_blue);
    struct SCase
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int flags;
    } cases[] = {{"a.jpg", FIF_JPEG, 95},
                 {"a.png", FIF_PNG, 0},
                 {"a.bmp", FIF_BMP, 0},
                 {"a.tif", FIF_TIFF, 0},
                 {"a.tga", FIF_TARGA, 0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePicture(image, path(c.name), c.format, c.flags));
        TIfaceContainer<CFIBitmap> hBitmap(new CFIBitmap, false);
        ASSERT_EQ(hBitmap->loadImage(path(c.name), QSize()), QLM::REZ_OK);
        EXPECT_EQ(hBitmap->bpp(), 32);
        EXPECT_EQ(FreeImage_GetImageType(hBitmap->fiBitmap()), FIT_BITMAP);
        EXPECT_EQ(hBitmap->pitch(), 4 * hBitmap->width());
        EXPECT_EQ(hBitmap->size(), QSize(40, 20));
        EXPECT_EQ(hBitmap->format(), c.format);
        EXPECT_TRUE(nearColour(pixelOf(hBitmap->bits(), hBitmap->pitch(), 20, 0), g_red));
        EXPECT_TRUE(nearColour(pixelOf(hBitmap->bits(), hBitmap->pitch(), 20, 19), g_blue));
    }
}

TEST_F(BitmapLoad, PalettePngLoadsAs32Bits)
{
    // The FreeImage conversions return new bitmaps and leave their input alone, so three bitmaps
    // exist and are unloaded one by one.
    FIBITMAP* p32 = freeImageFromQImage(quadrantImage(QSize(16, 16), g_red, g_green, g_blue, g_white));
    FIBITMAP* p24 = FreeImage_ConvertTo24Bits(p32);
    FIBITMAP* p8 = FreeImage_ColorQuantize(p24, FIQ_WUQUANT);
    // Makes sure the file really will hold 8-bit palette pixels; otherwise the test would pass
    // without trying the conversion.
    ASSERT_EQ(FreeImage_GetBPP(p8), 8u);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, p8, QFile::encodeName(path("p8.png")).constData(), 0));
    FreeImage_Unload(p32);
    FreeImage_Unload(p24);
    FreeImage_Unload(p8);

    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("p8.png"), QSize()), QLM::REZ_OK);
    EXPECT_EQ(bitmap.bpp(), 32);
    // Four bytes for each of the 16 pixels, where the palette row had one.
    EXPECT_EQ(bitmap.pitch(), 64);
    expectCorners(bitmap, g_red, g_green, g_blue, g_white);
}

TEST_F(BitmapLoad, IconKeepsItsAlpha)
{
    // The top left is red but fully transparent. A loader that dropped the alpha would show it as
    // opaque, while the green beside it must stay opaque.
    const QImage image = quadrantImage(QSize(32, 32), QColor(255, 0, 0, 0), g_green, g_blue, QColor(0, 0, 0, 0));
    ASSERT_TRUE(writePicture(image, path("a.ico"), FIF_ICO));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("a.ico"), QSize()), QLM::REZ_OK);
    EXPECT_EQ(bitmap.format(), FIF_ICO);
    // Only the alpha is compared here, as the colour below a fully transparent pixel has no
    // visible effect.
    EXPECT_EQ(pixelOf(bitmap.bits(), bitmap.pitch(), 2, 2).alpha(), 0);
    EXPECT_EQ(pixelOf(bitmap.bits(), bitmap.pitch(), 29, 2).alpha(), 255);
    EXPECT_EQ(pixelOf(bitmap.bits(), bitmap.pitch(), 29, 2), g_green);
}

TEST_F(BitmapLoad, BadInputGivesItsCodeAndLeavesTheBitmapEmpty)
{
    {
        // The inner block closes the file, which flushes it, before loadImage opens the same path.
        QFile text(path("notes.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("just some words, not a picture\n");
    }
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(64, 64), g_red, g_red, g_red, g_red), path("whole.jpg"), FIF_JPEG, 90));
    const QByteArray whole = fileBytes(path("whole.jpg"));
    {
        QFile cut(path("cut.jpg"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // 120 bytes keep the JPEG signature, so the file is still taken for a picture, but they
        // hold too little to decode: code 8 instead of the 7 for plain text.
        cut.write(whole.left(120));
    }
    {
        // A marker segment too short for its own length bytes: the decoder skips it, Exiv2 refuses it.
        QFile bad(path("badsegment.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The segment goes in after the two bytes of the start marker. Its length is passed as 4
        // because the bytes contain a zero, at which a plain C string would end.
        bad.write(whole.left(2) + QByteArray("\xFF\xE5\x00\x01", 4) + whole.mid(2));
    }
    const struct
    {
        const char* name;
        QLM::RESULTS result;
    } cases[] = {{"notes.jpg", 7}, {"cut.jpg", 8}, {"missing.jpg", 7}, {"badsegment.jpg", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFIBitmap bitmap;
        // A missing file gives the same code as one that is not a picture.
        EXPECT_EQ(bitmap.loadImage(path(c.name), QSize(100, 100)), c.result);
        EXPECT_TRUE(bitmap.isEmpty());
        EXPECT_EQ(bitmap.memorySize(), 0);
    }
}

TEST_F(BitmapLoad, RequestedSizeReducesButNeverEnlarges)
{
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(4000, 3000), g_red, g_green, g_blue, g_white), path("big.jpg"), FIF_JPEG, 90));
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(300, 200), g_red, g_green, g_blue, g_white), path("small.png"), FIF_PNG));
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(1200, 900), g_red, g_green, g_blue, g_white), path("mid.png"), FIF_PNG));
    // In these cases the asked width sets the scale and the height follows the picture: 1920 x
    // 1080 gives 1920 x 1440, taller than asked, and 300 x 100 gives 300 x 225. A size with a zero
    // side, like the default QSize, loads the picture whole, and a picture already smaller than
    // asked keeps its size.
    const struct
    {
        const char* name;
        QSize asked;
        QSize loaded;
    } cases[] = {
        {"big.jpg", QSize(400, 400), QSize(400, 300)},   {"big.jpg", QSize(), QSize(4000, 3000)},
        {"big.jpg", QSize(0, 500), QSize(4000, 3000)},   {"big.jpg", QSize(1920, 1080), QSize(1920, 1440)},
        {"small.png", QSize(400, 400), QSize(300, 200)}, {"mid.png", QSize(300, 100), QSize(300, 225)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.asked.width()));
        CFIBitmap bitmap;
        ASSERT_EQ(bitmap.loadImage(path(c.name), c.asked), QLM::REZ_OK);
        EXPECT_EQ(bitmap.size(), c.loaded);
        EXPECT_EQ(bitmap.pitch(), 4 * bitmap.width());
        expectCorners(bitmap, g_red, g_green, g_blue, g_white);
    }
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("big.jpg"), QSize(400, 400)), QLM::REZ_OK);
    // The reduced bitmap still knows the size of the picture in the file.
    EXPECT_EQ(bitmap.filePixelSize(), QSize(4000, 3000));
}

TEST_F(BitmapLoad, ReductionIsTracedOnlyWithLogging)
{
    ASSERT_TRUE(writePicture(quadrantImage(QSize(800, 600), g_red, g_green, g_blue, g_white), path("t.png"), FIF_PNG));
    CMessageCapture capture;
    CFIBitmap quiet;
    // The quiet load has to come first, because CLoggingOn keeps logging on until the end of the
    // test.
    ASSERT_EQ(quiet.loadImage(path("t.png"), QSize(200, 200)), QLM::REZ_OK);
    EXPECT_FALSE(capture.contains("CFIBitmap::loadImage"));
    CLoggingOn on;
    CFIBitmap traced;
    ASSERT_EQ(traced.loadImage(path("t.png"), QSize(200, 200)), QLM::REZ_OK);
    // The logged size is the reduced one: 800 x 600 at a width of 200 gives 200 x 150.
    EXPECT_TRUE(capture.contains("CFIBitmap::loadImage " + path("t.png") + " size = 200 150"))
        << capture.lines().join("\n").toStdString();
}

TEST_F(BitmapLoad, ExifOrientationTurnsAndMirrorsUpright)
{
    // The upright picture, and how each orientation stores it in the file (Qt turns clockwise for positive
    // angles on screen). The small one decodes and reduces in one go; the large one is reduced stripe by
    // stripe as it decodes, and turned afterwards.
    const struct
    {
        QSize upright;
        QSize asked;
        QSize loaded;
    } sizes[] = {
        {{64, 48}, QSize(), {64, 48}},
        {{64, 48}, {28, 28}, {28, 21}}, // the decoder's half scale, then the reduction
        {{2048, 1536}, {900, 900}, {900, 675}},
    };
    for (const auto& size : sizes)
    {
        const QImage upright = quadrantImage(size.upright, g_red, g_green, g_blue, g_white);
        // Mirrors first and turns afterwards; for the orientations that do both, the other order
        // would give a different picture.
        const auto turned = [&](int nDegrees, bool bMirror)
        {
            const QImage source = bMirror ? upright.mirrored(true, false) : upright;
            return source.transformed(QTransform().rotate(nDegrees));
        };
        // The index is the Exif orientation. Entry 0 only fills the place, since the values start
        // at 1. Orientation 6, for example, stores the upright picture turned by -90, so loading
        // has to turn it by 90.
        const QImage stored[9] = {upright,
                                  upright,
                                  upright.mirrored(true, false),
                                  turned(180, false),
                                  upright.mirrored(false, true),
                                  turned(-90, true),
                                  turned(-90, false),
                                  turned(90, true),
                                  turned(90, false)};
        for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
        {
            SCOPED_TRACE(std::to_string(nOrientation) + " of " + std::to_string(size.upright.width()) + " at " +
                         std::to_string(size.asked.width()));
            const QString strFile = path(QString("o%1.jpg").arg(nOrientation));
            ASSERT_TRUE(writePicture(stored[nOrientation], strFile, FIF_JPEG, 95));
            ASSERT_TRUE(setExifOrientation(strFile, nOrientation));
            CFIBitmap bitmap;
            ASSERT_EQ(bitmap.loadImage(strFile, size.asked), QLM::REZ_OK);
            EXPECT_EQ(bitmap.size(), size.loaded);
            // The file pixel size is that of the picture as stored: orientations 5 to 8 of the 64
            // x 48 picture report 48 x 64, although the loaded bitmap is 64 x 48 or a reduction of
            // it.
            EXPECT_EQ(bitmap.filePixelSize(), stored[nOrientation].size());
            EXPECT_EQ(bitmap.pitch(), 4 * size.loaded.width());
            // The same colours are expected for all eight orientations, because each file must
            // come out as the one upright picture.
            expectCorners(bitmap, g_red, g_green, g_blue, g_white);
            // The quadrants meet in the middle: no stripe out of place.
            const int w = size.loaded.width();
            const int h = size.loaded.height();
            // The points keep a few rows away from the middle, where the colours blend. At 28 x 21
            // they are (7, 7) in the red quadrant and (21, 12) in the white one.
            EXPECT_TRUE(nearColour(at(bitmap, w / 4, h / 2 - 3), g_red));
            EXPECT_TRUE(nearColour(at(bitmap, 3 * w / 4, h / 2 + 2), g_white));
            ASSERT_NE(bitmap.exifData(), nullptr);
        }
    }
}

TEST_F(BitmapLoad, CmykJpegAtASizeHintLoadsThroughFreeImage)
{
    // Four inks in four quadrants; how FreeImage maps them to RGB is its own affair, so the reduced load is
    // held against the full-size one.
    constexpr int nWidth = 400;
    constexpr int nHeight = 300;
    std::vector<unsigned char> vecCmyk(size_t(nWidth) * nHeight * 4, 0);
    // Sets one ink per quadrant: lower half x 2 + right half gives 0 cyan at the top left, 1
    // magenta, 2 yellow and 3 black at the bottom right. Pixel (399, 0) thus sets byte 399 x 4 + 1
    // = 1597.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            vecCmyk[(size_t(y) * nWidth + size_t(x)) * 4 + size_t((y >= nHeight / 2) * 2 + (x >= nWidth / 2))] = 200;
    tjhandle hEncoder = tjInitCompress();
    // A null pointer and size 0 let TurboJPEG allocate the output buffer, which is why tjFree
    // releases it.
    unsigned char* pJpeg = nullptr;
    unsigned long nJpeg = 0;
    // The pitch of 0 stands for tightly packed rows, and TJSAMP_444 keeps the colour at full
    // resolution, so the quadrants do not bleed into each other.
    ASSERT_EQ(tjCompress2(hEncoder, vecCmyk.data(), nWidth, 0, nHeight, TJPF_CMYK, &pJpeg, &nJpeg, TJSAMP_444, 95, 0),
              0);
    // The outcome is kept and asserted after the clean-up, since a failing assertion returns at
    // once and would leak the buffer and the encoder.
    const bool bWritten = writeFile(path("cmyk.jpg"), QByteArray(reinterpret_cast<const char*>(pJpeg), int(nJpeg)));
    tjFree(pJpeg);
    tjDestroy(hEncoder);
    ASSERT_TRUE(bWritten);

    CFIBitmap full;
    ASSERT_EQ(full.loadImage(path("cmyk.jpg"), QSize()), QLM::REZ_OK);
    ASSERT_EQ(full.size(), QSize(nWidth, nHeight));
    CFIBitmap reduced;
    ASSERT_EQ(reduced.loadImage(path("cmyk.jpg"), QSize(150, 150)), QLM::REZ_OK);
    // 300 x 150 / 400 = 112.5, rounded up to 113.
    EXPECT_EQ(reduced.size(), QSize(150, 113));
    EXPECT_EQ(reduced.bpp(), 32);
    expectCorners(reduced, at(full, 2, 2), at(full, nWidth - 3, 2), at(full, 2, nHeight - 3),
                  at(full, nWidth - 3, nHeight - 3), 8);
}

TEST(BitmapOrientation, AngleOfEachOrientation)
{
    // Plain turns have an angle; the mirrored orientations 2, 4, 5 and 7 and values outside 1 to 8
    // give 0. Orientation 6 gives 270 although the stored picture needs 90 clockwise to stand
    // upright, so these angles run against those of rotate(), which turns clockwise.
    const int expected[] = {0, 0, 0, 180, 0, 0, 270, 0, 90, 0};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(CFIBitmap::orientationToAngle(n), expected[n]) << n;
    EXPECT_EQ(CFIBitmap::orientationToAngle(-6), 0);
}

TEST_F(BitmapLoad, CyrillicAndBackslashNamesLoad)
{
    // Where the backslash is not a path separator, this makes a single directory with a backslash
    // in its name, and the file name below contains another. Code that turned them into slashes
    // would look for nested directories that do not exist.
    QDir(m_dir.path()).mkdir("Фото\\2024");
    const QString strFile = path("Фото\\2024/кот\\рыжий.jpg");
    ASSERT_TRUE(writePicture(quadrantImage(QSize(32, 32), g_red, g_green, g_blue, g_white), strFile, FIF_JPEG, 95));
    // Orientation 3 proves that the metadata is read through the same unusual path as the pixels:
    // if it were not found, the picture would not come out turned by 180.
    ASSERT_TRUE(setExifOrientation(strFile, 3));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(strFile, QSize()), QLM::REZ_OK);
    expectCorners(bitmap, g_white, g_blue, g_green, g_red);
}

TEST_F(BitmapLoad, JpegKeepsItsIptcAndTiffItsExif)
{
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(32, 32), g_red, g_green, g_blue, g_white), path("k.jpg"), FIF_JPEG, 95));
    ASSERT_TRUE(addIptcKeyword(path("k.jpg"), "кошка"));
    CFIBitmap bitmap;
    ASSERT_EQ(bitmap.loadImage(path("k.jpg"), QSize()), QLM::REZ_OK);
    // Asserted, not just expected, because the next lines use the pointer.
    ASSERT_NE(bitmap.iptcData(), nullptr);
    const auto it = bitmap.iptcData()->findKey(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    ASSERT_NE(it, bitmap.iptcData()->end());
    EXPECT_EQ(it->toString(), std::string("кошка"));
    EXPECT_EQ(bitmap.filePixelSize(), QSize(32, 32));
    // Loaded at a size hint the picture keeps the same metadata, FreeImage's own among them.
    CFIBitmap small;
    ASSERT_EQ(small.loadImage(path("k.jpg"), QSize(16, 16)), QLM::REZ_OK);
    EXPECT_EQ(small.size(), QSize(16, 16));
    ASSERT_NE(small.iptcData(), nullptr);
    EXPECT_EQ(small.iptcData()->count(), bitmap.iptcData()->count());
    EXPECT_EQ(small.filePixelSize(), QSize(32, 32));
    for (const FREE_IMAGE_MDMODEL eModel : {FIMD_COMMENTS, FIMD_EXIF_MAIN, FIMD_IPTC, FIMD_XMP})
        EXPECT_EQ(FreeImage_GetMetadataCount(eModel, small.fiBitmap()),
                  FreeImage_GetMetadataCount(eModel, bitmap.fiBitmap()))
            << eModel;
    // The equal counts above would also hold if both bitmaps had lost their metadata, so at least
    // one IPTC tag is required.
    EXPECT_GT(FreeImage_GetMetadataCount(FIMD_IPTC, small.fiBitmap()), 0u);

    ASSERT_TRUE(writePicture(quadrantImage(QSize(20, 10), g_red, g_green, g_blue, g_white), path("a.png"), FIF_PNG));
    CFIBitmap png;
    ASSERT_EQ(png.loadImage(path("a.png"), QSize()), QLM::REZ_OK);
    // Without such data in the file the pointers are null, so callers must test them before use.
    EXPECT_EQ(png.exifData(), nullptr);
    EXPECT_EQ(png.iptcData(), nullptr);
}

TEST_F(BitmapLoad, RefusedAndTruncatedPicturesSayWhyAndAHugeHeaderIsNeverDecoded)
{
    const QImage image = quadrantImage(QSize(400, 300), g_red, g_red, g_blue, g_blue);
    const QString strText = path(QStringLiteral("notes.jpg"));
    ASSERT_TRUE(writeFile(strText, "just text"));
    const QString strHuge = path(QStringLiteral("huge.jpg"));
    ASSERT_TRUE(writePicture(image, strHuge, FIF_JPEG));
    // A decoder that believed this header would work for seconds and hand back a grey picture.
    ASSERT_TRUE(setHeaderPixelSize(strHuge, 30000, 30000));
    const QString strGarbage = path(QStringLiteral("garbage.jpg"));
    // Begins with a JPEG signature, so the file passes as a picture and fails later in decoding,
    // with code 8 instead of 7.
    ASSERT_TRUE(writeFile(strGarbage, QByteArray("\xff\xd8\xff\xdb") + QByteArray(2000, '\x13')));
    const QString strWhole = path(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writePicture(image, strWhole, FIF_JPEG, 90));
    const QByteArray baWhole = fileBytes(strWhole);
    const QString strTruncated = path(QStringLiteral("truncated.jpg"));
    // A third of the file holds the complete header and the first rows, enough for a partial
    // picture.
    ASSERT_TRUE(writeFile(strTruncated, baWhole.left(baWhole.size() / 3)));

    // The broken files are loaded both whole and at a size hint, and the code and reason must
    // agree either way. The huge one gives 9 even at 200 x 200: the limit applies to the size in
    // the header, not to the size asked for. Truncation counts as success and is told apart by its
    // log line alone.
    const struct
    {
        QString strPath;
        QLM::RESULTS nResult;
        QString strReason;
        QSize asked;
        QSize loaded;
    } cases[] = {
        {strText, 7, QStringLiteral("not a picture"), QSize(), QSize()},
        {strHuge, 9, QStringLiteral("too large: 30000 x 30000"), QSize(), QSize()},
        {strHuge, 9, QStringLiteral("too large: 30000 x 30000"), QSize(200, 200), QSize()},
        {strGarbage, 8, QStringLiteral("unreadable: "), QSize(), QSize()},
        {strGarbage, 8, QStringLiteral("unreadable: "), QSize(200, 200), QSize()},
        {strTruncated, QLM::REZ_OK, QStringLiteral("truncated: decoded partly"), QSize(), QSize(400, 300)},
        {strTruncated, QLM::REZ_OK, QStringLiteral("truncated: decoded partly"), QSize(200, 200), QSize(200, 150)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath.toStdString() + " at " + std::to_string(c.asked.width()));
        CMessageCapture capture;
        CLoggingSwitch logging;
        TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
        EXPECT_EQ(bitmap->loadImage(c.strPath, c.asked), c.nResult);
        QStringList lstLines;
        // Other messages may be captured as well, so only the lines naming this file count, and
        // there must be exactly one for each load.
        for (const QString& strLine : capture.lines())
            if (strLine.contains(c.strPath))
                lstLines << strLine;
        ASSERT_EQ(lstLines.size(), 1) << capture.lines().join('\n').toStdString();
        EXPECT_TRUE(lstLines.first().contains(c.strPath + QStringLiteral(": ") + c.strReason))
            << lstLines.first().toStdString();
        if (c.nResult != QLM::REZ_OK)
        {
            EXPECT_TRUE(bitmap->isEmpty());
            // A refused picture has no pixels to compare, and the checks below would read from an
            // empty bitmap.
            continue;
        }
        // Shown as far as it decodes: the top rows are the picture's own.
        ASSERT_EQ(bitmap->size(), c.loaded);
        EXPECT_TRUE(nearColour(pixelOf(bitmap->bits(), bitmap->pitch(), c.loaded.width() / 2, 5), g_red));
    }
}
