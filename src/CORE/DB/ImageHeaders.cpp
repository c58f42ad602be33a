/*
 * Measures pictures without decoding them: PNG, ICO, PCX and TGA from the first bytes of the file,
 * JPEG from a stream in memory through TurboJPEG. The path functions read exactly the bytes a
 * format needs and hand them to the same parser that serves callers who already hold the bytes.
 * Each parser checks the length first, then the format's marks, and only then writes the size
 * through store. The lengths 32, 8, 128 and 18 stand in the parsers, in the path functions and in
 * g_headerSizeBytes, and must change together.
 */
#include "DB/ImageHeaders.h"

#include <QByteArray>
#include <QFile>

#include <turbojpeg.h>

namespace
{
// Exactly nBytes from the start of the file; empty when the path is null, the file does not open or it
// is shorter.
QByteArray readHeader(const QString& strPath, int nBytes)
{
    if (strPath.isEmpty())
        return QByteArray();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray baHeader = file.read(nBytes);
    // A short read becomes an empty array, which fails the length check of each parser, so the
    // path functions need no error branch.
    return baHeader.size() == nBytes ? baHeader : QByteArray();
}

// The cast to quint8 matters where char is signed: byte 0x89 would otherwise widen to 0xFFFFFF89
// and spoil the shifted sums below. The offset is not checked here; callers test the array's
// length first.
quint32 byteAt(const QByteArray& ba, int nOffset)
{
    return quint8(ba[nOffset]);
}

quint32 bigEndian32(const QByteArray& ba, int nOffset)
{
    return byteAt(ba, nOffset) << 24 | byteAt(ba, nOffset + 1) << 16 | byteAt(ba, nOffset + 2) << 8 |
           byteAt(ba, nOffset + 3);
}

// The low byte comes first: bytes 40 01 (hex) give 0x0140, which is 320.
quint16 littleEndian16(const QByteArray& ba, int nOffset)
{
    return quint16(byteAt(ba, nOffset) | byteAt(ba, nOffset + 1) << 8);
}

// Either output pointer may be null when the caller wants one side only. The constant true lets a
// parser end with this call.
bool store(int nWidth, int nHeight, int* pnWidth, int* pnHeight)
{
    if (pnWidth)
        *pnWidth = nWidth;
    if (pnHeight)
        *pnHeight = nHeight;
    return true;
}
} // namespace

namespace
{
bool readPngHeader(const QByteArray& baHeader, int* pnWidth, int* pnHeight)
{
    if (baHeader.size() < 32)
        return false;
    // The array has no terminating zero, so its length of 8 must be passed along when it is
    // wrapped below.
    static const char s_signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (!baHeader.startsWith(QByteArray(s_signature, 8)) || baHeader.mid(12, 4) != "IHDR" ||
        bigEndian32(baHeader, 8) != 13)
        return false;
    return store(int(bigEndian32(baHeader, 16)), int(bigEndian32(baHeader, 20)), pnWidth, pnHeight);
}

bool readIcoHeader(const QByteArray& baHeader, int* pnWidth, int* pnHeight)
{
    if (baHeader.size() < 8)
        return false;
    if (littleEndian16(baHeader, 0) != 0 || littleEndian16(baHeader, 2) != 1 || littleEndian16(baHeader, 4) == 0 ||
        byteAt(baHeader, 6) == 0 || byteAt(baHeader, 7) == 0)
        return false;
    return store(int(byteAt(baHeader, 6)), int(byteAt(baHeader, 7)), pnWidth, pnHeight);
}

bool readPcxHeader(const QByteArray& baHeader, int* pnWidth, int* pnHeight)
{
    if (baHeader.size() < 128)
        return false;
    const quint32 nBits = byteAt(baHeader, 3);
    if (byteAt(baHeader, 0) != 10 || byteAt(baHeader, 1) > 5 || !(nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8))
        return false;
    // The header stores inclusive corners, hence the + 1: a left edge of 0 and a right edge of 639
    // give 640.
    const int nWidth = int(littleEndian16(baHeader, 8)) - int(littleEndian16(baHeader, 4)) + 1;
    const int nHeight = int(littleEndian16(baHeader, 10)) - int(littleEndian16(baHeader, 6)) + 1;
    if (nWidth <= 0 && nHeight <= 0)
        return false;
    return store(nWidth, nHeight, pnWidth, pnHeight);
}

bool readTgaHeader(const QByteArray& baHeader, int* pnWidth, int* pnHeight)
{
    if (baHeader.size() < 18)
        return false;
    // TGA has no signature at its start, so a known image type and a positive size are the whole
    // test; the caller must already expect this format.
    switch (byteAt(baHeader, 2))
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
    case 32:
    case 33:
        break;
    default:
        return false;
    }
    // Read as signed 16-bit values, so a stored 40000 becomes -25536 and is refused below.
    const int nWidth = qint16(littleEndian16(baHeader, 12));
    const int nHeight = qint16(littleEndian16(baHeader, 14));
    if (nWidth < 1 || nHeight < 1)
        return false;
    return store(nWidth, nHeight, pnWidth, pnHeight);
}
} // namespace

