/*
 * Dispatches the program's commands, shows its message boxes and drives one image filter run per
 * frame. A command runs at once or is posted to the manager and run from its event loop; it ends
 * in a built-in case, a filter run or a registered handler. A filter run goes from runIP through
 * the prepare answer and a queued signal to the apply step, and slot_FilterDone ends it.
 * m_mapProcessors ties each frame to its current processor and holds one reference to it; whoever
 * empties an entry must release that reference or leave it to the cancel answer.
 */
#include "CCmdManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include "CFrameManager.h"
#include "CMainWindow.h"
#include "Filters/CAbstractImageFilter.h"
#include "FrameInterfaces.h"
#include "IFilterRunFactory.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "platform/HelpViewer.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/TIfaceContainer.h"

namespace
{
// Guards g_fnRunner, which may be replaced on one thread while another is about to show a box.
QMutex g_oRunnerMutex;
CCmdManager::FMessageBoxRunner g_fnRunner;

// Frames deleted after the application object would take the toolkit down with them: when main did not
// destroy the manager (a test program), the application's own end does, while its widgets still work.
void destroyAtApplicationEnd()
{
    CCmdManager::getInstance().destroy();
}

// An upload process that has ended goes on a later pass of the GUI thread's loop.
void deleteProcessLater(QObject* pProcess)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    // A deferred delete needs a running event loop in the object's thread, which a finishing
    // worker may no longer have. Qt lets an object be pushed only from its own thread, hence the
    // check that the process lives in the current one; otherwise it is deleted in the thread it
    // already belongs to.
    if (pApp && pProcess->thread() == QThread::currentThread() && pProcess->thread() != pApp->thread())
        pProcess->moveToThread(pApp->thread());
    pProcess->deleteLater();
}
} // namespace

CDelayedCmdEvent::CDelayedCmdEvent(QLM::CMD_IDS eCmd, bool bChecked, void* pData)
    : QEvent(eventType()), m_eCmd(eCmd), m_bChecked(bChecked), m_pData(pData)
{
}

QEvent::Type CDelayedCmdEvent::eventType()
{
    // Passing -1 lets Qt pick a free number. The static keeps it for the whole run, so the
    // constructor and customEvent compare the same type.
    static const QEvent::Type s_type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
    return s_type;
}

CCmdManager::CCmdManager(QObject* pParent) : QObject(pParent)
{
    // Must come before the queued connection below: Qt can store a CMainWindow* argument in a
    // queued call only if its type is registered.
    g_registerMainWindowMetaType();
    m_pFrameManager = new CFrameManager(this);
    VERIFY(g_connect(this, SIGNAL(signal_laterApply(CMainWindow*)), this, SLOT(slot_laterApply(CMainWindow*)),
                     Qt::QueuedConnection));
    // A worker may be the first to ask for the manager (the undo history posting its warning); posted
    // commands must still run on the GUI thread.
    QCoreApplication* pApp = QCoreApplication::instance();
    // Qt refuses to move an object that has a parent, so a parented manager stays where it is. The
    // frame manager, created above as a child, moves along with this object.
    if (pApp && !pParent && thread() != pApp->thread())
        moveToThread(pApp->thread());
    if (pApp)
        qAddPostRoutine(&destroyAtApplicationEnd);
}

CCmdManager::~CCmdManager()
{
    // Harmless after an earlier destroy(): the pointer is null by then and deleting null does
    // nothing.
    destroy();
}

void CCmdManager::destroy()
{
    // Cleared first: deleting the frames runs their close and destroy paths, which must find no manager.
    CFrameManager* pFrameManager = m_pFrameManager;
    m_pFrameManager = nullptr;
    delete pFrameManager;
}

QLM::FRAMEID CCmdManager::currentFrameId() const
{
    return m_pFrameManager ? m_pFrameManager->currentView() : QLM::FRAME_INVALID;
}

