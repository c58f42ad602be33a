#pragma once

// What an import shows of a picture before it is catalogued: the date taken, the camera model and the
// pixel size from its metadata, and the embedded Exif thumbnail decoded as a small upright preview. Read
// by the import list's updater thread for every new picture and by the import settings window; any thread.

#include <QString>

#include <cstddef>

#include "tools/TIfaceContainer.h"

class CFIBitmap;

// Reads the file's metadata through Exiv2; a file Exiv2 does not know gives only its size from its header
// (PNG, ICO, PCX, TGA). *pnDateTaken (FILETIME) becomes 0 first and the DateTimeOriginal when it can be
// read; the model, the size outputs and the preview are set only when found (each output may be null).
// The preview is 32-bit with the top row first and turned and mirrored upright by the Exif orientation;
// for a quarter turn (orientations 5 to 8) the size outputs, when both are given, are exchanged. True when a date taken
// was read; a damaged file gives false and whatever was read before the damage.
bool g_readExifPreview(const QString& strPath, qint64* pnDateTaken, QString* pstrModel, int* pnWidth, int* pnHeight,
                       TIfaceContainer<CFIBitmap>* pPreview);

// The preview of an embedded JPEG thumbnail (the bytes), as g_readExifPreview gives it: FreeImage's load of
// it at its size hint for a preview, upright by the Exif orientation, 32-bit with the top row first; the
// decode itself runs in TurboJPEG where it can. Empty when it does not decode.
TIfaceContainer<CFIBitmap> g_decodeExifThumbnail(const unsigned char* pBytes, size_t nBytes, int nOrientation);
