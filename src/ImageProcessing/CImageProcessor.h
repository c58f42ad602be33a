#pragma once

// Runs one filter for one frame over the frame's selected pictures. It shows the filter's settings panel in
// the frame, computes previews of the section the frame displays while the user moves the controls, and on
// OK applies the filter at full size on a task-runner worker: in 500 x 500 tiles, one per tick, where the
// filter allows it, picture by picture otherwise. Each result is saved over the picture's file with an undo
// step when the frame records them. The command manager creates one processor per filter command and reacts
// to signal_PrepareDone and signal_ApplyDone.
//
// Threads: the processor lives on the GUI thread (its panel slots are reached queued); onStart, onTick and
// onEnd run on a worker. The member lock guards the flags, the pictures and the tile state and is never held
// while the filter runs or while the user is asked something. m_WaiterAP is held from an entry's start to
// its end, so waitFilter, cancelFilter and applyFilter wait for a running preview or apply; m_TickLock is
// held for one step, which is all slot_MainWindowClosed waits for after it cancelled the run. On the GUI
// thread they wait in short slices and deliver the command manager's queued calls meanwhile, since the
// worker may itself be waiting for a message box shown there.
//
// Task contexts: null is a preview, (void*)1 the apply.

#include <QFont>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSemaphore>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "CMainWindow.h"
#include "Filters/CAbstractImageFilter.h"
#include "Image/CFIBitmap.h"
#include "Items/CImageItem.h"
#include "QLM.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

class CImageProcessor : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    // The size of the tiles of tileable filters.
    static constexpr int c_nTileSize = 500;
    static inline void* const c_pApplyContext = reinterpret_cast<void*>(1);

    // Keeps the pictures, a reference on the filter and the frame (null: an assertion); the QObject parent
    // is not used. Wires its activity, view-lock and remote-command signals to the frame.
    CImageProcessor(const QList<TIfaceContainer<CImageItem>>& images, CAbstractImageFilter* pFilter,
                    CMainWindow* pMainFrame, QObject* pParent = nullptr);
    ~CImageProcessor() override;

    // Shows the filter's panel in the frame, or reports at once (signal_PrepareDone(false)) that none is
    // needed.
    void prepareFilter();
    // Starts the apply on the task runner: 1 when the processor is not valid, else 0 (also when it already
    // applies or was cancelled, and then nothing happens).
    QLM::RESULTS applyFilter();
    // The same apply on the calling thread.
    QLM::RESULTS applyFilterSync();
    // Stops the processor after the running tick; with bKeepImage false, off the task runner and for a
    // filter that keeps the geometry, the current picture gets its unfiltered pixels back.
    void cancelFilter(bool bKeepImage);
    // Returns when no entry of this processor is running.
    void waitFilter();
    // The picture changed under the running filter (an undo): the next tick starts again from the first
    // picture with freshly loaded bitmaps.
    void resetCurrentImage();
    // Puts the unfiltered picture back and has the frame repaint everything.
    void restoreCurrentImage();

    bool hasChanges();
    bool isCanceled();
    // "Неизвестно" when cancelled or without a filter.
    QString filterName();
    QLM::CMD_IDS filterId();
    // A filter, a frame and at least one picture.
    bool _isValid();

    // ---- CAbstractTask ----
    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;
    int taskKind() override { return 0; }
    int priority(void* pContext) override { return 10000; }

signals:
    // Declared for the partners; the processor sends only signal_PrepareDone, signal_ApplyDone,
    // signal_ShowActivity and signal_RemoteCommand.
    void signal_ShowProgress(bool bShow, QString strText);
    void signal_Progress(qreal dProgress);
    // The panel was confirmed or is not needed (false), or it was cancelled (true).
    void signal_PrepareDone(bool bCanceled, CMainWindow* pFrame);
    // The apply has ended (or could not go on).
    void signal_ApplyDone(CMainWindow* pFrame);
    void signal_SetGUIValue(QString strName, QVariant value);
    void signal_PartChanged(QRect rect);
    void signal_SetParamValue(double dValue);
    void signal_SetParamValue(int nValue);
    void signal_SetParamValue(bool bValue);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload);
    void signal_ShowActivity(bool bOn);
    void signal_LockViews(bool bLock);
    void signal_FilterHasNoChanges();

