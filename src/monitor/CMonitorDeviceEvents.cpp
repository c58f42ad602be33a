/*
 * Turns a device's connection into at most one detached start of the main program. The
 * registration made in the constructor hands device ids to ImageEventCallback, which drops the
 * event when the main program runs or the id is unfit, and otherwise arms a timer for launch.
 * launch reads the setting only then and starts the process. The outcome leaves through
 * signal_decided, with 0 when nothing was started.
 */
#include "CMonitorDeviceEvents.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "DB/COvideraDB.h"
#include "platform/ImagingDeviceEvents.h"
#include "platform/ProcessFinder.h"
#include "tools/CLogger.h"

namespace MONITOR
{
namespace
{
// Shared by the whole process and made on first use, so the static setter works before an object
// exists.
CWiaEventCallback::FMainProgramRuns& probe()
{
    static CWiaEventCallback::FMainProgramRuns s_fnProbe;
    return s_fnProbe;
}
} // namespace

CWiaEventCallback::CWiaEventCallback(FCatalogue fnCatalogue)
    : m_fnCatalogue(std::move(fnCatalogue)),
      m_pRegistration(std::make_unique<platform::imaging::CDeviceEventRegistration>(
          [this](const QString& strDeviceId) { ImageEventCallback(strDeviceId); }))
{
}

CWiaEventCallback::~CWiaEventCallback() = default;

void CWiaEventCallback::setMainProgramProbe(FMainProgramRuns fnProbe)
{
    probe() = std::move(fnProbe);
}

bool CWiaEventCallback::mainProgramRuns()
{
    if (probe())
        return probe()();
    // The handle is not kept: only whether the process exists counts.
    return platform::openProcessByName(QStringLiteral("tarimzel")).isValid() ||
           platform::openProcessByName(QStringLiteral("tarimzeld")).isValid();
}

bool CWiaEventCallback::isAcceptableDeviceId(const QString& strDeviceId)
{
    // The length counts UTF-16 units: 259 pass, 260 do not.
    if (strDeviceId.isEmpty() || strDeviceId.size() >= 260 || strDeviceId.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : strDeviceId)
    {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void CWiaEventCallback::ImageEventCallback(const QString& strDeviceId)
{
    if (mainProgramRuns())
    {
        emit signal_decided(0);
        return;
    }
    // The id travels on the main program's command line: one that would read as a switch or that carries
    // control characters never gets there.
    if (!isAcceptableDeviceId(strDeviceId))
    {
        LOG(1, "A device id that cannot be handed to the main program (%d characters)", int(strDeviceId.size()));
        emit signal_decided(0);
        return;
    }
    // With this object as the timer's context, destroying it cancels the pending launch. The id is
    // captured by value because the reference need not outlive this call.
    QTimer::singleShot(c_nDelayMs, this, [this, strDeviceId] { launch(strDeviceId); });
}

void CWiaEventCallback::launch(const QString& strDeviceId)
{
    COvideraDB* pDb = m_fnCatalogue ? m_fnCatalogue() : nullptr;
    // A missing or closed catalogue gives 0, which starts the program just as an absent row does.
    const int nAction = pDb && pDb->isOpened() ? pDb->readStorageInt(c_nDeviceActionRow, 0) : 0;
    const QString strFolder = QCoreApplication::applicationDirPath();
    const QString strProgram = strFolder + QStringLiteral("/tarimzel");
    qint64 nPid = 0;
    if ((nAction == 0 || nAction == 1) && !strFolder.isEmpty() && QFileInfo(strProgram).isExecutable())
    {
        // No shell: the id is one argument whatever it holds.
        if (!QProcess::startDetached(strProgram, {QStringLiteral("-w"), strDeviceId}, strFolder, &nPid))
        {
            LOG(1, "The main program could not be started for a device");
            nPid = 0;
        }
    }
    emit signal_decided(nPid);
}
} // namespace MONITOR
