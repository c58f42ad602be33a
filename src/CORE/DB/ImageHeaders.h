#pragma once

// Picture sizes read straight from a file's header, for the formats the metadata library does not measure
// (icons, PCX) and the ones whose size is wanted without it, and from a JPEG held in memory (the embedded
// Exif thumbnail). Each reader looks at one fixed header and never decodes pixels; the outputs are written
// only on success. Any thread may call them.

#include <QByteArray>
#include <QString>

#include <FreeImage.h>

bool g_readPngSize(const QString& strPath, int* pnWidth, int* pnHeight);
// The first entry of the directory; an entry of 256 pixels (stored as 0) is not readable.
bool g_readIcoSize(const QString& strPath, int* pnWidth, int* pnHeight);
// Readable when at least one of the two sides is above 0 (the other may come out 0 or negative).
bool g_readPcxSize(const QString& strPath, int* pnWidth, int* pnHeight);
bool g_readTgaSize(const QString& strPath, int* pnWidth, int* pnHeight);
// A stream that ends after its frame header still gives its size; on a decoder error both outputs are 0.
bool g_readJpegSize(const unsigned char* pBytes, unsigned long nBytes, int* pnWidth, int* pnHeight);
// The reader of the format (ICO, PCX, PNG, TARGA); false for any other format.
bool g_readHeaderSize(FREE_IMAGE_FORMAT eFormat, const QString& strPath, int* pnWidth, int* pnHeight);
// The same over the file's first bytes that the caller read (at least g_headerSizeBytes of the format).
bool g_readHeaderBytesSize(FREE_IMAGE_FORMAT eFormat, const QByteArray& baHeader, int* pnWidth, int* pnHeight);
// How many bytes of the file's start the format's reader looks at; 0 for a format without a reader.
int g_headerSizeBytes(FREE_IMAGE_FORMAT eFormat);
