#pragma once

// The rename dialog of a catalogue folder (a disk folder or a tag), run modally over the browser by the
// rename command. As yet it is the window over its folder: checking and renaming come with the rename
// dialog's own work. GUI thread.

#include <QDialog>

#include "Items/CFolderItem.h"

class CRenameWindow : public QDialog
{
    Q_OBJECT

public:
    CRenameWindow(FolderItemContainer folder, QWidget* parent);

    const FolderItemContainer& folder() const { return m_folder; }

private:
    FolderItemContainer m_folder;
};
