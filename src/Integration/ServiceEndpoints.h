#pragma once

// The host table lives with the settings (src/CORE/Settings), where the browser reads it too.
#include "Settings/ServiceEndpoints.h"
