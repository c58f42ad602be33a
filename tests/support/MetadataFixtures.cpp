/*
 * Makes and alters picture files at two levels. Header sizes are patched directly in the file's
 * bytes, and bare ICO, PCX and TGA headers are built from zeroed buffers, while Exif, IPTC and XMP
 * go through Exiv2. The metadata setters share one open, read, edit and write cycle that turns
 * exceptions into false; the readers open the file anew, so they report what was really stored.
 */
#include "support/MetadataFixtures.h"

#include <QFile>
#include <QImage>

#include <FreeImage.h>
#include <exiv2/exiv2.hpp>

#include <functional>

#include "support/PictureFixtures.h"
#include "support/TextFiles.h"
#include "tools/CMetadataFile.h"

namespace tz::test
{
namespace
{
void putBig16(QByteArray& ba, int nOffset, int nValue)
{
    ba[nOffset] = char((nValue >> 8) & 0xff);
    ba[nOffset + 1] = char(nValue & 0xff);
}

void putBig32(QByteArray& ba, int nOffset, quint32 nValue)
{
    for (int i = 0; i < 4; ++i)
        ba[nOffset + i] = char((nValue >> (24 - 8 * i)) & 0xff);
}

void putLittle16(QByteArray& ba, int nOffset, int nValue)
{
    ba[nOffset] = char(nValue & 0xff);
    ba[nOffset + 1] = char((nValue >> 8) & 0xff);
}

// Bitwise CRC-32 as PNG uses it: the register starts as all ones and is inverted at the end.
quint32 crc32Of(const QByteArray& ba)
{
    quint32 nCrc = 0xffffffffu;
    for (const char c : ba)
    {
        nCrc ^= quint8(c);
        // 0u - (nCrc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            nCrc = (nCrc >> 1) ^ (0xedb88320u & (0u - (nCrc & 1u)));
    }
    return ~nCrc;
}

// Walks the segments from just after the two-byte start marker until a frame header turns up. A
// byte other than 0xff where a marker is due, or the end of the data, gives false.
bool patchJpeg(QByteArray& ba, int nWidth, int nHeight)
{
    int nPos = 2;
    while (nPos + 9 < ba.size())
    {
        if (quint8(ba[nPos]) != 0xff)
            return false;
        const int nMarker = quint8(ba[nPos + 1]);
        const int nLength = quint8(ba[nPos + 2]) << 8 | quint8(ba[nPos + 3]);
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning), whose contents must not be overwritten.
        if (nMarker >= 0xc0 && nMarker <= 0xcf && nMarker != 0xc4 && nMarker != 0xc8 && nMarker != 0xcc)
        {
            // Marker, length and the precision byte take five bytes; the height then comes before
            // the width.
            putBig16(ba, nPos + 5, nHeight);
            putBig16(ba, nPos + 7, nWidth);
            return true;
        }
        // The stored length counts its own two bytes but not the marker's two: a segment of length
        // 16 moves the position by 18.
        nPos += 2 + nLength;
    }
    return false;
}

bool patchPng(QByteArray& ba, int nWidth, int nHeight)
{
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4.
    if (ba.size() < 33 || ba.mid(12, 4) != "IHDR")
        return false;
    putBig32(ba, 16, quint32(nWidth));
    putBig32(ba, 20, quint32(nHeight));
    // Computed after both sizes are in place. It covers the chunk's type and data, 4 + 13 = 17
    // bytes from offset 12, but not its length field.
    putBig32(ba, 29, crc32Of(ba.mid(12, 17)));
    return true;
}

bool patchGif(QByteArray& ba, int nWidth, int nHeight)
{
    if (ba.size() < 10 || !ba.startsWith("GIF"))
        return false;
    // The sizes follow the six-byte signature and version, low byte first: 300 is stored as 2C 01.
    putLittle16(ba, 6, nWidth);
    putLittle16(ba, 8, nHeight);
    return true;
}

// Runs fnEdit between a read and a write of the file's metadata. The read comes first so that the
// edit works on what the file already holds. Exiv2's errors derive from std::exception and so end
// as false.
bool editMetadata(const QString& strPath, const std::function<void(Exiv2::Image&)>& fnEdit)
{
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        fnEdit(*pImage);
        g_writeMetadata(*pImage);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

// The leading bytes choose the format, not the file's extension. Whatever is neither JPEG nor PNG
// goes to the GIF patch, which checks its own signature; the file is written back only after a
// successful patch.
bool setHeaderPixelSize(const QString& strPath, int nWidth, int nHeight)
{
    QByteArray ba = readFile(strPath);
    bool bPatched = false;
    if (ba.startsWith("\xff\xd8"))
        bPatched = patchJpeg(ba, nWidth, nHeight);
    else if (ba.startsWith("\x89PNG"))
        bPatched = patchPng(ba, nWidth, nHeight);
    else
        bPatched = patchGif(ba, nWidth, nHeight);
    return bPatched && writeFile(strPath, ba);
}

// Room for the 6-byte directory and one 16-byte entry, whatever nCount claims. A side has a single
// byte, so 256 is stored as 0, which is how ICO records it.
QByteArray icoHeader(int nCount, int nFirstWidth, int nFirstHeight)
{
    QByteArray ba(22, '\0');
    putLittle16(ba, 2, 1);
    putLittle16(ba, 4, nCount);
    ba[6] = char(nFirstWidth & 0xff);
    ba[7] = char(nFirstHeight & 0xff);
    return ba;
}

// The bounds are inclusive: a picture 100 pixels wide that starts at nXmin 0 has nXmax 99.
QByteArray pcxHeader(int nXmin, int nYmin, int nXmax, int nYmax, int nBitsPerPixel)
{
    QByteArray ba(128, '\0');
    ba[0] = 10;
    ba[1] = 5;
    ba[2] = 1;
    ba[3] = char(nBitsPerPixel);
    putLittle16(ba, 4, nXmin);
    putLittle16(ba, 6, nYmin);
    putLittle16(ba, 8, nXmax);
    putLittle16(ba, 10, nYmax);
    return ba;
}

// Fields left at zero mean no identification text and no colour map; the depth is fixed at 24
// bits.
QByteArray tgaHeader(int nImageType, int nWidth, int nHeight)
{
    QByteArray ba(18, '\0');
    ba[2] = char(nImageType);
    putLittle16(ba, 12, nWidth);
    putLittle16(ba, 14, nHeight);
    ba[16] = 24;
    return ba;
}

// Indexing by key finds the tag or creates it, so an existing tag is replaced, and a key listed
// twice keeps its last value.
bool setExifValues(const QString& strPath, const QList<QPair<QByteArray, QByteArray>>& lstValues)
{
    return editMetadata(strPath,
                        [&lstValues](Exiv2::Image& image)
                        {
                            for (const auto& value : lstValues)
                                image.exifData()[value.first.toStdString()] = value.second.toStdString();
                        });
}

bool setExifThumbnail(const QString& strPath, const QByteArray& baJpeg)
{
    return editMetadata(strPath,
                        [&baJpeg](Exiv2::Image& image)
                        {
                            Exiv2::ExifThumb thumb(image.exifData());
                            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(baJpeg.constData()),
                                                   long(baJpeg.size()));
                        });
}

bool setXpKeywords(const QString& strPath, const QString& strText)
{
    QByteArray baBytes;
    // QString yields UTF-16 units, so a character outside the basic plane goes in as its two
    // surrogates. Each unit is written low byte first: A becomes 41 00.
    for (const QChar c : strText)
    {
        baBytes.append(char(c.unicode() & 0xff));
        baBytes.append(char(c.unicode() >> 8));
    }
    baBytes.append(2, '\0');
    return editMetadata(strPath,
                        [&baBytes](Exiv2::Image& image)
                        {
                            Exiv2::DataValue value(Exiv2::unsignedByte);
                            value.read(reinterpret_cast<const Exiv2::byte*>(baBytes.constData()), long(baBytes.size()));
                            image.exifData().add(Exiv2::ExifKey("Exif.Image.XPKeywords"), &value);
                        });
}

bool setIptcKeywords(const QString& strPath, const QList<QByteArray>& lstKeywords, bool bUtf8Marker)
{
    return editMetadata(strPath,
                        [&](Exiv2::Image& image)
                        {
                            // Starts from an empty set that replaces the file's whole IPTC data,
                            // so other IPTC fields go along with the old keywords.
                            Exiv2::IptcData iptc;
                            if (bUtf8Marker)
                                iptc["Iptc.Envelope.CharacterSet"] = std::string("\033%G");
                            for (const QByteArray& baKeyword : lstKeywords)
                            {
                                Exiv2::StringValue value(baKeyword.toStdString());
                                // The keyword field is repeatable: add appends a further entry,
                                // where indexing by key would keep overwriting a single one.
                                iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
                            }
                            image.setIptcData(iptc);
                        });
}

QList<QByteArray> iptcKeywords(const QString& strPath)
{
    QList<QByteArray> lstKeywords;
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        for (const Exiv2::Iptcdatum& datum : pImage->iptcData())
            if (datum.key() == "Iptc.Application2.Keywords")
                lstKeywords << QByteArray::fromStdString(datum.toString());
    }
    catch (const std::exception&)
    {
        return {QByteArrayLiteral("ERROR")};
    }
    return lstKeywords;
}

