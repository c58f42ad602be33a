/*
 * Answers with a constant, so no desktop or display need exist yet.
 */
#include "SystemMetrics.h"

int g_systemMenuHeight()
{
    return 20;
}
