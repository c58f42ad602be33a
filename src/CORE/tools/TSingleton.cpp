#include "tools/TSingleton.h"

#include <atomic>
#include <cstdlib>

namespace
{
// Constant-initialised, with nothing to destroy: valid through every exit handler.
std::atomic<void (*)()> g_pExitHook{nullptr};

void runExitHook()
{
    if (void (*pHook)() = g_pExitHook.load())
        pHook();
}
} // namespace

void SINGLETON::registerExitHook()
{
    std::atexit(&runExitHook);
}

void SINGLETON::runExitHookNow()
{
    runExitHook();
}

void SINGLETON::setExitHook(void (*pHook)())
{
    g_pExitHook.store(pHook);
}
