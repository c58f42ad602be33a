// Picture sizes from file headers and from JPEG bytes in memory.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DB/ImageHeaders.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"

using namespace tz::test;

namespace
{
using FReader = bool (*)(const QString&, int*, int*);

// One row of the table below. For a row with bReadable false the two sizes are not compared, so
// their zeros are fillers.
struct SHeaderCase
{
    const char* szName;
    FReader fnReader;
    QByteArray baFile;
    bool bReadable;
    int nWidth;
    int nHeight;
};

// Returns the bytes of a PNG that FreeImage wrote, so the test can cut or patch a real file. The
// bytes are read back before dir goes out of scope and takes the file with it.
QByteArray pngFile(int nWidth, int nHeight)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("p.png");
    writePicture(quadrantImage(QSize(nWidth, nHeight), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_PNG);
    return readFile(strFile);
}
} // namespace

TEST(ImageHeaders, EachReaderTakesItsFormatAndRefusesBrokenHeaders)
{
    // The signature takes 8 bytes and the header chunk's length and type another 8, so width sits
    // at offset 16 and height at 20. Twenty bytes therefore end just before the height.
    QByteArray baShortPng = pngFile(7, 5).left(20);
    QByteArray baBadLength = pngFile(7, 5);
    // Offsets 8 to 11 hold the chunk length, high byte first, so this turns 13 into 14 and leaves
    // the rest of the file intact.
    baBadLength[11] = 14;
    // PCX stores inclusive corners, so a side is max - min + 1: 639 - 0 + 1 = 640. With Xmin 10
    // and Xmax 5 the width is -4, which is still accepted while the other side is positive (99 - 0
    // + 1 = 100); two sides of -4 are refused. The TGA width 0x8000 counts as negative because it
    // is taken as a signed 16-bit number.
    const SHeaderCase cases[] = {
        {"png", g_readPngSize, pngFile(7, 5), true, 7, 5},
        {"png too short", g_readPngSize, baShortPng, false, 0, 0},
        {"png chunk length not 13", g_readPngSize, baBadLength, false, 0, 0},
        {"png reader on a tga", g_readPngSize, tgaHeader(2, 3, 4), false, 0, 0},
        {"ico", g_readIcoSize, icoHeader(1, 48, 32), true, 48, 32},
        {"ico of 256 pixels", g_readIcoSize, icoHeader(1, 256, 256), false, 0, 0},
        {"ico without entries", g_readIcoSize, icoHeader(0, 16, 16), false, 0, 0},
        {"pcx", g_readPcxSize, pcxHeader(0, 0, 639, 479), true, 640, 480},
        {"pcx Xmin above Xmax", g_readPcxSize, pcxHeader(10, 0, 5, 99), true, -4, 100},
        {"pcx both sides empty", g_readPcxSize, pcxHeader(10, 10, 5, 5), false, 0, 0},
        {"pcx 24 bits per pixel", g_readPcxSize, pcxHeader(0, 0, 9, 9, 24), false, 0, 0},
        {"tga", g_readTgaSize, tgaHeader(2, 300, 200), true, 300, 200},
        {"tga run-length", g_readTgaSize, tgaHeader(10, 1, 1), true, 1, 1},
        {"tga unknown type", g_readTgaSize, tgaHeader(4, 300, 200), false, 0, 0},
        {"tga zero height", g_readTgaSize, tgaHeader(2, 300, 0), false, 0, 0},
        {"tga negative width", g_readTgaSize, tgaHeader(2, 0x8000, 10), false, 0, 0},
    };
    QTemporaryDir dir;
    for (const SHeaderCase& c : cases)
    {
        // The row name doubles as the file name, so names must stay distinct and usable as file
        // names. They carry no extension, which leaves the reader just the bytes to go by.
        const QString strFile = dir.filePath(QString::fromLatin1(c.szName));
        ASSERT_TRUE(writeFile(strFile, c.baFile));
        // No row expects -99, so an output that was left alone can be told from one that was
        // written, even from the -4 of the PCX row.
        int nWidth = -99;
        int nHeight = -99;
        EXPECT_EQ(c.fnReader(strFile, &nWidth, &nHeight), c.bReadable) << c.szName;
        // The outputs are only written on success.
        EXPECT_EQ(nWidth, c.bReadable ? c.nWidth : -99) << c.szName;
        EXPECT_EQ(nHeight, c.bReadable ? c.nHeight : -99) << c.szName;
    }
    int nWidth = 0;
    int nHeight = 0;
    // No row is called "missing", so that path does not exist in dir. An empty path and an absent
    // file must both end in false.
    for (FReader fnReader : {g_readPngSize, g_readIcoSize, g_readPcxSize, g_readTgaSize})
    {
        EXPECT_FALSE(fnReader(QString(), &nWidth, &nHeight));
        EXPECT_FALSE(fnReader(dir.filePath("missing"), &nWidth, &nHeight));
    }
}

