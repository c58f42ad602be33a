#pragma once

// The editor (frame 3): the frame that hosts the filter panels, the preview and undo. It may refuse a
// close while work is pending, so the frame manager forgets it only when its object goes. Like the viewer
// it sets "__skipWndRestore" before it closes itself to switch frames. GUI thread.

#include "CMainWindow.h"
#include "CmdRequests.h"

namespace EDITOR
{
class CFrame : public CMainWindow
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);

    // Results applied here are recorded for undo.
    bool isUndoSupported() override { return true; }

public slots:
    // The editor's own loading of an open request; the request stays the caller's.
    virtual bool loadImages(const VIEWER::OPEN_DATA* pData);
};
} // namespace EDITOR
