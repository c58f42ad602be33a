// The thumbnail store: sizes and turns of made thumbnails, the stored row order, the formats of the blob,
// embedded thumbnails, staleness, size and removal.

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTransform>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "CatalogFixture.h"
#include "Image/CFIBitmap.h"
#include "Image/ExifPreview.h"
#include "PictureFiles.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/TIfaceContainer.h"

using namespace tz::test;

namespace
{
// Top left, top right, bottom left, bottom right.
using QUADRANTS = std::array<QColor, 4>;

// Two of these colours differ by at least 190 in some channel (red and green by 190 in red, green
// and yellow by 200), so the tolerance of 40 used below absorbs JPEG loss without taking one for
// another.
const QColor c_red(220, 30, 30);
const QColor c_green(30, 200, 30);
const QColor c_blue(30, 30, 220);
const QColor c_yellow(230, 230, 40);

QImage quadrants(const QSize& size, const QUADRANTS& q)
{
    return quadrantImage(size, q[0], q[1], q[2], q[3]);
}

QUADRANTS quadrantsOf(const QImage& image)
{
    // Samples the middle of each quadrant, far from the borders that scaling blurs: at a width of
    // 225 the columns are 56 and 168.
    const int w = image.width();
    const int h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4), image.pixelColor(w / 4, 3 * h / 4),
            image.pixelColor(3 * w / 4, 3 * h / 4)};
}

// A 32-bit bitmap read as the program keeps it: the top row first in memory.
QUADRANTS quadrantsTopFirst(FIBITMAP* pBitmap)
{
    const int w = int(FreeImage_GetWidth(pBitmap));
    const int h = int(FreeImage_GetHeight(pBitmap));
    // Rows are stepped by the pitch, since FreeImage pads its scanlines to a multiple of four
    // bytes.
    const int nPitch = int(FreeImage_GetPitch(pBitmap));
    // FreeImage itself counts its first scanline as the bottom one; here the same row is read as
    // the top, so a bitmap in FreeImage's own order would come out upside down.
    const BYTE* pBits = FreeImage_GetBits(pBitmap);
    return {pixelOf(pBits, nPitch, w / 4, h / 4), pixelOf(pBits, nPitch, 3 * w / 4, h / 4),
            pixelOf(pBits, nPitch, w / 4, 3 * h / 4), pixelOf(pBits, nPitch, 3 * w / 4, 3 * h / 4)};
}

void expectQuadrants(const QUADRANTS& actual, const QUADRANTS& expected)
{
    // Same order as QUADRANTS, so that an index names its corner in the message.
    static const char* const s_names[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(nearColour(actual[i], expected[i], 40))
            << s_names[i] << ": " << qPrintable(actual[i].name()) << " instead of " << qPrintable(expected[i].name());
}

// Owns a bitmap for one scope, so it is also unloaded when an ASSERT leaves the test early. Null
// is allowed and means nothing to unload.
struct SFreeImage
{
    explicit SFreeImage(FIBITMAP* p) : pBitmap(p) {}
    ~SFreeImage()
    {
        if (pBitmap)
            FreeImage_Unload(pBitmap);
    }
    // Not copyable: two owners would unload the same bitmap twice.
    SFreeImage(const SFreeImage&) = delete;
    SFreeImage& operator=(const SFreeImage&) = delete;
    // May be filled in after construction, but only while it is null, as an assignment does not
    // unload what was there.
    FIBITMAP* pBitmap;
};

// The quadrants as they lie in the file, before an orientation is applied. It copies the colours
// during static initialisation, so it must stay below them.
const QUADRANTS c_stored = {c_red, c_green, c_blue, c_yellow};
} // namespace

