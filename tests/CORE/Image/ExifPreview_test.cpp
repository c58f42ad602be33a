/*
 * Checks what g_readExifPreview reports for a picture file (date taken, camera model, size and an
 * upright preview) and how g_decodeExifThumbnail decodes the thumbnail bytes. The file tests
 * describe a picture in SCameraJpeg, have it written to a temporary folder and collect all outputs
 * with readAll(). The result is true only in the cases with a usable date; the other outputs are
 * filled as far as the file allows. The last test skips files: it encodes noise in memory and
 * compares the decoder with FreeImage's own load, row by row.
 */
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "Image/CFIBitmap.h"
#include "Image/ExifPreview.h"
#include "Image/FIBitmapPtr.h"
#include "Image/ThumbnailMaker.h"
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
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_oDir.isValid()); }
    QString path(const QString& strName) const { return m_oDir.filePath(strName); }

    QTemporaryDir m_oDir;
};

// Colours at the four corners as shown on screen. The cases and cornersOf() fill it by position,
// so the order of the members matters.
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
    // An eighth of each side inwards: for 160 x 120 that is 20 and 15, so the samples lie at x 20
    // and 139, y 15 and 104. Row 0 of bits() is taken as the top row.
    const int dx = w / 8;
    const int dy = h / 8;
    const BYTE* pBits = bitmap.bits();
    return {pixelOf(pBits, bitmap.pitch(), dx, dy), pixelOf(pBits, bitmap.pitch(), w - 1 - dx, dy),
            pixelOf(pBits, bitmap.pitch(), dx, h - 1 - dy), pixelOf(pBits, bitmap.pitch(), w - 1 - dx, h - 1 - dy)};
}

qint64 fileTimeOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    // The members go by position: the 0 after the month is the day of the week, the last 0 the
    // milliseconds.
    SYSTEMTIME t{quint16(nYear),   quint16(nMonth),  0, quint16(nDay), quint16(nHour),
                 quint16(nMinute), quint16(nSecond), 0};
    qint64 nValue = 0;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(g_systemTimeToFileTime(t, &nValue));
    return nValue;
}

// Every output of one reading.
struct SRead
{
    bool bResult = false;
    // Starts at -1, so that a 0 written by the reader can be told from an output it never touched.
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
    // The stored picture is 400 x 300 and its thumbnail 160 x 120, as in the first case; quarter
    // turns swap both pairs. Orientation 3 is a half turn, so each corner goes to the opposite
    // one. Orientation 8 turns counter-clockwise: the right column becomes the top row, so the top
    // left shows c_thumbTopRight.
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
        // Has to be fatal, because the container is dereferenced next.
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

// Width and height can only be swapped as a pair. With no place for the height, the width stays
// the stored 400, although the upright picture is 300 wide.
TEST_F(ExifPreview, QuarterTurnLeavesASingleSizeOutputAlone)
{
    const QString strPath = path(QStringLiteral("cam6.jpg"));
    SCameraJpeg spec;
    spec.nOrientation = 6;
    ASSERT_TRUE(writeCameraJpeg(strPath, spec));
    int nWidth = 0;
    TIfaceContainer<CFIBitmap> preview;
    qint64 nTaken = -1;
    // The result is false because the picture has no date, even though a preview was found; nTaken
    // goes from -1 to 0.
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
    // An invalid size has the fixture leave out the thumbnail, so the preview must stay empty
    // while the model and size are still read.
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
        // The 0 is written by the reader, as SRead starts at -1.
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
    // indexOf gives -1 when the marker is absent, which would put the offsets below in the wrong
    // place.
    ASSERT_GT(nExif, 0);

    // The Exif block's byte order and first directory offset overwritten: the directory cannot be found.
    QByteArray baBrokenExif = baGood;
    // "Exif" and two zero bytes take 6 bytes; the 8 bytes after them are the TIFF header that
    // leads to the first directory.
    for (int i = nExif + 6; i < nExif + 14; ++i)
        baBrokenExif[i] = char(0xee);
    // The file cut in the middle of the Exif block.
    const QByteArray baCut = baGood.left(nExif + 40);
    // Only a date in a form the clock cannot take.
    const QString strBadDate = path(QStringLiteral("baddate.jpg"));
    // Month 13, day 45 and hour 99 are out of range, though the text has the right shape.
    spec.baDateTaken = "2009:13:45 99:03:59";
    ASSERT_TRUE(writeCameraJpeg(strBadDate, spec));

    const QList<QPair<QString, QByteArray>> files = {{QStringLiteral("broken.jpg"), baBrokenExif},
                                                     {QStringLiteral("cut.jpg"), baCut}};
    QStringList lstPaths;
    for (const auto& file : files)
    {
        // The QFile goes out of scope at the end of each pass, which closes it, so the bytes are
        // on disk before the loop below reads them.
        QFile f(path(file.first));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.second);
        lstPaths << f.fileName();
    }
    // The last path is never written, so it stands for a file that does not exist.
    lstPaths << strBadDate << path(QStringLiteral("missing.jpg"));
    for (const QString& strPath : std::as_const(lstPaths))
    {
        SCOPED_TRACE(qPrintable(strPath));
        const SRead r = readAll(strPath);
        EXPECT_FALSE(r.bResult);
        EXPECT_EQ(r.nTaken, 0);
    }
}