IFilterRunFactory* CCmdManager::setFilterRunFactory(IFilterRunFactory* pFactory)
{
    IFilterRunFactory* pOld = m_pFilterRuns;
    m_pFilterRuns = pFactory;
    return pOld;
}

// Returns the result of a filter command or registered handler, and 0 for everything else,
// including a posted command, whose result is lost. A command without a handler is ignored
// silently.
int CCmdManager::runCommand(QLM::CMD_IDS eCmd, bool bChecked, void* pData, bool bAsync)
{
    LOG(3, "cmd:%d bChecked:%d bAsync:%d", int(eCmd), int(bChecked), int(bAsync));
    if (bAsync)
    {
        // Qt owns the event, but the event carries only the address in pData: the data must stay
        // alive until the event loop delivers it. A local variable of the caller will not do.
        QCoreApplication::postEvent(this, new CDelayedCmdEvent(eCmd, bChecked, pData));
        return 0;
    }
    switch (eCmd)
    {
    case QLM::CMD_SHOW_INFORMATION:
    {
        // The texts stay the caller's: this command is only ever run synchronously. The box sits over the
        // current frame; without one it still shows, unparented, so that no message is lost.
        const auto* pTexts = static_cast<const QStringList*>(pData);
        QWidget* pParent = m_pFrameManager ? m_pFrameManager->frame<QWidget>() : nullptr;
        if (pTexts)
            showInformation(pParent, pTexts->value(0), pTexts->value(1));
        break;
    }
    case QLM::CMD_SHOW_WARNING:
        _showWarning(static_cast<QStringList*>(pData));
        break;
    case QLM::CMD_UPDATE_IMPORT:
        emit signal_UpdateImport();
        break;
    case QLM::CMD_GET_FRAME_PROCESSOR:
    case QLM::CMD_FRAME_CLOSED:
    case QLM::CMD_STOP_FILTER:
        return _runFilterCommand(eCmd, bChecked, pData);
    default:
        // Tested before the handler table, so the whole filter range belongs to the filter runs;
        // setCommandHandler refuses those ids for the same reason.
        if (isFilterCommand(eCmd))
            return _runFilterCommand(eCmd, bChecked, pData);
        {
            // The handler is copied out of the table before the call, so it may replace or remove
            // its own entry while it runs.
            const FCommandHandler fnHandler = m_hashHandlers.value(int(eCmd));
            if (fnHandler)
                return fnHandler(bChecked, pData);
            break;
        }
    }
    return 0;
}

void CCmdManager::customEvent(QEvent* pEvent)
{
    if (pEvent->type() != CDelayedCmdEvent::eventType())
        return;
    auto* pCmd = dynamic_cast<CDelayedCmdEvent*>(pEvent);
    ASSERT(pCmd);
    // Passing false for bAsync matters: with true the command would be posted again on each
    // delivery and never run.
    if (pCmd)
        runCommand(pCmd->m_eCmd, pCmd->m_bChecked, pCmd->m_pData, false);
}

void CCmdManager::showInformation(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    QMessageBox box(QMessageBox::Information, strTitle, strText, QMessageBox::Ok, pParent);
    box.setDefaultButton(QMessageBox::Ok);
    runBox(box);
}

void CCmdManager::setCommandHandler(QLM::CMD_IDS eCmd, FCommandHandler fnHandler)
{
    // Lists the commands that runCommand settles before it looks at the table; a handler for one
    // of them would never be called. Keep it in step with the cases of that switch.
    const bool bBuiltIn = eCmd == QLM::CMD_SHOW_INFORMATION || eCmd == QLM::CMD_SHOW_WARNING ||
                          eCmd == QLM::CMD_UPDATE_IMPORT || eCmd == QLM::CMD_GET_FRAME_PROCESSOR ||
                          eCmd == QLM::CMD_FRAME_CLOSED || eCmd == QLM::CMD_STOP_FILTER || isFilterCommand(eCmd);
    if (bBuiltIn)
    {
        ASSERT(!bBuiltIn);
        return;
    }
    if (fnHandler)
        m_hashHandlers.insert(int(eCmd), std::move(fnHandler));
    else
        m_hashHandlers.remove(int(eCmd));
}

