/*
 * Draws a synthetic photograph from a seed, encodes it as JPEG with FreeImage and gives it a
 * camera's Exif through Exiv2. A single picture goes to disk first and is then opened again for
 * its Exif; a folder's pictures are finished in memory and written once each. Both routes meet in
 * setExif, so a tag added there reaches both. Helpers that build bytes answer failure with an
 * empty array, which the callers test before they write or go on.
 */
#include "support/CameraPictures.h"

#include <QDir>
#include <QFile>

#include <FreeImage.h>
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/CMetadataFile.h"

namespace tz::bench
{
namespace
{
// A small fast generator: the same seed gives the same scene on every machine.
class CRandom
{
public:
    // A state of zero would stay zero, as shifts and XOR of zero give zero; the first constant
    // keeps seed 0 from starting there.
    explicit CRandom(quint32 nSeed) : m_nState(0x9E3779B97F4A7C15ull ^ (quint64(nSeed) * 0xD1B54A32D192ED03ull)) {}
    quint32 next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 7;
        m_nState ^= m_nState << 17;
        return quint32(m_nState >> 16);
    }
    // In [0, n).
    int below(int n) { return int(next() % quint32(n)); }

private:
    quint64 m_nState;
};

// qRgb keeps just the low eight bits of a channel, so an unbounded 260 would turn into 4, a dark
// speck in a bright area.
int clampByte(int n)
{
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}

// Encodes the picture as a JPEG in memory, 4:2:0.
QByteArray encodeJpeg(const QImage& image, int nQuality)
{
    // Fixes the pixel layout at 32 bits for the QRgb cast below, whatever format the scaling of a
    // thumbnail returned.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    FIBITMAP* pBitmap = FreeImage_Allocate(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y)
    {
        const QRgb* pSource = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        BYTE* pLine = FreeImage_GetScanLine(pBitmap, rgb.height() - 1 - y);
        for (int x = 0; x < rgb.width(); ++x)
        {
            pLine[3 * x + FI_RGBA_RED] = BYTE(qRed(pSource[x]));
            pLine[3 * x + FI_RGBA_GREEN] = BYTE(qGreen(pSource[x]));
            pLine[3 * x + FI_RGBA_BLUE] = BYTE(qBlue(pSource[x]));
        }
    }
    QByteArray baJpeg;
    FIMEMORY* pMemory = FreeImage_OpenMemory();
    if (FreeImage_SaveToMemory(FIF_JPEG, pBitmap, pMemory, nQuality | JPEG_SUBSAMPLING_420))
    {
        BYTE* pData = nullptr;
        DWORD nLength = 0;
        // The acquired pointer belongs to the memory stream, so the bytes are copied before the
        // stream is closed. If encoding fails, the array stays empty.
        if (FreeImage_AcquireMemory(pMemory, &pData, &nLength))
            baJpeg = QByteArray(reinterpret_cast<const char*>(pData), int(nLength));
    }
    FreeImage_CloseMemory(pMemory);
    FreeImage_Unload(pBitmap);
    return baJpeg;
}

// A short write, as on a full disk, counts as a failure too.
bool writeBytes(const QString& strPath, const QByteArray& baBytes)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(baBytes) == baBytes.size();
}

