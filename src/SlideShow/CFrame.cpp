#include "CFrame.h"

#include "QLM.h"

namespace SLIDESHOW
{
CFrame::CFrame(QWidget* pParent) : VIEWER::CFrame_Base(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_SLIDESHOW));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Слайд-шоу"));
    tryEnableAcceleration();
}

bool CFrame::_resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev)
{
    Q_UNUSED(prev);
    return !next.isEmpty();
}
} // namespace SLIDESHOW