// Takes ownership of the list, which must come from new, and deletes it once the box is closed;
// this is what lets the command be posted. Entry 0 is the title and entry 1 the text; a shorter
// list leaves the missing part blank.
void CCmdManager::_showWarning(QStringList* pList)
{
    if (!pList)
        return;
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    if (pList->size() > 0)
        box.setWindowTitle(pList->at(0));
    if (pList->size() > 1)
        box.setText(pList->at(1));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    runBox(box);
    delete pList;
}

// Callable from any thread. A worker sleeps until the user has answered, so it must not hold a
// lock the GUI thread needs meanwhile, and the manager's thread must be running its event loop.
QMessageBox::StandardButton CCmdManager::showThreadSaveWarning(const QString& strTitle, const QString& strText,
                                                               QMessageBox::StandardButtons buttons,
                                                               QMessageBox::StandardButton defaultButton)
{
    // Starts as the default button, so that the default is the answer if the queued call is not
    // carried out.
    int nResult = defaultButton;
    // Captures the arguments and nResult by reference. That holds only because both ways of
    // calling it finish before this method returns; a plain queued call would write into a dead
    // stack frame.
    auto show = [&] { slot_showWarning(nullptr, strTitle, strText, int(buttons), int(defaultButton), &nResult); };
    // Each call carries its own answer slot through its own queued call, so concurrent workers never see
    // one another's boxes; the GUI thread itself must not wait for itself.
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
    return QMessageBox::StandardButton(nResult);
}

void CCmdManager::slot_showWarning(QWidget* pParent, QString strTitle, QString strText, int nButtons,
                                   int nDefaultButton, int* pResult)
{
    QMessageBox box(QMessageBox::Warning, strTitle, strText, QMessageBox::StandardButtons(nButtons), pParent);
    box.setDefaultButton(QMessageBox::StandardButton(nDefaultButton));
    const int nPressed = runBox(box);
    if (pResult)
        *pResult = nPressed;
}

void CCmdManager::setMessageBoxRunner(FMessageBoxRunner runner)
{
    QMutexLocker locker(&g_oRunnerMutex);
    g_fnRunner = std::move(runner);
}

