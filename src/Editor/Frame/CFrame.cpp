#include "CFrame.h"

#include "QLM.h"

namespace EDITOR
{
CFrame::CFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_EDITOR));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Редактор"));
}

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    return false;
}
} // namespace EDITOR