// Runs g_readHeaderSize, which is given the format by its caller, on files from a real encoder
// instead of handmade headers.
TEST(ImageHeaders, RealFilesOfFreeImageAreMeasured)
{
    QTemporaryDir dir;
    // The icon stays below 256 pixels, a size the ICO reader refuses in the test above. The
    // unequal sides of the other two would expose swapped width and height.
    const struct
    {
        const char* szName;
        FREE_IMAGE_FORMAT eFormat;
        QSize size;
    } files[] = {{"a.png", FIF_PNG, {33, 21}}, {"a.tga", FIF_TARGA, {33, 21}}, {"a.ico", FIF_ICO, {48, 48}}};
    for (const auto& f : files)
    {
        const QString strFile = dir.filePath(QString::fromLatin1(f.szName));
        ASSERT_TRUE(writePicture(quadrantImage(f.size, Qt::red, Qt::green, Qt::blue, Qt::white), strFile, f.eFormat))
            << f.szName;
        int nWidth = 0;
        int nHeight = 0;
        EXPECT_TRUE(g_readHeaderSize(f.eFormat, strFile, &nWidth, &nHeight)) << f.szName;
        EXPECT_EQ(QSize(nWidth, nHeight), f.size) << f.szName;
    }
    int nWidth = 0;
    int nHeight = 0;
    // a.png was written and measured in the loop, so the refusal comes from the format passed in
    // and not from an absent file.
    EXPECT_FALSE(g_readHeaderSize(FIF_JPEG, dir.filePath("a.png"), &nWidth, &nHeight));
}

TEST(ImageHeaders, JpegBytesInMemory)
{
    const QByteArray baJpeg = jpegBytes(160, 120);
    ASSERT_FALSE(baJpeg.isEmpty());
    const auto* pBytes = reinterpret_cast<const unsigned char*>(baJpeg.constData());
    // Starts at -1 so that neither the expected size nor the zeros of a failure can be there by
    // chance.
    int nWidth = -1;
    int nHeight = -1;
    EXPECT_TRUE(g_readJpegSize(pBytes, baJpeg.size(), &nWidth, &nHeight));
    EXPECT_EQ(nWidth, 160);
    EXPECT_EQ(nHeight, 120);

    // A stream cut after its frame header still tells its size.
    EXPECT_TRUE(g_readJpegSize(pBytes, baJpeg.size() / 2, &nWidth, &nHeight));
    EXPECT_EQ(nWidth, 160);

    // The length is 8 signature bytes plus 16 filler characters, so the refusal is about the
    // content and not about too little data.
    const QByteArray baNotJpeg("\x89PNG\r\n\x1a\n0000000000000000", 24);
    EXPECT_FALSE(g_readJpegSize(reinterpret_cast<const unsigned char*>(baNotJpeg.constData()), baNotJpeg.size(),
                                &nWidth, &nHeight));
    // Unlike the file readers above, which leave their outputs alone on failure, g_readJpegSize
    // sets both to 0; the 160 and 120 from the earlier calls must be gone.
    EXPECT_EQ(nWidth, 0);
    EXPECT_EQ(nHeight, 0);
    EXPECT_FALSE(g_readJpegSize(nullptr, 0, &nWidth, &nHeight));
}
