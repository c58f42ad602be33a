#pragma once

// Frame 7: the export to the photo-hosting service.

#include "Integration/CFrame_Base.h"

namespace INTEGRATION
{
class CFrameImzel : public CFrame_Base
{
    Q_OBJECT

public:
    explicit CFrameImzel(QWidget* pParent = nullptr);
};
} // namespace INTEGRATION
