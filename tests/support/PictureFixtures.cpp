/*
 * Draws test images in memory, turns them into picture files and reads files and pixels back for
 * comparison. An image goes through writePicture, which copies it into a FreeImage bitmap, lowers
 * the colour depth for some formats and saves it. The two metadata functions reopen a file that
 * already exists, so they come after writePicture. Nothing is kept between calls, and failures to
 * save or to set metadata come back as false.
 */
#include "support/PictureFixtures.h"

#include <QFile>
#include <QPainter>

#include <exiv2/exiv2.hpp>

#include <cstring>

#include "tools/CMetadataFile.h"

namespace tz::test
{
QImage cameraLikeImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
    {
        QRgb* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The ratio stays below 255 because x is less than the width. In a 100 x 100 image, pixel
        // (50, 5) gets red 127 ^ 5 = 122, green 12 ^ 2 = 14 and blue 55.
        for (int x = 0; x < size.width(); ++x)
            pLine[x] = qRgb((x * 255 / size.width()) ^ (y & 7), (y * 255 / size.height()) ^ (x & 15), (x + y) & 0xFF);
    }
    return image;
}

QImage quadrantImage(const QSize& size, const QColor& topLeft, const QColor& topRight, const QColor& bottomLeft,
                     const QColor& bottomRight)
{
    QImage image(size, QImage::Format_ARGB32);
    // An odd size gives the extra column or row to the right and bottom: a width of 5 is split
    // into 2 and 3.
    const int nHalfW = size.width() / 2;
    const int nHalfH = size.height() / 2;
    QPainter painter(&image);
    // Source mode replaces the pixels, alpha included. Blending would mix a translucent colour
    // with the new image's uninitialised contents.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, nHalfW, nHalfH, topLeft);
    painter.fillRect(nHalfW, 0, size.width() - nHalfW, nHalfH, topRight);
    painter.fillRect(0, nHalfH, nHalfW, size.height() - nHalfH, bottomLeft);
    painter.fillRect(nHalfW, nHalfH, size.width() - nHalfW, size.height() - nHalfH, bottomRight);
    return image;
}

// The caller owns the returned bitmap and has to release it with FreeImage_Unload.
FIBITMAP* freeImageFromQImage(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    FIBITMAP* pBitmap = FreeImage_Allocate(image.width(), image.height(), 32);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(FreeImage_GetScanLine(pBitmap, image.height() - 1 - y), image.constScanLine(y),
                    size_t(4 * image.width()));
    return pBitmap;
}

bool writePicture(const QImage& image, const QString& strPath, FREE_IMAGE_FORMAT eFormat, int nFlags)
{
    FIBITMAP* pBitmap = freeImageFromQImage(image);
    if (eFormat == FIF_JPEG || eFormat == FIF_BMP)
    {
        // Each conversion makes a new bitmap, so the one it came from is unloaded here.
        FIBITMAP* p24 = FreeImage_ConvertTo24Bits(pBitmap);
        FreeImage_Unload(pBitmap);
        pBitmap = p24;
    }
    else if (eFormat == FIF_GIF)
    {
        FIBITMAP* p24 = FreeImage_ConvertTo24Bits(pBitmap);
        FreeImage_Unload(pBitmap);
        pBitmap = FreeImage_ColorQuantize(p24, FIQ_WUQUANT);
        FreeImage_Unload(p24);
    }
    const bool bSaved = FreeImage_Save(eFormat, pBitmap, QFile::encodeName(strPath).constData(), nFlags);
    FreeImage_Unload(pBitmap);
    return bSaved;
}

bool setExifOrientation(const QString& strPath, int nOrientation)
{
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        // The cast picks Exif's unsigned short type. The range is not checked, and an absent key
        // is added.
        pImage->exifData()["Exif.Image.Orientation"] = uint16_t(nOrientation);
        g_writeMetadata(*pImage);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool addIptcKeyword(const QString& strPath, const QString& strKeyword)
{
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        // This is a copy, so the change reaches the image through setIptcData. Keywords may
        // repeat: add() appends one beside those already present.
        Exiv2::IptcData iptc = pImage->iptcData();
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::string);
        value->read(strKeyword.toStdString());
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), value.get());
        pImage->setIptcData(iptc);
        g_writeMetadata(*pImage);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// An empty file gives the same result as an unreadable one.
QByteArray fileBytes(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QColor pixelOf(const unsigned char* pBits, int nPitch, int x, int y)
{
    // With a pitch of 16, pixel (2, 1) starts at byte 16 + 8 = 24, and its red is at byte 26.
    const unsigned char* p = pBits + y * nPitch + 4 * x;
    return QColor(p[2], p[1], p[0], p[3]);
}

bool nearColour(const QColor& a, const QColor& b, int nTolerance)
{
    // The limit is inclusive and applies to each channel separately: with 24, 200 matches 224 but
    // not 225.
    return qAbs(a.red() - b.red()) <= nTolerance && qAbs(a.green() - b.green()) <= nTolerance &&
           qAbs(a.blue() - b.blue()) <= nTolerance && qAbs(a.alpha() - b.alpha()) <= nTolerance;
}
} // namespace tz::test
