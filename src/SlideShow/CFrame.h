#pragma once

// The slide show (frame 6): the pictures of an open request full screen, with transitions. The frame
// manager shows it full screen on the screen of the window that was active. GUI thread.

#include "Viewer/Frame/CFrame_Base.h"

namespace SLIDESHOW
{
class CFrame : public VIEWER::CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);

protected:
    bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) override;
};
} // namespace SLIDESHOW
