/*
 * Reads the outcome libcups keeps of the last request, and resets its server choice.
 */
#include "PrintSpooler.h"

#include <cups/cups.h>

bool CPrintSpooler::lastRequestFailed(QString* pMessage)
{
    const ipp_status_t eStatus = cupsLastError();
    if (pMessage)
        *pMessage = QString::fromUtf8(cupsLastErrorString());
    // Success codes end here; higher values are redirections or errors.
    return eStatus > IPP_STATUS_OK_EVENTS_COMPLETE;
}

void CPrintSpooler::forgetServer()
{
    cupsSetServer(nullptr);
}
