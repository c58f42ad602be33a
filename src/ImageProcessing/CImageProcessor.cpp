/*
 * Runs one filter over a list of pictures: previews while the user works in the filter's panel, if
 * it has one, then an apply run that writes the pictures. Both are driven as onStart, onTick until
 * it returns 0, then onEnd; a null context means preview, c_pApplyContext means apply. m_oLock
 * guards the members and is held briefly, m_WaiterAP is held from onStart to onEnd, and m_TickLock
 * for a single step. Filters, pictures and the frame are as a rule called with m_oLock released,
 * on copied handles, since such calls can come back into this object.
 */
#include "CImageProcessor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QIODevice>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

#include "CCmdManager.h"
#include "CCriticalSection.h"
#include "CGUIControls.h"
#include "CUILoader.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "Tasks/CActionProcessor.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

// A soft assertion that names the failed condition in the words the log has always used for it.
#define ASSERT_TEXT(text)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_logLevel > 0)                                                                                            \
            CLogger(1, __FILE__, __LINE__, Q_FUNC_INFO).print("ASSERT(%s) == 0", text);                                \
    } while (0)

namespace
{
const QString g_strSaving = QStringLiteral("Сохранение изменений...");

// A handle can be set while the bitmap behind it has no pixels, so both are tested; the order
// keeps an empty handle from being dereferenced.
bool holdsPixels(const TIfaceContainer<CFIBitmap>& bitmap)
{
    return !bitmap.isEmpty() && !bitmap.getIface()->isEmpty();
}

// Holds a semaphore of one resource for a scope.
class CSemaphoreHolder
{
public:
    // Blocks without delivering any events. On the GUI thread acquireDelivering is the one to use
    // where the holder may itself be waiting for that thread.
    explicit CSemaphoreHolder(QSemaphore& semaphore) : m_oSemaphore(semaphore) { m_oSemaphore.acquire(); }
    ~CSemaphoreHolder() { m_oSemaphore.release(); }
    // A copy would release the semaphore a second time for a single acquire.
    CSemaphoreHolder(const CSemaphoreHolder&) = delete;
    CSemaphoreHolder& operator=(const CSemaphoreHolder&) = delete;

private:
    QSemaphore& m_oSemaphore;
};
} // namespace

// Without a frame nothing gets connected and _isValid() stays false, so prepareFilter and both
// apply methods turn the processor down. The parent argument is not used.
CImageProcessor::CImageProcessor(const QList<TIfaceContainer<CImageItem>>& images, CAbstractImageFilter* pFilter,
                                 CMainWindow* pMainFrame, QObject* /*pParent*/)
    : m_pMainFrame(pMainFrame), m_listImages(images), m_pFilter(pFilter)
{
    // Arguments of queued signals travel through Qt's meta type system, so registration has to
    // come before the first such emit.
    g_registerFilterMetaTypes();
    g_registerMainWindowMetaType();
    if (!pMainFrame)
    {
        ASSERT(pMainFrame);
        return;
    }
    VERIFY(g_connect(this, SIGNAL(signal_ShowActivity(bool)), pMainFrame, SLOT(slot_showActivity(bool))));
    // A blocking connection holds the emitter until the slot has returned. Emitting this signal
    // from the frame's own thread would deadlock.
    VERIFY(g_connect(this, SIGNAL(signal_LockViews(bool)), pMainFrame, SLOT(slot_lockUptadeViews(bool)),
                     Qt::BlockingQueuedConnection));
    VERIFY(g_connect(this, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), pMainFrame,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant))));
}

CImageProcessor::~CImageProcessor() = default;

// ---- Queries -------------------------------------------------------------------------------------------

CMainWindow* CImageProcessor::frame()
{
    // The answer can become null at any moment through slot_MainWindowClosed. Take one copy, test
    // it and use that copy; do not call this twice and expect the same pointer.
    QMutexLocker locker(&m_oLock);
    return m_pMainFrame;
}

bool CImageProcessor::_isValid()
{
    QMutexLocker locker(&m_oLock);
    return !m_pFilter.isEmpty() && m_pMainFrame && !m_listImages.isEmpty();
}

// While the filter exists it is asked directly. After cancelFilter has dropped it, the value
// remembered there answers, so the question can still be put once the run is over.
bool CImageProcessor::hasChanges()
{
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        if (m_pFilter.isEmpty())
            return m_bHasChanges;
        filter = m_pFilter;
    }
    return filter->hasChanges();
}

bool CImageProcessor::isCanceled()
{
    QMutexLocker locker(&m_oLock);
    return m_bIsCanceled;
}

// A cancelled processor gives the fallback name even while its filter still exists.
QString CImageProcessor::filterName()
{
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        if (m_bIsCanceled || m_pFilter.isEmpty())
            return QStringLiteral("Неизвестно");
        filter = m_pFilter;
    }
    return filter->name();
}

QLM::CMD_IDS CImageProcessor::filterId()
{
    QMutexLocker locker(&m_oLock);
    return m_pFilter.isEmpty() ? QLM::CMD_INVALID : m_pFilter.getIface()->cmdId();
}

// Returns a copy of the list, so the caller can walk it without holding the lock.
QList<TIfaceContainer<CImageItem>> CImageProcessor::itemsList()
{
    QMutexLocker locker(&m_oLock);
    return m_listImages;
}

