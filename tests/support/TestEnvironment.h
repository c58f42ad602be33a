#pragma once

#include <QString>

namespace tz::test
{
// Points HOME and the XDG folders at a fresh temporary folder (kept until the process ends) and sets
// QT_QPA_PLATFORM=offscreen unless it is set. Call before the Qt application is created.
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
} // namespace tz::test
