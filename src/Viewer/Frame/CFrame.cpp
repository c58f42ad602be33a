#include "CFrame.h"

#include "QLM.h"

namespace VIEWER
{
CFrame::CFrame(QWidget* pParent) : CFrame_Base(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_VIEWER));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Просмотр"));
    tryEnableAcceleration();
}

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    return CFrame_Base::loadImages(pData);
}

bool CFrame::_resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev)
{
    Q_UNUSED(prev);
    return !next.isEmpty();
}
} // namespace VIEWER
