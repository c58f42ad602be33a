#pragma once

// The main program's application object: the single-instance application with the system events the
// original took from native window messages. It relabels the print dialog's print button "OK" while the
// print frame asks for it, reacts to a change of font smoothing or theme, and turns the arrival of a
// removable drive or disc that holds pictures into the device command (10), 1500 ms later. main makes
// exactly one, on its stack. GUI thread; the volume watcher walks an arriving drive on its own worker.

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "CmdRequests.h"
#include "platform/VolumeWatcher.h"
#include "qtsingleapplication.h"

// Relabels the print button of the next dialog shown once asked to: "&Печать" or "&Print" becomes "OK".
// An event filter on the application, looking at the Show events of windows.
class CPrintDialogFixer : public QObject
{
    Q_OBJECT

public:
    explicit CPrintDialogFixer(QObject* pParent = nullptr) : QObject(pParent) {}
    void setFixPrintDialog(bool bFix) { m_bFixPrintDialog = bFix; }
    bool fixPrintDialog() const { return m_bFixPrintDialog; }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    bool m_bFixPrintDialog = false;
};

// Volume arrivals and removals as device commands. A removable drive or disc that holds pictures starts
// the 1500 ms wait, and each such arrival replaces the request and restarts the wait, so that several
// within 1500 ms give one command with the last; any other arrival only refreshes the computer's folder;
// each removal refreshes it and sends command 10 with false and no data.
class CDeviceArrivals : public QObject
{
    Q_OBJECT

public:
    static constexpr int c_nDelay = 1500;

    explicit CDeviceArrivals(QObject* pParent = nullptr);
    platform::CVolumeWatcher& watcher() { return m_oWatcher; }
    const SImportRequest& importRequest() const { return m_importRequest; }
    bool isWaiting() const { return m_timer.isActive(); }

public slots:
    void slot_volumesChanged(const QList<platform::SVolumeChange>& lstChanges);

private slots:
    void slot_timer();

private:
    void notifyComputer();

    QTimer m_timer;
    SImportRequest m_importRequest;
    platform::CVolumeWatcher m_oWatcher;
};

// After a font, palette or theme change: empties the pixmap cache, stores the font-smoothing state as
// setting 16 and repaints every top-level widget.
void g_applyFontSmoothingChange();

class CApplication : public QtSingleApplication
{
    Q_OBJECT

public:
    CApplication(const QString& strAppId, int& argc, char** argv);
    ~CApplication() override;

    // The print frame sets it just before its printer dialog opens and clears it after the dialog closed.
    static void setFixPrintDialog(bool bFix);
    CDeviceArrivals& deviceArrivals() { return m_oDevices; }

protected:
    bool event(QEvent* pEvent) override;

private:
    CPrintDialogFixer m_oPrintFixer;
    CDeviceArrivals m_oDevices;
};
