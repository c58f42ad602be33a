#include "CFrameManager.h"

#include <QApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QWindow>

#include "Tasks/CActionProcessor.h"
#include "qtsingleapplication.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Written at start-up by the main frame library, read by every manager; GUI thread, but a lock costs
// nothing here and keeps a test's late registration plain.
QMutex g_oCreatorsMutex;
QMap<QLM::FRAMEID, CFrameManager::FCreator>& defaultCreators()
{
    static QMap<QLM::FRAMEID, CFrameManager::FCreator> s_map;
    return s_map;
}

bool isFrameId(int nId)
{
    return nId >= int(QLM::FRAME_FIRST) && nId <= int(QLM::FRAME_LAST);
}

// Takes the minimised state away and keeps the other state flags.
void unminimize(QWidget* pFrame)
{
    if (pFrame->windowState() & Qt::WindowMinimized)
        pFrame->setWindowState(pFrame->windowState() & ~Qt::WindowMinimized);
}

// The desktop's foreground: the window asks for the activation itself as well, since a window manager may
// refuse a plain activateWindow() to a window that did not just receive input.
void activateFrame(QWidget* pFrame)
{
    pFrame->activateWindow();
    if (QWindow* pWindow = pFrame->windowHandle())
        pWindow->requestActivate();
}
} // namespace

CFrameManager::CFrameManager(QObject* pParent) : QObject(pParent)
{
    m_pApplication = qobject_cast<QtSingleApplication*>(QCoreApplication::instance());
    ASSERT(m_pApplication);
    VERIFY(
        g_connect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), this, SLOT(_slot_focusChanged(QWidget*, QWidget*))));
}

CFrameManager::~CFrameManager()
{
    // Deleting a frame emits its destroyed(), and closing parts of it may reach the close watch: both would
    // edit the table and bring other frames back while it is being walked. So the table is emptied and every
    // tie cut first, and the frames are deleted from a copy.
    const QMap<QLM::FRAMEID, QWidget*> mapFrames = m_mapFrames;
    m_mapFrames.clear();
    m_eCurrentView = m_eLastActive = QLM::FRAME_INVALID;
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
    for (QWidget* pFrame : mapFrames)
    {
        if (!pFrame)
            continue;
        disconnect(pFrame, nullptr, this, nullptr);
        pFrame->removeEventFilter(this);
    }
    for (QWidget* pFrame : mapFrames)
        delete pFrame;
}

void CFrameManager::setDefaultCreator(QLM::FRAMEID eId, FCreator fnCreate)
{
    QMutexLocker locker(&g_oCreatorsMutex);
    if (fnCreate)
        defaultCreators().insert(eId, std::move(fnCreate));
    else
        defaultCreators().remove(eId);
}

void CFrameManager::setCreator(QLM::FRAMEID eId, FCreator fnCreate)
{
    if (fnCreate)
        m_mapCreators.insert(eId, std::move(fnCreate));
    else
        m_mapCreators.remove(eId);
}

QWidget* CFrameManager::_createFrame(QLM::FRAMEID eId) const
{
    if (!isFrameId(int(eId)))
    {
        ASSERT(isFrameId(int(eId)));
        return nullptr;
    }
    FCreator fnCreate = m_mapCreators.value(eId);
    if (!fnCreate)
    {
        QMutexLocker locker(&g_oCreatorsMutex);
        fnCreate = defaultCreators().value(eId);
    }
    if (!fnCreate)
    {
        ASSERT(fnCreate);
        return nullptr;
    }
    return fnCreate();
}

QLM::FRAMEID CFrameManager::frameIdOf(const QObject* pObject)
{
    if (!pObject)
        return QLM::FRAME_INVALID;
    bool bOk = false;
    const int nId = pObject->property(QLM::FRAMEID_PROPERTY).toInt(&bOk);
    return bOk && isFrameId(nId) ? QLM::FRAMEID(nId) : QLM::FRAME_INVALID;
}

bool CFrameManager::activate(QLM::FRAMEID eId, bool bShow)
{
    QWidget* pFrame = m_mapFrames.value(eId, nullptr);
    if (!pFrame)
    {
        pFrame = _createFrame(eId);
        if (!pFrame)
            return false;
        if (frameIdOf(pFrame) != eId)
        {
            ASSERT(frameIdOf(pFrame) == eId);
            delete pFrame;
            return false;
        }
        VERIFY(g_connect(pFrame, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_frameDestroyed(QObject*))));
        if (eId != QLM::FRAME_EDITOR)
            pFrame->installEventFilter(this);
        m_mapFrames.insert(eId, pFrame);
    }

    if (eId == QLM::FRAME_SLIDESHOW)
    {
        // The show covers the screen of the window the user was working in.
        QWidget* pActive = QApplication::activeWindow();
        if (!pFrame->isFullScreen() && pActive && pActive != pFrame)
        {
            pFrame->setGeometry(pActive->geometry());
            pFrame->winId();
            if (pFrame->windowHandle() && pActive->windowHandle())
                pFrame->windowHandle()->setScreen(pActive->windowHandle()->screen());
        }
        pFrame->showFullScreen();
    }
    else
    {
        unminimize(pFrame);
        pFrame->show();
    }

    if (bShow)
    {
        // In front of every window (the viewer too, which the desktop must not keep behind the browser):
        // raised and asked to become active, never kept on top.
        pFrame->raise();
        activateFrame(pFrame);
        if (m_eCurrentView != eId)
        {
            m_eLastActive = m_eCurrentView;
            m_eCurrentView = eId;
        }
        _nameActivationWindow(pFrame);
    }
    if (m_eLastActive == QLM::FRAME_INVALID)
        m_eLastActive = eId;

    CActionProcessor::getInstance().removeImageItemTasks();
    LOG(1, "CFrameManager::activate CImageItem removed from AP");
    return true;
}