// ---- Waiting -------------------------------------------------------------------------------------------

void CImageProcessor::acquireWaiter()
{
    acquireDelivering(m_WaiterAP);
}

// A worker thread simply blocks. The GUI thread waits in slices of 10 ms and between them runs
// only the posted calls addressed to the command manager and the frame's worker requests. Mouse,
// key and paint events stay queued, so the user cannot start anything new in the middle of the
// wait.
void CImageProcessor::acquireDelivering(QSemaphore& semaphore)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp || QThread::currentThread() != pApp->thread())
    {
        semaphore.acquire();
        return;
    }
    // The running entry may be waiting for the GUI thread itself: a message box asked through the command
    // manager's blocking queued call (a picture that cannot be loaded, a save that failed). Those calls
    // are delivered between the slices.
    CCmdManager& manager = CCmdManager::getInstance();
    while (!semaphore.tryAcquire(1, 10))
    {
        QCoreApplication::sendPostedEvents(&manager, QEvent::MetaCall);
        // Or the frame's own capture, which a preview waits for.
        if (CMainWindow* pFrame = frame())
            pFrame->deliverWorkerRequests();
    }
}

// A barrier, not a lock: it returns once the running entry has ended, and another may start
// straight afterwards. applyFilter raises m_bApplyingInProgress before calling it, which makes
// onStart refuse further previews.
void CImageProcessor::waitFilter()
{
    qDebug() << "CImageProcessor::waitFilter";
    acquireWaiter();
    m_WaiterAP.release();
}

// ---- Preparation and the panel -------------------------------------------------------------------------

void CImageProcessor::prepareFilter()
{
    // Ends in one of two ways. Without a usable panel signal_PrepareDone(false) is emitted at
    // once; with one, the method returns with the panel shown and the signal comes later from the
    // OK or Cancel slot. It builds widgets, so it belongs on the GUI thread.
    if (!_isValid())
    {
        ASSERT(0);
        return;
    }
    CAbstractImageFilter* pFilter = m_pFilter.getIface();
    QObject* pFilterObject = pFilter->getQObject();
    CMainWindow* pFrame = frame();
    VERIFY(g_connect(pFilterObject, SIGNAL(signal_Progress(qreal)), this, SLOT(slot_Progress(qreal))));
    if (!pFilter->hasGUI())
    {
        emit signal_PrepareDone(false, pFrame);
        return;
    }

    // The filter learns its pictures before it is asked for its form and before setupGUI runs.
    pFilter->setImages(itemsList());
    QWidget* pPanel = nullptr;
    bool bButtons = false;
    if (QIODevice* pForm = pFilter->uiFile())
    {
        // The device belongs to the filter and may have been read before; an open one is rewound,
        // or the loader would start where the last reading stopped.
        if (!pForm->isOpen())
            pForm->open(QIODevice::ReadOnly);
        else
            pForm->seek(0);
        CUILoader loader(this, nullptr);
        pPanel = loader.load(pForm, pFrame);
        bButtons = loader.hasDialogButtons();
        if (!pPanel)
            LOG(1, "filter panel %d: %s", int(pFilter->cmdId()), qPrintable(loader.errorString()));
    }
    if (!pPanel || !bButtons)
    {
        // A panel nobody can confirm is not shown: the filter is applied as it stands. The built one goes,
        // with its connections to this processor.
        delete pPanel;
        emit signal_PrepareDone(false, pFrame);
        return;
    }

    pFrame->connectFilter(pFilterObject);
    pFrame->showFilterGUI(pFilter->cmdId(), pPanel);
    VERIFY(
        g_connect(pFilterObject, SIGNAL(signal_WantSetupControll(QString)), this, SLOT(slot_PromoteControls(QString))));
    VERIFY(g_connect(pFilterObject, SIGNAL(signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant)), this,
                     SLOT(slot_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant))));
    g_gui_tuneChilds(pPanel, CSettings::SETTING_WND_EDITOR);
    // The filter must know its panel before setupGUI(), and m_pFilterWindow is set before it too,
    // because slot_PromoteControls looks controls up there if the filter asks for one during
    // set-up.
    pFilter->setQWidget(pPanel);
    m_pFilterWindow = pPanel;
    // True asks for a first preview with the initial values, before the user has touched a
    // control.
    const bool bPreview = pFilter->setupGUI();
    VERIFY(g_connect(pFrame, SIGNAL(signal_ViewportChanged(const QRectF)), this, SLOT(slot_ViewportChanged(QRectF))));
    if (bPreview)
        _queueTask();
}

// Cuts the panel off from this processor, so that a control still changing while the panel is
// taken down no longer reaches slot_ValueChanged. Disconnecting an object does not touch its
// children, hence the loop over all descendants.
void CImageProcessor::detachPanel(CMainWindow* pFrame)
{
    if (QWidget* pPanel = m_pFilterWindow.data())
    {
        QObject::disconnect(pPanel, nullptr, this, nullptr);
        for (QObject* pChild : pPanel->findChildren<QObject*>())
            QObject::disconnect(pChild, nullptr, this, nullptr);
    }
    if (pFrame)
    {
        QObject::disconnect(pFrame, SIGNAL(signal_ViewportChanged(QRectF)), this, SLOT(slot_ViewportChanged(QRectF)));
    }
}

void CImageProcessor::slot_PressOKButton(bool /*bChecked*/)
{
    slot_PressOKButton();
}

