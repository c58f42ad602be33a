// Picture identity (the duplicate key), the picture test, the drive search and single-value look-ups.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

#include "CatalogFixture.h"
#include "PictureFiles.h"
#include "DB/ImageHeaders.h"
#include "md5/md5wrapper.h"
#include "platform/FileStat.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
// Draws a picture in four solid colours, saves it in the given folder and returns its path, so a
// call can stand directly inside a table of cases. A failed write is recorded with EXPECT_TRUE,
// because the ASSERT macros return from the function without a value and so need a void function.
// The default 24 by 16 is the size that the small GIF, TGA and BMP cases expect back.
QString picture(const QTemporaryDir& dir, const QString& strName, FREE_IMAGE_FORMAT eFormat, QSize size = {24, 16})
{
    const QString strFile = dir.filePath(strName);
    EXPECT_TRUE(writePicture(quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::white), strFile, eFormat));
    return strFile;
}

} // namespace

// Large dimensions are written into the headers of small files, so the area limits are tested
// without ever making images of a hundred million pixels. Each setup step is an ASSERT, since a
// file with the wrong header would make its row below meaningless.
TEST(PictureTest, SizesAndFormatsDecideWhatIsAPicture)
{
    QTemporaryDir dir;
    const QString strBigJpeg = picture(dir, "big.jpg", FIF_JPEG);
    ASSERT_TRUE(setHeaderPixelSize(strBigJpeg, 12000, 8000));
    const QString strBigPng = picture(dir, "big.png", FIF_PNG);
    ASSERT_TRUE(setHeaderPixelSize(strBigPng, 12000, 8000));
    const QString strHugePng = picture(dir, "huge.png", FIF_PNG);
    ASSERT_TRUE(setHeaderPixelSize(strHugePng, 10001, 10001));
    const QString strGif = picture(dir, "big.gif", FIF_GIF);
    ASSERT_TRUE(setHeaderPixelSize(strGif, 6000, 6000));
    const QString strPcx = dir.filePath("scan.pcx");
    // The PCX window is given by its first and last pixel, both included: 0 to 99 makes 100
    // columns and 0 to 49 makes 50 rows.
    ASSERT_TRUE(writeFile(strPcx, pcxHeader(0, 0, 99, 49) + QByteArray(5000, '\0')));
    const QString strText = dir.filePath("notes.jpg");
    ASSERT_TRUE(writeFile(strText, "not a picture at all"));
    const QString strWrongName = dir.filePath("photo.png");
    // The inner call writes a real JPEG of 40 by 30, and only its copy carries the .png name.
    // QFile::copy does not overwrite, so the target name must be new in the folder.
    ASSERT_TRUE(QFile::copy(picture(dir, "real.jpg", FIF_JPEG, {40, 30}), strWrongName));

    // A refusal does not mean the size is unknown: files refused for their area still report the
    // measured width and height, while text and a missing file give 0 by 0.
    const struct
    {
        QString strPath;
        bool bCorrect;
        int nWidth;
        int nHeight;
    } cases[] = {
        {strBigJpeg, true, 12000, 8000},   // 96,000,000: within the JPEG limit
        {strBigPng, false, 12000, 8000},   // the same area is too much for other formats
        {strHugePng, false, 10001, 10001}, // both sides above 10000
        {strGif, false, 6000, 6000},       // measured by Exiv2, over 30,000,000
        {picture(dir, "small.gif", FIF_GIF), true, 24, 16},
        {strPcx, true, 100, 50}, // Exiv2 does not know PCX: the header reader measures it
        {picture(dir, "a.ico", FIF_ICO, {32, 32}), true, 32, 32}, // FreeImage writes square icons only
        {picture(dir, "a.tga", FIF_TARGA), true, 24, 16},
        {picture(dir, "a.bmp", FIF_BMP), true, 24, 16},
        {strWrongName, true, 40, 30}, // Exiv2 goes by content
        {strText, false, 0, 0},       //
        {dir.filePath("missing.jpg"), false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so that a size left over from the row before cannot satisfy or
        // spoil the 0 by 0 rows.
        int nWidth = 0;
        int nHeight = 0;
        EXPECT_EQ(COvideraDB::isCorrectImage(c.strPath, nWidth, nHeight), c.bCorrect) << qPrintable(c.strPath);
        EXPECT_EQ(nWidth, c.nWidth) << qPrintable(c.strPath);
        EXPECT_EQ(nHeight, c.nHeight) << qPrintable(c.strPath);
    }
}

// The segment length 0x7fff claims 32767 bytes in a file of 14. The count 14 must be passed
// because the data holds zero bytes, at which a plain C string would end. The literal is split
// before "Exif" because the E is a hex digit and would otherwise be read as part of the \xff
// escape.
TEST(PictureTest, AJpegExiv2CannotReadIsRefusedWithTheSoftAssertion)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("cut.jpg");
    // A JPEG start followed by a segment that claims more bytes than the file holds.
    ASSERT_TRUE(writeFile(strFile, QByteArray("\xff\xd8\xff\xe1\x7f\xff"
                                              "Exif\0\0MM",
                                              14)));
    CMessageCapture capture;
    // The flag is global, so it is on only around the call under test. Nothing between here and
    // the reset may return early, as a failed ASSERT would, or later tests would run with logging
    // on.
    g_bLogging = true;
    int nWidth = 0;
    int nHeight = 0;
    const bool bCorrect = COvideraDB::isCorrectImage(strFile, nWidth, nHeight);
    g_bLogging = false;
    EXPECT_FALSE(bCorrect);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(")));
}

TEST(PictureTest, FormatNameAndContentChecks)
{
    QTemporaryDir dir;
    const QString strPng = picture(dir, "a.png", FIF_PNG);
    const QString strText = dir.filePath("b.jpg");
    ASSERT_TRUE(writeFile(strText, "text"));
    EXPECT_EQ(COvideraDB::imageFormat(strPng), FIF_PNG);
    EXPECT_EQ(COvideraDB::imageFormat(strText), FIF_UNKNOWN);
    EXPECT_EQ(COvideraDB::imageFormat(dir.filePath("missing.png")), FIF_UNKNOWN);
    EXPECT_EQ(COvideraDB::imageFormat(QString()), FIF_UNKNOWN);
    EXPECT_TRUE(COvideraDB::isImageFile(strPng));
    EXPECT_FALSE(COvideraDB::isImageFile(strText));
    // These paths do not exist: the name test looks at the text alone, ignores letter case and
    // copes with letters outside Latin.
    EXPECT_TRUE(COvideraDB::isImageName(QStringLiteral("/a/Лето.JPG")));
    EXPECT_TRUE(COvideraDB::isImageName(QStringLiteral("x.tiff")));
    EXPECT_FALSE(COvideraDB::isImageName(QStringLiteral("/a/notes.txt")));
    // Without a dot, "jpg" is the whole file name and not an extension. In the next line the dot
    // belongs to a folder, so it does not count either.
    EXPECT_FALSE(COvideraDB::isImageName(QStringLiteral("/a/jpg")));
    EXPECT_FALSE(COvideraDB::isImageName(QStringLiteral("/photos.jpg/readme")));
}

// A walk opens a picture once for the content test and the times: the open file answers as its path does,
// for formats told by their first bytes or by a footer, files shorter or longer than the head read at once,
// and a file that is not there.
TEST(PictureTest, AnOpenFileAnswersAsItsPath)
{
    QTemporaryDir dir;
    QStringList lstFiles;
    for (const auto& [szName, eFormat] :
         {std::pair{"a.jpg", FIF_JPEG}, std::pair{"a.png", FIF_PNG}, std::pair{"a.bmp", FIF_BMP},
          std::pair{"a.tga", FIF_TARGA}, std::pair{"a.gif", FIF_GIF}, std::pair{"a.tif", FIF_TIFF}})
        lstFiles << picture(dir, QString::fromLatin1(szName), eFormat, {300, 200});
    for (const auto& [szName, baBytes] :
         {std::pair{"text.jpg", QByteArray("text")}, std::pair{"empty.jpg", QByteArray()},
          std::pair{"one.jpg", QByteArray("\xff")}, std::pair{"long.jpg", QByteArray(10000, 'x')},
          std::pair{"jpeg-start.jpg", QByteArray("\xff\xd8\xff") + QByteArray(5000, '\0')}})
    {
        lstFiles << dir.filePath(QString::fromLatin1(szName));
        ASSERT_TRUE(writeFile(lstFiles.last(), baBytes));
    }
    lstFiles << dir.filePath("missing.jpg");
    int nPictures = 0;
    for (const QString& strFile : std::as_const(lstFiles))
    {
        SCOPED_TRACE(strFile.toStdString());
        const platform::CReadOnlyFile file(strFile);
        // The missing file goes through the rest of the loop too, which checks that a file that is
        // not open gives the same answers as a path that is not there.
        EXPECT_EQ(file.isOpen(), QFile::exists(strFile));
        const bool bPicture = COvideraDB::isImageFile(strFile);
        EXPECT_EQ(COvideraDB::isImageFile(file), bPicture);
        nPictures += bPicture;
        // Both arrays start from the same -1, so a time that only one of the two overloads fills
        // in shows up as a difference, even when the call reports failure.
        qint64 anPath[3] = {-1, -1, -1};
        qint64 anFile[3] = {-1, -1, -1};
        const bool bTimes = g_fileTimes(strFile, &anPath[0], &anPath[1], &anPath[2]);
        EXPECT_EQ(g_fileTimes(file, &anFile[0], &anFile[1], &anFile[2]), bTimes);
        EXPECT_EQ(QList<qint64>(anFile, anFile + 3), QList<qint64>(anPath, anPath + 3));
    }
    // The loop only compares two answers with each other, and would pass if both were always
    // false. The six written pictures must therefore be recognised. It is a lower bound because
    // the loop does not settle whether the bare JPEG start counts.
    EXPECT_GE(nPictures, 6);
}

TEST(PictureTest, TheFormatOfANameIsFreeImagesOwnAnswer)
{
    // Every format's name and extensions in three cases, and names that FreeImage answers with nothing.
    QStringList lstNames{QStringLiteral("x."),
                         QStringLiteral("."),
                         QStringLiteral("jpg"),
                         QStringLiteral("/a/jpg"),
                         QStringLiteral("/a.b/jpg"),
                         QStringLiteral("a.jpg.txt"),
                         QStringLiteral("a.txt.jpg"),
                         QStringLiteral("/a/Лето.Jpeg"),
                         QStringLiteral("a.ЖПГ"),
                         QStringLiteral("a.j,pg"),
                         QString()};
    // Asking FreeImage for its formats at run time keeps the test in step with the library in use.
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i)
    {
        // The format's own name is appended to its comma-separated extensions as one more entry,
        // so one split serves both.
        const QString strList = QString::fromLatin1(FreeImage_GetFIFExtensionList(FREE_IMAGE_FORMAT(i))) +
                                QLatin1Char(',') +
                                QString::fromLatin1(FreeImage_GetFormatFromFIF(FREE_IMAGE_FORMAT(i)));
        // Each entry gives three names: for "jpg" they are "/p/a.jpg", "b.JPG" and a bare "jpg"
        // with no dot. Empty parts are skipped, as a format may have no extensions.
        for (const QString& strExtension : strList.split(QLatin1Char(','), Qt::SkipEmptyParts))
            lstNames << QStringLiteral("/p/a.") + strExtension << QStringLiteral("b.") + strExtension.toUpper()
                     << strExtension.toLower();
    }
    for (const QString& strName : std::as_const(lstNames))
        EXPECT_EQ(COvideraDB::formatOfName(strName),
                  FreeImage_GetFIFFromFilename(QFile::encodeName(strName).constData()))
            << strName.toStdString();
}