// Adds to the picture fixture a way to make a test picture and three ways to look at its Thumbs
// row: the raw blob, the option and the size.
class CThumbsTest : public CPictureFilesTest
{
protected:
    // A picture file of the stored quadrants with its catalogue row.
    quint64 addPicture(const QString& strName, const QSize& size, FREE_IMAGE_FORMAT eFormat, int nOrientation = 0)
    {
        const QString strPath = picturePath(strName);
        // Quality 90 applies to JPEG; the other formats are written with flag 0, FreeImage's
        // default. A result of 0 instead of an ID tells the test that the file could not be
        // prepared.
        if (!writePicture(quadrants(size, c_stored), strPath, eFormat, eFormat == FIF_JPEG ? 90 : 0))
            return 0;
        // Orientation 0 means that this helper sets no orientation in the file.
        if (nOrientation != 0 && !setExifOrientation(strPath, nOrientation))
            return 0;
        return addPictureRow(*m_pDb, strPath);
    }
    QByteArray blob(quint64 nId)
    {
        QByteArray baBlob;
        // Reads the column directly instead of through thumbnail(), which would decode and turn
        // it. Without a row the callback does not run and the array stays empty.
        m_pDb->execW(COvideraDB::DBC_THUMBS, QStringLiteral("SELECT Thumb FROM Thumbs WHERE ID=?1"), {nId},
                     [&](const CDBRow& row)
                     {
                         baBlob = row.toBlob(0);
                         return 0;
                     });
        return baBlob;
    }
    QString option(quint64 nId)
    {
        const QStringList lstRows =
            rows(*m_pDb, QStringLiteral("SELECT ThumbOption FROM Thumbs WHERE ID=?1"), COvideraDB::DBC_THUMBS, {nId});
        // An empty string means no row, which differs from the text "0" of a thumbnail made by the
        // program.
        return lstRows.isEmpty() ? QString() : lstRows.last();
    }
    QSize storedSize(quint64 nId)
    {
        int nWidth = -1;
        int nHeight = -1;
        if (!m_pDb->thumbnailSize(nId, &nWidth, &nHeight))
            return QSize();
        // Without a row the answer is the invalid QSize(), so a comparison with a real size fails
        // instead of passing by chance.
        return QSize(nWidth, nHeight);
    }
};

TEST_F(CThumbsTest, ATurnedCameraPictureIsStoredTopFirstAndReadBackUpright)
{
    // Shown upright, this picture is 3000 x 4000. Its longer side is brought to 300, a factor of
    // 0.075, which gives the 225 x 300 expected below.
    const quint64 nId = addPicture(QStringLiteral("camera.jpg"), QSize(4000, 3000), FIF_JPEG, 6);
    ASSERT_NE(nId, 0u);
    ASSERT_TRUE(m_pDb->createThumbnail(nId));

    EXPECT_EQ(storedSize(nId), QSize(225, 300));
    // Option 0 marks a thumbnail that is already turned; embedded ones carry another value and are
    // turned when read.
    EXPECT_EQ(option(nId), QStringLiteral("0"));

    // Orientation 6 shows the stored picture a quarter turn clockwise.
    const QUADRANTS upright = {c_blue, c_red, c_yellow, c_green};
    // Qt decodes the blob like an ordinary picture file, which shows the row order really stored.
    const QImage asFile = QImage::fromData(blob(nId));
    ASSERT_FALSE(asFile.isNull());
    EXPECT_EQ(asFile.size(), QSize(225, 300));
    // The stored file has its top and bottom halves swapped: upright is blue, red, yellow, green,
    // so the file reads yellow, green, blue, red. Changing this order would turn existing
    // thumbnails upside down.
    expectQuadrants(quadrantsOf(asFile), {upright[2], upright[3], upright[0], upright[1]});

    // FreeImage puts the last row of the file first in memory. With the swapped rows in the blob
    // that is the top of the picture, as the program wants it. The caller owns the bitmap
    // returned.
    SFreeImage thumb(m_pDb->thumbnail(nId));
    ASSERT_NE(thumb.pBitmap, nullptr);
    // 32 bits, although the JPEG in the blob has 24: readers can count on one pixel layout.
    EXPECT_EQ(FreeImage_GetBPP(thumb.pBitmap), 32u);
    EXPECT_EQ(FreeImage_GetWidth(thumb.pBitmap), 225u);
    EXPECT_EQ(FreeImage_GetHeight(thumb.pBitmap), 300u);
    expectQuadrants(quadrantsTopFirst(thumb.pBitmap), upright);
}

