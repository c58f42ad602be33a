/*
 * Lets a second start hand its text to the instance already running. The sender connects under the
 * peer mutex, writes one frame and waits for an answer; the receiver collects and checks the
 * frame, answers, and emits signal_message, which is forwarded as messageReceived and can end in a
 * command through activateWindow. The constructor creates the server object, initialize makes it
 * listen, and sysCleanup destroys it, from the destructor or once the last frame has closed.
 */
#include "qtsingleapplication.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <memory>

#include "CCmdManager.h"
#include "Items/CImageItem.h"
#include "platform/Session.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace
{
const QString c_strWindowSuffix = QStringLiteral("_QtSingleApplicationWindow_");

// Holds the peer mutex for a scope.
class CPeerLock
{
public:
    explicit CPeerLock(const QString& strId) : m_hMutex(g_lockPeerMutex(strId)) {}
    ~CPeerLock() { g_unlockPeerMutex(m_hMutex); }
    CPeerLock(const CPeerLock&) = delete;
    CPeerLock& operator=(const CPeerLock&) = delete;

private:
    // Released once by the destructor; a copy would release the same handle twice.
    NAMED_MUTEX_HANDLE m_hMutex;
};
} // namespace

QString g_singleInstanceServerName(const QString& strId)
{
    return strId + c_strWindowSuffix + platform::loginName();
}

QByteArray g_singleInstanceFrame(const QString& strText)
{
    QByteArray baText = g_toUtf16Le(strText);
    // The terminator is part of the byte count: "ab" makes 4 + 2 = 6 bytes, so the whole frame is
    // 10 bytes long.
    baText.append(2, '\0');
    QByteArray baFrame(4, '\0');
    qToLittleEndian<quint32>(quint32(baText.size()), baFrame.data());
    return baFrame + baText;
}

NAMED_MUTEX_HANDLE g_lockPeerMutex(const QString& strId)
{
    return g_lockNamedMutex(strId);
}

void g_unlockPeerMutex(NAMED_MUTEX_HANDLE hMutex)
{
    g_unlockNamedMutex(hMutex);
}

bool g_findPeerWindow(const QString& strId, QLocalSocket& socket, int nTimeout)
{
    // Held only while connecting, so the look-up cannot fall in the middle of another process's
    // listen or cleanup. The message itself travels after the lock is released.
    CPeerLock lock(strId);
    socket.connectToServer(g_singleInstanceServerName(strId));
    return socket.waitForConnected(nTimeout);
}

bool g_sendPeerMessage(const QString& strId, const QString& strMessage, int nTimeout)
{
    QLocalSocket socket;
    if (!g_findPeerWindow(strId, socket, nTimeout))
        return false;
    // Started after the connection is made, so connecting and exchanging may each take up to
    // nTimeout.
    QElapsedTimer timer;
    timer.start();
    // Never below 0, because Qt's waitFor functions take a negative time as no limit.
    const auto remaining = [&] { return qMax(0, nTimeout - int(timer.elapsed())); };
    socket.write(g_singleInstanceFrame(strMessage));
    socket.waitForBytesWritten(remaining());
    // The answer is awaited within the time-out; a peer that never answers still counts as running.
    QByteArray baAnswer;
    // The answer may arrive in pieces. Only its length matters here; its value is not looked at.
    while (baAnswer.size() < 4 && remaining() > 0 && socket.state() == QLocalSocket::ConnectedState)
    {
        if (!socket.waitForReadyRead(remaining()))
            break;
        baAnswer += socket.readAll();
    }
    socket.abort();
    return true;
}

// ---- QtSingletonSysPrivate ----

QtSingletonSysPrivate::QtSingletonSysPrivate(const QString& strServerName, QObject* pParent)
    : QObject(pParent), m_strServerName(strServerName)
{
    // Only the user's own processes may reach the socket.
    m_oServer.setSocketOptions(QLocalServer::UserAccessOption);
    VERIFY(g_connect(&m_oServer, SIGNAL(newConnection()), this, SLOT(_slot_newConnection())));
}

QtSingletonSysPrivate::~QtSingletonSysPrivate()
{
    close();
}

