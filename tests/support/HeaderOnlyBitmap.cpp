#include "support/HeaderOnlyBitmap.h"

#include <QByteArray>

namespace tz::test
{
FIBITMAP* headerOnlyBitmap(int nWidth, int nHeight)
{
    // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes), little-endian, uncompressed.
    QByteArray header(54, '\0');
    auto put = [&header](int nOffset, quint32 nValue, int nBytes)
    {
        for (int i = 0; i < nBytes; ++i)
            header[nOffset + i] = char((nValue >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(10, 54, 4); // offset of the pixels
    put(14, 40, 4); // size of the info header
    put(18, quint32(nWidth), 4);
    put(22, quint32(nHeight), 4);
    put(26, 1, 2);  // planes
    put(28, 32, 2); // bits per pixel
    FIMEMORY* pMemory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(header.data()), DWORD(header.size()));
    FIBITMAP* pBitmap = FreeImage_LoadFromMemory(FIF_BMP, pMemory, FIF_LOAD_NOPIXELS);
    FreeImage_CloseMemory(pMemory);
    return pBitmap;
}
} // namespace tz::test