TEST_F(CThumbsTest, MakingAThumbnailTellsThePicturesOwnPixelSize)
{
    // A JPEG is decoded at a smaller scale, a PNG whole; either way the caller hears the file's size, as stored
    // (not turned by its orientation).
    struct SCase
    {
        const char* szName;
        QSize size;
        FREE_IMAGE_FORMAT eFormat;
        int nOrientation;
    };
    // The cases are a picture far larger than a thumbnail, one smaller than it, and a PNG. The
    // first also has an orientation that swaps its sides, so a turned size would be noticed.
    for (const SCase& c : {SCase{"big.jpg", QSize(4000, 3000), FIF_JPEG, 6}, SCase{"small.jpg", QSize(90, 70), FIF_JPEG, 0},
                           SCase{"plain.png", QSize(640, 480), FIF_PNG, 0}})
    {
        SCOPED_TRACE(c.szName);
        const quint64 nId = addPicture(QString::fromLatin1(c.szName), c.size, c.eFormat, c.nOrientation);
        ASSERT_NE(nId, 0u);
        // Filled with a dummy, so that a call which leaves the strings alone is told from one that
        // sets them.
        QString strWidth = QStringLiteral("x");
        QString strHeight = QStringLiteral("x");
        ASSERT_TRUE(m_pDb->createThumbnail(nId, &strWidth, &strHeight));
        // For big.jpg this is 4000, although the picture as shown is 3000 wide.
        EXPECT_EQ(strWidth, QString::number(c.size.width()));
        EXPECT_EQ(strHeight, QString::number(c.size.height()));
    }

    // What does not decode tells nothing.
    const QString strText = picturePath(QStringLiteral("text.jpg"));
    QFile file(strText);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closed first, so that the buffered text is in the file before the catalogue reads it.
    file.close();
    QString strWidth = QStringLiteral("x");
    QString strHeight = QStringLiteral("x");
    EXPECT_FALSE(m_pDb->createThumbnail(addPictureRow(*m_pDb, strText), &strWidth, &strHeight));
    // The strings are emptied on failure, not left at "x", so a caller cannot mistake an older
    // value for the size.
    EXPECT_TRUE(strWidth.isEmpty());
    EXPECT_TRUE(strHeight.isEmpty());
}

TEST_F(CThumbsTest, EveryOrientationIsTurnedAsTheBitmapShowsIt)
{
    // Four different colours give the eight orientations eight different patterns, so a wrong turn
    // or mirroring cannot pass for the right one. Orientations 1 to 4 keep the sides, 600 x 400
    // becoming 300 x 200; 5 to 8 swap them.
    const struct
    {
        int nOrientation;
        QUADRANTS upright; // of the stored red, green, blue, yellow
        QSize size;
    } cases[] = {
        {1, {c_red, c_green, c_blue, c_yellow}, QSize(300, 200)},
        {2, {c_green, c_red, c_yellow, c_blue}, QSize(300, 200)},
        {3, {c_yellow, c_blue, c_green, c_red}, QSize(300, 200)},
        {4, {c_blue, c_yellow, c_red, c_green}, QSize(300, 200)},
        {5, {c_red, c_blue, c_green, c_yellow}, QSize(200, 300)},
        {6, {c_blue, c_red, c_yellow, c_green}, QSize(200, 300)},
        {7, {c_yellow, c_green, c_blue, c_red}, QSize(200, 300)},
        {8, {c_green, c_yellow, c_red, c_blue}, QSize(200, 300)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("orientation " + std::to_string(c.nOrientation));
        const quint64 nId =
            addPicture(QStringLiteral("o%1.jpg").arg(c.nOrientation), QSize(600, 400), FIF_JPEG, c.nOrientation);
        ASSERT_NE(nId, 0u);
        ASSERT_TRUE(m_pDb->createThumbnail(nId));
        EXPECT_EQ(storedSize(nId), c.size);
        SFreeImage thumb(m_pDb->thumbnail(nId));
        ASSERT_NE(thumb.pBitmap, nullptr);
        expectQuadrants(quadrantsTopFirst(thumb.pBitmap), c.upright);

        // The viewer's own decode of the same file agrees.
        CFIBitmap* pBitmap = new CFIBitmap;
        // The viewer and the thumbnail store have to agree on the turn, or a picture would jump
        // when it replaces its thumbnail.
        ASSERT_EQ(pBitmap->loadImage(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), QSize(300, 300)), QLM::REZ_OK);
        expectQuadrants(quadrantsTopFirst(pBitmap->fiBitmap()), c.upright);
        pBitmap->release();
    }
}

