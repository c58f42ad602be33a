// The quarter turns: the bitmap turn and its way back, and the file turn of JPEGs without decoding (pixels
// as jpegtran makes them, markers kept, the backup, the catalogue size, the cache and the thumbnail), the
// shown picture turning clockwise whatever its Exif orientation, other formats through the item's write,
// and failures that leave everything as it was.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "CCmdManager.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CRotateImage.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "tools/CMetadataFile.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::nearColour;
using tz::test::samePixels;

// Every picture the fixture adds is registered under this folder id.
constexpr quint64 c_nFolder = 320;
// Any two of these colours differ by at least 180 in one channel, far more than the tolerance of
// 40 in near(), so JPEG loss cannot make one quadrant pass for another. Four different colours
// also tell a turn from a mirroring.
const QColor c_red(220, 30, 30), c_green(30, 200, 40), c_blue(30, 40, 220), c_yellow(230, 220, 30);

QImage quadrants(const QSize& size)
{
    return tz::test::quadrantImage(size, c_red, c_green, c_blue, c_yellow);
}

QColor at(CFIBitmap& bitmap, int x, int y)
{
    return tz::test::pixelOf(bitmap.bits(), bitmap.pitch(), x, y);
}

// The colours of the four quadrants' centres: top left, top right, bottom left, bottom right.
QList<QColor> corners(CFIBitmap& bitmap)
{
    // The samples lie at a quarter and three quarters of each side: a 40 x 60 bitmap is read at x
    // 10 and 30, y 15 and 45. That keeps them well away from the borders between quadrants, where
    // JPEG smears colours and where trimming a few rows shifts the border.
    const int w = bitmap.width(), h = bitmap.height();
    return {at(bitmap, w / 4, h / 4), at(bitmap, 3 * w / 4, h / 4), at(bitmap, w / 4, 3 * h / 4),
            at(bitmap, 3 * w / 4, 3 * h / 4)};
}

bool near(const QList<QColor>& a, const QList<QColor>& b)
{
    // Without this check a shorter second list would be read past its end.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!nearColour(a[i], b[i], 40))
            return false;
    return true;
}

// The corners as they are after a clockwise quarter turn of a picture with these corners.
QList<QColor> turnedClockwise(const QList<QColor>& c)
{
    // Position i holds the index of the old corner that lands there. The old bottom left comes to
    // the top left, so red, green, blue, yellow becomes blue, red, yellow, green.
    return {c[2], c[0], c[3], c[1]};
}

