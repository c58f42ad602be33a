/*
 * Connects the icon animator, the tray icon and the one-entry menu: clicks arrive from the tray
 * icon in activate, and the menu entry passes the stop on to the watcher.
 */
#include "CMonitorTray.h"

#include <QCursor>

#include "CIconShower.h"
#include "Monitoring/CMonitoring.h"

namespace MONITOR
{
CMonitorTray::CMonitorTray(CIconShower* pIcon) : m_pIcon(pIcon)
{
    m_menu.setObjectName(QStringLiteral("StopScannerMenu"));
    m_menu.addAction(QStringLiteral("Остановить сканирование"), this, &CMonitorTray::stopScan);
    connect(&m_sink, &platform::CSystemTrayNotifyIcon::signal_activated, this, &CMonitorTray::activate);
    if (m_pIcon)
        m_pIcon->start(&m_sink);
}

CMonitorTray::~CMonitorTray()
{
    if (m_pIcon)
        m_pIcon->destroy();
}

void CMonitorTray::setScanning(bool bScanning)
{
    if (m_pIcon)
        m_pIcon->setState(bScanning ? CIconShower::STATE_BUSY : CIconShower::STATE_QUIET);
}

bool CMonitorTray::activate(QSystemTrayIcon::ActivationReason eReason)
{
    // Double and middle clicks are left alone.
    if (eReason != QSystemTrayIcon::Trigger && eReason != QSystemTrayIcon::Context)
        return false;
    m_menu.popup(QCursor::pos());
    return true;
}

void CMonitorTray::stopScan()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it between them.
    if (CMonitoring* pWatcher = m_pWatcher.load())
        pWatcher->stopScan();
}
} // namespace MONITOR