bool QtSingletonSysPrivate::listen()
{
    // Must come before the probe, which would otherwise reach this very server and take it for
    // another instance.
    if (m_oServer.isListening())
        return true;
    // Listening puts a new socket over whatever lies under the name: a live instance is looked for
    // first, and only a socket that refuses a connection (one a crashed instance left) is removed.
    QLocalSocket probe;
    probe.connectToServer(m_strServerName);
    if (probe.waitForConnected(1000))
    {
        probe.abort();
        return false;
    }
    if (m_oServer.listen(m_strServerName))
        return true;
    // Only a name in use can come from a leftover socket; removing it would not cure other errors.
    if (m_oServer.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(m_strServerName);
    return m_oServer.listen(m_strServerName);
}

void QtSingletonSysPrivate::close()
{
    m_oServer.close();
    // With the bit cleared, a later initialize may listen again.
    m_nFlags &= ~c_nTitleSet;
}

bool QtSingletonSysPrivate::isListening() const
{
    return m_oServer.isListening();
}

QString QtSingletonSysPrivate::fullServerName() const
{
    return m_oServer.fullServerName();
}

void QtSingletonSysPrivate::_slot_newConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket* pSocket = m_oServer.nextPendingConnection())
    {
        // The lambdas below share the buffer and the flag, which therefore last as long as the
        // last of them.
        auto pBuffer = std::make_shared<QByteArray>();
        auto pDone = std::make_shared<bool>(false);
        const auto drop = [pSocket, pDone]
        {
            *pDone = true;
            pSocket->abort();
            pSocket->deleteLater();
        };
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // A sender that stops mid-message is not waited for forever.
        QTimer::singleShot(c_nConnectionTimeLimit, pSocket,
                           [pDone, drop]
                           {
                               // The socket is the timer's context, so nothing runs once it is
                               // deleted; the flag covers one that is finished but still exists.
                               if (!*pDone)
                                   drop();
                           });
        connect(pSocket, &QLocalSocket::readyRead, this,
                [this, pSocket, pBuffer, pDone, drop]
                {
                    if (*pDone)
                        return;
                    *pBuffer += pSocket->readAll();
                    // The count itself may arrive in pieces; the next readyRead continues with the
                    // same buffer.
                    if (pBuffer->size() < 4)
                        return;
                    const quint32 nBytes = qFromLittleEndian<quint32>(pBuffer->constData());
                    // Exactly the framed count is read: a zero-terminated UTF-16 text of at most 64 KiB.
                    if (nBytes < 2 || nBytes % 2 != 0 || nBytes > c_nMaxMessageBytes)
                    {
                        drop();
                        return;
                    }
                    // For a count of 6 this waits until 10 bytes are there. The count was limited
                    // above, so 4 + nBytes cannot overflow.
                    if (quint32(pBuffer->size()) < 4 + nBytes)
                        return;
                    const QByteArray baText = pBuffer->mid(4, int(nBytes));
                    // Both bytes of the last UTF-16 unit must be zero.
                    if (baText.at(int(nBytes) - 1) != '\0' || baText.at(int(nBytes) - 2) != '\0')
                    {
                        drop();
                        return;
                    }
                    *pDone = true;
                    // Answered before the signal is emitted, so the sender does not wait for the
                    // handlers. disconnectFromServer still lets pending bytes go out before
                    // closing.
                    pSocket->write(QByteArray(4, '\0'));
                    pSocket->flush();
                    pSocket->disconnectFromServer();
                    emit signal_message(g_fromUtf16Le(baText.left(int(nBytes) - 2)));
                });
        // Data that came before readyRead was connected may bring no further signal, so one is
        // queued. If both occur, the flag and the kept buffer make the extra call harmless.
        if (pSocket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(pSocket, "readyRead", Qt::QueuedConnection);
    }
}

// ---- QtSingleApplication ----

QtSingleApplication::QtSingleApplication(const QString& strId, int& argc, char** argv)
    : QApplication(argc, argv), m_pId(new QString(strId))
{
    sysInit();
}

QtSingleApplication::~QtSingleApplication()
{
    sysCleanup();
}

QString QtSingleApplication::id() const
{
    return m_pId ? *m_pId : QString();
}

void QtSingleApplication::sysInit()
{
    if (m_pSys)
    {
        ASSERT(!m_pSys);
        return;
    }
    // Has no parent; sysCleanup deletes it.
    m_pSys = new QtSingletonSysPrivate(g_singleInstanceServerName(*m_pId));
    VERIFY(g_connect(m_pSys, SIGNAL(signal_message(QString)), this, SIGNAL(messageReceived(QString))));
}

void QtSingleApplication::initialize(bool bActivate)
{
    if (!m_pSys || !m_pId)
    {
        ASSERT(m_pSys && m_pId);
        return;
    }
    // Set only after a successful listen: a failed start can be tried again, while a repeat after
    // success returns here and ignores bActivate.
    if (m_pSys->m_nFlags & QtSingletonSysPrivate::c_nTitleSet)
        return;
    {
        // One lock covers both the probe and the listen, so two starts cannot both find the name
        // free and claim it.
        CPeerLock lock(*m_pId);
        if (m_pSys->listen())
            m_pSys->m_nFlags |= QtSingletonSysPrivate::c_nTitleSet;
    }
    // Queued, and the only connection: each message runs once, after its sender has had the answer.
    if (bActivate)
        VERIFY(g_connect(this, SIGNAL(messageReceived(QString)), this, SLOT(activateWindow(QString)),
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection)));
}