int CCmdManager::runBox(QMessageBox& box)
{
    FMessageBoxRunner runner;
    {
        QMutexLocker locker(&g_oRunnerMutex);
        // Copied under the lock and called after it is released: a box can stay open for long, and
        // a runner that shows another box or sets a new runner would otherwise block on the same
        // mutex.
        runner = g_fnRunner;
    }
    if (runner)
        return runner(box);
    box.exec();
    // A button added with a text of its own has no standard value and gives NoButton here, so
    // callers with such buttons must look at clickedButton() themselves.
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton CCmdManager::askQuestion(QWidget* pParent, const QString& strTitle, const QString& strText,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, strTitle, strText, buttons, pParent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(runBox(box));
}

// Words the question by folder kind and by whether each count is exactly 1; 0 takes the plural
// like 2 does. A name of 20 characters is shown whole, one of 21 becomes its first 17 plus three
// dots, again 20. The name appears only for a single album or tag; the default case, deletion from
// disk, uses neither the name nor the folder count.
QMessageBox::StandardButton CCmdManager::askDeleteConfirmation(QWidget* pParent, int nFolderKind, int nImageCount,
                                                               int nFolderCount, QString* pName)
{
    const QString strName = pName ? *pName : QString();
    // Long folder names are cut, so that the box keeps a sensible width.
    const QString strShort = strName.size() <= 20 ? strName : strName.left(17) + QStringLiteral("...");
    const QString strQuoted = QLatin1Char('"') + strShort + QLatin1Char('"');
    const bool bOneImage = nImageCount == 1;
    const bool bOneFolder = nFolderCount == 1;
    QString strTitle = QStringLiteral("Удаление");
    QString strText;
    QString strAction;
    switch (nFolderKind)
    {
    case 2: // albums and events
        strText =
            QStringLiteral("Вы действительно хотите удалить %1 из %2?")
                .arg(bOneImage ? QStringLiteral("выбранное изображение") : QStringLiteral("выбранные изображения"),
                     bOneFolder ? QStringLiteral("альбома ") + strQuoted : QStringLiteral("альбомов"));
        strAction = bOneFolder ? QStringLiteral("Удалить из альбома") : QStringLiteral("Удалить из альбомов");
        break;
    case 4: // tags
        strText =
            QStringLiteral("Вы действительно хотите удалить %1 с %2?")
                .arg(bOneFolder ? QStringLiteral("метку ") + strQuoted : QStringLiteral("метки"),
                     bOneImage ? QStringLiteral("выбранного изображения") : QStringLiteral("выбранных изображений"));
        strAction = bOneFolder ? QStringLiteral("Снять метку") : QStringLiteral("Снять метки");
        break;
    default:
        strTitle = QStringLiteral("Удаление с диска");
        strText = QStringLiteral("Вы действительно хотите удалить %1 с компьютера?")
                      .arg(bOneImage ? QStringLiteral("выбранный файл") : QStringLiteral("выбранные файлы"));
        strAction = QStringLiteral("Удалить");
        break;
    }
    QMessageBox box(QMessageBox::Question, strTitle, strText, QMessageBox::Cancel, pParent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QPushButton* pAction = box.addButton(strAction, QMessageBox::AcceptRole);
    // The action button has no standard value of its own: what was clicked decides, not the box's answer.
    runBox(box);
    // Cancel, Escape and closing the box all end as Cancel. An installed runner has to click the
    // action button to get Yes, since its return value is not used.
    return box.clickedButton() == pAction ? QMessageBox::Yes : QMessageBox::Cancel;
}

void CCmdManager::slot_runHelp()
{
    // Works only as the slot of a signal: the topic is read from the sender's dynamic property
    // "help", and a direct call has no sender and stops at the assertion.
    QObject* pSender = sender();
    const QString strTopic = pSender ? pSender->property("help").toString() : QString();
    if (!pSender || strTopic.isEmpty())
    {
        ASSERT(0);
        return;
    }
    runHelp(strTopic);
}

void CCmdManager::runHelp(const QString& strTopic)
{
    // "<file>::/<page>": the file lies beside the program.
    const int nSplit = strTopic.indexOf(QStringLiteral("::"));
    // For "guide.chm::/intro.htm" nSplit is 9: the file is "guide.chm", the rest from position 11
    // is "/intro.htm", and the loop strips its slash. A topic without "::" is taken as a file name
    // with no page.
    const QString strFile = nSplit >= 0 ? strTopic.left(nSplit) : strTopic;
    QString strPage = nSplit >= 0 ? strTopic.mid(nSplit + 2) : QString();
    while (strPage.startsWith(QLatin1Char('/')))
        strPage.remove(0, 1);
    const QString strPath = QDir(QCoreApplication::applicationDirPath()).filePath(strFile);
    if (!QFileInfo(strPath).isFile())
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Справка"),
                        QStringLiteral("Файл справки не найден: %1").arg(QDir::toNativeSeparators(strPath)),
                        QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        runBox(box);
        return;
    }
    if (!CHelpViewer::open(strPath, strPage))
        LOG(1, "help viewer refused %s", qPrintable(strPath));
}

bool CCmdManager::isFilterCommand(QLM::CMD_IDS eCmd)
{
    // 1002 has no filter and is no filter command; 1024, 1025 and 1028 are, but the factory has none.
    return eCmd >= QLM::CMD_IP_FIRST && eCmd <= QLM::CMD_IP_LAST && eCmd != QLM::CMD_IDS(1002);
}

// Handles the filter range and the three commands about a frame's run. Except for the processor
// query, pData is the frame itself, passed as a CMainWindow* turned into void*; a pointer to
// another base class would be read wrongly by the cast back.
int CCmdManager::_runFilterCommand(QLM::CMD_IDS eCmd, bool bChecked, void* pData)
{
    if (eCmd == QLM::CMD_GET_FRAME_PROCESSOR)
    {
        // One pointer-sized slot: the frame (a CMainWindow*) in, its processor or null out.
        if (!pData)
            return 0;
        // The same slot is read before it is overwritten. A frame that never ran a filter and one
        // whose run has ended both give null.
        void** ppSlot = static_cast<void**>(pData);
        *ppSlot = m_mapProcessors.value(static_cast<CMainWindow*>(*ppSlot), nullptr);
        return 0;
    }
    auto* pFrame = static_cast<CMainWindow*>(pData);
    if (!pFrame)
    {
        ASSERT(pFrame);
        return 0;
    }
    if (isFilterCommand(eCmd))
    {
        runIP(eCmd, pFrame);
        return 0;
    }
    CImageProcessor* pProcessor = m_mapProcessors.value(pFrame, nullptr);
    if (eCmd == QLM::CMD_FRAME_CLOSED)
    {
        // The entry stays: the run ends through its own signals.
        if (!pProcessor || !m_pFilterRuns)
        {
            ASSERT(pProcessor && m_pFilterRuns);
            return 0;
        }
        m_pFilterRuns->mainWindowClosed(pProcessor);
        return 0;
    }
    // Command 2001: finish the run (bChecked) or press its panel's cancel.
    if (bChecked)
    {
        stopFilter(pFrame);
        return 0;
    }
    if (!pProcessor || !m_pFilterRuns)
    {
        ASSERT(pProcessor && m_pFilterRuns);
        return 0;
    }
    // The cancel reaches stot_PrepareFilterDone, which gives the reference back; the frame may have
    // started its next run from there, which stays.
    QObject* pAnswering = m_pFilterRuns->object(pProcessor);
    if (pAnswering)
    {
        // Noted before the press: the answer may come inside it.
        m_mapCancelling.insert(pAnswering, pProcessor);
        connect(pAnswering, &QObject::destroyed, this, [this](QObject* pGone) { m_mapCancelling.remove(pGone); });
    }
    m_pFilterRuns->pressCancelButton(pProcessor);
    // If the answer came inside the press, the entry is already null or holds the next run, and is
    // left alone. If it is still to come, the entry is emptied without a release:
    // stot_PrepareFilterDone then finds the processor in m_mapCancelling and gives the reference
    // back.
    if (m_mapProcessors.value(pFrame, nullptr) == pProcessor)
        m_mapProcessors[pFrame] = nullptr;
    return 0;
}

// Starts a filter on the frame's selected images, replacing the run the frame may still have. The
// steps that can fail for want of a filter or of images come first, so that such a failure leaves
// the current run untouched.
void CCmdManager::runIP(QLM::CMD_IDS eCmd, CMainWindow* pFrame)
{
    if (!pFrame)
    {
        ASSERT(pFrame);
        return;
    }
    if (!m_pFilterRuns)
    {
        ASSERT(m_pFilterRuns);
        return;
    }
    CAbstractImageFilter* pNewFilter = m_pFilterRuns->createFilter(eCmd);
    if (!pNewFilter)
    {
        ASSERT(pNewFilter);
        return;
    }
    // The handle takes over the creation reference; the processor keeps a reference of its own.
    const TIfaceContainer<CAbstractImageFilter> pFilter(pNewFilter, false);
    const QList<ImageItemContainer> lstImages = pFrame->selectedImages();
    if (lstImages.isEmpty())
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Редактор"),
                        QStringLiteral("Невозможно применить инструмент '") + pNewFilter->name() +
                            QStringLiteral("' :") + QStringLiteral(" не выбрано ни одного изображения"),
                        QMessageBox::Ok, pFrame);
        runBox(box);
        return;
    }
    if (CImageProcessor* pOld = m_mapProcessors.value(pFrame, nullptr))
    {
        // Emptied before the cancel, so that code reached from inside it no longer finds the old
        // processor as the frame's run. The reference the entry held is released after the cancel.
        m_mapProcessors[pFrame] = nullptr;
        m_pFilterRuns->cancelFilter(pOld, false);
        m_pFilterRuns->release(pOld);
    }
    CImageProcessor* pProcessor = m_pFilterRuns->createProcessor(lstImages, pNewFilter, pFrame);
    if (!pProcessor)
    {
        ASSERT(pProcessor);
        return;
    }
    // The entry and the connections must stand before prepareFilter: its answer is matched to the
    // run by the frame, and may come before that call returns.
    m_mapProcessors.insert(pFrame, pProcessor);
    // A frame runs many filters in its life; the unique connection keeps _slot_frameGone from
    // being called once for each of them. Qt reports a refused duplicate as a failure, so the
    // result is not verified.
    g_connect(pFrame, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_frameGone(QObject*)), Qt::UniqueConnection);
    VERIFY(g_connect(m_pFilterRuns->object(pProcessor), SIGNAL(signal_PrepareDone(bool, CMainWindow*)), this,
                     SLOT(stot_PrepareFilterDone(bool, CMainWindow*))));
    m_pFilterRuns->prepareFilter(pProcessor);
}

