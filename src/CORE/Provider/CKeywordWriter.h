#pragma once

// Writes pictures' tags into their files after the catalogue changed them. The GUI thread changes the
// catalogue and shows the change at once; the files follow here, on the task runner, one file per tick,
// each with the tags the catalogue holds when its turn comes (a picture queued twice is written once, with
// its latest tags). No catalogue lock is held while a file is written. From c_nWindowedFiles files waiting
// at once on, a progress window shows the share written; its cancel stops after the file being written,
// and every picture whose file was not written is marked as changed on disk, so that the next reading of
// its folder takes into the catalogue what the file holds: each file is rewritten whole or left untouched,
// and the catalogue comes to say what each one holds.
//
// Threads: enqueue and cancel on the GUI thread or any (a change made from the catalogue's write queue
// queues its files from the writer thread), the progress window on the GUI thread; the ticks on a worker. The queue and
// the counters are guarded by the member lock, which is never held while a file or the catalogue is used.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include <functional>

#include "IProgressWindow.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"

class CKeywordWriter : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    // Files waiting at once from which the progress window shows.
    static constexpr int c_nWindowedFiles = 20;

    // What one file's rewrite does (the catalogue's, through the provider), and what a picture whose file a
    // cancel left unwritten gets; both on a worker, or on the thread that flushes.
    using FWrite = std::function<void(quint64 nImageId)>;
    CKeywordWriter(FWrite fnWrite, FWrite fnLeave);
    ~CKeywordWriter() override;

    // Queues the pictures' files (any thread; the window shows on the GUI thread); the task starts when it
    // is not running already.
    void enqueue(const QList<quint64>& lstImageIds);
    // The queue ends after the file being written; the rest are left (GUI thread or any).
    void cancel();
    // Files queued or being written.
    int pending();
    // Returns once nothing is queued or written, or false after nTimeoutMs.
    bool waitIdle(int nTimeoutMs);
    // Writes what is still queued on the calling thread, after the running file: the program's end loses
    // no tag.
    void flush();

    // Where the progress window comes from: the frames' maker unless a test replaces it; an empty function
    // restores it.
    using FWindowMaker = std::function<IProgressWindow*()>;
    static void setWindowMaker(FWindowMaker fnMaker);

    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;

signals:
    // Queued to the GUI thread: the share of the batch written, and its end.
    void signal_Progress(double dShare);
    void signal_Finished();

private slots:
    void slot_Progress(double dShare);
    void slot_Finished();
    void slot_Cancel();
    void slot_ShowWindow();

private:
    // Takes the next picture to write, 0 when none; counts it as running.
    quint64 takeNext(QList<quint64>* pLeft);
    void showWindow();
    void closeWindow();

    FWrite m_fnWrite;
    FWrite m_fnLeave;
    QMutex m_oLock;
    QWaitCondition m_oIdle;
    QList<quint64> m_lstQueue;
    QSet<quint64> m_setQueued;
    bool m_bScheduled = false;
    bool m_bCancel = false;
    int m_nRunning = 0;
    // The batch: files queued since the queue was last empty, and those done of them.
    int m_nBatch = 0;
    int m_nDone = 0;
    // GUI thread only.
    IProgressWindow* m_pWindow = nullptr;
};
