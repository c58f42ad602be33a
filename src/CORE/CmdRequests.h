#pragma once

// The data records of the commands that the content provider runs on the command bus. The caller builds
// them on its stack and the command reads them during the synchronous call only.

#include <QSet>
#include <QString>
#include <QStringList>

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

// Commands 8 and 10: an import. Kinds: 0 folders or drive roots (a drive arrival gives its mount root),
// 1 search the paths in the scan window, 2 and 3 a device by its id (paths[0]), 4, 7 and 8 a device the
// user chooses (no paths), 5 and 6 nothing. Every creator sets the kind.
struct SImportRequest
{
    int nKind = 5;
    QStringList lstPaths;
};
