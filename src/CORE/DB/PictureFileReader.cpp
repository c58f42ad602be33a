#include "DB/PictureFileReader.h"

#include <exiv2/error.hpp>

#include <exception>

#include "tools/CMetadataFile.h"

// The program's file class, opened on the first open and kept open: a later open starts again at the
// beginning, a close leaves the file open for the next reader. The file closes with the object.
class CPictureFileReader::CSharedIo : public Exiv2::WFileIo
{
public:
    explicit CSharedIo(const QString& strPath) : Exiv2::WFileIo(strPath) {}
    ~CSharedIo() override { Exiv2::FileIo::close(); }

    using Exiv2::FileIo::open;
    int open() override
    {
        if (isopen())
            return seek(0L, Exiv2::BasicIo::beg);
        return Exiv2::FileIo::open();
    }
    int close() override { return 0; }
};

namespace
{
// FreeImage's reading callbacks over the shared file.
using TSharedIo = Exiv2::BasicIo;

unsigned DLL_CALLCONV readProc(void* pBuffer, unsigned nSize, unsigned nCount, fi_handle hHandle)
{
    if (nSize == 0)
        return 0;
    auto* pIo = static_cast<TSharedIo*>(hHandle);
    const long nRead = pIo->read(static_cast<Exiv2::byte*>(pBuffer), long(nSize) * long(nCount));
    return nRead > 0 ? unsigned(nRead) / nSize : 0;
}

unsigned DLL_CALLCONV writeProc(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV seekProc(fi_handle hHandle, long nOffset, int nOrigin)
{
    auto* pIo = static_cast<TSharedIo*>(hHandle);
    const Exiv2::BasicIo::Position ePosition = nOrigin == SEEK_SET   ? Exiv2::BasicIo::beg
                                               : nOrigin == SEEK_CUR ? Exiv2::BasicIo::cur
                                                                     : Exiv2::BasicIo::end;
    return pIo->seek(nOffset, ePosition);
}

long DLL_CALLCONV tellProc(fi_handle hHandle)
{
    return static_cast<TSharedIo*>(hHandle)->tell();
}
} // namespace

CPictureFileReader::CPictureFileReader(const QString& strPath)
    : m_strPath(strPath), m_pOwnedIo(std::make_unique<CSharedIo>(strPath))
{
    m_pIo = m_pOwnedIo.get();
    g_initMetadataLibrary();
    m_bOpen = !strPath.isEmpty() && m_pIo->open() == 0;
}

CPictureFileReader::~CPictureFileReader() = default;

bool CPictureFileReader::isOpen() const
{
    return m_bOpen;
}

FREE_IMAGE_FORMAT CPictureFileReader::freeImageFormat()
{
    if (!m_bOpen)
        return FIF_UNKNOWN;
    if (!m_bFormatKnown)
    {
        FreeImageIO io{readProc, writeProc, seekProc, tellProc};
        if (m_pIo->open() == 0)
            m_eFormat = FreeImage_GetFileTypeFromHandle(&io, static_cast<fi_handle>(m_pIo), 0);
        m_bFormatKnown = true;
    }
    return m_eFormat;
}

int CPictureFileReader::metadataType()
{
    if (!m_bOpen)
        return Exiv2::ImageType::none;
    if (m_nMetadataType < 0)
    {
        m_nMetadataType = Exiv2::ImageType::none;
        if (m_pImage.get())
            m_nMetadataType = m_pImage->imageType();
        else
        {
            try
            {
                m_nMetadataType = Exiv2::ImageFactory::getType(*m_pIo);
            }
            catch (const std::exception&) // Exiv2::AnyError among them
            {
            }
        }
    }
    return m_nMetadataType;
}

Exiv2::Image* CPictureFileReader::metadataImage()
{
    if (m_pImage.get() || !m_pOwnedIo || metadataType() == Exiv2::ImageType::none)
        return m_pImage.get();
    try
    {
        // From here on the image owns the file; it stays open for the other readers as long as the image.
        Exiv2::BasicIo::AutoPtr io(m_pOwnedIo.release());
        m_pImage = Exiv2::ImageFactory::open(io);
    }
    catch (const std::exception&) // Exiv2::AnyError among them: a file Exiv2 cannot open has no metadata
    {
    }
    if (!m_pImage.get())
        m_pIo = nullptr;
    return m_pImage.get();
}

QByteArray CPictureFileReader::header(int nBytes)
{
    if (!m_bOpen || !m_pIo || nBytes <= 0 || m_pIo->open() != 0)
        return QByteArray();
    QByteArray baHeader(nBytes, '\0');
    const long nRead = m_pIo->read(reinterpret_cast<Exiv2::byte*>(baHeader.data()), nBytes);
    baHeader.truncate(nRead > 0 ? int(nRead) : 0);
    return baHeader;
}
