/*
 * Checks how picture metadata is opened, read and rewritten through Exiv2. A rewrite goes through
 * a scratch file beside the picture, so the tests block that path, plant a link there, and then
 * look at the picture's bytes, permissions and neighbours. A second group compares a quick read of
 * just the JPEG header with a full read of the file, and lists the inputs for which the quick way
 * must decline. Pictures are made afresh in temporary folders, some of them assembled byte by
 * byte.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <vector>

#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/CMetadataFile.h"

using namespace tz::test;

namespace
{
QString jpegFixture(const QTemporaryDir& dir, const QString& strName, const QSize& size = QSize(32, 32))
{
    const QString strFile = dir.filePath(strName);
    // EXPECT and not ASSERT, because the fatal macros contain a plain return and only compile in
    // functions returning void.
    EXPECT_TRUE(writePicture(quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG, 90));
    return strFile;
}

// Reads the file back with Exiv2 alone, so a fault in the functions under test cannot hide itself.
// Gives an empty string when the tag is absent.
std::string artistOf(const QString& strFile)
{
    auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strFile).toStdString());
    pImage->readMetadata();
    const auto it = pImage->exifData().findKey(Exiv2::ExifKey("Exif.Image.Artist"));
    return it == pImage->exifData().end() ? std::string() : it->toString();
}
} // namespace

TEST(MetadataFile, WriteReplacesTheFileKeepingPermissionsAndNoScratch)
{
    // A read-only picture stays read-only even for a process that may write it anyway (root).
    for (const QFile::Permissions perms : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther,
                                           QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther})
    {
        QTemporaryDir dir;
        // The backslash is an ordinary character in a Linux file name and must not be taken for a
        // folder separator.
        const QString strFile = jpegFixture(dir, "Лето\\пляж.jpg");
        ASSERT_TRUE(QFile::setPermissions(strFile, perms));

        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
        ASSERT_NE(pImage.get(), nullptr);
        pImage->readMetadata();
        pImage->exifData()["Exif.Image.Artist"] = std::string("Аня");
        // Asked before writing, as the answer depends on the user: the second set of permissions
        // has no write bit, yet root may still write.
        const bool bWritable = QFileInfo(strFile).isWritable();
        if (bWritable)
            EXPECT_NO_THROW(pImage->writeMetadata());
        else
            continue; // an ordinary user cannot rewrite a read-only file at all

        EXPECT_EQ(artistOf(strFile), std::string("Аня"));
        // Qt also reports permission bits for the current user, which vary with who runs the test.
        // They are masked out so that owner, group and others are compared.
        EXPECT_EQ(QFile::permissions(strFile) & ~QFile::Permissions(0x0F00), perms) << int(perms);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Лето\\пляж.jpg"});
    }
}

TEST(MetadataFile, BlockedScratchThrowsAndLeavesTheOriginal)
{
    QTemporaryDir dir;
    const QString strFile = jpegFixture(dir, "a.jpg");
    const QByteArray before = fileBytes(strFile);
    // A folder on the scratch path keeps a file of that name from being created there.
    ASSERT_TRUE(QDir().mkdir(g_scratchPath(strFile)));
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
    ASSERT_NE(pImage.get(), nullptr);
    pImage->readMetadata();
    pImage->exifData()["Exif.Image.Artist"] = std::string("x");
    EXPECT_THROW(pImage->writeMetadata(), Exiv2::AnyError);
    // The failure must come before the picture is touched, so its bytes are the same as at the
    // start.
    EXPECT_EQ(fileBytes(strFile), before);
}

TEST(MetadataFile, StaleScratchFileOrLinkIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString strFile = jpegFixture(dir, "a.jpg");
    const QString strVictim = dir.filePath("victim.txt");
    {
        QFile victim(strVictim);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    // The scratch path becomes a link to the victim. Opening it for writing without removing it
    // first would overwrite the victim's text.
    ASSERT_TRUE(QFile::link(strVictim, g_scratchPath(strFile)));
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
    ASSERT_NE(pImage.get(), nullptr);
    pImage->readMetadata();
    pImage->exifData()["Exif.Image.Artist"] = std::string("y");
    pImage->writeMetadata();
    EXPECT_EQ(artistOf(strFile), std::string("y"));
    EXPECT_EQ(fileBytes(strVictim), QByteArray("keep me"));
    // exists() follows links, and the victim is still there, so a false result proves that the
    // link itself is gone.
    EXPECT_FALSE(QFileInfo::exists(g_scratchPath(strFile)));
}

TEST(MetadataFile, OpenGivesNullForWhatExiv2CannotRead)
{
    QTemporaryDir dir;
    EXPECT_EQ(g_openMetadataFile(dir.filePath("missing.jpg")).get(), nullptr);
    {
        QFile text(dir.filePath("t.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("hello");
    }
    EXPECT_EQ(g_openMetadataFile(dir.filePath("t.jpg")).get(), nullptr);
    EXPECT_EQ(g_openMetadataScratch(dir.filePath("t.jpg")).get(), nullptr);
    // Exiv2 can choose its input by URL scheme, so a path that looks like a web address is tried
    // too and must give null.
    EXPECT_EQ(g_openMetadataScratch(QStringLiteral("http://127.0.0.1:1/a.jpg")).get(), nullptr);
}

TEST(MetadataFile, ScratchPathIsHiddenBesideThePictureWithTheProgramAndTheProcessId)
{
    // With process id 1234 the result is /a/.b.jpg.tarimzel-1234.tmp. The id keeps two running
    // processes from sharing one scratch file, and staying in the same folder keeps it on the
    // picture's file system.
    EXPECT_EQ(g_scratchPath("/a/b.jpg"),
              QStringLiteral("/a/.b.jpg.tarimzel-%1.tmp").arg(QCoreApplication::applicationPid()));
}

namespace
{
// Every Exif value as key -> text, the pixel size and the comment of an image whose metadata were read.
QStringList metadataOf(Exiv2::Image& image)
{
    QStringList lstValues{QStringLiteral("%1 x %2").arg(image.pixelWidth()).arg(image.pixelHeight()),
                          QString::fromStdString(image.comment())};
    for (const Exiv2::Exifdatum& datum : image.exifData())
        lstValues << QString::fromStdString(datum.key() + "=" + datum.toString());
    // IPTC data is compared by the number of entries only, not by their text.
    lstValues << QString::number(image.iptcData().count());
    return lstValues;
}

// High byte first, as JPEG segment lengths need it: 0x0022 becomes 00 22.
QByteArray bigEndian16(int nValue)
{
    return QByteArray(1, char(nValue >> 8)) + char(nValue & 0xff);
}

// A JPEG whose first segment is an APP1 Exif block with one entry in its first directory (tag, type 7,
// four bytes held in the entry), followed by the segments of a plain JPEG.
QByteArray jpegWithExifTag(quint16 nTag)
{
    // Lengths are passed explicitly because the literals contain zero bytes, at which a plain C
    // string would end.
    QByteArray baTiff("II*\0\x08\0\0\0", 8);
    baTiff += QByteArray("\x01\0", 2);
    // Low byte first, the opposite of the segment length: tag 0x0131 is stored as 31 01.
    baTiff += char(nTag & 0xff);
    baTiff += char(nTag >> 8);
    baTiff += QByteArray("\x07\0\x04\0\0\0abcd", 10);
    baTiff += QByteArray(4, '\0');
    const QByteArray baExif = QByteArray("Exif\0\0", 6) + baTiff;
    // The length field counts its own two bytes: 6 + 26 bytes of Exif data give 34. mid(2) drops
    // the start marker of the plain JPEG, as one has already been written.
    return QByteArray("\xff\xd8\xff\xe1", 4) + bigEndian16(int(baExif.size()) + 2) + baExif + jpegBytes(48, 32).mid(2);
}

bool writeBytes(const QString& strPath, const QByteArray& baBytes)
{
    QFile file(strPath);
    // A short write counts as failure. The file closes on return, which flushes the bytes before
    // the caller reads them.
    return file.open(QIODevice::WriteOnly) && file.write(baBytes) == baBytes.size();
}
} // namespace

// A JPEG header read into memory without the XMP lock gives what Exiv2's own reading of the file gives;
// any file that holds XMP, or whose segments Exiv2 would have to search, is left to that reading.
TEST(MetadataFile, JpegHeaderWithoutXmpReadsAsTheFile)
{
    QTemporaryDir dir;
    const QString strPlain = jpegFixture(dir, "plain.jpg", QSize(40, 24));
    const QString strExif = jpegFixture(dir, "exif.jpg", QSize(64, 48));
    ASSERT_TRUE(setExifValues(strExif, {{"Exif.Image.Model", "Tarvik Z-1"},
                                        {"Exif.Photo.DateTimeOriginal", "2009:05:12 14:03:59"},
                                        {"Exif.Image.Orientation", "6"}}));
    ASSERT_TRUE(setExifThumbnail(strExif, jpegBytes(16, 12)));
    ASSERT_TRUE(setIptcKeywords(strExif, {"море"}));
    const QString strOtherTag = dir.filePath("tag.jpg");
    ASSERT_TRUE(writeBytes(strOtherTag, jpegWithExifTag(0x0131)));
    for (const QString& strPath : {strPlain, strExif, strOtherTag})
    {
        SCOPED_TRACE(strPath.toStdString());
        // Declared before pHeader and therefore destroyed after it, so the buffer handed to the
        // open call outlives the image.
        std::vector<unsigned char> vecHeader;
        Exiv2::Image::AutoPtr pHeader = g_openJpegHeaderWithoutXmp(strPath, vecHeader);
        ASSERT_TRUE(pHeader.get());
        // Proves that only a part of the file was loaded.
        EXPECT_LT(vecHeader.size(), size_t(QFileInfo(strPath).size()));
        pHeader->readMetadata();
        Exiv2::Image::AutoPtr pFile = g_openMetadataFile(strPath);
        ASSERT_TRUE(pFile.get());
        g_readMetadata(*pFile);
        EXPECT_EQ(metadataOf(*pHeader), metadataOf(*pFile));
        // Without this, two reads that both found nothing would compare as equal.
        EXPECT_GT(pHeader->pixelWidth(), 0);
    }

    // Left to the file's own reading: XMP in its segment or in the Exif's first directory, fill bytes
    // between segments, a header cut short, a file that is no JPEG or cannot be opened.
    const QString strXmp = jpegFixture(dir, "xmp.jpg");
    ASSERT_TRUE(setXmpValues(strXmp, {{"Xmp.dc.title", "Закат"}}));
    const QByteArray baPlain = fileBytes(strPlain);
    // Puts one extra 0xff before the first segment's marker, which JPEG allows as fill.
    const QByteArray baFilled = QByteArray("\xff\xd8\xff", 3) + baPlain.mid(2);
    // The first entry differs from the accepted tag.jpg in its tag alone. In cut.jpg the 30 bytes
    // end inside the Exif segment, which takes up the first 38 bytes of the full data.
    const QList<QPair<QString, QByteArray>> lstOthers{
        {"packet-tag.jpg", jpegWithExifTag(0x02bc)},
        {"filled.jpg", baFilled},
        {"cut.jpg", jpegWithExifTag(0x0131).left(30)},
        {"text.jpg", "not a picture"},
        {"png.jpg", QByteArray("\x89PNG\r\n\x1a\n", 8)},
    };
    // missing.jpg is never written, so it stands for a file that cannot be opened.
    QStringList lstPaths{strXmp, dir.filePath("missing.jpg")};
    for (const auto& other : lstOthers)
    {
        lstPaths << dir.filePath(other.first);
        ASSERT_TRUE(writeBytes(lstPaths.last(), other.second));
    }
    for (const QString& strPath : lstPaths)
    {
        std::vector<unsigned char> vecHeader;
        EXPECT_FALSE(g_openJpegHeaderWithoutXmp(strPath, vecHeader).get()) << strPath.toStdString();
    }
}
