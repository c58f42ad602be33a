#pragma once

// Program-wide enumerations shared by every subsystem. Each subsystem adds its own block.

namespace QLM
{
// Result codes: 0 is success; other values are the numbers each operation documents.
using RESULTS = int;
constexpr RESULTS REZ_OK = 0;
} // namespace QLM