// Takes the panel down and reports the filter ready to apply. A click after cancelling or after
// the run has finished is ignored.
void CImageProcessor::slot_PressOKButton()
{
    TIfaceContainer<CAbstractImageFilter> filter;
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        if (m_bIsCanceled || m_bIsDoned || m_pFilter.isEmpty())
            return;
        filter = m_pFilter;
        pFrame = m_pMainFrame;
    }
    // The filter lets go of the panel first, while its widgets still exist; only then are the
    // connections cut and the frame told to drop the panel.
    filter->deactivate();
    filter->setQWidget(nullptr);
    detachPanel(pFrame);
    if (pFrame)
    {
        pFrame->showFilterGUI(filter->cmdId(), nullptr);
        pFrame->disconnectFilter(filter->getQObject());
    }
    m_pFilterWindow = nullptr;
    emit signal_PrepareDone(false, pFrame);
}

void CImageProcessor::slot_PressCancelButton(bool /*bChecked*/)
{
    slot_PressCancelButton();
}

// Unlike OK it also works without a filter, and it reports true, meaning cancelled, in
// signal_PrepareDone.
void CImageProcessor::slot_PressCancelButton()
{
    TIfaceContainer<CAbstractImageFilter> filter;
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        if (m_bIsCanceled || m_bIsDoned)
            return;
        filter = m_pFilter;
        pFrame = m_pMainFrame;
    }
    if (pFrame)
    {
        if (!filter.isEmpty())
        {
            pFrame->showFilterGUI(filter->cmdId(), nullptr);
            pFrame->disconnectFilter(filter->getQObject());
        }
        QObject::disconnect(pFrame, SIGNAL(signal_ViewportChanged(QRectF)), this, SLOT(slot_ViewportChanged(QRectF)));
        pFrame->setPreviewImage(QImage(), QRectF());
    }
    // Previews go to the frame's preview image and not into the picture, so there is nothing to
    // put back and the image is kept.
    cancelFilter(true);
    emit signal_PrepareDone(true, pFrame);
}

// The sender's object name is the parameter name: a control called "paramDensityGamma" in the form
// changes the parameter of that name. Renaming a control in a form therefore breaks its link to
// the filter. A direct call without a signal has no sender and passes an empty name.
void CImageProcessor::slot_ValueChanged(QVariant value)
{
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        filter = m_pFilter;
    }
    if (filter.isEmpty())
    {
        ASSERT(0);
        return;
    }
    const QObject* pSender = sender();
    const QString strName = pSender ? pSender->objectName() : QString();
    // The dialog buttons have slots of their own and are not parameters.
    if (strName == QLatin1String("ButtonOK") || strName == QLatin1String("ButtonCancel"))
        return;
    // Values the filter does not report as a change cost no new preview.
    if (filter->changeParam(strName, value))
        _queueTask();
}

// The typed overloads accept the differing signals of the controls and wrap the value in a
// QVariant. They call the common slot as a plain function, so sender() there still names the
// control.
void CImageProcessor::slot_ValueChanged(double dValue)
{
    slot_ValueChanged(QVariant(dValue));
}

void CImageProcessor::slot_ValueChanged(int nValue)
{
    slot_ValueChanged(QVariant(nValue));
}

void CImageProcessor::slot_ValueChanged(bool bValue)
{
    slot_ValueChanged(QVariant(bValue));
}

void CImageProcessor::slot_ValueChanged(QString strValue)
{
    slot_ValueChanged(QVariant(strValue));
}

void CImageProcessor::slot_ValueChanged(QFont font)
{
    slot_ValueChanged(QVariant(font));
}

// Lets the filter set up one control it names itself. A name missing from the panel, or a panel
// already gone, is passed over silently.
void CImageProcessor::slot_PromoteControls(QString strName)
{
    QWidget* pPanel = m_pFilterWindow.data();
    if (!pPanel)
        return;
    QObject* pControl = pPanel->findChild<QObject*>(strName);
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        filter = m_pFilter;
    }
    if (pControl && !filter.isEmpty())
        filter->setGUISettings(pControl);
}

void CImageProcessor::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant /*payload*/)
{
    if (id == QLM::RC_PARAMS_CHANGED)
        _queueTask();
}

// The rectangle is not needed: tickPreview asks the frame for the visible part when it runs, which
// by then may have moved again.
void CImageProcessor::slot_ViewportChanged(QRectF /*rect*/)
{
    _queueTask();
}

void CImageProcessor::slot_ApplyDone(CMainWindow* /*pFrame*/) {}

void CImageProcessor::slot_MainWindowClosed()
{
    qDebug() << "CImageProcessor::slot_MainWindowClosed()";
    // The run is cancelled before anything is waited for, so that only the running step is waited for:
    // the steps not yet run leave their pictures alone, and the running one finishes or gives its picture
    // back. Every use of the frame by a worker lies inside a step.
    TIfaceContainer<CAbstractImageFilter> filter = markCanceled();
    // m_TickLock is free between steps, so this waits for one step at most, whereas m_WaiterAP
    // would be held until the whole run has ended.
    acquireDelivering(m_TickLock);
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        pFrame = m_pMainFrame;
        // Cleared while no step is running: a later step finds null or stops at the cancelled
        // flag, and never sees the pointer change halfway.
        m_pMainFrame = nullptr;
    }
    // Nothing queued for the frame reaches it any more either.
    if (pFrame)
    {
        QObject::disconnect(this, nullptr, pFrame, nullptr);
        QObject::disconnect(pFrame, nullptr, this, nullptr);
    }
    m_TickLock.release();
}

