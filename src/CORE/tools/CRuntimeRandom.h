#pragma once

// The C runtime's random numbers as the system was written for them: one process-wide generator with the
// range 0..32767, seedable, for the slide show's draws of transitions, zooms and corners. The platform's
// rand() reaches 2^31 - 1, so the draws would change; this one is the classic linear congruential generator.
// Tests seed it or feed it a sequence. GUI thread.

#include <QList>

// 0..32767.
int g_crtRand();
void g_crtSrand(unsigned int nSeed);
// Whether g_crtSrand was called since the process started.
bool g_crtRandSeeded();
// The next draws are these values in order (each taken modulo 32768), then the generator goes on; an empty
// list stops feeding.
void g_setCrtRandSequence(const QList<int>& lstValues);
