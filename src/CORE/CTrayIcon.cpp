#include "CTrayIcon.h"

#include <atomic>

#include <QCoreApplication>
#include <QHideEvent>
#include <QMutexLocker>

#include <chrono>

#include "Monitoring/CMonitoring.h"
#include "Settings/CSettings.h"
#include "platform/ThreadPriority.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
const char* const c_szTitle = "Тарвик.Имзел";
const int c_nBalloonMs = 1000;
} // namespace

// ---- CMenuTray ----

CMenuTray::CMenuTray() : QMenu(nullptr) {}

void CMenuTray::hideEvent(QHideEvent* pEvent)
{
    emit signal_close();
    QMenu::hideEvent(pEvent);
}

// ---- CTrayIconThread ----

CTrayIconThread::CTrayIconThread(CTrayIcon* pIcon) : m_pIcon(pIcon) {}

void CTrayIconThread::run()
{
    // Qt's own priorities do nothing under the default scheduler.
    platform::setCurrentThreadPriority(platform::EThreadPriority::Lowest);
    m_pIcon->_animate();
}

// ---- CTrayIcon ----

namespace
{
std::atomic<bool> g_bInstanceMade{false};
} // namespace

CTrayIcon::CTrayIcon() : CTrayIcon(SOptions())
{
    g_bInstanceMade = true;
}

bool CTrayIcon::instanceMade()
{
    return g_bInstanceMade.load();
}

CTrayIcon::CTrayIcon(SOptions options) : m_options(std::move(options))
{
    CSettings& settings = CSettings::getInstance();
    m_iconIdle = settings.trayIcon(0, 1);
    for (int i = 1; i <= c_nFrames; ++i)
    {
        m_vecSearch << new QIcon(settings.trayIcon(1, i));
        m_vecTransfer << new QIcon(settings.trayIcon(2, i));
    }

    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_trayIcon->setIcon(m_iconIdle);
    m_trayIcon->setToolTip(QString::fromUtf8(c_szTitle));
    m_trayIcon->show();

    // The actions belong to the icon: the menu that shows them is replaced after every hide.
    m_pactionScanner = new QAction(QStringLiteral("Остановить поиск"), this);
    m_pactionImport = new QAction(QStringLiteral("Остановить импорт"), this);
    m_pactionExport = new QAction(QStringLiteral("Остановить загрузку"), this);
    for (QAction* pAction : {m_pactionScanner, m_pactionImport, m_pactionExport})
        pAction->setVisible(false);
    m_menu = _makeMenu();
    VERIFY(g_connect(m_pactionScanner, SIGNAL(triggered()), this, SLOT(slot_Scanner())));
    VERIFY(g_connect(m_pactionImport, SIGNAL(triggered()), this, SLOT(slot_Import())));
    VERIFY(g_connect(m_pactionExport, SIGNAL(triggered()), this, SLOT(slot_Export())));

    VERIFY(g_connect(this, SIGNAL(signal_ChangeState()), this, SLOT(slot_changeState())));
    VERIFY(g_connect(this, SIGNAL(signal_ChangeText()), this, SLOT(slot_changeText())));
    VERIFY(g_connect(this, SIGNAL(signal_ChangeIcon(int, int)), this, SLOT(slot_ChangeIcon(int, int))));
    // Queued also from the GUI thread: a balloon never opens inside the caller's own work.
    VERIFY(g_connect(this, SIGNAL(signal_scannerText()), this, SLOT(slot_scannerText()), Qt::QueuedConnection));
    VERIFY(g_connect(this, SIGNAL(signal_importText()), this, SLOT(slot_importText()), Qt::QueuedConnection));
    VERIFY(g_connect(this, SIGNAL(signal_exportText()), this, SLOT(slot_exportText()), Qt::QueuedConnection));

    m_trayIcon->setContextMenu(m_menu);
    VERIFY(g_connect(m_trayIcon.get(), SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
                     SLOT(slot_context(QSystemTrayIcon::ActivationReason))));

    m_pThread = new CTrayIconThread(this);
    m_pThread->start();
}