// Merges requests: while a preview is waiting, further changes add no task. Ten slider moves
// before it starts give one preview, made with the last value. tickPreview lowers the flag before
// it begins its work, so a change arriving during that work queues another.
void CImageProcessor::_queueTask()
{
    {
        QMutexLocker locker(&m_oLock);
        if (m_bIsCanceled || m_bPreviewQueued)
            return;
        m_bPreviewQueued = true;
    }
    CActionProcessor::getInstance().addTask(this, nullptr, false);
}

void CImageProcessor::resetCurrentImage()
{
    qDebug() << "CImageProcessor::resetCurrentImage()";
    {
        // Only flags are raised here. onTick acts on them at the start of a step, so the bitmaps
        // are not exchanged under a filter that is using them.
        QMutexLocker locker(&m_oLock);
        m_bResetRequested = true;
        m_bDropImages = true;
    }
    _queueTask();
}

// ---- Applying ------------------------------------------------------------------------------------------

QLM::RESULTS CImageProcessor::applyFilter()
{
    // Schedules the run and returns; the result arrives through signal_ApplyDone. 1 means there is
    // no filter, frame or picture. 0 is also returned when a run is already under way or was
    // cancelled, and then nothing is scheduled.
    if (!_isValid())
    {
        ASSERT(0);
        return 1;
    }
    TIfaceContainer<CAbstractImageFilter> filter;
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        if (m_bApplyingInProgress || m_bIsCanceled)
            return 0;
        // Raised before the wait below: from here on onStart and onTick turn previews away, so the
        // entry waited for is not followed by another preview.
        m_bApplyingInProgress = true;
        filter = m_pFilter;
        pFrame = m_pMainFrame;
    }
    qDebug() << "CImageProcessor::applyFilter() filter = " << filter->name();
    qDebug() << "CImageProcessor::applyFilter() waitFilter";
    waitFilter();
    filter->setImages(itemsList());
    {
        QMutexLocker locker(&m_oLock);
        m_dProgress = 0;
    }
    QObject* pFilterObject = filter->getQObject();
    // The preparation's connection goes first: both would report every step, the queued one late.
    g_disconnect(pFilterObject, SIGNAL(signal_Progress(qreal)), this, SLOT(slot_Progress(qreal)));
    // Direct, so the progress is worked out in the thread that runs the filter, while
    // m_nCurrentItem and m_nCurrentTile still belong to the step being reported.
    VERIFY(g_connect(pFilterObject, SIGNAL(signal_Progress(qreal)), this, SLOT(slot_Progress(qreal)),
                     Qt::DirectConnection));
    VERIFY(g_connect(this, SIGNAL(signal_ApplyDone(CMainWindow*)), this, SLOT(slot_ApplyDone(CMainWindow*)),
                     Qt::QueuedConnection));
    // Queued, so the frame's slot runs in the frame's own thread and the step that emitted the
    // signal does not wait for it.
    if (pFrame)
        VERIFY(g_connect(this, SIGNAL(signal_ApplyDone(CMainWindow*)), pFrame, SLOT(slot_FilterDone(CMainWindow*)),
                         Qt::QueuedConnection));
    CActionProcessor::getInstance().addTask(this, c_pApplyContext, true);
    qDebug() << "CImageProcessor::applyFilter() AP.addTask(this, (void*)1);";
    return 0;
}

// Plays the whole run in the calling thread and returns when it is over. The result is 0 even if
// onStart refused or a picture failed; 1 only means that there was nothing valid to run.
QLM::RESULTS CImageProcessor::applyFilterSync()
{
    if (!_isValid())
        return 1;
    qDebug() << "CImageProcessor::applyFilterSync() waitFilter";
    waitFilter();
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        filter = m_pFilter;
        m_dProgress = 0;
    }
    filter->setImages(itemsList());
    g_disconnect(filter->getQObject(), SIGNAL(signal_Progress(qreal)), this, SLOT(slot_Progress(qreal)));
    if (onStart(c_pApplyContext))
    {
        // All the work happens in the condition: a non-zero answer asks for another step.
        while (onTick(c_pApplyContext) != 0)
        {
        }
        onEnd(c_pApplyContext);
    }
    return 0;
}

// Tells both sides: the flag stops the steps still to come, and setCanceled reaches a filter in
// the middle of its work. m_pFilter stays set, because the running step may still need it.
TIfaceContainer<CAbstractImageFilter> CImageProcessor::markCanceled()
{
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        m_bIsCanceled = true;
        filter = m_pFilter;
    }
    if (!filter.isEmpty())
        filter->setCanceled(true);
    return filter;
}