// Receives the end of the preparation. A cancel gives the run back and tells the frame; otherwise
// the progress display goes up and the apply step is queued.
void CCmdManager::stot_PrepareFilterDone(bool bCancel, CMainWindow* pFrame)
{
    // The answer of a run cancelled through its panel that is no longer the frame's run: the frame has started
    // its next run meanwhile (or none), which this answer must leave alone.
    if (QObject* pSender = sender())
    {
        const auto it = m_mapCancelling.constFind(pSender);
        if (it != m_mapCancelling.constEnd())
        {
            CImageProcessor* pCancelled = it.value();
            m_mapCancelling.remove(pSender);
            // A cancelled processor that is still the frame's run, because it answered inside the
            // button press, falls through to the ordinary path below. Only one already replaced or
            // removed from the entry is released here.
            if (m_pFilterRuns && pFrame && m_mapProcessors.value(pFrame, nullptr) != pCancelled)
            {
                m_pFilterRuns->cancelFilter(pCancelled, false);
                m_pFilterRuns->release(pCancelled);
                // The frame is told that filtering is over only when it has no newer run;
                // otherwise it would take that run for finished.
                if (!m_mapProcessors.value(pFrame, nullptr))
                    pFrame->filterFinished();
                return;
            }
        }
    }
    CImageProcessor* pProcessor = m_mapProcessors.value(pFrame, nullptr);
    if (!pProcessor || !pFrame || !m_pFilterRuns)
    {
        ASSERT(pProcessor && pFrame && m_pFilterRuns);
        return;
    }
    if (bCancel)
    {
        m_mapProcessors[pFrame] = nullptr;
        m_pFilterRuns->cancelFilter(pProcessor, false);
        m_pFilterRuns->release(pProcessor);
        pFrame->filterFinished();
        return;
    }
    // Connected only once the preparation has succeeded; slot_FilterDone takes the connection away
    // again.
    VERIFY(g_connect(m_pFilterRuns->object(pProcessor), SIGNAL(signal_ApplyDone(CMainWindow*)), this,
                     SLOT(slot_FilterDone(CMainWindow*))));
    pFrame->slot_showProgress(true, m_pFilterRuns->filterName(pProcessor));
    // The signal is connected to this same object through the queue, so the apply step begins
    // after this slot and the processor's own emission have returned.
    emit signal_laterApply(pFrame);
}

