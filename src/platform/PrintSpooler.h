#pragma once

// The system's print server (CUPS) where Qt's printing does not tell enough: Qt's CUPS engine hands the
// finished document to the server and drops the server's answer, so a refused job looks printed. libcups
// keeps the answer of the last request per thread: it is read on the thread that ended the document.

#include <QString>

class CPrintSpooler
{
public:
    // True when the last request of this thread was refused or failed; pMessage gets the server's text.
    static bool lastRequestFailed(QString* pMessage = nullptr);
    // This thread forgets the server it talked to, so that its next request reads CUPS_SERVER anew.
    static void forgetServer();
};