namespace
{
// JPEG bytes of noise over gradients in the given pixel format and subsampling: every pixel of the decode
// counts, where a flat picture would hide a row or a channel out of place.
QByteArray noisyJpeg(const QSize& size, int nPixelFormat, int nSubsampling)
{
    // Bytes per pixel: 1 for grey, 3 for RGB and 4 for CMYK. The same count sizes the buffer and
    // keeps the channels of a pixel on one gradient step.
    const int nChannels = tjPixelSize[nPixelFormat];
    std::vector<unsigned char> vecPixels(size_t(size.width()) * size.height() * nChannels);
    // A fixed seed gives the same picture on every run. The multiplication is meant to wrap at 32
    // bits, which unsigned arithmetic defines.
    quint32 nState = 777;
    for (size_t i = 0; i < vecPixels.size(); ++i)
    {
        nState = nState * 1664525u + 1013904223u;
        // The gradient reaches 199 and the top five bits of the state add at most 31, so the sum
        // of 230 fits a byte without wrapping.
        vecPixels[i] = (unsigned char)((i / nChannels) % 200 + (nState >> 27));
    }
    tjhandle hEncoder = tjInitCompress();
    unsigned char* pJpeg = nullptr;
    unsigned long nJpeg = 0;
    // The pitch of 0 means rows without padding. With a null pJpeg TurboJPEG allocates the output
    // itself, so it has to be freed with tjFree, after the copy is made.
    const bool bDone = tjCompress2(hEncoder, vecPixels.data(), size.width(), 0, size.height(), nPixelFormat, &pJpeg,
                                   &nJpeg, nSubsampling, 90, 0) == 0;
    QByteArray baJpeg = bDone ? QByteArray(reinterpret_cast<const char*>(pJpeg), qsizetype(nJpeg)) : QByteArray();
    tjFree(pJpeg);
    tjDestroy(hEncoder);
    return baJpeg;
}

// What FreeImage's own load makes of a thumbnail: loaded at the preview's hint, turned upright, in 32 bits,
// the rows turned top first.
TFIBitmapPtr freeImagePreview(const QByteArray& baJpeg, int nOrientation)
{
    FIMEMORY* pMemory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(baJpeg.constData())), DWORD(baJpeg.size()));
    // FreeImage takes the wanted size of a JPEG from the upper 16 bits of the load flags, hence
    // the shift.
    TFIBitmapPtr pBitmap(FreeImage_LoadFromMemory(FIF_JPEG, pMemory, 300 << 16));
    FreeImage_CloseMemory(pMemory);
    if (!pBitmap)
        return nullptr;
    // The turn comes before the flip: on rows already reversed, a quarter turn would go the other
    // way.
    g_applyExifOrientation(pBitmap, nOrientation);
    TFIBitmapPtr p32(FreeImage_ConvertTo32Bits(pBitmap.get()));
    FreeImage_FlipVertical(p32.get());
    return p32;
}
} // namespace

