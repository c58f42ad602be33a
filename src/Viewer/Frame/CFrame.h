#pragma once

// The viewer (frame 2): one picture at full size with zoom, navigator, film strip and metadata. Before it
// closes itself to switch to another frame it sets "__skipWndRestore", so that the frame manager brings
// nothing back. GUI thread.

#include <QString>

#include "DB/COvideraDB.h"
#include "Viewer/Frame/CFrame_Base.h"

namespace VIEWER
{
class CFrame : public CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);

    bool loadImages(const VIEWER::OPEN_DATA* pData) override;
    // The kind (COvideraDB::DB_FOLDER_TYPES) of the last folder shown; 9 when none. Command 32 reads it.
    int folderType() const { return m_eFolderType; }
    // The names of the folders shown, joined with " + " (empty for kinds without a folder phrase).
    QString folderNames() const { return m_sFolderNames; }

protected:
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override;
};
} // namespace VIEWER