TEST_F(CThumbsTest, AnUprightBitmapOfTheProgramIsStoredAsItIs)
{
    const quint64 nId = addPicture(QStringLiteral("shown.jpg"), QSize(800, 600), FIF_JPEG, 6);
    ASSERT_NE(nId, 0u);
    CFIBitmap* pBitmap = new CFIBitmap;
    ASSERT_EQ(pBitmap->loadImage(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), QSize(400, 400)), QLM::REZ_OK);
    // The bitmap was already turned when it was loaded. If orientation 6 were applied once more,
    // the stored size would be 300 x 225 instead of 225 x 300.
    ASSERT_TRUE(m_pDb->setThumbnail(nId, pBitmap->fiBitmap(), FIF_JPEG, false));
    // The store has encoded its own copy by now, so the source can go before the thumbnail is read
    // back.
    pBitmap->release();

    EXPECT_EQ(storedSize(nId), QSize(225, 300));
    SFreeImage thumb(m_pDb->thumbnail(nId));
    ASSERT_NE(thumb.pBitmap, nullptr);
    expectQuadrants(quadrantsTopFirst(thumb.pBitmap), {c_blue, c_red, c_yellow, c_green});
}

TEST_F(CThumbsTest, TransparentSourcesGiveAPngAndOthersAJpeg)
{
    const struct
    {
        const char* szName;
        FREE_IMAGE_FORMAT eFormat;
        // Decides three checks below: the format of the blob, its depth (32 or 24 bits) and
        // whether the alpha value survives.
        bool bPng;
    } cases[] = {
        {"a.png", FIF_PNG, true},  {"a.ico", FIF_ICO, true},   {"a.jpg", FIF_JPEG, false},
        {"a.bmp", FIF_BMP, false}, {"a.tif", FIF_TIFF, false}, {"a.tga", FIF_TARGA, false},
    };
    // Square, as icons must be, with a half-transparent bottom right quadrant.
    QImage picture = quadrants(QSize(48, 48), c_stored);
    // The loops start at 24, half of 48, so the sample of the last quadrant at (36, 36) lies well
    // inside the transparent part.
    for (int y = 24; y < 48; ++y)
        for (int x = 24; x < 48; ++x)
            picture.setPixelColor(x, y, QColor(230, 230, 40, 100));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        const QString strPath = picturePath(QString::fromLatin1(c.szName));
        ASSERT_TRUE(writePicture(picture, strPath, c.eFormat));
        const quint64 nId = addPictureRow(*m_pDb, strPath);
        ASSERT_TRUE(m_pDb->createThumbnail(nId));

        const QByteArray baBlob = blob(nId);
        // Declared empty out here and filled in the inner block, so that the bitmap outlives the
        // memory stream and is still unloaded at the end of the pass.
        SFreeImage stored(nullptr);
        {
            // FreeImage reads the buffer in place and does not write to a stream opened on a
            // caller's buffer, hence the const_cast. baBlob must stay alive until the stream is
            // closed.
            FIMEMORY* pMemory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(baBlob.constData())),
                                                     DWORD(baBlob.size()));
            // The format is found from the bytes themselves, as the blob has no file name.
            EXPECT_EQ(FreeImage_GetFileTypeFromMemory(pMemory, 0), c.bPng ? FIF_PNG : FIF_JPEG);
            stored.pBitmap = FreeImage_LoadFromMemory(FreeImage_GetFileTypeFromMemory(pMemory, 0), pMemory, 0);
            // The decoded bitmap has its own pixels and does not need the stream any more.
            FreeImage_CloseMemory(pMemory);
        }
        ASSERT_NE(stored.pBitmap, nullptr);
        EXPECT_EQ(FreeImage_GetBPP(stored.pBitmap), c.bPng ? 32u : 24u);

        SFreeImage thumb(m_pDb->thumbnail(nId));
        ASSERT_NE(thumb.pBitmap, nullptr);
        EXPECT_EQ(FreeImage_GetBPP(thumb.pBitmap), 32u);
        const QUADRANTS q = quadrantsTopFirst(thumb.pBitmap);
        EXPECT_TRUE(nearColour(q[0], c_red, 40));
        // PNG is lossless, so the alpha must come back as exactly 100. JPEG has no alpha channel,
        // and the thumbnail must then be opaque, not left at 0.
        if (c.bPng)
            EXPECT_EQ(q[3].alpha(), 100);
        else
            EXPECT_EQ(q[3].alpha(), 255);
    }
}