TEST(PictureTest, Md5OfAFileOrEmptyWhenItCannotBeRead)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("Снимок.bin");
    ASSERT_TRUE(writeFile(strFile, "abc"));
    EXPECT_EQ(COvideraDB::fileMD5(strFile), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(COvideraDB::fileMD5(dir.filePath("missing")).isEmpty());
    // A folder exists but has no bytes to read as a file, so it gives the empty result as well.
    EXPECT_TRUE(COvideraDB::fileMD5(dir.path()).isEmpty());
}

TEST(DriveSearch, OnlyVisibleRegularPictureFilesCount)
{
    QTemporaryDir dir;
    // The walked folder is a subfolder, so that the real p.jpg beside it stays out of the search
    // and is reachable only through the links below.
    const QString strRoot = dir.filePath("card");
    ASSERT_TRUE(QDir().mkpath(strRoot + "/.thumbs"));
    const QString strJpeg = picture(dir, "p.jpg", FIF_JPEG);

    // The only picture lies in a hidden folder; a text with a picture name; a picture without one.
    ASSERT_TRUE(QFile::copy(strJpeg, strRoot + "/.thumbs/p.jpg"));
    // This write also has to bring DCIM/100 into being: nothing earlier makes it, and the
    // QFile::copy that follows does not create folders.
    ASSERT_TRUE(writeFile(strRoot + "/DCIM/100/fake.jpg", "text"));
    ASSERT_TRUE(QFile::copy(strJpeg, strRoot + "/DCIM/100/picture.dat"));
    ASSERT_TRUE(QFile::copy(strJpeg, strRoot + "/.hidden.jpg"));
    // Links are not followed, to files or to folders.
    ASSERT_TRUE(QFile::link(strJpeg, strRoot + "/DCIM/link.jpg"));
    // The link points to the parent, which holds both p.jpg and the walked folder itself.
    // Following it would find a picture and also lead round in a circle.
    ASSERT_TRUE(QFile::link(dir.path(), strRoot + "/DCIM/loop"));
    EXPECT_FALSE(COvideraDB::containsImages(strRoot));

    // A FIFO under a picture's name is never opened (that would block).
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {strRoot + "/DCIM/pipe.jpg"}), 0);
    // Nothing writes to the pipe, so opening it for reading would hang the test here instead of
    // failing it.
    EXPECT_FALSE(COvideraDB::containsImages(strRoot));

    // The first file to meet all the conditions: a regular file, in a visible folder, with a
    // picture's name in capitals and a picture's content. It alone turns the answer to true.
    ASSERT_TRUE(QFile::copy(strJpeg, strRoot + "/DCIM/100/IMG_0001.JPG"));
    EXPECT_TRUE(COvideraDB::containsImages(strRoot));
    EXPECT_TRUE(COvideraDB::containsImages(strRoot + "/DCIM/"));
    EXPECT_FALSE(COvideraDB::containsImages(dir.filePath("missing")));
    // A stop asked for ends the walk with no answer.
    const std::atomic<bool> bStop{true};
    // The same tree has just answered true, so this false comes from the flag. A caller that
    // passes a stop flag must check it before reading false as "no pictures".
    EXPECT_FALSE(COvideraDB::containsImages(strRoot, &bStop));
}