// Cancels, waits until the whole entry has ended and then gives up the filter. It must not be
// called from inside onStart, onTick or onEnd: the waiter is held there, and the call would wait
// for itself.
void CImageProcessor::cancelFilter(bool bKeepImage)
{
    TIfaceContainer<CAbstractImageFilter> filter = markCanceled();

    qDebug() << "CImageProcessor::cancelFilter m_WaiterAP.acquire(1);";
    acquireWaiter();
    // No entry runs now. The filter is called without the member lock: what it emits may reach this
    // processor's slots directly.
    if (!filter.isEmpty())
    {
        filter->deactivate();
        filter->finish(nullptr);
        QObject* pFilterObject = filter->getQObject();
        QObject::disconnect(pFilterObject, nullptr, nullptr, nullptr);
        QObject::disconnect(this, nullptr, pFilterObject, nullptr);
        // A geometry filter writes into a bitmap of its own, so the cached picture was not changed
        // and needs no restoring.
        if (conveyorIndex() < 0 && !bKeepImage && !filter->changesGeometry())
            restoreCurrentImage();
        QMutexLocker locker(&m_oLock);
        // Kept for hasChanges(), which has no filter to ask after the next line.
        m_bHasChanges = filter->hasChanges();
        m_pFilter = nullptr;
    }
    m_pFilterWindow = nullptr;
    qDebug() << "CImageProcessor::cancelFilter m_WaiterAP.release(1);";
    m_WaiterAP.release();
}

// Puts the untouched pixels back into the picture being worked on and drops both bitmaps. With a
// valid index the kept copy is used. Outside the list, as with index -1 after a preview, a single
// picture is restored from the copy, or reloaded if there is none; with several pictures none is
// touched, since the index names no picture.
void CImageProcessor::restoreCurrentImage()
{
    qDebug() << "CImageProcessor::restoreCurrentImage()";
    TIfaceContainer<CImageItem> target;
    TIfaceContainer<CFIBitmap> copy;
    bool bReload = false;
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        m_pWorkImage = nullptr;
        if (m_nCurrentItem < 0 || m_nCurrentItem >= m_listImages.size())
        {
            if (m_listImages.size() == 1)
            {
                target = m_listImages.first();
                copy = m_pSourceCopy;
                bReload = m_pSourceCopy.isEmpty();
            }
        }
        else if (!m_pSourceCopy.isEmpty())
        {
            target = m_listImages[m_nCurrentItem];
            copy = m_pSourceCopy;
        }
        m_pSourceCopy = nullptr;
        pFrame = m_pMainFrame;
    }
    // The item tells the views itself; no lock of ours is held while it does.
    if (!target.isEmpty())
    {
        if (bReload)
            target->reloadImage();
        else if (!copy.isEmpty())
            target->updateImage(copy);
    }
    if (pFrame)
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant(QRectF()));
}

// ---- The task ------------------------------------------------------------------------------------------

bool CImageProcessor::onStart(void* pContext)
{
    {
        // Refused before the semaphore is taken, so a preview does not sit waiting for the apply
        // run to end.
        QMutexLocker locker(&m_oLock);
        if (!pContext && m_bApplyingInProgress)
            return false;
    }
    acquireWaiter();
    CMainWindow* pFrame = nullptr;
    {
        QMutexLocker locker(&m_oLock);
        // Tested after the wait, because the cancellation may have come during it. On refusal the
        // semaphore is given back here: onEnd belongs only to a start that returned true.
        if (m_bIsCanceled || m_bIsDoned)
        {
            locker.unlock();
            m_WaiterAP.release();
            return false;
        }
        // Index -1 with no tiles stands for "previous picture finished", so the first step of
        // either kind moves on to picture 0.
        m_nCurrentTile = 0;
        m_listTiles.clear();
        m_nCurrentItem = -1;
        pFrame = m_pMainFrame;
    }
    if (!pContext && pFrame)
        emit signal_ShowActivity(true);
    return true;
}

void CImageProcessor::onEnd(void* pContext)
{
    if (!pContext && frame())
        emit signal_ShowActivity(false);
    // Released last: a thread waiting in cancelFilter may drop the filter as soon as it gets
    // through.
    m_WaiterAP.release();
}

void CImageProcessor::emitApplyDone()
{
    emit signal_ApplyDone(frame());
}

// The message box is shown by the GUI thread while the worker waits. Call it with neither m_oLock
// nor a picture lock held, because the GUI thread may want either of them.
void CImageProcessor::showLoadWarning()
{
    CCmdManager::getInstance().showThreadSaveWarning(
        QStringLiteral("Редактор"),
        QStringLiteral("Невозможно загрузить изображение\nПрименение инструмента будут прервано"), QMessageBox::Ok,
        QMessageBox::Ok);
}

// Used for runs of one picture, just before its result is stored. In longer runs the progress
// display keeps its label and its cancel button as they are.
void CImageProcessor::setFrameSaving()
{
    if (CMainWindow* pFrame = frame())
    {
        pFrame->slot_disableCancelProgress(true);
        pFrame->slot_setProgressLabel(g_strSaving);
    }
}

