/*
 * Watches the application's events and the computer's volumes and turns a few of them into
 * actions. The application object installs the print-button filter on itself, so the filter sees
 * the events of other GUI-thread objects before they do, and it runs the volume watcher for as
 * long as it lives. Batches of volume changes become device commands through the command manager:
 * removals at once, a removable volume with pictures only after a single-shot timer has run out.
 */
#include "CApplication.h"

#include <QAbstractButton>
#include <QPixmapCache>
#include <QWidget>

#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/WinUtils.h"

// ---- CPrintDialogFixer ----

bool CPrintDialogFixer::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (!m_bFixPrintDialog || pEvent->type() != QEvent::Show)
        return false;
    auto* pWindow = qobject_cast<QWidget*>(pObject);
    if (!pWindow || !pWindow->isWindow())
        return false;
    const QList<QAbstractButton*> lstButtons = pWindow->findChildren<QAbstractButton*>();
    for (QAbstractButton* pButton : lstButtons)
    {
        const QString strText = pButton->text();
        if (strText == QStringLiteral("&Печать") || strText == QLatin1String("&Print"))
        {
            pButton->setText(QStringLiteral("OK"));
            // Cleared only on a match, so that windows without such a button, shown earlier, leave
            // the request standing for the dialog that has one.
            m_bFixPrintDialog = false;
            break;
        }
    }
    return false;
}

// ---- CDeviceArrivals ----

CDeviceArrivals::CDeviceArrivals(QObject* pParent) : QObject(pParent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(c_nDelay);
    VERIFY(g_connect(&m_timer, SIGNAL(timeout()), this, SLOT(slot_timer())));
    // Runs on the watcher's worker: a large drive without pictures takes long to walk.
    m_oWatcher.setPictureWalk([](const QString& strRoot) { return COvideraDB::containsImages(strRoot); });
    VERIFY(g_connect(&m_oWatcher, SIGNAL(signal_volumesChanged(QList<platform::SVolumeChange>)), this,
                     SLOT(slot_volumesChanged(QList<platform::SVolumeChange>))));
}

void CDeviceArrivals::notifyComputer()
{
    CContentProvider::getInstance().notifyFolder(TWindowsSingleton<COvideraDB>::getInstance().computerFolderID());
}

void CDeviceArrivals::slot_volumesChanged(const QList<platform::SVolumeChange>& lstChanges)
{
    bool bArrivalsDone = false;
    for (const platform::SVolumeChange& change : lstChanges)
    {
        if (!change.bArrived)
        {
            notifyComputer();
            CCmdManager::getInstance().runCommand(QLM::CMD_DEVICE_CHANGED, false, nullptr, false);
            continue;
        }
        if (bArrivalsDone)
            continue;
        if (!change.isRemovable())
        {
            notifyComputer();
            continue;
        }
        // The first removable arrival of a batch is the one examined; the rest wait for the next batch.
        bArrivalsDone = true;
        if (!change.bExamined || !change.bHasPictures)
            continue;
        m_importRequest.nKind = 0;
        m_importRequest.lstPaths = QStringList{change.strRoot};
        // Starting a running timer restarts it: arrivals at 0 and 1000 ms give one command at 2500
        // ms, with the second volume's root.
        m_timer.start();
    }
}

void CDeviceArrivals::slot_timer()
{
    notifyComputer();
    // Run synchronously, because the request is a member that the next arrival overwrites and the
    // command carries only its address.
    CCmdManager::getInstance().runCommand(QLM::CMD_DEVICE_CHANGED, true, &m_importRequest, false);
}

// ---- font smoothing ----

void g_applyFontSmoothingChange()
{
    QPixmapCache::clear();
    CSettings& settings = CSettings::getInstance();
    // Font and theme events can come before the settings are initialised; then nothing is stored,
    // but the cache is still emptied and the windows repainted.
    if (settings.isInitialised())
        settings.setValue(CSettings::SETTING_CLEARTYPE, QString(), g_isClearTypeEnabled());
    const QList<QWidget*> lstWindows = QApplication::topLevelWidgets();
    for (QWidget* pWindow : lstWindows)
        pWindow->update();
}

// ---- CApplication ----

CApplication::CApplication(const QString& strAppId, int& argc, char** argv) : QtSingleApplication(strAppId, argc, argv)
{
    installEventFilter(&m_oPrintFixer);
    m_oDevices.watcher().start();
}

CApplication::~CApplication()
{
    // The filter and the watcher are members and are destroyed after this body, so both are
    // detached here while they still exist.
    removeEventFilter(&m_oPrintFixer);
    m_oDevices.watcher().stop();
}

void CApplication::setFixPrintDialog(bool bFix)
{
    auto* pApp = qobject_cast<CApplication*>(QCoreApplication::instance());
    // The cast gives null when there is no application object or it is of another class; the
    // request is then dropped after the assertion.
    if (!pApp)
    {
        ASSERT(pApp);
        return;
    }
    pApp->m_oPrintFixer.setFixPrintDialog(bFix);
}

bool CApplication::event(QEvent* pEvent)
{
    switch (pEvent->type())
    {
    case QEvent::ApplicationFontChange:
    case QEvent::ThemeChange:
        g_applyFontSmoothingChange();
        break;
    default:
        break;
    }
    return QtSingleApplication::event(pEvent);
}