// The frame may have been closed or its run stopped while the call was queued. The pointer
// therefore serves only as a key and is not dereferenced; without a processor nothing is applied.
void CCmdManager::slot_laterApply(CMainWindow* pFrame)
{
    CImageProcessor* pProcessor = m_mapProcessors.value(pFrame, nullptr);
    if (!pProcessor || !m_pFilterRuns)
    {
        ASSERT(pProcessor && m_pFilterRuns);
        return;
    }
    m_pFilterRuns->applyFilter(pProcessor);
}

void CCmdManager::_slot_frameGone(QObject* pFrame)
{
    // The frame is being destroyed: it is no CMainWindow any more, so it is found by its address alone
    // (its QObject part starts the object), never cast.
    auto it = m_mapProcessors.begin();
    while (it != m_mapProcessors.end() && static_cast<const void*>(it.key()) != static_cast<const void*>(pFrame))
        ++it;
    if (it == m_mapProcessors.end())
        return;
    // Null when the frame's last run had already ended. The entry is erased even then, so that a
    // new frame at the same address does not inherit it.
    CImageProcessor* pProcessor = it.value();
    m_mapProcessors.erase(it);
    if (!pProcessor || !m_pFilterRuns)
        return;
    m_pFilterRuns->mainWindowClosed(pProcessor);
    m_pFilterRuns->cancelFilter(pProcessor, true);
    // Disconnected before the release: the processor may live on through other references, and a
    // late signal would bring the dead frame's pointer to these slots.
    g_disconnect(m_pFilterRuns->object(pProcessor), nullptr, this, nullptr);
    m_pFilterRuns->release(pProcessor);
}