TEST_F(CThumbsTest, EmbeddedThumbnailsAreTurnedByTheirOptionAndFlipped)
{
    // An embedded thumbnail is stored as the camera wrote it: an ordinary JPEG of the stored picture.
    const QString strEmbedded = picturePath(QStringLiteral("embedded.jpg"));
    ASSERT_TRUE(writePicture(quadrants(QSize(160, 120), c_stored), strEmbedded, FIF_JPEG, 90));
    // These rows run in normal file order, unlike those of a thumbnail made by the program, so
    // thumbnail() has to flip them to get the top row first.
    const QByteArray baJpeg = fileBytes(strEmbedded);
    ASSERT_FALSE(baJpeg.isEmpty());

    // In these cases the option is the counter-clockwise angle plus one: 1 leaves the picture, 91
    // turns it by 90 degrees and 181 by 180.
    const struct
    {
        int nOption;
        QSize size;
        QUADRANTS expected;
    } cases[] = {
        {1, QSize(160, 120), c_stored},
        {91, QSize(120, 160), {c_green, c_yellow, c_red, c_blue}}, // a quarter turn counter-clockwise
        {181, QSize(160, 120), {c_yellow, c_blue, c_green, c_red}},
    };
    const quint64 nId = addPictureRow(*m_pDb, strEmbedded);
    for (const auto& c : cases)
    {
        SCOPED_TRACE("option " + std::to_string(c.nOption));
        // The size passed is that of the JPEG before the turn. The same row is written again in
        // each pass, so a later option must replace the earlier one.
        ASSERT_TRUE(m_pDb->writeThumb(nId, 160, 120, reinterpret_cast<const BYTE*>(baJpeg.constData()),
                                      int(baJpeg.size()), c.nOption));
        SFreeImage thumb(m_pDb->thumbnail(nId));
        ASSERT_NE(thumb.pBitmap, nullptr);
        EXPECT_EQ(FreeImage_GetBPP(thumb.pBitmap), 32u);
        EXPECT_EQ(QSize(int(FreeImage_GetWidth(thumb.pBitmap)), int(FreeImage_GetHeight(thumb.pBitmap))), c.size);
        expectQuadrants(quadrantsTopFirst(thumb.pBitmap), c.expected);
    }
}

TEST_F(CThumbsTest, AChangedFileMakesTheThumbnailStaleButKeepsTheRow)
{
    const quint64 nId = addPicture(QStringLiteral("changed.png"), QSize(100, 80), FIF_PNG);
    ASSERT_TRUE(m_pDb->createThumbnail(nId));
    ASSERT_TRUE(m_pDb->isImageUpToDate(nId));
    SFreeImage fresh(m_pDb->thumbnail(nId));
    EXPECT_NE(fresh.pBitmap, nullptr);

    ASSERT_TRUE(touchFile(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE), 10));
    EXPECT_FALSE(m_pDb->isImageUpToDate(nId));
    // Compared without an owner because null is expected: a stale thumbnail is withheld, so there
    // is nothing to unload.
    EXPECT_EQ(m_pDb->thumbnail(nId), nullptr);
    // The size comes from the row, whatever the state of the file. It is 100 x 80 because a small
    // picture is not enlarged to 300.
    EXPECT_EQ(storedSize(nId), QSize(100, 80));

    // A vanished file has no thumbnail either.
    ASSERT_TRUE(QFile::remove(m_pDb->fullPath(nId, COvideraDB::DBI_IMAGE)));
    EXPECT_FALSE(m_pDb->isImageUpToDate(nId));
    EXPECT_EQ(m_pDb->thumbnail(nId), nullptr);
}

