#pragma once

// The common base of the frames that show the pictures of an open request one at a time: the viewer and
// the slide show. GUI thread.

#include "CMainWindow.h"
#include "CmdRequests.h"

namespace VIEWER
{
class CFrame_Base : public CMainWindow
{
    Q_OBJECT

public:
    explicit CFrame_Base(QWidget* pParent = nullptr);

    // Shows the request's pictures from its current index; true when shown. The request stays the caller's.
    virtual bool loadImages(const VIEWER::OPEN_DATA* pData);
};
} // namespace VIEWER
