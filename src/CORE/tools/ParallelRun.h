#pragma once

#include <functional>

// Runs fnPart(0) ... fnPart(nParts - 1) on up to one thread per core, the calling thread among them, and
// returns when all have run; every part's effects are seen by the caller once it returns.
void g_runInParallel(int nParts, const std::function<void(int)>& fnPart);
