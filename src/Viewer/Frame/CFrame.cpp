#include "CFrame.h"

#include "QLM.h"

namespace VIEWER
{
CFrame::CFrame(QWidget* pParent) : CFrame_Base(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_VIEWER));
    setWindowTitle(QStringLiteral("Просмотр"));
    tryEnableAcceleration();
}

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    return CFrame_Base::loadImages(pData);
}
} // namespace VIEWER
