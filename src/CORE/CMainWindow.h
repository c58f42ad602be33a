#pragma once

// The base of every top-level frame (browser, viewer, editor, slide show, print, import, export): the frame
// contract on which the command manager and the image processor rely. A frame tells which pictures a
// command applies to, hosts a filter's settings panel and its preview, shows the progress of a filter run
// and a delayed busy indicator, and receives a running filter's remote commands. The base gives every
// operation a neutral default; frames override what they support.
//
// Threads: the frame lives on the GUI thread, but the image processor calls previewImage, setPreviewImage,
// updateProgress, slot_disableCancelProgress and slot_setProgressLabel from task-runner workers. Those
// operations, and every override of them, work under frameLock() (recursive), which the GUI thread takes
// too wherever it changes what they read. The progress window is made, shown and deleted on the GUI
// thread only; a worker only hands it a fraction, a label text or the cancel switch, none of which touches
// a widget on the worker.

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMetaType>
#include <QRecursiveMutex>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "IProgressWindow.h"
#include "Items/CImageItem.h"
#include "QLM.h"
#include "tools/TIfaceContainer.h"

class CMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainWindow(QWidget* pParent = nullptr);
    // Marks the window with "__MainWindow_closed" before its children are hidden and destroyed, so that the
    // widget kit's fade effects stop.
    ~CMainWindow() override;

    // ---- The frame contract ----
    // Whether results applied in this frame are recorded for undo (the editor answers true).
    virtual bool isUndoSupported();
    // The pictures a command or a filter applies to.
    virtual QList<TIfaceContainer<CImageItem>> selectedImages();
    // Attach and detach a running filter (its QObject): the editor wires its views to it.
    virtual void connectFilter(QObject* pFilter);
    virtual void disconnectFilter(QObject* pFilter);
    // Shows the settings panel of filter id (the panel's parent is this frame); null hides it. The base
    // hosts no panel: a given one is deleted on a later pass of the event loop, once its builder is done.
    virtual void showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel);
    // The image section the frame displays and, in *pRect, its rectangle in picture coordinates; null in
    // the base. Called from workers.
    virtual QImage previewImage(QRectF* pRect);
    // Shows a computed preview over rect; a null image drops the preview. Called from workers.
    virtual void setPreviewImage(QImage image, QRectF rect);
    // Switches the frame's picture actions and their shortcuts on or off (command 29).
    virtual void enableActions(bool bEnable);
    // Called by the command manager once a filter run has ended.
    virtual void filterFinished();
    // The GUI thread waits for a worker of this frame's filter: the frame delivers what such a worker may
    // itself be waiting for on the GUI thread (the editor's preview capture). Nothing in the base.
    virtual void deliverWorkerRequests();
    // The overall progress (0 to 1) of a filter run for the progress window, when one is shown; from any
    // thread.
    virtual void updateProgress(double dProgress);

    // Hardware-accelerated viewports are not used: always false.
    bool tryEnableAcceleration();

    // The lock of the operations that workers call (see the top of this file).
    QRecursiveMutex& frameLock() { return m_mutex; }
    bool isActivityWanted() const { return m_bActivity; }
    bool isUpdateViewsLocked() const { return m_bLockUpdateViews; }
    bool isCancelDisabled() const { return m_bCancelDisabled; }
    // The progress window of the running filter, null when none (GUI thread).
    IProgressWindow* progressWindow() const { return m_pProgressDialog; }

    // The maker of progress windows, registered once at start-up by the program (the window belongs to the
    // widget kit, which this library does not link); an empty maker leaves frames without one.
    static void setProgressWindowMaker(FProgressWindowMaker fnMaker);
    // A hidden progress window from that maker for work of the program's own (the file rewrites of a tag
    // change), null without one; the caller owns it through its dialog.
    static IProgressWindow* makeProgressWindow(const QString& strLabel, const QString& strButton, QWidget* pParent);

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

signals:
    // A view event of this frame for the running filter.
    void signal_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);
    void signal_Update();
    // The visible part of the picture changed; the image processor computes a new preview.
    void signal_ViewportChanged(QRectF rect);
    void signal_WindowClosed();

public slots:
    // Shows (once) or hides the progress window of a filter run named strToolName.
    virtual void slot_showProgress(bool bShow, QString strToolName);
    // Disables the progress window's cancel button; called from workers.
    virtual void slot_disableCancelProgress(bool bDisable);
    // The progress window's label; called from workers.
    virtual void slot_setProgressLabel(QString strText);
    // The busy indicator: shown only when work lasts longer than 250 ms, gone as soon as it ends.
    virtual void slot_showActivity(bool bOn);
    // Frames show or hide their busy indicator here according to isActivityWanted().
    virtual void slot_showActivityInternal();
    virtual void slot_lockUptadeViews(bool bLock);
    // A filter's progress (0 to 1) for the progress window.
    virtual void slot_Progress(qreal dProgress);
    virtual void slot_Progress_Cancel();
    // A running filter's or the image processor's command; the base ignores it.
    virtual void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload);
    // The end of an apply in this frame (queued from the image processor).
    virtual void slot_FilterDone(CMainWindow* pFrame);

protected:
    QTimer m_ActivityTimer;
    bool m_bActivity = false;
    bool m_bLockUpdateViews = false;
    // Recursive: cancelling re-enters slot_showProgress on the same thread while the lock is held.
    QRecursiveMutex m_mutex;
    // Owned; guarded by m_mutex.
    IProgressWindow* m_pProgressDialog = nullptr;
    bool m_bCancelDisabled = false;
};

Q_DECLARE_METATYPE(CMainWindow*)

// Registers CMainWindow* for queued connections, once per process.
void g_registerMainWindowMetaType();