bool QtSingleApplication::isAnswering() const
{
    return m_pSys && m_pSys->isListening();
}

bool QtSingleApplication::sendMessage(const QString& strMessage, int nTimeout)
{
    if (!m_pId)
    {
        ASSERT(m_pId);
        return false;
    }
    return g_sendPeerMessage(*m_pId, strMessage, nTimeout);
}

bool QtSingleApplication::sendMessage(const QString& strMessage)
{
    return sendMessage(strMessage, 5000);
}

void QtSingleApplication::activateWindow(const QString& strMessage)
{
    // A path may hold "<" itself: everything after the leading one is the path.
    if (strMessage.startsWith(QLatin1Char('<')))
    {
        m_path = strMessage.mid(1);
        CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME, true, &m_path, false);
        return;
    }
    TIfaceContainer<CImageItem> noPicture;
    CCmdManager::getInstance().runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER, true, &noPicture, false);
}

void QtSingleApplication::setActivationWindow(QWidget* pWindow)
{
    if (!m_pSys)
    {
        ASSERT(m_pSys);
        return;
    }
    // Detaching comes first, since _attachWnd expects no window to be set. A null window simply
    // ends the watch.
    _detachWnd();
    _attachWnd(pWindow);
}

void QtSingleApplication::_attachWnd(QWidget* pWindow)
{
    ASSERT(!m_pActivationWindow && m_pSys);
    m_pActivationWindow = pWindow;
    // Kept as a QObject as well, so that sender() and filtered objects can be compared with it
    // even during the widget's destruction.
    m_pActivationObject = pWindow;
    if (!pWindow)
        return;
    VERIFY(g_connect(pWindow, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_actWndDestroyed())));
    pWindow->installEventFilter(this);
}

void QtSingleApplication::_detachWnd()
{
    if (m_pActivationObject)
    {
        g_disconnect(m_pActivationObject, SIGNAL(destroyed(QObject*)), this, SLOT(_slot_actWndDestroyed()));
        m_pActivationObject->removeEventFilter(this);
    }
    m_pActivationWindow = nullptr;
    m_pActivationObject = nullptr;
}

void QtSingleApplication::_slot_actWndDestroyed()
{
    // Only the window now being watched may clear the pointers.
    if (sender() != m_pActivationObject)
    {
        ASSERT(sender() == m_pActivationObject);
        return;
    }
    m_pActivationWindow = nullptr;
    m_pActivationObject = nullptr;
}

bool QtSingleApplication::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // A window that stopped being watched may still deliver the events of its own destruction.
    if (pObject != m_pActivationObject)
        return false;
    if (pEvent->type() != QEvent::Close)
        return false;
    bool bLastFrame = false;
    CCmdManager::getInstance().runCommand(QLM::CMD_IS_LAST_FRAME, true, &bLastFrame, false);
    if (bLastFrame)
    {
        // The frame may still refuse the close: whether it went is seen on the next pass.
        const QPointer<QWidget> pWindow(m_pActivationWindow);
        // The filter sees the close before the window handles it, so the check is queued until
        // afterwards.
        QMetaObject::invokeMethod(
            this, [this, pWindow] { _retireIfClosed(pWindow); }, Qt::QueuedConnection);
    }
    return false;
}

void QtSingleApplication::_retireIfClosed(QPointer<QWidget> pWindow)
{
    // A null pointer means the window was deleted, which counts as closed like a hidden one. A
    // visible window refused the close, and the instance goes on answering.
    if (!m_pSys || (pWindow && pWindow->isVisible()))
        return;
    if (g_bLogging)
        qDebug().noquote() << QStringLiteral("-----------------------") << g_tickCount();
    sysCleanup();
}

void QtSingleApplication::sysCleanup()
{
    // Both pointers are nulled, so the destructor may call this again after an earlier retirement.
    if (m_pSys)
    {
        _detachWnd();
        // The server goes away under the lock, so another start finds either a listening instance
        // or none. The id is still needed here and is deleted afterwards.
        CPeerLock lock(m_pId ? *m_pId : QString());
        delete m_pSys;
        m_pSys = nullptr;
    }
    delete m_pId;
    m_pId = nullptr;
}