CTrayIcon::~CTrayIcon()
{
    destroy();
    if (!QCoreApplication::instance())
    {
        // The program's instance goes at process exit, after the application object: a widget or a tray
        // icon deleted then would reach a windowing system that is gone, so the process keeps them
        // (destroy() at shutdown has freed them already).
        (void)m_trayIcon.release();
        m_menu = nullptr;
        return;
    }
    if (m_trayIcon)
        m_trayIcon->setContextMenu(nullptr);
    delete m_menu;
    m_menu = nullptr;
}

CMenuTray* CTrayIcon::_makeMenu()
{
    auto* pMenu = new CMenuTray();
    pMenu->addAction(m_pactionScanner);
    pMenu->addAction(m_pactionImport);
    pMenu->addAction(m_pactionExport);
    VERIFY(g_connect(pMenu, SIGNAL(signal_close()), this, SLOT(slot_menu())));
    return pMenu;
}

void CTrayIcon::setScanning(bool bScanning)
{
    m_bScanning = bScanning;
    emit signal_ChangeState();
}

void CTrayIcon::setImporting(bool bImporting)
{
    m_bImporting = bImporting;
    emit signal_ChangeState();
    if (bImporting)
        emit signal_importText();
}

void CTrayIcon::setExporting(bool bExporting)
{
    m_bExporting = bExporting;
    emit signal_ChangeState();
    if (bExporting)
        emit signal_exportText();
}

void CTrayIcon::setImportProgress(int nPercent)
{
    if (!m_bImporting)
        return;
    m_nImportPercent = nPercent;
    emit signal_ChangeText();
}

void CTrayIcon::setExportProgress(int nPercent)
{
    if (!m_bExporting)
        return;
    m_nExportPercent = nPercent;
    emit signal_ChangeText();
}

void CTrayIcon::showScannerHint()
{
    emit signal_scannerText();
}

int CTrayIcon::state() const
{
    QMutexLocker locker(&m_mutex);
    return m_nState;
}

void CTrayIcon::destroy()
{
    if (!m_pThread)
        return;
    m_trayIcon->hide();
    {
        std::lock_guard<std::mutex> lock(m_oWakeMutex);
        m_bStop = true;
    }
    m_oWake.notify_all();
    m_pThread->wait();
    delete m_pThread;
    m_pThread = nullptr;
    // The menu goes while the application object exists: the process's instance is only destructed after
    // it, when no widget may be deleted. The actions stay, since the work objects may still report.
    m_trayIcon->setContextMenu(nullptr);
    delete m_menu;
    m_menu = nullptr;
    qDeleteAll(m_vecSearch);
    m_vecSearch.clear();
    qDeleteAll(m_vecTransfer);
    m_vecTransfer.clear();
    // The icon too, while the application object exists; later reports find none and show nothing.
    if (QCoreApplication::instance())
        m_trayIcon.reset();
}

bool CTrayIcon::_step()
{
    if (_stopping())
        return false;
    if (m_options.fnStep)
        m_options.fnStep();
    else
    {
        std::unique_lock<std::mutex> lock(m_oWakeMutex);
        m_oWake.wait_for(lock, std::chrono::milliseconds(c_nStepMs), [this] { return _stopping(); });
    }
    return !_stopping();
}

void CTrayIcon::_animate()
{
    int f = 0;
    while (!_stopping())
    {
        const int s = state();
        if (s == STATE_IDLE)
        {
            emit signal_ChangeIcon(STATE_IDLE, 0);
            // While idle only the state is read; the icon is not touched.
            while (state() == STATE_IDLE)
                if (!_step())
                    return;
            continue;
        }
        emit signal_ChangeIcon(s, f);
        if (!_step())
            return;
        f = f >= c_nFrames - 1 ? 0 : f + 1;
    }
}

