#pragma once

// The browser's navigators (the folder, album and tag trees, the date navigator and the file-hosting
// archive tree) as the browser window and the commands reach them without knowing their kind. A pure
// interface: navigators are widgets, owned and destroyed as such. Every navigator also declares the
// signal signal_foldersSelected(QVariant) carrying a FoldersList. GUI thread.

#include <QVariant>

#include "Items/CFolderItem.h"

class CTreeNavigator
{
public:
    // Shows the folder's row or cell and selects it: bReplace drops the selection first, bEdit opens the
    // inline editor on it, bReload reloads its parent's children when its row is missing. True when it
    // was selected or a request was left pending.
    virtual bool selectFolder(const FolderItemContainer& folder, bool bReplace, bool bEdit, bool bReload) = 0;
    // The COvideraDB::DB_FOLDER_TYPES of the folders shown.
    virtual int folderType() = 0;
    // Deselects everything without announcing an empty selection.
    virtual void clearSelection() = 0;
    // Re-reads what the navigator shows; the trees keep this default, the date navigator overrides it.
    virtual void refresh() {}
    // Re-applies a state of the same navigator's saveState(); false when the value is not usable.
    virtual bool restoreState(const QVariant& state) = 0;
    virtual QVariant saveState() = 0;
    virtual bool isVisible() = 0;

protected:
    ~CTreeNavigator() = default;
};