std::string exifDate(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

// Sets the Exif of a camera picture on the opened image, with the thumbnail bytes when there are any, in
// one write.
bool setExif(Exiv2::Image& image, const SCameraPicture& picture, const QByteArray& baThumbnail)
{
    // Exiv2 reports its errors by throwing; they end here as false, so the callers need one test.
    try
    {
        // Writing puts back what the image object holds, so the existing metadata is read before
        // the tags are set on top of it.
        g_readMetadata(image);
        Exiv2::ExifData& exif = image.exifData();
        exif["Exif.Image.Make"] = picture.strMake.toStdString();
        exif["Exif.Image.Model"] = picture.strModel.toStdString();
        // The C++ type on the right decides the Exif type stored: uint16_t gives a short, uint32_t
        // a long, URational an unsigned fraction. Keep the casts when changing a value.
        exif["Exif.Image.Orientation"] = uint16_t(picture.nOrientation);
        exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        exif["Exif.Image.Software"] = std::string("Firmware Version 1.0.2");
        exif["Exif.Image.DateTime"] = exifDate(picture.taken);
        exif["Exif.Image.Artist"] = std::string("");
        exif["Exif.Image.YCbCrPositioning"] = uint16_t(2);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
        exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.DateTimeOriginal"] = exifDate(picture.taken);
        exif["Exif.Photo.DateTimeDigitized"] = exifDate(picture.taken);
        // Shutter speed and aperture are logarithmic and must agree with the plain values above:
        // 2^-8 s is about 1/250 s, and 2 x log2(5.6) is about 5.
        exif["Exif.Photo.ShutterSpeedValue"] = Exiv2::Rational(8, 1);
        exif["Exif.Photo.ApertureValue"] = Exiv2::URational(5, 1);
        exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(0, 1);
        exif["Exif.Photo.MeteringMode"] = uint16_t(5);
        exif["Exif.Photo.Flash"] = uint16_t(16);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
        exif["Exif.Photo.SubSecTimeOriginal"] = std::string("42");
        exif["Exif.Photo.ColorSpace"] = uint16_t(1);
        // The dimensions come from the description, not from the JPEG, so the caller has to set
        // picture.size to the file's real size.
        exif["Exif.Photo.PixelXDimension"] = uint32_t(picture.size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(picture.size.height());
        exif["Exif.Photo.ExposureMode"] = uint16_t(0);
        exif["Exif.Photo.WhiteBalance"] = uint16_t(0);
        exif["Exif.Photo.SceneCaptureType"] = uint16_t(0);
        exif["Exif.Photo.LensModel"] = std::string("EF-S18-135mm f/3.5-5.6 IS USM");
        // Without thumbnail bytes a thumbnail already in the image is left as it is, not removed.
        if (!baThumbnail.isEmpty())
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(baThumbnail.constData()),
                                                    long(baThumbnail.size()));
        g_writeMetadata(image);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool writeExif(const QString& strPath, const SCameraPicture& picture, const QByteArray& baThumbnail)
{
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
    return pImage.get() && setExif(*pImage, picture, baThumbnail);
}

// The JPEG with the camera's Exif, made in memory: a folder of thousands is written with one write per file.
QByteArray withExif(const QByteArray& baJpeg, const SCameraPicture& picture, const QByteArray& baThumbnail)
{
    try
    {
        // MemIo reads the caller's buffer without copying it at first, so baJpeg has to outlive
        // the image; both end within this function.
        Exiv2::BasicIo::AutoPtr io(
            new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(baJpeg.constData()), long(baJpeg.size())));
        Exiv2::Image::AutoPtr pImage = Exiv2::ImageFactory::open(io);
        if (!pImage.get() || !setExif(*pImage, picture, baThumbnail))
            return QByteArray();
        // ImageFactory::open took over io, which is null from then on; the finished bytes are
        // reached through the image. Opening again puts the read position at the start.
        Exiv2::BasicIo& written = pImage->io();
        if (written.open() != 0)
            return QByteArray();
        QByteArray baResult(int(written.size()), '\0');
        const long nRead = written.read(reinterpret_cast<Exiv2::byte*>(baResult.data()), long(baResult.size()));
        written.close();
        return nRead == long(baResult.size()) ? baResult : QByteArray();
    }
    catch (const std::exception&)
    {
        return QByteArray();
    }
}

// The proportions stay, so 160 x 120 is a bound: 4000 x 3000 fills it, 4000 x 2000 gives 160 x 80.
QByteArray thumbnailOf(const QImage& scene)
{
    return encodeJpeg(scene.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation), 80);
}
} // namespace

