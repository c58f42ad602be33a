#pragma once

// The scan before the import window shows a card, drive or folder: a thread walks the sources depth first
// and collects one import entry per picture under a fresh temporary id; a small dialog runs it, shows live
// counts and lets the user keep what was found (Interrupt) or drop it (Cancel). Opened by the import window
// and by command 8, which makes it through create(), which tests replace. The dialog never closes itself:
// its owner closes it once it heard signal_Scanned. GUI thread; the walk runs on the scan thread, and with
// details the pictures' metadata is read on a few reader threads while the walk goes on.

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "Provider/SImportItemInfo.h"
#include "platform/ShellNamespace.h"

namespace Ui
{
class CScanDeviceWindowClass;
}

class CScanDeviceThread : public QThread
{
    Q_OBJECT

public:
    CScanDeviceThread(const QStringList& lstPaths, bool bReadDetails, QObject* pParent);

    void stop() { m_bStop = true; }
    bool isStopped() const { return m_bStop; }
    // Read once the thread has ended.
    const QMap<quint64, SImportItemInfo>& result() const { return m_mapResult; }

    // Lists one folder as the shell does (sorted, dot names left out, links flagged); false when it cannot
    // be read. Tests refuse some (as root no mode refuses anything) or change the tree mid-walk. Null
    // restores the shell's.
    using FLister = std::function<bool(const QString& strFolder, QList<platform::shell::SShellItem>& rItems)>;
    static void setLister(FLister fnLister);
    // How many threads read the details (tests compare one with several); 0 restores the machine's count.
    static void setDetailsReaderCount(int nReaders);

signals:
    void signal_counters(int nFolders, int nFiles, int nPictures);

protected:
    void run() override;

private:
    void scanFolder(const QString& strPath);
    // The entry of a file whose name is a picture's: its times and size when its content is a picture's;
    // false when it is none.
    static bool readFile(const QString& strPath, const QString& strName, SImportItemInfo& rInfo);
    // Completes the entry with the picture's details; false when it gives none (no pixel size). Any thread.
    static bool readDetails(SImportItemInfo& rInfo);
    // readFile and readDetails for the entry whose path and name are set, on a reader thread; false when
    // the file gives no entry.
    static bool readPicture(SImportItemInfo& rInfo);
    // Files the entry under the next id: entries come in walk order, so each goes at the end.
    void addEntry(SImportItemInfo&& info);

    QStringList m_lstPaths;
    std::map<quint64, SImportItemInfo> m_mapFound;
    QMap<quint64, SImportItemInfo> m_mapResult;
    bool m_bReadDetails;
    std::atomic<bool> m_bStop{false};
};

class CScanDeviceWindow : public QDialog
{
    Q_OBJECT

public:
    CScanDeviceWindow(QStringList& lstPaths, bool bReadDetails, QWidget* pParent);
    // Waits for the thread and deletes it.
    ~CScanDeviceWindow() override;

    QStringList paths() const { return m_lstPaths; }
    // The entries found; empty until signal_Scanned.
    QMap<quint64, SImportItemInfo> items() const;
    // True when the scan was cancelled or interrupted.
    bool scanResult() const { return m_bCancelled; }
    bool isInterrupted() const { return m_bInterrupted; }
    CScanDeviceThread* thread() const { return m_pThread; }

    using FFactory = std::function<CScanDeviceWindow*(QStringList& lstPaths, bool bReadDetails, QWidget* pParent)>;
    static CScanDeviceWindow* create(QStringList& lstPaths, bool bReadDetails, QWidget* pParent);
    // An empty function restores the plain window.
    static void setFactory(FFactory fnFactory);

signals:
    void signal_Scanned();

public slots:
    void slot_counters(int nFolders, int nFiles, int nPictures);
    // Also the import window's, when its source went away during the scan.
    void on_pb_Cancel_clicked();

private slots:
    void slot_Scanned();
    void on_pb_Interrupt_clicked();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    bool m_bCancelled = false;
    std::unique_ptr<Ui::CScanDeviceWindowClass> m_pUi;
    CScanDeviceThread* m_pThread = nullptr;
    bool m_bInterrupted = false;
    bool m_bScanned = false;
    QStringList m_lstPaths;
};
