#pragma once

// The folder monitor's notification-area icon: the animator (CIconShower) over the desktop's tray, shown
// only while the folder watcher searches folders (the watcher tells this object, which sets the animator's
// states 2 and 1), and its one-entry menu "Остановить сканирование", popped at the cursor by a left or a
// right click, which ends the running scan. GUI thread; the watcher's calls come from its scanner thread.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <atomic>
#include <memory>

#include "Monitoring/IScannerTray.h"
#include "platform/NotifyIcon.h"

class CIconShower;
class CMonitoring;

namespace MONITOR
{
class CMonitorTray : public QObject, public IScannerTray
{
    Q_OBJECT

public:
    // Starts the animator over the tray (it begins quiet: no icon until a scan runs).
    explicit CMonitorTray(CIconShower* pIcon);
    // Ends the animator first, while the tray it draws on still exists.
    ~CMonitorTray() override;

    // The watcher whose scan the menu stops (null: none yet). Any thread.
    void setWatcher(CMonitoring* pWatcher) { m_pWatcher = pWatcher; }

    // IScannerTray: a scan shows the animated icon, its end hides it.
    void setScanning(bool bScanning) override;
    // The monitor shows no hint of its own.
    void showScannerHint() override {}

    // A click on the icon: Trigger and Context pop the menu at the cursor; true when it popped.
    bool activate(QSystemTrayIcon::ActivationReason eReason);
    // The menu's one entry.
    void stopScan();

    QMenu* menu() { return &m_menu; }
    platform::CSystemTrayNotifyIcon* sink() { return &m_sink; }

private:
    CIconShower* m_pIcon;
    std::atomic<CMonitoring*> m_pWatcher{nullptr}; // set from the watch thread
    platform::CSystemTrayNotifyIcon m_sink;
    QMenu m_menu;
};
} // namespace MONITOR
