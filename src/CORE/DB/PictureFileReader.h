#pragma once

// A picture file opened once for everything that cataloguing reads of it: its FreeImage format by content,
// the metadata library's type and metadata, and the first bytes for the header readers. Each of those
// readers would otherwise open the file anew (four or five opens per picture); here they share one open
// file, which every read starts again from its beginning. Reading only: nothing is ever written through it.
// One thread at a time; the Exiv2 calls throw Exiv2::AnyError, which the caller catches.

#include <QByteArray>
#include <QString>

#include <FreeImage.h>
#include <exiv2/image.hpp>

#include <memory>

class CPictureFileReader
{
public:
    explicit CPictureFileReader(const QString& strPath);
    ~CPictureFileReader();
    CPictureFileReader(const CPictureFileReader&) = delete;
    CPictureFileReader& operator=(const CPictureFileReader&) = delete;

    // Whether the file could be opened for reading.
    bool isOpen() const;
    // FreeImage's format of the content; FIF_UNKNOWN when it does not know it or the file is not open.
    FREE_IMAGE_FORMAT freeImageFormat();
    // Exiv2's image type of the content (Exiv2::ImageType::jpeg, ...); Exiv2::ImageType::none when it does
    // not know the file. Never throws.
    int metadataType();
    // The metadata library's image over the open file, with its metadata not read yet
    // (g_readMetadata); null when the library does not know the file. The image lives as long as the
    // reader. Never throws.
    Exiv2::Image* metadataImage();
    // Up to nBytes from the start of the file.
    QByteArray header(int nBytes);

private:
    class CSharedIo;
    QString m_strPath;
    // Owned here until the image takes it; then the image's.
    std::unique_ptr<CSharedIo> m_pOwnedIo;
    CSharedIo* m_pIo = nullptr;
    Exiv2::Image::AutoPtr m_pImage;
    bool m_bOpen = false;
    bool m_bFormatKnown = false;
    FREE_IMAGE_FORMAT m_eFormat = FIF_UNKNOWN;
    int m_nMetadataType = -1;
};
