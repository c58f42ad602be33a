#pragma once

// The data records of the commands that the content provider runs on the command bus. The caller builds
// them on its stack and the command reads them during the synchronous call only.

#include <QSet>
#include <QString>

#include "Items/CFolderItem.h"

// Command 2003: show the folder in the browser and select it; with bStartEditor the tree opens its
// in-place name editor on it.
struct SSelectFolderData
{
    FolderItemContainer folder;
    bool bStartEditor = false;
    QSet<quint64> setImages; // pictures to select; the provider leaves it empty
};

// Command 17: pictures dropped onto a file-system folder; the import process window copies or moves them
// as the drag text says.
struct SImportProcessRequest
{
    quint64 nFolderId = 0;
    QString strDragText;
};
