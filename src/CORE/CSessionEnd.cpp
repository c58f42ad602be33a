#include "CSessionEnd.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/SessionSignals.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
bool s_bEnding = false;

void rejectLater(QDialog* pDialog)
{
    QPointer<QDialog> pGuard(pDialog);
    // After the show that brought it: done() on a dialog that is still being shown leaves its loop running.
    QTimer::singleShot(0, pDialog,
                       [pGuard]
                       {
                           if (pGuard && pGuard->isVisible())
                               pGuard->done(0);
                       });
}
} // namespace

CSessionEnd::CSessionEnd(std::function<void()> fnCloseWindows, QObject* pParent)
    : QObject(pParent), m_fnCloseWindows(std::move(fnCloseWindows))
{
    s_bEnding = false;
    m_pNotifier = new platform::CSessionSignalNotifier(this);
    VERIFY(g_connect(m_pNotifier, SIGNAL(signal_sessionEnding(int)), this, SLOT(slot_requestEnd(int))));
}

CSessionEnd::~CSessionEnd()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CSessionEnd::isEnding()
{
    return s_bEnding;
}

int CSessionEnd::exec(const std::function<int()>& fnLoop)
{
    // A signal that came while the start-up had no pass of the loop ends it before the loop runs.
    m_pNotifier->readNow();
    if (!s_bEnding)
    {
        m_bLoopRunning = true;
        const int nResult = fnLoop();
        m_bLoopRunning = false;
        if (!s_bEnding)
            return nResult;
        // The loop ended by the session's end: the windows were closed inside it.
        return 0;
    }
    LOG(1, "The session ended before the event loop ran");
    if (m_fnCloseWindows)
        m_fnCloseWindows();
    else
        QApplication::closeAllWindows();
    return 0;
}

void CSessionEnd::slot_requestEnd(int nSignal)
{
    if (s_bEnding)
    {
        LOG(1, "Signal %d: the end is already under way", nSignal);
        return;
    }
    s_bEnding = true;
    LOG(1, "Signal %d: the session ends, closing in order", nSignal);
    emit signal_ending();
    qApp->installEventFilter(this);
    _closeModalWindows();
    // The windows close once the nested loops of the boxes closed above have returned to their callers.
    if (m_bLoopRunning)
        QTimer::singleShot(0, this, &CSessionEnd::_closeAndQuit);
}

bool CSessionEnd::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Show && s_bEnding)
        if (auto* pDialog = qobject_cast<QDialog*>(pObject); pDialog && pDialog->isWindow())
            rejectLater(pDialog);
    return false;
}

void CSessionEnd::_closeModalWindows()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pDialog = qobject_cast<QDialog*>(pWidget); pDialog && pDialog->isVisible())
            rejectLater(pDialog);
}

void CSessionEnd::_closeAndQuit()
{
    if (m_fnCloseWindows)
        m_fnCloseWindows();
    else
        QApplication::closeAllWindows();
    // Also when a window refused: the session is going, and the shutdown after the loop ends the rest.
    QCoreApplication::quit();
}