TEST_F(CThumbsTest, WhatCannotBeMadeStoresNothing)
{
    const QString strText = picturePath(QStringLiteral("notes.jpg"));
    QFile file(strText);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    const quint64 nText = addPictureRow(*m_pDb, strText);
    EXPECT_FALSE(m_pDb->createThumbnail(nText));
    // Here the source is given as a path of its own, which does not exist.
    EXPECT_FALSE(m_pDb->createThumbnail(nText, nullptr, nullptr, picturePath(QStringLiteral("missing.jpg"))));
    // An ID that was not added to the catalogue.
    EXPECT_FALSE(m_pDb->createThumbnail(424242));
    EXPECT_FALSE(m_pDb->setThumbnail(nText, nullptr, FIF_JPEG, true));
    // With null pointers the call only asks whether a row exists. None of the failed attempts
    // above may have left one.
    EXPECT_FALSE(m_pDb->thumbnailSize(nText, nullptr, nullptr));

    // A blob that is no picture reads as none.
    const QByteArray baJunk("junk");
    // writeThumb() stores the four bytes without looking at them; that they are no picture comes
    // out when thumbnail() decodes them.
    ASSERT_TRUE(m_pDb->writeThumb(nText, 10, 10, reinterpret_cast<const BYTE*>(baJunk.constData()), 4, 0));
    EXPECT_EQ(m_pDb->thumbnail(nText), nullptr);
}

TEST_F(CThumbsTest, RemovingWithoutARowRunsNoStatement)
{
    const quint64 nWith = addPicture(QStringLiteral("with.png"), QSize(40, 30), FIF_PNG);
    const quint64 nWithout = addPicture(QStringLiteral("without.png"), QSize(40, 30), FIF_PNG);
    ASSERT_TRUE(m_pDb->createThumbnail(nWith));
    EXPECT_FALSE(m_pDb->thumbnailSize(nWithout, nullptr, nullptr));
    // Commits the new thumbnail, so that it is in the file before the catalogue is closed and
    // another connection takes the lock.
    m_pDb->flushTransaction();

    // Another program holds the write lock of thumbs.dat, and this catalogue gives up at the first busy
    // answer: a DELETE would fail and say so in the log, a SELECT still reads.
    m_pDb.reset();
    COvideraDB::SOptions o = options();
    o.nBusyCalls = 1;
    m_pDb = std::make_unique<COvideraDB>(o);
    CRawConnection other(file("thumbs.dat"));
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // block nobody.
    ASSERT_TRUE(other.rows(QStringLiteral("BEGIN IMMEDIATE")).isEmpty());

    CMessageCapture capture;
    // Logging is on just for the two removals. Their results are kept in variables and checked
    // after it is off again, so the flag does not leak into other tests.
    g_bLogging = true;
    m_pDb->removeThumbnail(nWithout);
    const bool bQuietWithout = !capture.contains(QStringLiteral("statement failed"));
    // The counterpart that gives the quiet case its meaning: with a row present the DELETE does
    // run, meets the lock and is logged.
    m_pDb->removeThumbnail(nWith);
    const bool bFailedWith = capture.contains(QStringLiteral("DELETE FROM Thumbs"));
    g_bLogging = false;
    EXPECT_TRUE(bQuietWithout);
    EXPECT_TRUE(bFailedWith);
    other.rows(QStringLiteral("ROLLBACK"));
    // With the lock gone the same call succeeds, so the failed attempt left the row removable.
    m_pDb->removeThumbnail(nWith);
    EXPECT_FALSE(m_pDb->thumbnailSize(nWith, nullptr, nullptr));
}

