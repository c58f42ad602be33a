#include "CFrame_Base.h"

namespace VIEWER
{
CFrame_Base::CFrame_Base(QWidget* pParent) : CMainWindow(pParent) {}

bool CFrame_Base::loadImages(const VIEWER::OPEN_DATA* pData)
{
    return false;
}
} // namespace VIEWER