public slots:
    // A panel control changed: its object name and value go to the filter's changeParam (never for
    // "ButtonOK" and "ButtonCancel"); a true answer queues a preview.
    void slot_ValueChanged(QVariant value);
    void slot_ValueChanged(double dValue);
    void slot_ValueChanged(int nValue);
    void slot_ValueChanged(bool bValue);
    void slot_ValueChanged(QString strValue);
    void slot_ValueChanged(QFont font);
    // The frame closes: the run is cancelled, the running step (a tile or a picture) is waited for, and
    // from then on nothing is sent to the frame.
    void slot_MainWindowClosed();
    // Hands the panel's control of that name to the filter's setGUISettings.
    void slot_PromoteControls(QString strName);
    void slot_PressOKButton(bool bChecked);
    void slot_PressOKButton();
    void slot_PressCancelButton(bool bChecked);
    void slot_PressCancelButton();
    // The filter's progress within the running filter call (0 to 1), on the worker during an apply.
    void slot_Progress(qreal dProgress);
    // RC_PARAMS_CHANGED queues a preview; other commands are ignored.
    virtual void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload);
    void slot_ViewportChanged(QRectF rect);
    // signal_ApplyDone's own queued receiver.
    void slot_ApplyDone(CMainWindow* pFrame);
    QList<TIfaceContainer<CImageItem>> itemsList();

private:
    // Queues one preview unless cancelled or one is waiting already.
    void _queueTask();
    // Acquires m_WaiterAP; on the GUI thread in slices, delivering the command manager's queued calls.
    void acquireWaiter();
    // The same for any of the two semaphores.
    void acquireDelivering(QSemaphore& semaphore);
    // Marks the processor and its filter cancelled, so that no step starts any more and the running filter
    // call may stop early; the filter as it was.
    TIfaceContainer<CAbstractImageFilter> markCanceled();
    // The load-failure box through the command manager (worker safe).
    void showLoadWarning();
    // The frame under the lock.
    CMainWindow* frame();
    void emitApplyDone();
    void setFrameSaving();
    // onTick's parts.
    int tickWholePicture(CAbstractImageFilter* pFilter, bool bApply);
    int tickPreview(CAbstractImageFilter* pFilter);
    int tickApply(CAbstractImageFilter* pFilter);
    int tail();
    // Disconnects the processor and the frame from the panel's and the filter's side after OK or Cancel.
    void detachPanel(CMainWindow* pFrame);

    bool m_bIsCanceled = false;
    bool m_bIsDoned = false;
    bool m_bHasChanges = false;
    bool m_bResetRequested = false;
    bool m_bDropImages = false;
    QMutex m_oLock;
    CMainWindow* m_pMainFrame;
    QList<TIfaceContainer<CImageItem>> m_listImages;
    TIfaceContainer<CAbstractImageFilter> m_pFilter;
    // The panel belongs to the frame, which may delete it.
    QPointer<QWidget> m_pFilterWindow;
    int m_nCurrentItem = -1;
    int m_nCurrentTile = 0;
    QList<QRect> m_listTiles;
    TIfaceContainer<CFIBitmap> m_pWorkImage;
    TIfaceContainer<CFIBitmap> m_pSourceCopy;
    double m_dProgress = 0;
    QSemaphore m_WaiterAP{1};
    QSemaphore m_TickLock{1};
    bool m_bPreviewQueued = false;
    bool m_bApplyingInProgress = false;
    // A tile of the current picture failed: the picture is not saved.
    bool m_bFilterFailed = false;
};
