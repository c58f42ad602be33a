#pragma once

// Helpers of the web-service client's tests.

#include <functional>

class CSettings;

namespace tz::test
{
// The settings store, initialised on first use.
CSettings& initialisedSettings();
// Runs the event loop until fnDone answers true (at most nTimeoutMs); its last answer.
bool waitUntil(const std::function<bool()>& fnDone, int nTimeoutMs = 20000);
} // namespace tz::test
