#pragma once

// The window that searches the import sources (folders, drives) for pictures before an import. The import
// subsystem fills it in; until then it finds nothing: it announces the end of its scan on the next pass of
// the event loop and closes. Command 8 makes it through create(), which tests replace. GUI thread.

#include <QDialog>
#include <QStringList>

#include <functional>

class CScanDeviceWindow : public QDialog
{
    Q_OBJECT

public:
    // bHasParentFrame: a frame was current when the import was asked for.
    CScanDeviceWindow(QStringList& lstPaths, bool bHasParentFrame, QWidget* pParent);

    QStringList paths() const { return m_lstPaths; }
    // 1 when the scan was cancelled.
    quint8 scanResult() const { return m_nScanResult; }

    using FFactory = std::function<CScanDeviceWindow*(QStringList& lstPaths, bool bHasParentFrame, QWidget* pParent)>;
    static CScanDeviceWindow* create(QStringList& lstPaths, bool bHasParentFrame, QWidget* pParent);
    // An empty function restores the plain window.
    static void setFactory(FFactory fnFactory);

signals:
    void signal_Scanned();

protected:
    quint8 m_nScanResult = 0;

private:
    QStringList m_lstPaths;
};