bool CFrameManager::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pEvent->type() != QEvent::Close)
        return false;
    if (!pObject)
    {
        ASSERT(pObject);
        return false;
    }
    const QLM::FRAMEID eId = frameIdOf(pObject);
    if (eId == QLM::FRAME_INVALID)
    {
        ASSERT(eId != QLM::FRAME_INVALID);
        return false;
    }
    if (auto* pFrame = qobject_cast<QWidget*>(pObject))
        _checkClosedLater(pFrame, eId);
    return false;
}

void CFrameManager::_checkClosedLater(QWidget* pFrame, QLM::FRAMEID eId)
{
    // The frame gets its close event after the manager and may refuse it; only a frame that is then hidden
    // has closed. One that went meanwhile was booked by its destroyed().
    QPointer<QWidget> pWatched(pFrame);
    QTimer::singleShot(0, this,
                       [this, pWatched, eId]
                       {
                           if (pWatched && !pWatched->isVisible())
                               _onClosed(pWatched, eId);
                       });
}

void CFrameManager::_slot_frameDestroyed(QObject* pObject)
{
    if (!pObject)
    {
        ASSERT(pObject);
        return;
    }
    const QLM::FRAMEID eId = frameIdOf(pObject);
    if (eId == QLM::FRAME_INVALID)
    {
        ASSERT(eId != QLM::FRAME_INVALID);
        return;
    }
    _onClosed(pObject, eId);
}

void CFrameManager::_onClosed(QObject* pFrame, QLM::FRAMEID eId)
{
    if (!pFrame || eId == QLM::FRAME_INVALID)
    {
        ASSERT(pFrame && eId != QLM::FRAME_INVALID);
        return;
    }
    // Only this very frame leaves the table: a frame closed earlier and deleted later must not take its
    // successor under the same number with it.
    const auto it = m_mapFrames.constFind(eId);
    if (it == m_mapFrames.constEnd() || it.value() != pFrame)
        return;
    m_mapFrames.remove(eId);
    if (eId == QLM::FRAME_IMPORT)
        return;
    if ((eId == QLM::FRAME_VIEWER || eId == QLM::FRAME_EDITOR) &&
        pFrame->property(QLM::SKIP_WND_RESTORE_PROPERTY).toBool())
        return;

    const bool bWasCurrent = m_eCurrentView == eId;
    if (!m_mapFrames.contains(m_eLastActive))
        m_eLastActive = m_mapFrames.isEmpty() ? QLM::FRAME_INVALID : m_mapFrames.firstKey();
    if (!m_mapFrames.contains(m_eCurrentView))
        m_eCurrentView = m_eLastActive;

    if (bWasCurrent && m_mapFrames.contains(m_eCurrentView))
    {
        QWidget* pBack = m_mapFrames.value(m_eCurrentView);
        if (!pBack)
        {
            ASSERT(pBack);
            return;
        }
        unminimize(pBack);
        activateFrame(pBack);
        if (!pBack->isFullScreen())
            pBack->raise();
    }
    ASSERT(m_mapFrames.isEmpty() || (m_eCurrentView != QLM::FRAME_INVALID && m_eLastActive != QLM::FRAME_INVALID));
    if (m_mapFrames.isEmpty())
        return;
    QWidget* pCurrent = m_mapFrames.value(m_eCurrentView);
    if (!pCurrent)
    {
        ASSERT(pCurrent);
        return;
    }
    _nameActivationWindow(pCurrent);
}

void CFrameManager::_nameActivationWindow(QWidget* pFrame)
{
    if (m_pApplication && m_pApplication->activationWindow() != pFrame)
        m_pApplication->setActivationWindow(pFrame);
}

void CFrameManager::_slot_focusChanged(QWidget* pOld, QWidget* pNow)
{
    if (pOld && !pNow)
        return; // the focus left the program
    if (!pOld && !pNow)
    {
        ASSERT(pOld || pNow);
        return;
    }
    QLM::FRAMEID eId = frameIdOf(pNow ? pNow->window() : nullptr);
    // A dialog or another window without a number keeps the current frame.
    if (eId == QLM::FRAME_INVALID || !m_mapFrames.contains(eId))
        eId = m_eCurrentView;
    if (m_eCurrentView != eId)
    {
        m_eLastActive = m_eCurrentView;
        m_eCurrentView = eId;
    }
    if (m_eLastActive == QLM::FRAME_INVALID)
        m_eLastActive = m_eCurrentView;
    ASSERT(m_eCurrentView != QLM::FRAME_INVALID && m_eLastActive != QLM::FRAME_INVALID);
}
