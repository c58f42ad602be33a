/*
 * Sets up a widget benchmark's process in member order, environment before application; a settings
 * store that fails leaves the object usable but not ready.
 */
#include "GuiBenchApplication.h"

#include <cstdio>

#include "GuiFixtures.h"
#include "TestEnvironment.h"

namespace tz::test
{
CGuiBenchApplication::SProfile::SProfile()
{
    prepareProcessEnvironment();
}

CGuiBenchApplication::CGuiBenchApplication(int& argc, char** argv) : m_app(argc, argv)
{
    m_bReady = prepareSettingsServices();
    if (!m_bReady)
        std::fprintf(stderr, "the settings store did not start\n");
}
} // namespace tz::test
