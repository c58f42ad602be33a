#pragma once

// The data records of the commands that travel as the untyped data of the command bus. The caller builds
// them on its stack and the command reads them during the synchronous call only (a command that replaces
// a request's picture list says so).

#include <QSet>
#include <QString>
#include <QStringList>

#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"
#include "Items/CMetaFolder.h"
#include "QLM.h"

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

// Command 12: the web services. Kinds: 0 upload the pictures to the photo-hosting service, 1 to the
// file-hosting service, 2 open the list of the files stored on the file-hosting service, 5 sign in only.
// The kind becomes the operation of the upload process.
struct SServicesRequest
{
    QList<ImageItemContainer> lstImages;
    int nKind = 0;
};

namespace VIEWER
{
// Commands 2 and 4 to 7: what the viewer, the editor or the slide show opens, and where to go back to.
// The list view fills the meta folder, appends the pictures and sets the current one (-1: none).
struct OPEN_DATA
{
    QLM::FRAMEID eBackFrame = QLM::FRAME_BROWSER;
    MetaFolderContainer flMetaBack;
    QList<ImageItemContainer> lstImages;
    int nCurrent = 0;
    bool bSkipWndRestore = false;
};
} // namespace VIEWER
