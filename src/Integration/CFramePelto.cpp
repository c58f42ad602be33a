/*
 * Sets up the export frame for file hosting, with its frame id.
 */
#include "CFramePelto.h"

#include "QLM.h"

namespace INTEGRATION
{
CFramePelto::CFramePelto(QWidget* pParent) : CFrame_Base(MODE_PELTO, pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PELTO));
}
} // namespace INTEGRATION