// An unreadable file gives the same empty result as a missing field, unlike the keyword reader
// with its ERROR entry.
QByteArray iptcCharacterSet(const QString& strPath)
{
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        const auto it = pImage->iptcData().findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
        if (it != pImage->iptcData().end())
            return QByteArray::fromStdString(it->toString());
    }
    catch (const std::exception&)
    {
    }
    return QByteArray();
}

QByteArray jpegBytes(int nWidth, int nHeight)
{
    FIBITMAP* pBitmap =
        freeImageFromQImage(quadrantImage(QSize(nWidth, nHeight), Qt::red, Qt::green, Qt::blue, Qt::white));
    // FreeImage's JPEG writer does not take 32-bit pictures, so the alpha channel is dropped
    // first.
    FIBITMAP* p24 = FreeImage_ConvertTo24Bits(pBitmap);
    FreeImage_Unload(pBitmap);
    FIMEMORY* pMemory = FreeImage_OpenMemory();
    QByteArray baResult;
    if (FreeImage_SaveToMemory(FIF_JPEG, p24, pMemory, 90))
    {
        BYTE* pData = nullptr;
        DWORD nSize = 0;
        // The pointer obtained belongs to the memory stream, so the bytes are copied into the
        // result before the stream is closed.
        if (FreeImage_AcquireMemory(pMemory, &pData, &nSize))
            baResult = QByteArray(reinterpret_cast<const char*>(pData), int(nSize));
    }
    FreeImage_CloseMemory(pMemory);
    FreeImage_Unload(p24);
    return baResult;
}
} // namespace tz::test

