#include "CFrame.h"

#include "QLM.h"

namespace PRINT
{
CFrame::CFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PRINTER));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Печать"));
}

bool CFrame::loadImages(QList<ImageItemContainer> lstImages)
{
    m_lstImages = lstImages;
    return true;
}
} // namespace PRINT
