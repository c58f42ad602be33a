#pragma once

// The main program's notification-area icon. It is visible only while background work runs (the folder
// watcher's search for pictures, an import, an upload): animated in six frames of 300 ms, with a tooltip of
// what runs and its percentages, a context menu that stops what runs, and one balloon per kind of work per
// installation. The work objects tell it what runs through the setters; it never looks at the work itself.
//
// The object and every widget call live on the GUI thread. The setters may be called from any thread (the
// scanner calls setScanning and showScannerHint from its own): flags and percents are atomics and their
// signals reach the slots queued. The animation thread (CTrayIconThread, lowest priority) reads the state
// under the mutex and reaches the icon queued. main creates the icon after the window style and destroys it
// before every other service, after the folder watcher has stopped.

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "Monitoring/IScannerTray.h"
#include "tools/TSingleton.h"

class CMonitoring;
class CTrayIcon;
class QHideEvent;

// The icon's context menu; made anew after every time it was hidden.
class CMenuTray : public QMenu
{
    Q_OBJECT

public:
    CMenuTray();

signals:
    void signal_close();

protected:
    void hideEvent(QHideEvent* pEvent) override;
};

// The animation loop of the one icon.
class CTrayIconThread : public QThread
{
    Q_OBJECT

public:
    explicit CTrayIconThread(CTrayIcon* pIcon);

protected:
    void run() override;

private:
    CTrayIcon* m_pIcon;
};

class CTrayIcon : public QObject, public TSingleton<CTrayIcon>, public IScannerTray
{
    Q_OBJECT
    friend class TSingleton<CTrayIcon>;
    friend class CTrayIconThread;

public:
    enum STATE
    {
        STATE_IDLE = 0,     // nothing runs: hidden
        STATE_SEARCH = 1,   // the folder search, nothing else
        STATE_TRANSFER = 2, // an import or an upload, with or without the search
    };
    static constexpr int c_nStepMs = 300;
    static constexpr int c_nFrames = 6;

    struct SOptions
    {
        // What the animation thread waits with between two steps; called on that thread, it returns once
        // the step is over. Null: c_nStepMs, cut short by destroy().
        std::function<void()> fnStep;
        // The watcher that "Остановить поиск" holds; null: the process's.
        CMonitoring* pMonitor = nullptr;
    };

    // Tests make icons of their own; the program uses getInstance().
    explicit CTrayIcon(SOptions options);
    ~CTrayIcon() override;
    // Whether the process's icon (getInstance()) was made; a program that may never have asked for it ends it
    // through destroy() only then.
    static bool instanceMade();

    void setScanning(bool bScanning) override;
    void setImporting(bool bImporting);
    void setExporting(bool bExporting);
    // Only while the matching work is flagged; otherwise ignored.
    void setImportProgress(int nPercent);
    void setExportProgress(int nPercent);
    void showScannerHint() override;
    // Hides the icon at once, ends the animation thread (within one step), frees the frames and, while the
    // application object exists, the icon itself.
    void destroy() override;

    bool isScanning() const { return m_bScanning; }
    bool isImporting() const { return m_bImporting; }
    bool isExporting() const { return m_bExporting; }
    int importPercent() const { return m_nImportPercent; }
    int exportPercent() const { return m_nExportPercent; }
    int state() const;
    // Null after destroy().
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    QMenu* menu() const { return m_menu; }
    QAction* scannerAction() const { return m_pactionScanner; }
    QAction* importAction() const { return m_pactionImport; }
    QAction* exportAction() const { return m_pactionExport; }
    // The texts of the balloons shown in this run, in order.
    QStringList balloons() const { return m_lstBalloons; }

signals:
    void signal_CheckMenu();
    void signal_ChangeIcon(int nKind, int nFrame);
    void signal_ChangeState();
    void signal_ChangeText();
    void signal_CancelImport();
    void signal_CancelExport();
    void signal_scannerText();
    void signal_exportText();
    void signal_importText();

private slots:
    void slot_ChangeIcon(int nKind, int nFrame);
    void slot_Scanner();
    void slot_Import();
    void slot_Export();
    void slot_changeState();
    void slot_changeText();
    void slot_context(QSystemTrayIcon::ActivationReason eReason);
    void slot_menu();
    void slot_scannerText();
    void slot_exportText();
    void slot_importText();

private:
    CTrayIcon();

    // The animation thread's body.
    void _animate();
    // One step of the animation thread; false once destroy() has asked it to end.
    bool _step();
    bool _stopping() const { return m_bStop.load(); }
    void _balloon(int nSetting, const QString& strText);
    CMenuTray* _makeMenu();

    std::atomic<bool> m_bScanning{false};
    std::atomic<bool> m_bImporting{false};
    std::atomic<bool> m_bExporting{false};
    std::atomic<int> m_nImportPercent{-1};
    std::atomic<int> m_nExportPercent{-1};
    QIcon m_iconIdle;
    QVector<QIcon*> m_vecSearch;
    QVector<QIcon*> m_vecTransfer;
    std::atomic<bool> m_bStop{false};
    CTrayIconThread* m_pThread = nullptr;
    // Made on the heap: the static instance outlives the application object, after which no widget or
    // tray call may run (see the destructor).
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    int m_nState = STATE_IDLE;
    mutable QMutex m_mutex;
    CMenuTray* m_menu = nullptr;
    QAction* m_pactionScanner = nullptr;
    QAction* m_pactionImport = nullptr;
    QAction* m_pactionExport = nullptr;

    SOptions m_options;
    std::mutex m_oWakeMutex;
    std::condition_variable m_oWake;
    QStringList m_lstBalloons;
};
