#pragma once

// Frame 8: the export to the file-hosting service.

#include "Integration/CFrame_Base.h"

namespace INTEGRATION
{
class CFramePelto : public CFrame_Base
{
    Q_OBJECT

public:
    explicit CFramePelto(QWidget* pParent = nullptr);
};
} // namespace INTEGRATION