// Does one step and returns 1 when it wants another, 0 when the run is over.
int CImageProcessor::onTick(void* pContext)
{
    CSemaphoreHolder tickLock(m_TickLock);
    const bool bApply = pContext != nullptr;
    TIfaceContainer<CAbstractImageFilter> filter;
    {
        QMutexLocker locker(&m_oLock);
        // Checked anew in every step, because the GUI thread may cancel between two of them. The
        // last condition ends a preview that was already started when an apply run began.
        if (m_bIsCanceled || m_bIsDoned || m_listImages.isEmpty() || m_pFilter.isEmpty() ||
            (m_bApplyingInProgress && !pContext))
        {
            // emitApplyDone() takes m_oLock itself through frame(), so it has to be released
            // first.
            locker.unlock();
            if (bApply)
            {
                emitApplyDone();
                qDebug() << "CImageProcessor::onTick() m_bIsCanceled || m_bIsDoned || m_listImages.size() == 0 || "
                            "m_pFilter.isEmpty() || (m_bApplyingInProgress && !pContext)";
            }
            return 0;
        }
        filter = m_pFilter;
    }

    const bool bHasChanges = filter->hasChanges();
    {
        QMutexLocker locker(&m_oLock);
        m_bHasChanges = bHasChanges;
        if (!bHasChanges)
            m_bPreviewQueued = false;
    }
    // A filter whose values change nothing ends the run before any picture is loaded or written.
    if (!bHasChanges)
    {
        if (bApply)
            emitApplyDone();
        return 0;
    }

    // These filters cannot write tiles over the existing picture, so both their preview and their
    // apply run take the other path.
    if (filter->changesGeometry() || filter->worksOnFile())
        return tickWholePicture(filter.getIface(), bApply);

    {
        QMutexLocker locker(&m_oLock);
        // A reset starts again at the first picture; dropping the copies makes the next step fetch
        // the pixels from the item instead of using those kept earlier.
        if (m_bResetRequested)
        {
            m_bResetRequested = false;
            m_listTiles.clear();
            m_nCurrentTile = 0;
            m_nCurrentItem = -1;
            if (m_bDropImages)
            {
                m_pSourceCopy = nullptr;
                m_pWorkImage = nullptr;
                m_bDropImages = false;
            }
        }
    }
    return bApply ? tickApply(filter.getIface()) : tickPreview(filter.getIface());
}

// Handles one picture per call. The index starts at -1 and is raised first: with two pictures the
// calls work on 0 and 1, and the third finds 2 >= 2 and ends the run.
int CImageProcessor::tickWholePicture(CAbstractImageFilter* pFilter, bool bApply)
{
    int nCurrent = 0;
    int nCount = 0;
    TIfaceContainer<CImageItem> item;
    {
        QMutexLocker locker(&m_oLock);
        nCurrent = ++m_nCurrentItem;
        nCount = int(m_listImages.size());
        if (nCurrent < nCount)
            item = m_listImages[nCurrent];
    }
    if (nCurrent >= nCount)
    {
        qDebug() << "CImageProcessor::onTick filter " + pFilter->name() + " applyng done send confirmation";
        if (bApply)
            emitApplyDone();
        return 0;
    }
    pFilter->setItemIndex(nCurrent);

    // A filter of this kind gets no pixels from here. It finds its picture through the item index,
    // and a failure is logged without stopping the run.
    if (pFilter->worksOnFile())
    {
        pFilter->prepare(nullptr);
        if (bApply)
        {
            if (nCount == 1)
                setFrameSaving();
            slot_Progress(0);
            if (pFilter->filter(nullptr, nullptr, QRect()) != QLM::REZ_OK)
                LOG(1, "filter %d failed on the file of picture %d", int(pFilter->cmdId()), nCurrent);
            slot_Progress(1);
        }
        return tail();
    }

    if (item.isEmpty())
    {
        ASSERT_TEXT("!m_listImages[m_nCurrentItem].isEmpty()");
        return tail();
    }
    TIfaceContainer<CFIBitmap> source;
    TIfaceContainer<CFIBitmap> destination;
    QLM::RESULTS eResult = QLM::REZ_OK;
    {
        // The catalogue's own writes to this picture wait meanwhile; released before anybody is asked
        // anything on the GUI thread, which may itself wait for this lock.
        CCriticalSectionLocker pictureLock(CContentProvider::getInstance().catalog().imageLock(item->id()));
        source = item->image(QSize(0, 0), false);
        {
            QMutexLocker locker(&m_oLock);
            m_pWorkImage = source;
        }
        if (holdsPixels(source))
        {
            // Without apply the filter only gets to see the source; nothing is computed or stored.
            if (!bApply)
                pFilter->prepare(source.getIface());
            else
            {
                slot_Progress(0);
                // The result may differ in size from the source, so it goes into a new bitmap,
                // which takes over the source's metadata before the filter runs.
                destination = TIfaceContainer<CFIBitmap>(new CFIBitmap, false);
                destination->copyMetadata(*source.getIface(), false);
                eResult = pFilter->filter(source.getIface(), destination.getIface(),
                                          QRect(0, 0, source->width(), source->height()));
                if (eResult != QLM::REZ_OK)
                    ASSERT_TEXT("pCurrentFilter->filter(orig.getIface(), pNewImage, QRect(0,0,orig->width(), "
                                "orig->height())) == QLM::REZ_OK");
                slot_Progress(1);
                pFilter->finish(destination.getIface());
            }
        }
    }
    // Repeats the test above outside the picture lock, because the warning waits for the GUI
    // thread. The run ends here and the following pictures are left alone.
    if (!holdsPixels(source))
    {
        ASSERT(0);
        showLoadWarning();
        emitApplyDone();
        return 0;
    }
    if (bApply)
    {
        if (eResult != QLM::REZ_OK)
            LOG(1, "filter %d failed: picture %llu left as it was", int(pFilter->cmdId()), item->id());
        else if (destination->width() > 0 && destination->height() > 0)
        {
            if (nCount == 1)
                setFrameSaving();
            CMainWindow* pFrame = frame();
            const bool bUndo = pFrame && pFrame->isUndoSupported();
            // The new size is recorded only once the picture was stored. For a 4000x3000 picture
            // turned by 90 degrees this records 3000x4000; after a refused save the old size
            // stays.
            if (item->setImage(destination, bUndo, pFilter->name()))
                item->setPixelSize(destination->width(), destination->height(), true);
        }
        else
            ASSERT(0);
    }
    return tail();
}