bool g_readPngSize(const QString& strPath, int* pnWidth, int* pnHeight)
{
    return readPngHeader(readHeader(strPath, 32), pnWidth, pnHeight);
}

bool g_readIcoSize(const QString& strPath, int* pnWidth, int* pnHeight)
{
    return readIcoHeader(readHeader(strPath, 8), pnWidth, pnHeight);
}

bool g_readPcxSize(const QString& strPath, int* pnWidth, int* pnHeight)
{
    return readPcxHeader(readHeader(strPath, 128), pnWidth, pnHeight);
}

bool g_readTgaSize(const QString& strPath, int* pnWidth, int* pnHeight)
{
    return readTgaHeader(readHeader(strPath, 18), pnWidth, pnHeight);
}

bool g_readJpegSize(const unsigned char* pBytes, unsigned long nBytes, int* pnWidth, int* pnHeight)
{
    int nWidth = 0;
    int nHeight = 0;
    bool bRead = false;
    if (pBytes && nBytes > 0)
    {
        if (tjhandle hDecoder = tjInitDecompress())
        {
            int nSubsampling = 0;
            int nColourSpace = 0;
            bRead = tjDecompressHeader3(hDecoder, pBytes, nBytes, &nWidth, &nHeight, &nSubsampling, &nColourSpace) == 0;
            tjDestroy(hDecoder);
        }
    }
    // A failed call may have left a value behind; both are cleared so that no half-read size gets
    // out. The same path serves null or empty input and a decoder that could not be created.
    if (!bRead)
        nWidth = nHeight = 0;
    store(nWidth, nHeight, pnWidth, pnHeight);
    return bRead;
}

int g_headerSizeBytes(FREE_IMAGE_FORMAT eFormat)
{
    switch (eFormat)
    {
    case FIF_ICO:
        return 8;
    case FIF_PCX:
        return 128;
    case FIF_PNG:
        return 32;
    case FIF_TARGA:
        return 18;
    default:
        return 0;
    }
}

// Extra bytes after the header do no harm, since the parsers look only at fixed offsets; too few
// bytes give false.
bool g_readHeaderBytesSize(FREE_IMAGE_FORMAT eFormat, const QByteArray& baHeader, int* pnWidth, int* pnHeight)
{
    switch (eFormat)
    {
    case FIF_ICO:
        return readIcoHeader(baHeader, pnWidth, pnHeight);
    case FIF_PCX:
        return readPcxHeader(baHeader, pnWidth, pnHeight);
    case FIF_PNG:
        return readPngHeader(baHeader, pnWidth, pnHeight);
    case FIF_TARGA:
        return readTgaHeader(baHeader, pnWidth, pnHeight);
    default:
        return false;
    }
}

bool g_readHeaderSize(FREE_IMAGE_FORMAT eFormat, const QString& strPath, int* pnWidth, int* pnHeight)
{
    switch (eFormat)
    {
    case FIF_ICO:
        return g_readIcoSize(strPath, pnWidth, pnHeight);
    case FIF_PCX:
        return g_readPcxSize(strPath, pnWidth, pnHeight);
    case FIF_PNG:
        return g_readPngSize(strPath, pnWidth, pnHeight);
    case FIF_TARGA:
        return g_readTgaSize(strPath, pnWidth, pnHeight);
    default:
        return false;
    }
}