TEST_F(CCatalogTest, TheHashIsNameSizeAndDateTaken)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const quint64 nFirst = addPictureRow(db, QStringLiteral("/pictures/IMG_1.jpg"));
    const quint64 nSecond = addPictureRow(db, QStringLiteral("/pictures/Фото 'лето'.jpg"));
    ASSERT_NE(nFirst, 0u);
    ASSERT_NE(nSecond, 0u);
    // Reads the stored column with plain SQL, so the key's exact text is checked without going
    // through hasImageHash.
    auto hashOf = [&](quint64 nId) { return value(db, QStringLiteral("SELECT Hash FROM Images WHERE ID=?1"), {nId}); };

    // From the catalogue; without a date taken the key ends with "_".
    db.setMetadataW(nFirst, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QStringLiteral("1234"), 1234);
    db.setImageHash(nFirst);
    EXPECT_EQ(hashOf(nFirst), QStringLiteral("IMG_1.jpg_1234_"));
    db.setMetadataW(nFirst, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QStringLiteral("128866106390000000"),
                    128866106390000000ull);
    // A second call replaces the key stored before: the part after the last "_" is now filled in.
    db.setImageHash(nFirst);
    EXPECT_EQ(hashOf(nFirst), QStringLiteral("IMG_1.jpg_1234_128866106390000000"));

    // Given values win over the catalogue's; names with apostrophes are values like any other.
    db.setImageHash(nSecond, QStringLiteral("Фото 'лето'.jpg"), 77, 5);
    EXPECT_EQ(hashOf(nSecond), QStringLiteral("Фото 'лето'.jpg_77_5"));

    // The match is exact in each part. The dates here differ by 1 in eighteen digits, which a
    // double could not tell apart at this magnitude, so they must stay 64-bit integers.
    EXPECT_TRUE(db.hasImageHash(QStringLiteral("IMG_1.jpg"), 1234, 128866106390000000));
    EXPECT_FALSE(db.hasImageHash(QStringLiteral("IMG_1.jpg"), 1234, 128866106390000001));
    EXPECT_FALSE(db.hasImageHash(QStringLiteral("IMG_1.jpg"), 1235, 128866106390000000));
    EXPECT_TRUE(db.hasImageHash(QStringLiteral("Фото 'лето'.jpg"), 77, 5));
    EXPECT_FALSE(db.hasImageHash(QString(), 0, 0));
    // The quotes must count as part of the name. Read as SQL, the condition would hold for the
    // rows present and the answer would be true.
    EXPECT_FALSE(db.hasImageHash(QStringLiteral("x' OR '1'='1"), 0, 0));
}