// Makes one preview of the visible part, from the first picture only, and always returns 0, since
// one step is the whole task. onTick has checked that the list is not empty.
int CImageProcessor::tickPreview(CAbstractImageFilter* pFilter)
{
    CMainWindow* pFrame = nullptr;
    TIfaceContainer<CFIBitmap> source;
    TIfaceContainer<CImageItem> first;
    {
        QMutexLocker locker(&m_oLock);
        m_bPreviewQueued = false;
        pFrame = m_pMainFrame;
        source = m_pSourceCopy;
        first = m_listImages.first();
    }
    if (!pFrame)
        return 0;
    pFilter->setPreviewMode(true);
    pFilter->setItemIndex(0);
    // Loaded for the first preview and kept, so that later ones, while a slider moves, need not
    // fetch the full picture again.
    if (source.isEmpty())
    {
        if (!first.isEmpty())
            source = first->image(QSize(0, 0), false);
        if (!holdsPixels(source))
        {
            ASSERT(0);
            showLoadWarning();
            emitApplyDone();
            return 0;
        }
        QMutexLocker locker(&m_oLock);
        m_pSourceCopy = source;
    }
    // The filter prepares on the full picture, although makePreview below works only on the part
    // the frame shows.
    pFilter->prepare(source.getIface());

    QRectF rect;
    QImage image = pFrame->previewImage(&rect);
    if (image.isNull())
        return 0;
    // The filter receives the original pixels and a separate image to write to, so what it writes
    // cannot disturb what it still has to read.
    QImage copy = image.copy();
    pFilter->makePreview(&image, &copy, rect);
    pFrame->setPreviewImage(copy, rect);
    qDebug() << "ImageProcessor makePreview " << int(pFilter->cmdId());
    return 0;
}

