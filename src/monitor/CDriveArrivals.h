#pragma once

// The folder monitor's answer to a card, stick or disc going in: with the main program closed, the
// arriving removable and optical volumes of one poll are walked (on the volume watcher's worker, in root
// order) until one holds a picture; a second later the main program starts on that volume's root with
// the import switch storage row 7 chooses ("-a" for 0, "-i" for 1, nothing for 2). The second waits
// while the main program runs and starts again with each new volume that holds pictures, so only the
// last one is launched. Every decision is logged (with "-x" also on standard error). GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/VolumeWatcher.h"

class COvideraDB;

namespace MONITOR
{
class CDriveArrivals : public QObject
{
    Q_OBJECT

public:
    static constexpr int c_nDelayMs = 1000;

    struct SServices
    {
        // The catalogue to read row 7 from; null while there is none in this process.
        std::function<COvideraDB*()> fnCatalogue;
        // True while the main program runs, or while the monitor is still stepping aside for it or
        // coming back (its connections may be closed then).
        std::function<bool()> fnMainProgramBusy;
        // Tests: true keeps a pending launch waiting as a running main program does (arrivals are still
        // taken).
        std::function<bool()> fnLaunchHeld;
        int nPollMs = 1000;
    };

    explicit CDriveArrivals(SServices services, QObject* pParent = nullptr);
    // Stops the walk at once and the watcher.
    ~CDriveArrivals() override;

    void start();
    void stop();

    // The volume root waiting for its second (empty: none).
    const QString& pendingRoot() const { return m_strDevicePath; }

    // The arguments the main program gets for a root under that row value; empty for no start.
    static QStringList launchArguments(int nAction, const QString& strRoot);

signals:
    // The main program was started on a root (its process id and arguments).
    void signal_launched(qint64 nPid, const QStringList& lstArguments);

private slots:
    void _slot_volumesChanged(const QList<platform::SVolumeChange>& lstChanges);
    void _slot_timer();

private:
    COvideraDB* catalogue() const;
    int deviceAction() const;

    SServices m_services;
    platform::CVolumeWatcher m_oWatcher;
    // Shared with the walk on the watcher's worker, which may outlive this object for a moment.
    std::shared_ptr<std::atomic<bool>> m_pbStopWalk = std::make_shared<std::atomic<bool>>(false);
    QTimer m_oTimer;
    QString m_strDevicePath;
};
} // namespace MONITOR
