#include "tools/ParallelRun.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void g_runInParallel(int nParts, const std::function<void(int)>& fnPart)
{
    if (nParts <= 0)
        return;
    std::atomic<int> nNext{0};
    auto work = [&]
    {
        for (int i = nNext.fetch_add(1); i < nParts; i = nNext.fetch_add(1))
            fnPart(i);
    };
    // Threads of its own for each call rather than a shared pool: a few microseconds each against parts
    // of milliseconds, and a caller that is itself a pool's thread can never wait on a full pool.
    const int nHelpers = std::min(nParts, std::max(1, QThread::idealThreadCount())) - 1;
    std::vector<std::jthread> vecHelpers;
    vecHelpers.reserve(size_t(std::max(0, nHelpers)));
    for (int i = 0; i < nHelpers; ++i)
        vecHelpers.emplace_back(work);
    work();
}