// One generator feeds light, texture, noise and objects in turn, so adding or moving a draw
// changes everything drawn after it for the same seed.
QImage cameraScene(const QSize& size, quint32 nSeed)
{
    CRandom random(nSeed);
    const int nWidth = size.width();
    const int nHeight = size.height();

    // Light: a slow gradient per channel, along x and along y.
    std::vector<int> vecColumn(size_t(nWidth) * 3);
    std::vector<int> vecRow(size_t(nHeight) * 3);
    for (int c = 0; c < 3; ++c)
    {
        // The phase covers a full turn, 0 to 6.27. Columns add -60 to 60 and rows 60 to 160, so
        // the light alone lies within 0 to 220. Tables per column and row spare a sine for each
        // pixel.
        const double dPhaseX = random.below(628) / 100.0;
        const double dPhaseY = random.below(628) / 100.0;
        for (int x = 0; x < nWidth; ++x)
            vecColumn[size_t(3 * x + c)] = int(60 * std::sin(dPhaseX + 3.0 * x / nWidth));
        for (int y = 0; y < nHeight; ++y)
            vecRow[size_t(3 * y + c)] = 110 + int(50 * std::sin(dPhaseY + 2.5 * y / nHeight));
    }

    // Texture: value noise on a lattice of 12 px, interpolated, as foliage, fabric or brick would give.
    constexpr int c_nCell = 12;
    // The last pixel also needs the lattice point to its right: at a width of 4000, x = 3999 lies
    // in cell 333 and reads point 334, the last of 4000 / 12 + 2 = 335.
    const int nCellsX = nWidth / c_nCell + 2;
    const int nCellsY = nHeight / c_nCell + 2;
    std::vector<qint8> vecLattice(size_t(nCellsX) * size_t(nCellsY));
    for (qint8& n : vecLattice)
        n = qint8(random.below(61) - 30);

    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < nHeight; ++y)
    {
        QRgb* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int nCellY = y / c_nCell;
        const int nFracY = y % c_nCell;
        const qint8* pTop = &vecLattice[size_t(nCellY) * size_t(nCellsX)];
        const qint8* pBottom = pTop + nCellsX;
        for (int x = 0; x < nWidth; ++x)
        {
            const int nCellX = x / c_nCell;
            const int nFracX = x % c_nCell;
            // The weights of each direction add up to 12, hence the single division by 144 below.
            // With corners 20 and -4 in both lattice rows and nFracX = 3, each row gives 20 x 9 -
            // 4 x 3 = 168, and the texture is 168 x 12 / 144 = 14.
            const int nUpper = pTop[nCellX] * (c_nCell - nFracX) + pTop[nCellX + 1] * nFracX;
            const int nLower = pBottom[nCellX] * (c_nCell - nFracX) + pBottom[nCellX + 1] * nFracX;
            const int nTexture = (nUpper * (c_nCell - nFracY) + nLower * nFracY) / (c_nCell * c_nCell);
            // Sensor noise, a little stronger in green-blue as in shadows of a real sensor.
            const quint32 nNoise = random.next();
            // One draw serves three channels from separate bits: red and green get -8 to 7, blue
            // -16 to 15.
            const int nR = int(nNoise & 15) - 8;
            const int nG = int((nNoise >> 4) & 15) - 8;
            const int nB = int((nNoise >> 8) & 31) - 16;
            pLine[x] = qRgb(clampByte(vecRow[size_t(3 * y)] + vecColumn[size_t(3 * x)] + nTexture + nR),
                            clampByte(vecRow[size_t(3 * y + 1)] + vecColumn[size_t(3 * x + 1)] + nTexture + nG),
                            clampByte(vecRow[size_t(3 * y + 2)] + vecColumn[size_t(3 * x + 2)] + nTexture / 2 + nB));
        }
    }

    // Objects: rectangles and discs with hard edges and a texture of their own.
    const int nObjects = 24;
    for (int i = 0; i < nObjects; ++i)
    {
        // At a width of 4000 an object is 200 to 999 px wide. The inner qMax keeps below() from
        // dividing by zero on tiny pictures.
        const int nW = qMax(8, nWidth / 20 + random.below(qMax(1, nWidth / 5)));
        const int nH = qMax(8, nHeight / 20 + random.below(qMax(1, nHeight / 5)));
        const int nLeft = random.below(qMax(1, nWidth - nW));
        const int nTopY = random.below(qMax(1, nHeight - nH));
        const QRgb colour = qRgb(random.below(256), random.below(256), random.below(256));
        // Objects 0, 3, 6 and so on are discs, eight of the 24; later objects cover earlier ones.
        const bool bDisc = (i % 3) == 0;
        const int nStripe = 2 + random.below(6);
        for (int y = nTopY; y < nTopY + nH; ++y)
        {
            QRgb* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = nLeft; x < nLeft + nW; ++x)
            {
                if (bDisc)
                {
                    // Both distances are scaled to -1 to 1 across the object's box, so a disc in
                    // an oblong box becomes an ellipse.
                    const double dx = (x - nLeft - nW / 2.0) / (nW / 2.0);
                    const double dy = (y - nTopY - nH / 2.0) / (nH / 2.0);
                    if (dx * dx + dy * dy > 1.0)
                        continue;
                }
                // A checkerboard of nStripe squares: with nStripe = 4, the pixel (5, 0) gives 1 +
                // 0, odd and lighter; (5, 4) gives 1 + 1, even and darker.
                const int nShade = ((x / nStripe + y / nStripe) & 1) ? 18 : -18;
                const int nNoise = int(random.next() & 15) - 8;
                pLine[x] = qRgb(clampByte(qRed(colour) + nShade + nNoise), clampByte(qGreen(colour) + nShade + nNoise),
                                clampByte(qBlue(colour) + nShade - nNoise));
            }
        }
    }
    return image;
}