// Ends a run, whether it was applied or stopped through stopFilter. The progress display is taken
// down and the frame told even when no processor is found, so that the frame is not left waiting.
void CCmdManager::slot_FilterDone(CMainWindow* pFrame)
{
    if (!pFrame)
    {
        ASSERT(pFrame);
        return;
    }
    CImageProcessor* pProcessor = m_mapProcessors.value(pFrame, nullptr);
    ASSERT(pProcessor);
    pFrame->slot_showProgress(false, QString());
    if (pProcessor && m_pFilterRuns)
    {
        QObject* pObject = m_pFilterRuns->object(pProcessor);
        g_disconnect(pObject, SIGNAL(signal_ApplyDone(CMainWindow*)), this, SLOT(slot_FilterDone(CMainWindow*)));
        g_disconnect(pObject, nullptr, nullptr, nullptr);
        // Emptied before filterFinished, from which the frame may start its next run; emptying it
        // afterwards would wipe out the new entry.
        m_mapProcessors[pFrame] = nullptr;
        m_pFilterRuns->release(pProcessor);
    }
    pFrame->filterFinished();
}

void CCmdManager::stopFilter(CMainWindow* pFrame)
{
    CImageProcessor* pProcessor = m_mapProcessors.value(pFrame, nullptr);
    if (!pProcessor || !m_pFilterRuns)
    {
        ASSERT(pProcessor && m_pFilterRuns);
        return;
    }
    // Cancelled first, while the entry still holds the reference that keeps the processor alive;
    // slot_FilterDone then releases it.
    m_pFilterRuns->cancelFilter(pProcessor, false);
    slot_FilterDone(pFrame);
}

// Keeps the order of the list and any duplicates; empty handles and images whose file the provider
// does not confirm are left out.
QList<ImageItemContainer> CCmdManager::_filterExistingImages(const QList<ImageItemContainer>& lstImages)
{
    QList<ImageItemContainer> lstExisting;
    CContentProvider& provider = CContentProvider::getInstance();
    for (ImageItemContainer pImage : lstImages)
    {
        if (pImage.isEmpty())
            continue;
        if (provider.checkImageFile(pImage->id(), pImage->name(true)))
            lstExisting.append(pImage);
    }
    return lstExisting;
}

void CCmdManager::slot_Imported()
{
    m_bImportActive = false;
    auto* pFrame = qobject_cast<CMainWindow*>(sender());
    // The import flag is cleared for every sender, but only a window marked as the import frame is
    // closed; a browser or editor sending the same signal stays open.
    if (pFrame && pFrame->property(QLM::FRAMEID_PROPERTY).toInt() == int(QLM::FRAME_IMPORT))
        pFrame->close();
}

void CCmdManager::slot_ImportClose()
{
    m_bImportActive = false;
}

