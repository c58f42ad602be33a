#pragma once

#include <QString>

namespace tz::test
{
// Points HOME and the XDG folders at a fresh temporary folder (kept until the process ends) and sets
// QT_QPA_PLATFORM=offscreen unless it is set; prepares the metadata library. Call before the Qt application is created.
void prepareProcessEnvironment();

// The temporary root made by prepareProcessEnvironment.
QString processRoot();

// Captures the lines written to the Qt debug stream while alive.
class CMessageCapture
{
public:
    CMessageCapture();
    ~CMessageCapture();
    QStringList lines() const;
    bool contains(const QString& strPart) const;
    void clear();
};

// Switches logging ("-x") on or off while alive, so that the log lines of soft assertions can be seen.
class CLoggingSwitch
{
public:
    explicit CLoggingSwitch(bool bOn = true);
    ~CLoggingSwitch();
    CLoggingSwitch(const CLoggingSwitch&) = delete;
    CLoggingSwitch& operator=(const CLoggingSwitch&) = delete;

private:
    bool m_bOld;
};
} // namespace tz::test