// Seed, quality and bEmbeddedThumbnail of the description have no effect here.
bool setCameraExif(const QString& strPath, const SCameraPicture& picture)
{
    return writeExif(strPath, picture, QByteArray());
}

bool writeCameraPicture(const QString& strPath, const SCameraPicture& picture)
{
    const QImage scene = cameraScene(picture.size, picture.nSeed);
    const QByteArray baJpeg = encodeJpeg(scene, picture.nQuality);
    if (baJpeg.isEmpty() || !writeBytes(strPath, baJpeg))
        return false;
    // The thumbnail is scaled from the drawn scene, which spares decoding the JPEG. If this step
    // fails, the file stays on disk.
    return writeExif(strPath, picture, picture.bEmbeddedThumbnail ? thumbnailOf(scene) : QByteArray());
}

QStringList writeCameraFolder(const QString& strFolder, int nCount, const QSize& size, int nDistinct)
{
    if (!QDir().mkpath(strFolder))
        return {};
    // Never more scenes than pictures, and at least one: 8 scenes for 3 pictures become 3. An
    // nCount of 0 returns an empty list, the same answer as a failure.
    nDistinct = qBound(1, nDistinct, qMax(1, nCount));
    // Each scene is drawn and encoded once; its copies differ in their Exif.
    QList<QByteArray> lstJpegs;
    QList<QByteArray> lstThumbnails;
    for (int i = 0; i < nDistinct; ++i)
    {
        // Just the encoded bytes outlive the round; a 12 MP scene takes 48 MB, too much to keep
        // for every scene.
        const QImage scene = cameraScene(size, quint32(1000 + i));
        lstJpegs << encodeJpeg(scene, 92);
        lstThumbnails << thumbnailOf(scene);
        if (lstJpegs.last().isEmpty())
            return {};
    }
    QStringList lstPaths;
    const QDateTime first(QDate(2019, 7, 14), QTime(10, 21, 7));
    for (int i = 0; i < nCount; ++i)
    {
        const QString strPath = strFolder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        SCameraPicture picture;
        picture.size = size;
        picture.bEmbeddedThumbnail = (i % 2) == 0;
        // Picture 7 gets 6, picture 15 gets 8, picture 23 gets 6 again. Only the tag turns, not
        // the pixels, and since these numbers are odd, a turned picture has no thumbnail.
        picture.nOrientation = (i % 8) == 7 ? ((i / 8) % 2 ? 8 : 6) : 1;
        picture.taken = first.addSecs(60 * i);
        const int nScene = i % nDistinct;
        const QByteArray baFile =
            withExif(lstJpegs[nScene], picture, picture.bEmbeddedThumbnail ? lstThumbnails[nScene] : QByteArray());
        // Files written before a failure stay in the folder, though the list comes back empty.
        if (baFile.isEmpty() || !writeBytes(strPath, baFile))
            return {};
        lstPaths << strPath;
    }
    return lstPaths;
}
} // namespace tz::bench
