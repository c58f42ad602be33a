#pragma once

// One picture of the import list: what the import window's scan learnt from the file system at once,
// completed later by the background updater. Keyed in the provider by a temporary id (bit 63 set).

#include <QString>

#include "Image/CFIBitmap.h"
#include "tools/TIfaceContainer.h"

struct SImportItemInfo
{
    QString strPath;
    QString strName;
    QString strModel;
    qint64 nCreated = 0;  // FILETIME
    qint64 nModified = 0; // FILETIME
    qint64 nTaken = 0;    // FILETIME; 0 = not read yet
    qint64 nSize = 0;
    int nWidth = 0;  // 0 = not read
    int nHeight = 0; // 0 = not read
    TIfaceContainer<CFIBitmap> preview;
    int nInCatalog = 0;
};
