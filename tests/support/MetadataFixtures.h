#pragma once

// Picture files for the catalogue's readers: small files whose headers claim another size, the header
// records of the formats read without Exiv2, and metadata (Exif texts, the embedded thumbnail, XP and IPTC
// keywords) set with Exiv2 in one write.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace tz::test
{
// Rewrites the pixel size recorded in a JPEG (its first frame header), PNG (IHDR, checksum recomputed) or
// GIF (logical screen) file and leaves the pixels alone: readers that measure headers see a large picture
// in a small file. False when the file is none of those or has no such header.
bool setHeaderPixelSize(const QString& strPath, int nWidth, int nHeight);

// Header records of the formats the catalogue measures itself (little-endian words as the formats have).
QByteArray icoHeader(int nCount, int nFirstWidth, int nFirstHeight);
QByteArray pcxHeader(int nXmin, int nYmin, int nXmax, int nYmax, int nBitsPerPixel = 8);
QByteArray tgaHeader(int nImageType, int nWidth, int nHeight);

// Exif values by key, each read by Exiv2 from the bytes as the tag's own type ("2009:05:12 14:03:59", "6").
bool setExifValues(const QString& strPath, const QList<QPair<QByteArray, QByteArray>>& lstValues);
// Embeds the bytes as the Exif JPEG thumbnail.
bool setExifThumbnail(const QString& strPath, const QByteArray& baJpeg);
// "Exif.Image.XPKeywords" as Windows writes it: UTF-16LE with a terminating zero unit.
bool setXpKeywords(const QString& strPath, const QString& strText);
// Replaces every IPTC keyword by the raw byte strings given; with bUtf8Marker the envelope's character set
// is set to UTF-8 (ESC % G).
bool setIptcKeywords(const QString& strPath, const QList<QByteArray>& lstKeywords, bool bUtf8Marker = false);
// The raw bytes of every "Iptc.Application2.Keywords", in file order; one "ERROR" entry when unreadable.
QList<QByteArray> iptcKeywords(const QString& strPath);
// The text of "Iptc.Envelope.CharacterSet", empty when there is none.
QByteArray iptcCharacterSet(const QString& strPath);
// Sets XMP properties by key ("Xmp.dc.title", "Xmp.xmp.Rating"), each value read as the property's type.
bool setXmpValues(const QString& strPath, const QList<QPair<QByteArray, QByteArray>>& lstValues);
// Stores the packet as it is (the way cameras write theirs, vendor namespaces among them).
bool setXmpPacket(const QString& strPath, const QByteArray& baPacket);
// Every XMP property of the file as key -> text; one "ERROR" key when the file cannot be read.
QMap<QByteArray, QByteArray> xmpValues(const QString& strPath);
// A JPEG of that size made with FreeImage, as bytes.
QByteArray jpegBytes(int nWidth, int nHeight);
} // namespace tz::test
