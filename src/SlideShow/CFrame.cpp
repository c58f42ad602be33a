#include "CFrame.h"

#include "QLM.h"

namespace SLIDESHOW
{
CFrame::CFrame(QWidget* pParent) : VIEWER::CFrame_Base(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_SLIDESHOW));
    setWindowTitle(QStringLiteral("Слайд-шоу"));
    tryEnableAcceleration();
}
} // namespace SLIDESHOW
