#include "CFrame.h"

#include "QLM.h"

namespace INTEGRATION::PELTO_ARCHIVE
{
CFrame::CFrame(QWidget* pParent) : QFrame(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PELTO_FILES));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Файлы на Пельто"));
}
} // namespace INTEGRATION::PELTO_ARCHIVE