void CTrayIcon::slot_ChangeIcon(int nKind, int nFrame)
{
    // A step queued before destroy() must not bring the icon back.
    if (_stopping())
        return;
    if (nKind == STATE_IDLE)
    {
        if (m_trayIcon->isVisible())
            m_trayIcon->hide();
        return;
    }
    const QVector<QIcon*>& vecFrames = nKind == STATE_SEARCH ? m_vecSearch : m_vecTransfer;
    if ((nKind != STATE_SEARCH && nKind != STATE_TRANSFER) || nFrame < 0 || nFrame >= vecFrames.size())
        return;
    if (!m_trayIcon->isVisible())
        m_trayIcon->show();
    m_trayIcon->setIcon(*vecFrames[nFrame]);
}

void CTrayIcon::slot_changeState()
{
    {
        QMutexLocker locker(&m_mutex);
        m_nState = m_bImporting || m_bExporting ? STATE_TRANSFER : m_bScanning ? STATE_SEARCH : STATE_IDLE;
    }
    if (!m_bImporting)
        m_nImportPercent = -1;
    if (!m_bExporting)
        m_nExportPercent = -1;
    m_pactionScanner->setVisible(m_bScanning);
    m_pactionExport->setVisible(m_bExporting);
    m_pactionImport->setVisible(m_bImporting);
    emit signal_ChangeText();
}

void CTrayIcon::slot_changeText()
{
    QString strTip = QString::fromUtf8(c_szTitle);
    if (m_bScanning)
        strTip += QStringLiteral("\nИдет поиск");
    const int nImport = m_nImportPercent;
    if (m_bImporting && nImport != -1)
        strTip += QStringLiteral("\nЗапущен процесс импорта: %1%").arg(nImport);
    const int nExport = m_nExportPercent;
    if (m_bExporting && nExport != -1)
        strTip += QStringLiteral("\nЗапущен процесс загрузки имзелок: %1%").arg(nExport);
    if (m_trayIcon)
        m_trayIcon->setToolTip(strTip);
}

void CTrayIcon::slot_context(QSystemTrayIcon::ActivationReason) {}

void CTrayIcon::slot_menu()
{
    // The menu may still be inside its own hide handling: it goes on a later pass of the event loop.
    CMenuTray* pOld = m_menu;
    if (!pOld)
        return;
    g_disconnect(pOld, nullptr, this, nullptr);
    pOld->moveToThread(QCoreApplication::instance()->thread());
    pOld->deleteLater();
    m_menu = _makeMenu();
    m_trayIcon->setContextMenu(m_menu);
}

void CTrayIcon::_balloon(int nSetting, const QString& strText)
{
    // After destroy() the icon stays hidden.
    if (_stopping())
        return;
    CSettings& settings = CSettings::getInstance();
    const auto id = CSettings::SETTING_ID(nSetting);
    if (settings.value(id, QString()).toBool())
        return;
    m_trayIcon->show();
    m_trayIcon->showMessage(QString::fromUtf8(c_szTitle), strText, QSystemTrayIcon::Information, c_nBalloonMs);
    m_lstBalloons << strText;
    settings.setValue(id, QString(), true);
}

void CTrayIcon::slot_scannerText()
{
    _balloon(CSettings::SETTING_TRAY_SCAN_SHOWN, QStringLiteral("Идет поиск фотографий..."));
}

void CTrayIcon::slot_importText()
{
    _balloon(CSettings::SETTING_TRAY_IMPORT_SHOWN, QStringLiteral("Идет импорт изображений..."));
}

void CTrayIcon::slot_exportText()
{
    _balloon(CSettings::SETTING_TRAY_UPLOAD_SHOWN, QStringLiteral("Идет загрузка изображений на сервис Dovidar..."));
}

void CTrayIcon::slot_Scanner()
{
    // The search holds at its next item and reports setScanning(false), which hides this action.
    (m_options.pMonitor ? *m_options.pMonitor : CMonitoring::getInstance()).enable();
}

void CTrayIcon::slot_Import()
{
    emit signal_CancelImport();
}

void CTrayIcon::slot_Export()
{
    emit signal_CancelExport();
}