namespace
{
// The picture as a viewer shows a stored picture of that Exif orientation.
QImage uprightOf(const QImage& stored, int nOrientation)
{
    // Qt's y axis points down, so a positive angle turns clockwise. Orientations 5, 6 and 7 all
    // start from this quarter turn.
    const QImage quarter = stored.transformed(QTransform().rotate(90));
    switch (nOrientation)
    {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.transformed(QTransform().rotate(180));
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // Red, green, blue, yellow becomes blue, red, yellow, green by the quarter turn, then red,
        // blue, green, yellow by swapping left and right.
        return quarter.mirrored(true, false);
    case 6:
        return quarter;
    case 7:
        return quarter.mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

// Every pixel of the top-first bitmap against the reference scaled to its size, except a band along the
// quadrants' borders where scaling and JPEG blur the colours.
void expectPixels(const QImage& reference, const uchar* pBits, int nPitch, const QSize& size)
{
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps the loops
    // from reading outside the reference.
    ASSERT_EQ(reference.size(), size);
    int nWrong = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
        {
            // Doubling avoids halves at odd sizes. A width of 160 skips columns 77 to 83, a height
            // of 107 skips rows 50 to 57.
            if (std::abs(2 * x - size.width()) < 8 || std::abs(2 * y - size.height()) < 8)
                continue;
            // The count goes up for wrong pixels only, because && stops before it otherwise. The
            // first one is described and the rest are just counted, which keeps the output short.
            if (!nearColour(pixelOf(pBits, nPitch, x, y), reference.pixelColor(x, y), 40) && nWrong++ == 0)
                ADD_FAILURE() << "first wrong pixel at " << x << ", " << y << ": "
                              << qPrintable(pixelOf(pBits, nPitch, x, y).name()) << " instead of "
                              << qPrintable(reference.pixelColor(x, y).name());
        }
    EXPECT_EQ(nWrong, 0);
}
} // namespace

TEST_F(CThumbsTest, EmbeddedThumbnailsOfEveryOrientationAreShownUpright)
{
    // Landscape and portrait, so that a mix-up of width and height shows in either direction.
    for (const QSize& size : {QSize(600, 400), QSize(400, 600)})
        for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
        {
            SCOPED_TRACE(QStringLiteral("%1 x %2, orientation %3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(nOrientation)
                             .toStdString());
            const QImage stored = quadrants(size, c_stored);
            const QString strPath =
                picturePath(QStringLiteral("e%1x%2-%3.jpg").arg(size.width()).arg(size.height()).arg(nOrientation));
            const QString strThumb = picturePath(QStringLiteral("thumb.jpg"));
            ASSERT_TRUE(writePicture(stored, strPath, FIF_JPEG, 90));
            // Multiplied before dividing: 600 x 400 becomes 160 x 107 and 400 x 600 becomes 107 x
            // 160. The embedded picture is unturned, like the main one.
            ASSERT_TRUE(writePicture(stored.scaled(size * 160 / 600), strThumb, FIF_JPEG, 90));
            ASSERT_TRUE(setExifOrientation(strPath, nOrientation));
            ASSERT_TRUE(setExifThumbnail(strPath, fileBytes(strThumb)));
            const QImage upright = uprightOf(stored, nOrientation);

            bool bExisted = false;
            // No createThumbnail() follows: the thumbnail read below must have come in with
            // addImage().
            const quint64 nId =
                m_pDb->addImage(&bExisted, {}, QFileInfo(strPath).fileName(), strPath, true, false, nullptr, true);
            ASSERT_NE(nId, 0u);
            // The catalogue's size is the size as shown.
            EXPECT_EQ(
                QSize(int(m_pDb->sortingValue(nId, QLM::MF_WIDTH)), int(m_pDb->sortingValue(nId, QLM::MF_HEIGHT))),
                upright.size());
            EXPECT_NE(option(nId), QStringLiteral("0")) << "the embedded thumbnail is the first one shown";

            SFreeImage thumb(m_pDb->thumbnail(nId));
            ASSERT_NE(thumb.pBitmap, nullptr);
            const QSize thumbSize(int(FreeImage_GetWidth(thumb.pBitmap)), int(FreeImage_GetHeight(thumb.pBitmap)));
            // The thumbnail is turned with its picture: for 600 x 400 and orientation 6 it is 107
            // x 160.
            EXPECT_EQ(thumbSize, upright.size() * 160 / 600);
            expectPixels(upright.scaled(thumbSize), FreeImage_GetBits(thumb.pBitmap),
                         int(FreeImage_GetPitch(thumb.pBitmap)), thumbSize);

            // The import preview turns it the same way and gives the size as shown.
            int nWidth = 0;
            int nHeight = 0;
            TIfaceContainer<CFIBitmap> preview;
            g_readExifPreview(strPath, nullptr, nullptr, &nWidth, &nHeight, &preview);
            EXPECT_EQ(QSize(nWidth, nHeight), upright.size());
            ASSERT_FALSE(preview.isEmpty());
            // The container keeps this pointer, so it is not released here, unlike the bitmaps
            // made with new above.
            CFIBitmap* pPreview = preview.getIface();
            // The size of the preview is not fixed by this test; the reference is scaled to
            // whatever size it has.
            expectPixels(upright.scaled(pPreview->size()), pPreview->bits(), pPreview->pitch(), pPreview->size());
        }
}