// The segments of a JPEG up to its first SOS: marker byte and payload.
QList<QPair<int, QByteArray>> segments(const QByteArray& baJpeg)
{
    QList<QPair<int, QByteArray>> lst;
    // The first two bytes are the start-of-image marker, which has no length field.
    int i = 2;
    while (i + 4 <= baJpeg.size() && uchar(baJpeg[i]) == 0xFF)
    {
        const int nMarker = uchar(baJpeg[i + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. The payload is
        // therefore nLength - 2 bytes from i + 4, and the next segment begins at i + 2 + nLength.
        const int nLength = (uchar(baJpeg[i + 2]) << 8) | uchar(baJpeg[i + 3]);
        lst << qMakePair(nMarker, baJpeg.mid(i + 4, nLength - 2));
        // Entropy-coded data follows the SOS header without any length, so stepping on by lengths
        // has to end here. The SOS segment itself is still part of the result.
        if (nMarker == 0xDA)
            break;
        i += 2 + nLength;
    }
    return lst;
}

QByteArray segment(int nMarker, const QByteArray& baPayload)
{
    QByteArray ba;
    ba.append(char(0xFF)).append(char(nMarker));
    // The counterpart of the reading in segments(): the stored length includes its own two bytes.
    // A 20-byte comment gets length 22, written as 00 16. The field has 16 bits, so a payload may
    // have at most 65533 bytes.
    const int nLength = int(baPayload.size()) + 2;
    ba.append(char(nLength >> 8)).append(char(nLength & 0xFF));
    return ba + baPayload;
}

// Adds a comment, an APP2 and an APP11 right after the file's first segment.
bool addMarkers(const QString& strPath)
{
    QByteArray ba = tz::test::fileBytes(strPath);
    if (ba.size() < 4)
        return false;
    // The explicit length 4 keeps the zero byte after MPF, which a plain C string conversion would
    // drop.
    const QByteArray baExtra = segment(0xFE, "Kolvant test comment") +
                               segment(0xE2, QByteArray("MPF\0", 4) + QByteArray(40, 'p')) +
                               segment(0xEB, QByteArray("TZTEST") + QByteArray(10, 'd'));
    // The first segment's length field sits at offset 4, after the start-of-image marker and the
    // segment's own marker. Counted from there the length reaches the segment's end: with a length
    // of 16 the new markers go in at offset 20, and the first segment stays first.
    const int nFirst = 4 + ((uchar(ba[4]) << 8) | uchar(ba[5]));
    ba.insert(nFirst, baExtra);
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(ba) == ba.size();
}

// Returns 0 when the file has no orientation tag and -1 when its metadata cannot be read. Exif
// orientations run from 1 to 8, so neither can be taken for a real value.
int orientationTag(const QString& strPath)
{
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return -1;
        g_readMetadata(*pImage);
        const auto it = pImage->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        return it == pImage->exifData().end() ? 0 : int(it->toLong());
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

// What must stay equal when a turn fails or does nothing. The modification time is compared as
// well, so that rewriting a file with the very same bytes would still be noticed.
struct SFileState
{
    QByteArray baBytes;
    QFileDevice::Permissions permissions;
    QDateTime modified;
    bool operator==(const SFileState& other) const
    {
        return baBytes == other.baBytes && permissions == other.permissions && modified == other.modified;
    }
};

// A new QFileInfo is made for each call because the class caches what it has read; reusing one
// could compare old values with themselves.
SFileState fileState(const QString& strPath)
{
    const QFileInfo info(strPath);
    return {tz::test::fileBytes(strPath), info.permissions(), info.lastModified()};
}

// Gives each test a catalogue folder backed by a real directory, working undo services and an
// empty image cache. picture() and jpeg() fill the catalogue, turn() runs one command, and
// sizeWrites() and scratchFiles() look at what it left behind.
class RotateImageTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // The cache is a singleton and outlives a test, while picture ids such as 60 recur between
        // tests. A bitmap left from an earlier one would change how the next turn updates its
        // cache and thumbnail.
        clearCache();
        m_strFolder = m_oDir.path();
        catalog().addFolder(c_nFolder, QStringLiteral("Поворот"), m_strFolder, {COvideraDB::FT_DESKTOP});
        // A backup that cannot be made is given up at once.
        CCmdManager::setMessageBoxRunner([](QMessageBox&) { return int(QMessageBox::Yes); });
    }
    void TearDown() override
    {
        // The message box runner is global state too, so the automatic Yes must not reach later
        // tests.
        CCmdManager::setMessageBoxRunner({});
        m_pProcessor = nullptr;
        // Queued calls are delivered while the undo object still exists; destroy() follows on the
        // next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        CUndoRedo::getInstance().destroy();
        clearCache();
        if (!m_strMount.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_strMount});
        // Objects given to deleteLater() are freed only when an event loop runs or these events
        // are sent explicitly, and no loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void clearCache()
    {
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }

    // A picture file in the catalogue (the catalogue's size is the picture's).
    ImageItemContainer picture(quint64 nId, const QString& strName, const QSize& size, const QString& strFolder = {})
    {
        // An empty strFolder stands for the fixture's own folder. The catalogue entry is made here
        // but the file is not: the caller has to write it at item->name(true).
        const QString strPath = QDir(strFolder.isEmpty() ? m_strFolder : strFolder).filePath(strName);
        catalog().addImage(nId, strName, strPath, c_nFolder);
        // The size before the turn is put in as a sort value and not through a metadata write, so
        // sizeWrites() can be expected empty when a turn fails.
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        return provider().imageItem(nId);
    }
    ImageItemContainer jpeg(quint64 nId, const QSize& size, const QString& strFolder = {})
    {
        ImageItemContainer item = picture(nId, QStringLiteral("r%1.jpg").arg(nId), size, strFolder);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(tz::test::writePicture(quadrants(size), item->name(true), FIF_JPEG, JPEG_QUALITYGOOD));
        return item;
    }

    // Turns the picture with the command's filter as the processor does for a file filter.
    QLM::RESULTS turn(const ImageItemContainer& item, QLM::CMD_IDS id = QLM::CMD_IDS(1029))
    {
        TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(id), false);
        EXPECT_FALSE(filter.isEmpty());
        // An ASSERT cannot be used in a function with a result. The -1 would satisfy tests that
        // expect a failure, but the EXPECT above has already failed the test by then.
        if (filter.isEmpty())
            return -1;
        filter->setImages({item});
        filter->setItemIndex(0);
        filter->prepare(nullptr);
        // No bitmaps are passed: a file filter finds its work through the item list and index set
        // above.
        const QLM::RESULTS eResult = filter->filter(nullptr, nullptr, QRect());
        // The filter is released first and its deferred deletions are carried out next, so that
        // callers look at files, cache and catalogue after the command has completely ended.
        filter = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return eResult;
    }

    QStringList sizeWrites(quint64 nId)
    {
        // Entries look like 1:22=2992/2992, with 22 for the width and 23 for the height. The
        // anchor and the colon make the id match as a whole, so that id 1 does not pick up entries
        // of 31 or 10.
        return catalog().metadataWrites().filter(QRegularExpression(QStringLiteral("^%1:2[23]=").arg(nId)));
    }

    QStringList scratchFiles(const QString& strFolder)
    {
        // Scratch names begin with a dot, and QDir leaves such files out unless Hidden is asked
        // for.
        return QDir(strFolder).entryList(QStringList{QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    }

    QString m_strFolder;
    // Stays empty unless a test has mounted something; TearDown unmounts whatever is named here.
    QString m_strMount;
    tz::test::CRecordingFrame m_oFrame;
    // A member and not a local, so that TearDown can drop the processor in its proper order even
    // when an ASSERT ends a test early. It is declared after the frame it is given and so is
    // destroyed before it.
    TIfaceContainer<CImageProcessor> m_pProcessor;
};
} // namespace

TEST_F(RotateImageTest, FactoryRowsAnswerAsQuarterTurns)
{
    // The same two angles exist twice: 1006 and 1007 turn a bitmap, 1029 and 1030 turn the
    // picture's file. A turn to the left is expressed as 270 degrees clockwise.
    const struct
    {
        int nId;
        int nAngle;
        bool bFile;
    } rows[] = {{1006, 90, false}, {1007, 270, false}, {1029, 90, true}, {1030, 270, true}};
    for (const auto& r : rows)
    {
        TIfaceContainer<CAbstractImageFilter> filter(
            CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(r.nId)), false);
        ASSERT_FALSE(filter.isEmpty()) << r.nId;
        // The cast checks the class behind the id along with the angle.
        if (r.bFile)
            EXPECT_EQ(dynamic_cast<CLossLessRotateImage*>(filter.getIface())->angle(), r.nAngle);
        else
            EXPECT_EQ(dynamic_cast<CRotateImage*>(filter.getIface())->angle(), r.nAngle);
        // A quarter turn has nothing to set, so it refuses parameters and offers no settings page.
        EXPECT_FALSE(filter->changeParam(QStringLiteral("x"), 1));
        EXPECT_EQ(filter->prepare(nullptr), 0);
        EXPECT_EQ(filter->uiFile(), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(RotateImageTest, BitmapTurnsClockwiseAndBack)
{
    tz::test::CLoggingSwitch logging;
    const TIfaceContainer<CFIBitmap> source = bitmapOf(quadrants(QSize(60, 40)));
    TIfaceContainer<CRotateImage> clockwise(new CRotateImage(90, QLM::CMD_IDS(1006), nullptr), false);
    TIfaceContainer<CRotateImage> back(new CRotateImage(270, QLM::CMD_IDS(1007), nullptr), false);
    TIfaceContainer<CFIBitmap> turned(new CFIBitmap, false);
    EXPECT_EQ(clockwise->filter(source.getIface(), turned.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(turned->size(), QSize(40, 60));
    EXPECT_TRUE(near(corners(*turned.getIface()), turnedClockwise(corners(*source.getIface()))));
    TIfaceContainer<CFIBitmap> again(new CFIBitmap, false);
    EXPECT_EQ(back->filter(turned.getIface(), again.getIface(), QRect()), QLM::REZ_OK);
    // The comparison is exact, without a tolerance: a quarter turn only moves pixels, so 60 x 40
    // to 40 x 60 and back must lose nothing.
    EXPECT_TRUE(samePixels(again.getIface(), source.getIface()));

    tz::test::CMessageCapture capture;
    // A missing source or target gives result 9 and one logged assertion each, hence the two lines
    // counted below.
    EXPECT_EQ(clockwise->filter(nullptr, again.getIface(), QRect()), 9);
    EXPECT_EQ(clockwise->filter(source.getIface(), nullptr, QRect()), 9);
    EXPECT_EQ(capture.lines().filter("ASSERT(0) == 0").size(), 2);
}

TEST_F(RotateImageTest, JpegTurnsWithoutDecodingAsJpegtranDoes)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("jpegtran")).isEmpty()) << "jpegtran is needed";
    // 4000 is a multiple of 16, but 3000 is 187 blocks of 16 and 8 rows more. The partial row of
    // blocks makes the two directions give different sizes.
    const QSize size(4000, 3000);
    for (const auto& [nId, eCommand, strRotate] :
         {std::tuple{quint64(1), QLM::CMD_IDS(1029), QStringLiteral("90")},
          std::tuple{quint64(2), QLM::CMD_IDS(1030), QStringLiteral("270")}})
    {
        SCOPED_TRACE(strRotate.toStdString());
        ImageItemContainer item = jpeg(nId, size);
        const QString strPath = item->name(true);
        // Orientation 1 shows the pixels as they are stored, so they can be compared directly with
        // those of jpegtran. It also makes sure there is an Exif segment to look for after the
        // turn.
        ASSERT_TRUE(tz::test::setExifOrientation(strPath, 1));
        ASSERT_TRUE(addMarkers(strPath));
        const QByteArray baBefore = tz::test::fileBytes(strPath);
        // jpegtran's result of the same file, for the pixels.
        const QString strExpected = m_oDir.filePath(QStringLiteral("expected%1.jpg").arg(nId));
        QProcess jpegtran;
        jpegtran.setStandardOutputFile(strExpected);
        // With -trim, jpegtran drops edge blocks that cannot be turned without decoding instead of
        // leaving them in place.
        jpegtran.start(QStringLiteral("jpegtran"), {"-rotate", strRotate, "-trim", "-copy", "all", strPath});
        ASSERT_TRUE(jpegtran.waitForFinished(60000));
        ASSERT_EQ(jpegtran.exitCode(), 0) << jpegtran.readAllStandardError().toStdString();
        // A full-size bitmap in the cache, as the viewer leaves it.
        TIfaceContainer<CFIBitmap> shown(new CFIBitmap, false);
        ASSERT_EQ(shown->loadImage(strPath), QLM::REZ_OK);
        const QList<QColor> before = corners(*shown.getIface());
        ASSERT_EQ(CCache::getInstance().pushImage(item, shown, true), QLM::REZ_OK);

        EXPECT_EQ(turn(item, eCommand), QLM::REZ_OK);
        TIfaceContainer<CFIBitmap> ours(new CFIBitmap, false), theirs(new CFIBitmap, false);
        ASSERT_EQ(ours->loadImage(strPath), QLM::REZ_OK);
        ASSERT_EQ(theirs->loadImage(strExpected), QLM::REZ_OK);
        // Partial blocks may only stand at the right or bottom edge. Turned clockwise, the bottom
        // 8 rows would come to the left edge, so they are cut and 3000 becomes 2992. Turned by 270
        // degrees they come to the right edge and may stay.
        EXPECT_EQ(ours->size(), nId == 1 ? QSize(2992, 4000) : QSize(3000, 4000));
        // Exact equality is possible because no pixel is encoded again: the same rearranged
        // coefficients decode to the same pixels.
        EXPECT_TRUE(samePixels(ours.getIface(), theirs.getIface()));
        const QList<QColor> after = corners(*ours.getIface());
        // For 270 degrees the old top right comes to the top left: red, green, blue, yellow
        // becomes green, yellow, red, blue.
        EXPECT_TRUE(near(after, nId == 1 ? turnedClockwise(before) : QList<QColor>{before[1], before[3], before[0],
                                                                                     before[2]}));

        // The backup is the untouched file; the markers the encoder does not write itself are all kept.
        EXPECT_EQ(tz::test::fileBytes(strPath + QStringLiteral(".original")), baBefore);
        const QList<QPair<int, QByteArray>> lstAfter = segments(tz::test::fileBytes(strPath));
        for (const QPair<int, QByteArray>& s : segments(baBefore))
        {
            // Markers below 0xE0 include the tables, frame and scan headers, which a turn has to
            // rewrite. APP1 is left out because its Exif data need not stay identical byte for
            // byte; its presence is checked separately below. The comment, APP2 and APP11 from
            // addMarkers() must survive exactly.
            if (s.first == 0xE0 || s.first == 0xEE || s.first == 0xE1 || s.first < 0xE0)
                continue;
            EXPECT_TRUE(lstAfter.contains(s)) << std::hex << s.first;
        }
        bool bExif = false;
        for (const QPair<int, QByteArray>& s : lstAfter)
            bExif = bExif || (s.first == 0xE1 && s.second.startsWith("Exif"));
        EXPECT_TRUE(bExif);

        // The catalogue takes the written file's size; the cache and the thumbnail the turned picture.
        const QSize written = ours->size();
        // Both %2 places take the same number, giving 1:22=2992/2992 for the first picture. Its
        // height is looked for below as 1:23=4000/4000.
        EXPECT_TRUE(sizeWrites(nId).contains(QStringLiteral("%1:22=%2/%2").arg(nId).arg(written.width())))
            << sizeWrites(nId).join(' ').toStdString();
        EXPECT_TRUE(sizeWrites(nId).contains(QStringLiteral("%1:23=%2/%2").arg(nId).arg(written.height())));
        TIfaceContainer<CFIBitmap> cached = item->cachedImage();
        ASSERT_FALSE(cached.isEmpty());
        // The cached bitmap had the full 3000 rows, so it must be trimmed as well as turned to
        // match the written file.
        EXPECT_EQ(cached->size(), written);
        EXPECT_TRUE(near(corners(*cached.getIface()), after));
        ASSERT_FALSE(catalog().storedThumbnails().isEmpty());
        EXPECT_EQ(catalog().storedThumbnails().last(), written);
        const QStringList lstCalls = catalog().fileCalls();
        // After a successful turn the rewrite mark stays. An unmark belongs to a failed turn, as
        // the failure test expects.
        EXPECT_TRUE(lstCalls.contains(QStringLiteral("mark:%1").arg(nId)));
        EXPECT_FALSE(lstCalls.contains(QStringLiteral("unmark:%1").arg(nId)));
        EXPECT_TRUE(scratchFiles(m_strFolder).isEmpty());
    }
}

TEST_F(RotateImageTest, SecondTurnKeepsTheFirstBackupAndAReducedCacheCopyIsTrimmedInProportion)
{
    ImageItemContainer item = jpeg(3, QSize(1000, 600));
    const QString strPath = item->name(true);
    const QByteArray baOriginal = tz::test::fileBytes(strPath);
    TIfaceContainer<CFIBitmap> shown(new CFIBitmap, false);
    ASSERT_EQ(shown->loadImage(strPath, QSize(500, 300)), QLM::REZ_OK);
    ASSERT_EQ(shown->size(), QSize(500, 300));
    ASSERT_EQ(CCache::getInstance().pushImage(item, shown, true), QLM::REZ_OK);
    EXPECT_EQ(turn(item), QLM::REZ_OK);
    // 600 loses its partial 8 rows: 592 x 1000, the 300 x 500 copy keeps 296 of its 300 columns.
    TIfaceContainer<CFIBitmap> cached = item->cachedImage();
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_EQ(cached->size(), QSize(296, 500));
    EXPECT_EQ(turn(item), QLM::REZ_OK);
    // The second turn finds a backup already there and must not replace it with the once-turned
    // file, or the original would be lost.
    EXPECT_EQ(tz::test::fileBytes(strPath + QStringLiteral(".original")), baOriginal);
    TIfaceContainer<CFIBitmap> twice(new CFIBitmap, false);
    ASSERT_EQ(twice->loadImage(strPath), QLM::REZ_OK);
    // The file was 592 x 1000 after the first turn. 1000 is 62 blocks of 16 and 8 rows, so the
    // second turn cuts it to 992, which becomes the width.
    EXPECT_EQ(twice->size(), QSize(992, 592));

    // Without a cached bitmap the thumbnail comes from the written file.
    clearCache();
    const int nStored = int(catalog().storedThumbnails().size());
    EXPECT_EQ(turn(item), QLM::REZ_OK);
    ASSERT_EQ(catalog().storedThumbnails().size(), nStored + 1);
    // The third turn makes 592 x 992 out of 992 x 592, so an upright thumbnail proves that it was
    // taken after the turn. Its exact size is left open.
    EXPECT_LT(catalog().storedThumbnails().last().width(), catalog().storedThumbnails().last().height());
}

TEST_F(RotateImageTest, EveryOrientationKeepsItsTagAndShowsThePictureTurnedClockwise)
{
    // The tag is kept, so the stored pixels have to suit it. For the mirroring orientations 2, 4,
    // 5 and 7 they must turn the other way for the shown picture to turn clockwise.
    for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
    {
        SCOPED_TRACE(nOrientation);
        // Both sides are multiples of 16, so nothing is trimmed and the size after the turn is
        // exactly the transposed one.
        ImageItemContainer item = jpeg(10 + nOrientation, QSize(64, 48));
        const QString strPath = item->name(true);
        ASSERT_TRUE(tz::test::setExifOrientation(strPath, nOrientation));
        TIfaceContainer<CFIBitmap> before(new CFIBitmap, false);
        // Loaded before the turn, because the file is overwritten in place.
        ASSERT_EQ(before->loadImage(strPath), QLM::REZ_OK);
        EXPECT_EQ(turn(item), QLM::REZ_OK);
        EXPECT_EQ(orientationTag(strPath), nOrientation);
        TIfaceContainer<CFIBitmap> after(new CFIBitmap, false);
        ASSERT_EQ(after->loadImage(strPath), QLM::REZ_OK);
        EXPECT_EQ(after->size(), before->size().transposed());
        EXPECT_TRUE(near(corners(*after.getIface()), turnedClockwise(corners(*before.getIface()))));
    }
}

TEST_F(RotateImageTest, OtherFormatsAreDecodedTurnedAndWrittenByTheItem)
{
    ImageItemContainer item = picture(30, QStringLiteral("r30.png"), QSize(80, 50));
    ASSERT_TRUE(tz::test::writePicture(quadrants(QSize(80, 50)), item->name(true), FIF_PNG));
    const int nStored = int(catalog().storedThumbnails().size());
    EXPECT_EQ(turn(item), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> after(new CFIBitmap, false);
    ASSERT_EQ(after->loadImage(item->name(true)), QLM::REZ_OK);
    // FreeImage tells the format from the file's contents, so a JPEG written under the .png name
    // would be caught.
    EXPECT_EQ(FreeImage_GetFileType(QFile::encodeName(item->name(true)).constData(), 0), FIF_PNG);
    // 50 is no multiple of 16, yet no row is lost: trimming belongs to the JPEG turn, not to this
    // decoded one.
    EXPECT_EQ(after->size(), QSize(50, 80));
    // The file now holds the turned picture, so the colours before the turn are drawn again from
    // the same quadrants.
    const TIfaceContainer<CFIBitmap> source = bitmapOf(quadrants(QSize(80, 50)));
    EXPECT_TRUE(near(corners(*after.getIface()), turnedClockwise(corners(*source.getIface()))));
    EXPECT_TRUE(QFileInfo::exists(item->name(true) + QStringLiteral(".original")));
    // The item's write stores its thumbnail; the filter adds none of its own.
    EXPECT_EQ(catalog().storedThumbnails().size(), nStored + 1);
    EXPECT_TRUE(sizeWrites(30).contains(QStringLiteral("30:22=50/50")));
}

TEST_F(RotateImageTest, OtherAnglesDoNothing)
{
    ImageItemContainer item = jpeg(31, QSize(64, 48));
    const SFileState before = fileState(item->name(true));
    // Built directly, since the factory's commands carry 90 and 270 degrees.
    TIfaceContainer<CLossLessRotateImage> half(new CLossLessRotateImage(180, QLM::CMD_IDS(1029), nullptr), false);
    half->setImages({item});
    half->setItemIndex(0);
    EXPECT_EQ(half->filter(nullptr, nullptr, QRect()), QLM::REZ_OK);
    EXPECT_EQ(fileState(item->name(true)), before);
    // The filter must return before it even marks the file for rewriting.
    EXPECT_TRUE(catalog().fileCalls().isEmpty());
    // The list holds one picture, so index 5 is past its end; that counts as nothing to do, not as
    // an error.
    half->setItemIndex(5);
    EXPECT_EQ(half->filter(nullptr, nullptr, QRect()), QLM::REZ_OK) << "no picture at the index";
}

TEST_F(RotateImageTest, FailuresLeaveFileCatalogueCacheAndThumbnailAsTheyWere)
{
    const QString strLocked = m_oDir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(strLocked));
    // One way to fail: a name for the trace, and a function that makes the picture with the given
    // id and then spoils it or its surroundings.
    struct SCase
    {
        const char* pWhat;
        std::function<ImageItemContainer(quint64)> fnMake;
    };
    const QList<SCase> cases = {
        {"truncated",
         [&](quint64 nId)
         {
             ImageItemContainer item = jpeg(nId, QSize(320, 240));
             QFile file(item->name(true));
             // Half of the file is cut off, so the picture data ends early.
             file.resize(file.size() / 2);
             return item;
         }},
        {"empty",
         [&](quint64 nId)
         {
             ImageItemContainer item = picture(nId, QStringLiteral("r%1.jpg").arg(nId), QSize(320, 240));
             QFile file(item->name(true));
             // Opening for writing is enough to create the file with no bytes in it.
             file.open(QIODevice::WriteOnly);
             return item;
         }},
        {"read-only file",
         [&](quint64 nId)
         {
             ImageItemContainer item = jpeg(nId, QSize(320, 240));
             QFile::setPermissions(item->name(true), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return item;
         }},
        {"read-only folder",
         [&](quint64 nId)
         {
             ImageItemContainer item = jpeg(nId, QSize(320, 240), strLocked);
             // The folder can still be entered and the file read, but nothing can be created or
             // renamed in it, neither a backup nor a scratch file.
             QFile::setPermissions(strLocked, QFile::ReadOwner | QFile::ExeOwner);
             return item;
         }},
        {"refused backup",
         [&](quint64 nId)
         {
             ImageItemContainer item = jpeg(nId, QSize(320, 240));
             // The backup's name leads nowhere: the copy fails and the user gives up.
             QFile::link(QStringLiteral("/nonexistent-folder/x"), item->name(true) + QStringLiteral(".original"));
             return item;
         }},
    };
    quint64 nId = 40;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        ImageItemContainer item = c.fnMake(++nId);
        const QString strPath = item->name(true);
        // Taken after fnMake, so that the damage belongs to the state that must be preserved.
        const SFileState before = fileState(strPath);
        TIfaceContainer<CFIBitmap> cachedBitmap = bitmapOf(quadrants(QSize(32, 24)));
        CCache::getInstance().pushImage(item, cachedBitmap, true);
        const int nStored = int(catalog().storedThumbnails().size());
        tz::test::CLoggingSwitch logging;
        EXPECT_NE(turn(item), QLM::REZ_OK);
        EXPECT_EQ(fileState(strPath), before);
        EXPECT_TRUE(scratchFiles(QFileInfo(strPath).path()).isEmpty());
        EXPECT_TRUE(sizeWrites(nId).isEmpty());
        // The pointers are compared, not the pixels: the cache must still hold the very same
        // bitmap, not an equal replacement.
        EXPECT_EQ(item->cachedImage().getIface(), cachedBitmap.getIface());
        EXPECT_EQ(catalog().storedThumbnails().size(), nStored);
        const QStringList lstCalls = catalog().fileCalls();
        // The file had been marked before the failure showed, so the mark must be taken back.
        EXPECT_TRUE(lstCalls.contains(QStringLiteral("unmark:%1").arg(nId))) << lstCalls.join(' ').toStdString();
        // Done after each case so that the locked folder can be deleted with the temporary
        // directory. The checks above are EXPECTs, which let the loop reach this line even when
        // one fails.
        QFile::setPermissions(strLocked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(RotateImageTest, WithoutItsRewriteMarkNoFileIsTurned)
{
    // The catalogue refuses the mark, as it does while another program holds it past the GUI thread's bound.
    catalog().setMarksRefused(true);
    quint64 nId = 60;
    // One name for each route: the JPEG turn without decoding and the decoded turn of other
    // formats. The increments of nId give 61 and 62, as in the names.
    for (const char* szName : {"r61.jpg", "r62.png"})
    {
        SCOPED_TRACE(szName);
        ImageItemContainer item = picture(++nId, QString::fromLatin1(szName), QSize(320, 240));
        const QString strPath = item->name(true);
        ASSERT_TRUE(tz::test::writePicture(quadrants(QSize(320, 240)), strPath,
                                           strPath.endsWith(QLatin1String(".jpg")) ? FIF_JPEG : FIF_PNG));
        const SFileState before = fileState(strPath);
        EXPECT_NE(turn(item), QLM::REZ_OK);
        EXPECT_EQ(fileState(strPath), before);
        EXPECT_FALSE(QFileInfo::exists(strPath + QStringLiteral(".original"))) << "not even the backup is made";
        EXPECT_TRUE(sizeWrites(nId).isEmpty());
        // The whole list is compared, so the refusal must be the one call recorded for this
        // picture, with no unmark for a mark that was never set.
        EXPECT_EQ(catalog().fileCalls().filter(QStringLiteral(":%1").arg(nId)),
                  QStringList{QStringLiteral("mark refused:%1").arg(nId)});
    }
}

TEST_F(RotateImageTest, FullDiskLeavesTheFileAsItWas)
{
    m_strMount = m_oDir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(m_strMount));
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", m_strMount}) != 0)
    {
        // Cleared so that TearDown does not try to unmount a folder where nothing is mounted.
        m_strMount.clear();
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    ImageItemContainer item = jpeg(60, QSize(640, 480), m_strMount);
    const QString strPath = item->name(true);
    // With a backup already in place the turn does not have to make one, so it is the writing of
    // the turned file that meets the full disk.
    ASSERT_TRUE(QFile::copy(strPath, strPath + QStringLiteral(".original")));
    // The rest of the disk taken.
    {
        QFile filler(QDir(m_strMount).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray baBlock(4096, 'f');
        // QFile buffers its writes, so a full disk may show up only at the flush; checking both
        // ends the loop when no further block fits.
        while (filler.write(baBlock) == baBlock.size() && filler.flush())
        {
        }
    }
    const SFileState before = fileState(strPath);
    EXPECT_NE(turn(item), QLM::REZ_OK);
    EXPECT_EQ(fileState(strPath), before);
    EXPECT_TRUE(scratchFiles(m_strMount).isEmpty());
    EXPECT_TRUE(sizeWrites(60).isEmpty());
}

TEST_F(RotateImageTest, OneCommandOnFivePicturesTurnsAllButTheReadOnlyOne)
{
    QList<ImageItemContainer> lstItems;
    // 160 x 96 is 10 by 6 blocks of 16, so the turned pictures are exactly 96 x 160 with nothing
    // trimmed.
    for (quint64 nId = 70; nId < 75; ++nId)
        lstItems << jpeg(nId, QSize(160, 96));
    // The read-only picture stands in the middle, so the two after it show that the command goes
    // on past a failure.
    QFile::setPermissions(lstItems[2]->name(true), QFile::ReadOwner | QFile::ReadGroup);
    const SFileState locked = fileState(lstItems[2]->name(true));
    TIfaceContainer<CAbstractImageFilter> filter(
        CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(1029)), false);
    m_pProcessor = TIfaceContainer<CImageProcessor>(new CImageProcessor(lstItems, filter.getIface(), &m_oFrame), false);
    // The command as a whole reports success although one of its pictures could not be turned.
    EXPECT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    for (int i = 0; i < lstItems.size(); ++i)
    {
        TIfaceContainer<CFIBitmap> after(new CFIBitmap, false);
        ASSERT_EQ(after->loadImage(lstItems[i]->name(true)), QLM::REZ_OK);
        EXPECT_EQ(after->size(), i == 2 ? QSize(160, 96) : QSize(96, 160)) << i;
    }
    EXPECT_EQ(fileState(lstItems[2]->name(true)), locked);
    // The processor was given the filter's raw pointer, so it is released before the filter.
    m_pProcessor = nullptr;
    filter = nullptr;
}
