#include "CFrame.h"

#include "QLM.h"

namespace EDITOR
{
CFrame::CFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_EDITOR));
    setWindowTitle(QStringLiteral("Редактор"));
}

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    return false;
}
} // namespace EDITOR
