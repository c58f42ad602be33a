/*
 * Turns add, modify and remove requests into queued calls of _apply(), which runs on the thread of
 * this object and is where the tray icon gets changed. Each request carries its own copies of
 * picture and tip, so the caller may drop its own at once. isAdded() and toolTip() read the tray
 * icon directly and so lag behind requests still in the queue.
 */
#include "NotifyIcon.h"

#include <QIcon>
#include <QMetaObject>
#include <QPixmap>

namespace platform
{
namespace
{
enum ECall
{
    CALL_ADD,
    CALL_MODIFY,
    CALL_REMOVE,
};
} // namespace

CSystemTrayNotifyIcon::CSystemTrayNotifyIcon(QObject* pParent) : QObject(pParent)
{
    m_pTray = std::make_unique<QSystemTrayIcon>();
    connect(m_pTray.get(), &QSystemTrayIcon::activated, this, &CSystemTrayNotifyIcon::signal_activated);
}

CSystemTrayNotifyIcon::~CSystemTrayNotifyIcon() = default;

void CSystemTrayNotifyIcon::add(const QImage& picture, const QString& strTip)
{
    // Queued even on the GUI thread, so that the calls apply in the order in which they were made.
    QMetaObject::invokeMethod(
        this, [this, picture, strTip] { _apply(CALL_ADD, picture, strTip); }, Qt::QueuedConnection);
}

void CSystemTrayNotifyIcon::modify(const QImage& picture, const QString& strTip)
{
    QMetaObject::invokeMethod(
        this, [this, picture, strTip] { _apply(CALL_MODIFY, picture, strTip); }, Qt::QueuedConnection);
}

void CSystemTrayNotifyIcon::remove()
{
    QMetaObject::invokeMethod(
        this, [this] { _apply(CALL_REMOVE, QImage(), QString()); }, Qt::QueuedConnection);
}

bool CSystemTrayNotifyIcon::isAdded() const
{
    return m_pTray->isVisible();
}

QString CSystemTrayNotifyIcon::toolTip() const
{
    return m_pTray->toolTip();
}

void CSystemTrayNotifyIcon::_apply(int nCall, const QImage& picture, const QString& strTip)
{
    if (nCall == CALL_REMOVE)
    {
        // Hiding leaves picture and tip in place, so toolTip() still answers the last text after a
        // removal.
        m_pTray->hide();
        return;
    }
    m_pTray->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    m_pTray->setToolTip(strTip);
    // A modify never shows the icon: before an add it only stores the picture and tip.
    if (nCall == CALL_ADD)
        m_pTray->show();
}
} // namespace platform
