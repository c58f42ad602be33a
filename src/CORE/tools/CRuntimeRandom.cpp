/*
 * Draws come from the fed list first, then from a linear congruential generator.
 */
#include "tools/CRuntimeRandom.h"

namespace
{
unsigned int g_nHold = 1;
bool g_bSeeded = false;
QList<int> g_lstFeed;
} // namespace

int g_crtRand()
{
    if (!g_lstFeed.isEmpty())
        return g_lstFeed.takeFirst() & 0x7FFF;
    // Wraps modulo 2^32; state 1 becomes 2745024, whose upper bits yield 41.
    g_nHold = g_nHold * 214013u + 2531011u;
    return int((g_nHold >> 16) & 0x7FFFu);
}

void g_crtSrand(unsigned int nSeed)
{
    g_nHold = nSeed;
    g_bSeeded = true;
}

bool g_crtRandSeeded()
{
    return g_bSeeded;
}

void g_setCrtRandSequence(const QList<int>& lstValues)
{
    g_lstFeed = lstValues;
}
