// A picture file opened once for cataloguing: its FreeImage format, the metadata library's type and
// metadata, and its first bytes, each read from the start of the one open file whatever came before.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "CameraPicture.h"
#include "DB/ImageHeaders.h"
#include "DB/PictureFileReader.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TextFiles.h"
#include "tools/CMetadataFile.h"

using namespace tz::test;

namespace
{
class CPictureFileReaderTest : public ::testing::Test
{
protected:
    QString path(const char* szName) const { return m_oDir.filePath(QLatin1String(szName)); }
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/reader-XXXXXX")};
};
} // namespace

TEST_F(CPictureFileReaderTest, EachReaderSeesTheFileFromItsStart)
{
    ASSERT_TRUE(writeCameraPicture(path("camera.jpg")));
    ASSERT_TRUE(
        writePicture(quadrantImage(QSize(30, 20), Qt::red, Qt::green, Qt::blue, Qt::white), path("a.png"), FIF_PNG));
    ASSERT_TRUE(writeFile(path("a.pcx"), pcxHeader(0, 0, 99, 49) + QByteArray(5000, '\0')));
    ASSERT_TRUE(writeFile(path("notes.jpg"), "just text"));
    const struct
    {
        const char* szName;
        bool bOpen;
        FREE_IMAGE_FORMAT eFormat;
        int nMetadataType;
        QByteArray baStart;
    } cases[] = {
        {"camera.jpg", true, FIF_JPEG, Exiv2::ImageType::jpeg, QByteArray("\xff\xd8\xff", 3)},
        {"a.png", true, FIF_PNG, Exiv2::ImageType::png, QByteArray("\x89PNG")},
        {"a.pcx", true, FIF_PCX, Exiv2::ImageType::none, QByteArray("\x0a\x05", 2)},
        {"notes.jpg", true, FIF_UNKNOWN, Exiv2::ImageType::none, QByteArray("just")},
        {"missing.jpg", false, FIF_UNKNOWN, Exiv2::ImageType::none, QByteArray()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Every order of the readers gives the same answers.
        for (const bool bMetadataFirst : {false, true})
        {
            CPictureFileReader reader(path(c.szName));
            EXPECT_EQ(reader.isOpen(), c.bOpen);
            Exiv2::Image* pImage = nullptr;
            if (bMetadataFirst)
            {
                pImage = reader.metadataImage();
                if (pImage)
                    g_readMetadata(*pImage);
            }
            EXPECT_EQ(reader.freeImageFormat(), c.eFormat);
            EXPECT_EQ(reader.metadataType(), c.nMetadataType);
            EXPECT_EQ(reader.header(int(c.baStart.size())), c.baStart);
            if (!bMetadataFirst)
            {
                pImage = reader.metadataImage();
                if (pImage)
                    g_readMetadata(*pImage);
            }
            EXPECT_EQ(pImage != nullptr, c.nMetadataType != Exiv2::ImageType::none);
            // Once more after the metadata were read: the file is still there for the header readers.
            EXPECT_EQ(reader.header(int(c.baStart.size())), c.baStart);
        }
    }

    CPictureFileReader camera(path("camera.jpg"));
    Exiv2::Image* pImage = camera.metadataImage();
    ASSERT_NE(pImage, nullptr);
    g_readMetadata(*pImage);
    EXPECT_EQ(pImage->exifData()["Exif.Image.Make"].toString(), "Canon");
    EXPECT_EQ(pImage->pixelWidth(), 64);
    int nWidth = 0;
    int nHeight = 0;
    CPictureFileReader pcx(path("a.pcx"));
    EXPECT_TRUE(g_readHeaderBytesSize(FIF_PCX, pcx.header(g_headerSizeBytes(FIF_PCX)), &nWidth, &nHeight));
    EXPECT_EQ(QSize(nWidth, nHeight), QSize(100, 50));
    // Fewer bytes than the reader needs: not readable.
    EXPECT_FALSE(g_readHeaderBytesSize(FIF_PCX, pcx.header(20), &nWidth, &nHeight));
}
