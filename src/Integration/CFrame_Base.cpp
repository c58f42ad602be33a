#include "CFrame_Base.h"

namespace INTEGRATION
{
CFrame_Base::CFrame_Base(MODE eMode, QWidget* pParent) : CMainWindow(pParent), m_eMode(eMode)
{
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(eMode == MODE_IMZEL ? QStringLiteral("Экспорт на Имзель") : QStringLiteral("Экспорт на Пельто"));
}

void CFrame_Base::loadImages(QList<ImageItemContainer> lstImages)
{
    m_lstImages = lstImages;
}
} // namespace INTEGRATION
