#pragma once

// The arrival and removal of volumes, which the original system announced with device-change messages:
// the mount table is polled on a worker thread of the watcher's own and diffed by mount root. Each poll
// that saw a change posts one batch to the watcher's thread (the GUI thread): the removals, then the
// arrivals sorted by root. The first removable or optical arrival of a batch is examined on the worker
// with the picture walk the owner gave, so that a long walk never blocks the owner's thread; later
// arrivals of the same batch are not examined (the folder monitor asks instead for the removable
// arrivals to be examined in root order until one holds a picture). Mounts that hold no volume of the computer (kernel and
// memory file systems, loop images) are not reported.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform
{
struct SVolumeChange
{
    enum KIND
    {
        VC_FIXED = 0,     // a local disk volume
        VC_NETWORK = 1,   // cifs, nfs, sshfs and the like
        VC_REMOVABLE = 2, // a removable device, or a mount under /media or /run/media
        VC_OPTICAL = 3,   // iso9660 or udf
    };
    QString strRoot;
    KIND eKind = VC_FIXED;
    bool bArrived = false;
    // Arrivals: whether the picture walk ran on this volume and what it found.
    bool bExamined = false;
    bool bHasPictures = false;

    bool isRemovable() const { return eKind == VC_REMOVABLE || eKind == VC_OPTICAL; }
};

class CVolumeWatcher : public QObject
{
    Q_OBJECT

public:
    // Whether a volume's root (or a folder below it) holds a picture; called on the worker thread.
    using FPictureWalk = std::function<bool(const QString& strRoot)>;

    explicit CVolumeWatcher(QObject* pParent = nullptr);
    // Stops the worker; a walk still running after two seconds is left to end on its own.
    ~CVolumeWatcher() override;

    // Takes effect at the next start.
    void setPictureWalk(FPictureWalk fnWalk);
    void setInterval(int nMilliseconds);
    // Removable arrivals of a batch are walked in root order until one holds a picture, not only the
    // first.
    void setExamineUntilFound(bool bUntilFound);
    // The first poll is the baseline: what is mounted then is not reported.
    void start();
    void stop();
    bool isRunning() const;

    // The kind of a mount, or false for one that is no volume of the computer.
    static bool classify(const QString& strRoot, const QString& strFsType, const QString& strSource,
                         bool bRemovableDevice, SVolumeChange::KIND& eKind);

signals:
    void signal_volumesChanged(const QList<platform::SVolumeChange>& lstChanges);
    // Once a start's first poll has taken what is mounted as the baseline; later mounts are reported.
    void signal_watching();

private:
    struct SState;
    std::shared_ptr<SState> m_pState;
    FPictureWalk m_fnWalk;
    int m_nInterval = 1000;
    bool m_bUntilFound = false;
};
} // namespace platform
