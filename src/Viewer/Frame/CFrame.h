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
    // The kind of the folder shown.
    COvideraDB::DB_FOLDER_TYPES folderType() const { return m_eFolderType; }
    // The caption kept for the folders shown (an album's or tag's name).
    QString folderName() const { return m_strFolderName; }

protected:
    COvideraDB::DB_FOLDER_TYPES m_eFolderType = COvideraDB::FT_DESKTOP;
    QString m_strFolderName;
};
} // namespace VIEWER
