#include "CIconShower.h"

#include <QVector>

#include <chrono>

#include "platform/NotifyIcon.h"
#include "platform/ThreadPriority.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
// The monitor's own version, shown in its tip.
const char* const c_szMonitorVersion = "0.7.55";

QImage trayPicture(int nKind, int nFrame)
{
    g_initResources();
    return QImage(QString(":/monitor/tray_%1_%2.png").arg(nKind).arg(nFrame));
}
} // namespace

QString CIconShower::toolTip()
{
    return QStringLiteral("Тарвик.Имзел монитор вер.") + QLatin1String(c_szMonitorVersion);
}

CIconShower::CIconShower() : CIconShower(FStep()) {}

CIconShower::CIconShower(FStep fnStep) : m_fnStep(std::move(fnStep)) {}

CIconShower::~CIconShower()
{
    destroy();
}

void CIconShower::start(platform::INotifyIconSink* pSink)
{
    if (!pSink || m_oThread.joinable() || m_bStop)
    {
        ASSERT(pSink && !m_oThread.joinable() && !m_bStop);
        return;
    }
    m_pSink = pSink;
    m_oThread = std::thread(
        [this]
        {
            platform::setCurrentThreadPriority(platform::EThreadPriority::Lowest);
            _run();
        });
}

void CIconShower::setState(int nState)
{
    if (nState < STATE_STOP || nState > STATE_WITHDRAWN)
    {
        // Such a state would match no branch of the thread, which would then spin.
        ASSERT(nState >= STATE_STOP && nState <= STATE_WITHDRAWN);
        return;
    }
    CCriticalSectionLocker locker(&m_oLock);
    if (m_nState == STATE_WITHDRAWN)
        return;
    m_nState = nState;
}

void CIconShower::setMainProgramRunning(bool bRunning)
{
    CCriticalSectionLocker locker(&m_oLock);
    if (bRunning)
        m_nState = STATE_WITHDRAWN;
    else if (m_nState == STATE_WITHDRAWN)
        m_nState = STATE_QUIET;
}

int CIconShower::state() const
{
    CCriticalSectionLocker locker(&m_oLock);
    return m_nState;
}

bool CIconShower::isRunning() const
{
    return m_oThread.joinable();
}

void CIconShower::destroy()
{
    // The flag first: the thread must not take the state 0 for a change that brings the icon back.
    {
        std::lock_guard<std::mutex> lock(m_oWakeMutex);
        m_bStop = true;
    }
    setState(STATE_STOP);
    m_oWake.notify_all();
    if (m_oThread.joinable())
        m_oThread.join();
}

bool CIconShower::_step()
{
    if (_stopping())
        return false;
    if (m_fnStep)
        m_fnStep();
    else
    {
        std::unique_lock<std::mutex> lock(m_oWakeMutex);
        m_oWake.wait_for(lock, std::chrono::milliseconds(c_nStepMs), [this] { return _stopping(); });
    }
    return !_stopping();
}

void CIconShower::_run()
{
    const QImage idle = trayPicture(0, 1);
    QVector<QImage> vecFrames;
    for (int i = 1; i <= c_nFrames; ++i)
        vecFrames << trayPicture(1, i);
    const QString strTip = toolTip();
    QImage current = idle;
    int p = 0;

    int s = state();
    // A scan that began before the thread's first look has no icon to animate yet: it comes in first.
    if (s == STATE_BUSY)
        m_pSink->add(current, strTip);
    for (; s != STATE_STOP && !_stopping(); s = state())
    {
        switch (s)
        {
        case STATE_QUIET:
            // At the start this removes an icon that is not there yet, which the sink takes calmly.
            m_pSink->remove();
            while (state() == STATE_QUIET)
                if (!_step())
                    return;
            if (_stopping())
                return;
            // Back with the picture of the last step.
            m_pSink->add(current, strTip);
            break;
        case STATE_BUSY:
            while (state() == STATE_BUSY)
            {
                current = vecFrames[p];
                m_pSink->modify(current, strTip);
                p = p + 1 > c_nFrames - 1 ? 0 : p + 1;
                if (!_step())
                    return;
            }
            break;
        case STATE_WITHDRAWN:
            m_pSink->remove();
            while (state() == STATE_WITHDRAWN)
                if (!_step())
                    return;
            if (_stopping())
                return;
            current = idle;
            m_pSink->add(current, strTip);
            break;
        default:
            // setState refuses every other value.
            ASSERT(0);
            return;
        }
    }
}