// The preview decode against FreeImage's load of the same thumbnail, byte for byte: the sizes its hint
// picks (halves as long as the longer side stays at 300 or above, an eighth at most), grey and 4:4:4
// pictures, every orientation; a CMYK thumbnail, which the fast decoder does not convert, and broken bytes.
TEST_F(ExifPreview, ThumbnailDecodesAsFreeImageLoadsIt)
{
    struct SCase
    {
        QSize size;
        int nPixelFormat;
        int nSubsampling;
        int nOrientation;
        QSize expected; // before the orientation
    };
    // The halving is judged before rounding, the result rounded up: half of 599 is 299.5, so it
    // stays whole, while 601 gives 300.5 and becomes 301. 1199 stops at a half, as a quarter is
    // 299.75, but 1200 goes down to 300. 4801 would allow more than an eighth and stops there, at
    // 601.
    const SCase cases[] = {
        {{160, 120}, TJPF_RGB, TJSAMP_420, 1, {160, 120}}, {{160, 120}, TJPF_RGB, TJSAMP_420, 0, {160, 120}},
        {{599, 400}, TJPF_RGB, TJSAMP_422, 2, {599, 400}}, {{600, 400}, TJPF_RGB, TJSAMP_420, 3, {300, 200}},
        {{601, 450}, TJPF_RGB, TJSAMP_420, 4, {301, 225}}, {{1199, 30}, TJPF_RGB, TJSAMP_444, 5, {600, 15}},
        {{30, 1200}, TJPF_RGB, TJSAMP_420, 6, {8, 300}},   {{4801, 20}, TJPF_RGB, TJSAMP_420, 7, {601, 3}},
        {{100, 80}, TJPF_GRAY, TJSAMP_GRAY, 8, {100, 80}}, {{33, 17}, TJPF_RGB, TJSAMP_444, 6, {33, 17}},
        {{64, 48}, TJPF_CMYK, TJSAMP_420, 6, {64, 48}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " format " << c.nPixelFormat
                                        << " orientation " << c.nOrientation);
        const QByteArray baJpeg = noisyJpeg(c.size, c.nPixelFormat, c.nSubsampling);
        ASSERT_FALSE(baJpeg.isEmpty());
        const TFIBitmapPtr pExpected = freeImagePreview(baJpeg, c.nOrientation);
        ASSERT_TRUE(pExpected);
        // The table holds sizes before the turn: 30 x 1200 is decoded to 8 x 300 and, with
        // orientation 6, comes out as 300 x 8.
        const QSize upright = g_isQuarterTurnOrientation(c.nOrientation) ? c.expected.transposed() : c.expected;
        ASSERT_EQ(QSize(int(FreeImage_GetWidth(pExpected.get())), int(FreeImage_GetHeight(pExpected.get()))), upright);
        const TIfaceContainer<CFIBitmap> preview = g_decodeExifThumbnail(
            reinterpret_cast<const unsigned char*>(baJpeg.constData()), size_t(baJpeg.size()), c.nOrientation);
        ASSERT_FALSE(preview.isEmpty());
        FIBITMAP* pPreview = preview.getIface()->fiBitmap();
        ASSERT_EQ(FreeImage_GetBPP(pPreview), 32u);
        // Fatal, because the loop below reads both bitmaps by these dimensions.
        ASSERT_EQ(QSize(int(FreeImage_GetWidth(pPreview)), int(FreeImage_GetHeight(pPreview))), upright);
        int nDiffering = 0;
        // Counts rows and not bytes. FreeImage_GetLine is the row without padding, so only pixels
        // are compared, alpha included.
        for (int y = 0; y < upright.height(); ++y)
            nDiffering += std::memcmp(FreeImage_GetScanLine(pPreview, y), FreeImage_GetScanLine(pExpected.get(), y),
                                      FreeImage_GetLine(pPreview)) != 0;
        EXPECT_EQ(nDiffering, 0) << "rows differing";
    }
    // A JPEG start followed by a table marker whose length reads 0x1313, or 4883, with only 300
    // bytes behind it.
    const QByteArray baBroken = QByteArray("\xff\xd8\xff\xdb") + QByteArray(300, '\x13');
    EXPECT_TRUE(
        g_decodeExifThumbnail(reinterpret_cast<const unsigned char*>(baBroken.constData()), size_t(baBroken.size()), 1)
            .isEmpty());
    EXPECT_TRUE(g_decodeExifThumbnail(nullptr, 0, 1).isEmpty());
    // The thread's decoder still serves after a failure.
    const QByteArray baGood = noisyJpeg({40, 30}, TJPF_RGB, TJSAMP_420);
    EXPECT_FALSE(
        g_decodeExifThumbnail(reinterpret_cast<const unsigned char*>(baGood.constData()), size_t(baGood.size()), 1)
            .isEmpty());
}
