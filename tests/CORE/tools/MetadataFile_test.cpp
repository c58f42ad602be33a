#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "support/PictureFixtures.h"
#include "tools/CMetadataFile.h"

using namespace tz::test;

namespace
{
QString jpegFixture(const QTemporaryDir& dir, const QString& strName, const QSize& size = QSize(32, 32))
{
    const QString strFile = dir.filePath(strName);
    EXPECT_TRUE(writePicture(quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG, 90));
    return strFile;
}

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
        const QString strFile = jpegFixture(dir, "Лето\\пляж.jpg");
        ASSERT_TRUE(QFile::setPermissions(strFile, perms));

        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
        ASSERT_NE(pImage.get(), nullptr);
        pImage->readMetadata();
        pImage->exifData()["Exif.Image.Artist"] = std::string("Аня");
        const bool bWritable = QFileInfo(strFile).isWritable();
        if (bWritable)
            EXPECT_NO_THROW(pImage->writeMetadata());
        else
            continue; // an ordinary user cannot rewrite a read-only file at all

        EXPECT_EQ(artistOf(strFile), std::string("Аня"));
        EXPECT_EQ(QFile::permissions(strFile) & ~QFile::Permissions(0x0F00), perms) << int(perms);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Лето\\пляж.jpg"});
    }
}

TEST(MetadataFile, BlockedScratchThrowsAndLeavesTheOriginal)
{
    QTemporaryDir dir;
    const QString strFile = jpegFixture(dir, "a.jpg");
    const QByteArray before = fileBytes(strFile);
    ASSERT_TRUE(QDir().mkdir(g_scratchPath(strFile)));
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
    ASSERT_NE(pImage.get(), nullptr);
    pImage->readMetadata();
    pImage->exifData()["Exif.Image.Artist"] = std::string("x");
    EXPECT_THROW(pImage->writeMetadata(), Exiv2::AnyError);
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
    ASSERT_TRUE(QFile::link(strVictim, g_scratchPath(strFile)));
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strFile);
    ASSERT_NE(pImage.get(), nullptr);
    pImage->readMetadata();
    pImage->exifData()["Exif.Image.Artist"] = std::string("y");
    pImage->writeMetadata();
    EXPECT_EQ(artistOf(strFile), std::string("y"));
    EXPECT_EQ(fileBytes(strVictim), QByteArray("keep me"));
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
    EXPECT_EQ(g_openMetadataScratch(QStringLiteral("http://127.0.0.1:1/a.jpg")).get(), nullptr);
}

TEST(MetadataFile, ScratchPathIsHiddenBesideThePictureWithTheProgramAndTheProcessId)
{
    EXPECT_EQ(g_scratchPath("/a/b.jpg"),
              QStringLiteral("/a/.b.jpg.tarimzel-%1.tmp").arg(QCoreApplication::applicationPid()));
}
