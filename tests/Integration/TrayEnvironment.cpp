// The tray's process instance, made by the upload windows, is let go of after the last test while the
// application object still exists (as the program does at shutdown), so that no widget of it outlives the
// application and the leak check finds nothing left.

#include <gtest/gtest.h>

#include "CTrayIcon.h"

namespace
{
class CTrayEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { CTrayIcon::getInstance().destroy(); }
};

[[maybe_unused]] ::testing::Environment* const g_pTrayEnvironment =
    ::testing::AddGlobalTestEnvironment(new CTrayEnvironment);
} // namespace