void CCmdManager::slot_Scanned()
{
    // The scan window of command 8 has ended; without this a finished scan would refuse every later import.
    m_bImportActive = false;
    // That window has no owner to close it: it would stay open for ever.
    if (auto* pWindow = qobject_cast<QWidget*>(sender()))
    {
        pWindow->close();
        // Deleted on a later pass of the event loop, because the window is still inside the signal
        // that led here.
        pWindow->deleteLater();
    }
}

void CCmdManager::slot_Exported()
{
    m_bUploadActive = false;
}

void CCmdManager::slot_TarvikImzelDone(bool bOk)
{
    QObject* pSender = sender();
    if (pSender && qobject_cast<IServicesProcess*>(pSender))
        deleteProcessLater(pSender);
    m_bUploadActive = false;
}

// Continues an upload after sign-in. The paths that end here clear m_bUploadActive and delete the
// process; the paths that go on leave the flag set until slot_Exported or slot_TarvikImzelDone
// clears it.
void CCmdManager::slot_TarvikImzelAuth(bool bOk)
{
    QObject* pSender = sender();
    IServicesProcess* pProcess = pSender ? qobject_cast<IServicesProcess*>(pSender) : nullptr;
    if (!pProcess)
    {
        m_bUploadActive = false;
        return;
    }
    if (!bOk)
    {
        m_bUploadActive = false;
        deleteProcessLater(pSender);
        return;
    }
    if (!m_pFrameManager)
    {
        ASSERT(m_pFrameManager);
        m_bUploadActive = false;
        deleteProcessLater(pSender);
        return;
    }
    if (auto* pView = qobject_cast<ISignInView*>(m_pFrameManager->frame<QWidget>(QLM::FRAME_BROWSER)))
        pView->showLogin(true);

    if (!pProcess->isModeless())
    {
        // Chosen by hand: the export frame takes over the pictures; the process goes with the export's end.
        const QLM::FRAMEID eId = pProcess->operation() == 0 ? QLM::FRAME_IMZEL : QLM::FRAME_PELTO;
        // Operation 0 leads to the FRAME_IMZEL frame and any other one to FRAME_PELTO.
        m_pFrameManager->activate(eId, true);
        QWidget* pFrame = m_pFrameManager->frame<QWidget>(eId);
        auto* pExport = qobject_cast<IExportFrame*>(pFrame);
        if (!pExport)
        {
            // No frame to export from: the upload cannot end any other way.
            m_bUploadActive = false;
            deleteProcessLater(pSender);
            return;
        }
        pExport->loadImages(pProcess->items());
        VERIFY(g_connect(pFrame, SIGNAL(signal_Exported()), this, SLOT(slot_Exported())));
        VERIFY(g_connect(pFrame, SIGNAL(signal_Exported()), pSender, SLOT(deleteLater())));
        // Covers a frame that is destroyed without having exported. Both signals may reach the
        // process, since a second deleteLater on the same object does no harm.
        VERIFY(g_connect(pFrame, SIGNAL(destroyed()), pSender, SLOT(deleteLater())));
        return;
    }
    switch (pProcess->operation())
    {
    case 0:
    case 1:
    {
        const qint64 nAlbumId = CSettings::getInstance().imzelAlbumId(QString());
        // A stored id of 0 counts as no album chosen, and the process keeps the one it has.
        if (nAlbumId != 0)
            pProcess->setAlbumId(quint64(nAlbumId));
        pProcess->uploadBegin(m_pFrameManager->frame<QWidget>());
        break;
    }
    case 2:
        // Operation 2 only opens its frame and operation 5 has nothing left to do after sign-in,
        // so both finish the process and clear the flag at once.
        m_pFrameManager->activate(QLM::FRAME_PELTO_FILES, true);
        deleteProcessLater(pSender);
        m_bUploadActive = false;
        break;
    case 5:
        deleteProcessLater(pSender);
        m_bUploadActive = false;
        break;
    default:
        break;
    }
}
