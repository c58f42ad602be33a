/*
 * Sets up the export frame for photo hosting, with its frame id.
 */
#include "CFrameImzel.h"

#include "QLM.h"

namespace INTEGRATION
{
CFrameImzel::CFrameImzel(QWidget* pParent) : CFrame_Base(MODE_IMZEL, pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_IMZEL));
}
} // namespace INTEGRATION
