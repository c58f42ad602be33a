#include "CFrame.h"

#include "QLM.h"

namespace INTEGRATION::PELTO_ARCHIVE
{
CFrame::CFrame(QWidget* pParent) : QFrame(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PELTO_FILES));
    setWindowTitle(QStringLiteral("Файлы на Пельто"));
}
} // namespace INTEGRATION::PELTO_ARCHIVE
