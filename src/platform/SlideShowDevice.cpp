/*
 * Asks the installed factory for each new slide show device and returns its answer as it is, null
 * included; without one it makes the OpenGL device.
 */
#include "SlideShowDevice.h"

#include "SlideShowGLDevice.h"

namespace platform
{
namespace
{
std::function<ISlideShowDevice*()>& factory()
{
    static std::function<ISlideShowDevice*()> fn;
    return fn;
}
} // namespace

ISlideShowDevice* g_createSlideShowDevice()
{
    if (factory())
        return factory()();
    return g_createSlideShowGLDevice();
}

void g_setSlideShowDeviceFactory(std::function<ISlideShowDevice*()> fnFactory)
{
    factory() = std::move(fnFactory);
}
} // namespace platform
