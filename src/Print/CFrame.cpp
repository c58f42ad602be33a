#include "CFrame.h"

#include "QLM.h"

namespace PRINT
{
CFrame::CFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PRINTER));
    setWindowTitle(QStringLiteral("Печать"));
}

bool CFrame::loadImages(QList<ImageItemContainer> lstImages)
{
    m_lstImages = lstImages;
    return true;
}
} // namespace PRINT