// Does one tile per call. When the current picture has no tiles left, the same call first stores
// it, loads the next one and lays out its tiles, so a single step can save picture 0 and filter
// the first tile of picture 1.
int CImageProcessor::tickApply(CAbstractImageFilter* pFilter)
{
    bool bPictureDone = false;
    int nCurrent = -1;
    int nCount = 0;
    TIfaceContainer<CImageItem> item;
    TIfaceContainer<CFIBitmap> work;
    TIfaceContainer<CFIBitmap> copy;
    bool bFailed = false;
    {
        QMutexLocker locker(&m_oLock);
        // Also true at the very start, with 0 tiles and index 0; the item is then empty, so
        // nothing is stored and the step goes on to load picture 0.
        bPictureDone = m_nCurrentTile >= m_listTiles.size();
        nCurrent = m_nCurrentItem;
        nCount = int(m_listImages.size());
        if (nCurrent >= 0 && nCurrent < nCount)
            item = m_listImages[nCurrent];
        work = m_pWorkImage;
        copy = m_pSourceCopy;
        bFailed = m_bFilterFailed;
    }

    if (bPictureDone)
    {
        // The finished picture is saved without the member lock: the save may ask the user on the GUI
        // thread, which takes that lock in its slots.
        if (!item.isEmpty())
        {
            pFilter->finish(work.getIface());
            // One failed tile is enough to reject the picture, since the others would leave it
            // half filtered.
            if (bFailed || !holdsPixels(work))
            {
                // Never saved over pixels the filter perhaps did not write: the view gets the untouched copy.
                LOG(1, "filter %d failed: picture %llu left as it was", int(pFilter->cmdId()), item->id());
                if (holdsPixels(copy))
                    item->updateImage(copy);
            }
            else
            {
                if (nCount == 1)
                    setFrameSaving();
                CMainWindow* pFrame = frame();
                const bool bUndo = pFrame && pFrame->isUndoSupported();
                // A refused save leaves the file as it was: so must the cached picture be.
                if (!item->setImage(work, bUndo, pFilter->name()) && holdsPixels(copy))
                    item->updateImage(copy);
            }
        }

        bool bReset = false;
        {
            QMutexLocker locker(&m_oLock);
            nCurrent = ++m_nCurrentItem;
            if (nCurrent >= nCount)
            {
                m_bIsDoned = true;
                bReset = m_bResetRequested;
            }
            else
                item = m_listImages[nCurrent];
        }
        if (nCurrent >= nCount)
        {
            qDebug() << "CImageProcessor::onTick filter " + pFilter->name() + " applyng done send confirmation";
            emitApplyDone();
            return bReset ? 1 : 0;
        }

        // The same filter object served the previews and may still be in preview mode.
        pFilter->setPreviewMode(false);
        pFilter->setItemIndex(nCurrent);
        // The tile state is unchanged, so the next step again counts as "picture finished", stores
        // nothing for the empty item and moves on.
        if (item.isEmpty())
        {
            ASSERT_TEXT("!m_listImages[m_nCurrentItem].isEmpty()");
            return 1;
        }
        work = item->image(QSize(0, 0), false);
        if (!holdsPixels(work))
        {
            // The run ends here: nothing of this picture or the following ones is written.
            {
                QMutexLocker locker(&m_oLock);
                m_pWorkImage = nullptr;
                m_bIsDoned = true;
            }
            showLoadWarning();
            emitApplyDone();
            return 0;
        }
        // The filter reads from this clone and writes into the item's own bitmap. Without it a
        // tile would read neighbouring pixels that an earlier tile had already changed, and there
        // would be nothing to restore after a failure or a cancellation.
        copy = TIfaceContainer<CFIBitmap>(work->clone(), false);
        if (!holdsPixels(copy))
        {
            {
                QMutexLocker locker(&m_oLock);
                m_pWorkImage = nullptr;
                m_bIsDoned = true;
            }
            showLoadWarning();
            emitApplyDone();
            return 0;
        }
        {
            QMutexLocker locker(&m_oLock);
            m_pWorkImage = work;
            m_pSourceCopy = copy;
            m_bFilterFailed = false;
        }
        // Once per picture and on all of it, before the first tile, so that the filter can gather
        // what it needs beyond the borders of a tile.
        pFilter->prepare(copy.getIface());
        QList<QRect> listTiles;
        if (pFilter->isTileable())
        {
            // Tiles run row by row, and those at the right and bottom edges are cut to fit. A
            // picture 2.5 tiles wide and 1.2 tiles high gives 3 columns and 2 rows, so 6 tiles,
            // the last one half a tile wide and a fifth high.
            const int nWidth = copy->width();
            const int nHeight = copy->height();
            for (int nTop = 0; nTop < nHeight; nTop += c_nTileSize)
                for (int nLeft = 0; nLeft < nWidth; nLeft += c_nTileSize)
                    listTiles << QRect(nLeft, nTop, std::min(c_nTileSize, nWidth - nLeft),
                                       std::min(c_nTileSize, nHeight - nTop));
        }
        QMutexLocker locker(&m_oLock);
        m_listTiles = listTiles;
        m_nCurrentTile = 0;
    }

    // One tile, or the whole picture without tiles.
    QRect rect;
    {
        QMutexLocker locker(&m_oLock);
        // A filter that cannot work in tiles leaves the list empty and gets the full picture. The
        // counter then goes from 0 to 1, which is past the empty list, and the next step stores
        // the result.
        rect = m_nCurrentTile < m_listTiles.size()
                   ? m_listTiles[m_nCurrentTile]
                   : QRect(0, 0, holdsPixels(copy) ? copy->width() : 0, holdsPixels(copy) ? copy->height() : 0);
    }
    slot_Progress(0);
    if (holdsPixels(copy) && holdsPixels(work))
    {
        QLM::RESULTS eResult = QLM::REZ_OK;
        {
            // Held for one tile at a time, so others waiting for this picture get their turn
            // between the steps.
            CCriticalSectionLocker pictureLock(CContentProvider::getInstance().catalog().imageLock(item->id()));
            eResult = pFilter->filter(copy.getIface(), work.getIface(), rect);
        }
        if (eResult != QLM::REZ_OK)
        {
            LOG(1, "filter %d failed on (%d,%d %dx%d)", int(pFilter->cmdId()), rect.x(), rect.y(), rect.width(),
                rect.height());
            // Remembered until the picture is finished. The remaining tiles are still run, but the
            // result is then discarded in favour of the copy.
            QMutexLocker locker(&m_oLock);
            m_bFilterFailed = true;
        }
    }
    // Reported before the counter moves: with 4 tiles and tile 1 done this gives 2/4 of the
    // picture, while after the increment it would give 3/4.
    slot_Progress(1);
    {
        QMutexLocker locker(&m_oLock);
        ++m_nCurrentTile;
    }
    return tail();
}

// Common end of a step. If the run was cancelled while the filter worked, the half-changed picture
// is put back here, still within the step, and the run ends; otherwise another step is asked for.
int CImageProcessor::tail()
{
    bool bCanceled = false;
    {
        QMutexLocker locker(&m_oLock);
        bCanceled = m_bIsCanceled;
    }
    if (bCanceled)
    {
        restoreCurrentImage();
        return 0;
    }
    return 1;
}

// Turns the progress within one tile into that of the whole run. With 4 pictures, the second one
// (index 1) cut into 10 tiles, tile 5 half done: 1 * 0.25 + 0.025 * 5.5 = 0.3875. Without tiles
// the picture counts as a single one. Values outside 0 to 1 are clamped, and after a cancellation
// nothing is reported.
void CImageProcessor::slot_Progress(qreal dProgress)
{
    CMainWindow* pFrame = nullptr;
    double dOverall = 0;
    {
        QMutexLocker locker(&m_oLock);
        const int nCount = int(m_listImages.size());
        if (m_bIsCanceled || m_pFilter.isEmpty() || nCount <= 0)
            return;
        const double p = std::clamp(double(dProgress), 0.0, 1.0);
        const double dShare = 1.0 / nCount;
        const double dTileShare = m_listTiles.isEmpty() ? dShare : dShare / m_listTiles.size();
        m_dProgress = m_nCurrentItem * dShare + dTileShare * (m_nCurrentTile + p);
        dOverall = m_dProgress;
        pFrame = m_pMainFrame;
    }
    if (pFrame)
        pFrame->updateProgress(dOverall);
}
