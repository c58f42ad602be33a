#include "ServiceFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace tz::test
{
CSettings& initialisedSettings()
{
    CSettings& settings = CSettings::getInstance();
    if (!settings.isInitialised())
        settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
    return settings;
}

bool waitUntil(const std::function<bool()>& fnDone, int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!fnDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return fnDone();
}
} // namespace tz::test