namespace tz::test
{
bool setXmpValues(const QString& strPath, const QList<QPair<QByteArray, QByteArray>>& lstValues)
{
    return editMetadata(strPath,
                        [&](Exiv2::Image& image)
                        {
                            Exiv2::XmpData& xmp = image.xmpData();
                            for (const auto& value : lstValues)
                                xmp[value.first.toStdString()] = value.second.toStdString();
                        });
}

bool setXmpPacket(const QString& strPath, const QByteArray& baPacket)
{
    return editMetadata(strPath,
                        [&](Exiv2::Image& image)
                        {
                            image.setXmpPacket(baPacket.toStdString());
                            // Makes Exiv2 write the packet text itself instead of serialising its
                            // parsed properties over it.
                            image.writeXmpFromPacket(true);
                        });
}

QMap<QByteArray, QByteArray> xmpValues(const QString& strPath)
{
    QMap<QByteArray, QByteArray> values;
    try
    {
        auto pImage = Exiv2::ImageFactory::open(QFile::encodeName(strPath).toStdString());
        g_readMetadata(*pImage);
        for (const Exiv2::Xmpdatum& datum : pImage->xmpData())
            values.insert(QByteArray::fromStdString(datum.key()), QByteArray::fromStdString(datum.toString()));
    }
    catch (const std::exception&)
    {
        // Properties read before the failure stay in the map beside this key, so test for ERROR
        // before relying on the rest.
        values.insert(QByteArrayLiteral("ERROR"), QByteArray());
    }
    return values;
}
} // namespace tz::test
