#pragma once

// Picture files made at test time: pixels drawn with Qt, encoded with FreeImage, metadata set with Exiv2.

#include <QColor>
#include <QImage>
#include <QString>

#include <FreeImage.h>

namespace tz::test
{
// A picture of four solid quadrants (top left, top right, bottom left, bottom right), ARGB32.
QImage quadrantImage(const QSize& size, const QColor& topLeft, const QColor& topRight, const QColor& bottomLeft,
                     const QColor& bottomRight);

// Smooth gradients with fine detail, so that encoders and decoders do the work of a camera picture.
QImage cameraLikeImage(const QSize& size);

// A new 32-bit FreeImage bitmap (bottom row first, as FreeImage keeps it) with the QImage's pixels.
FIBITMAP* freeImageFromQImage(const QImage& image);

// Encodes the picture into strPath; JPEG and BMP are written from a 24-bit copy, GIF from an 8-bit one.
// nFlags are FreeImage's save flags (JPEG: the quality). True on success.
bool writePicture(const QImage& image, const QString& strPath, FREE_IMAGE_FORMAT eFormat, int nFlags = 0);

// Sets "Exif.Image.Orientation" in the file; true on success.
bool setExifOrientation(const QString& strPath, int nOrientation);
// Adds one IPTC keyword to the file; true on success.
bool addIptcKeyword(const QString& strPath, const QString& strKeyword);

// The file's bytes, empty when it cannot be read.
QByteArray fileBytes(const QString& strPath);

// The colour of a pixel of a 32-bit top-down buffer (blue, green, red, alpha), alpha included.
QColor pixelOf(const unsigned char* pBits, int nPitch, int x, int y);
// True when the two colours differ by at most nTolerance in every channel (lossy formats).
bool nearColour(const QColor& a, const QColor& b, int nTolerance = 24);
} // namespace tz::test