TEST_F(CCatalogTest, SingleValueLookUps)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    const quint64 nId = addPictureRow(db, QStringLiteral("/pictures/a.jpg"));
    EXPECT_EQ(db.origFormat(nId), 2);
    // No row has this ID, and -1 tells that apart from a stored format.
    EXPECT_EQ(db.origFormat(nId + 100), -1);

    EXPECT_EQ(db.dateTaken(nId), 0);
    EXPECT_EQ(db.sortingValue(nId, QLM::MF_FILE_SIZE), 0);
    // The text and the number differ on purpose to show which one each look-up reads: dateTaken
    // returns the long value from the text, sortingValue the number 9.
    db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QStringLiteral("128866106390000000"), 9);
    db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QStringLiteral("4096"), 4096);
    EXPECT_EQ(db.dateTaken(nId), 128866106390000000);
    EXPECT_EQ(db.sortingValue(nId, QLM::MF_DATE_TAKEN), 9);
    EXPECT_EQ(db.sortingValue(nId, QLM::MF_FILE_SIZE), 4096);

    EXPECT_EQ(db.metadataName(QLM::MF_DATE_TAKEN), QStringLiteral("Дата съемки"));
    // An unknown field gives an empty name. The comparison does not distinguish a null QString
    // from an empty one.
    EXPECT_EQ(db.metadataName(static_cast<QLM::METADATA_FIELDS>(99)), QString());
}

TEST_F(CCatalogTest, TheUpdateTimeRowIsMadeByItsFirstStore)
{
    COvideraDB db(options());
    ASSERT_TRUE(db.isOpened());
    EXPECT_EQ(db.lastUpdateTime(), 0);
    db.setLastUpdateTime(128866106390000000);
    EXPECT_EQ(db.lastUpdateTime(), 128866106390000000);
    // A smaller value replaces a larger one: the last store counts, not the latest time.
    db.setLastUpdateTime(5);
    EXPECT_EQ(db.lastUpdateTime(), 5);
    // Two stores must leave one row, so the second has to change the row that the first one made
    // and not add another.
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM LastUpdateTime")), QStringLiteral("1"));
}
