#pragma once

// The one notification-area icon of a program without a visible window (the folder monitor): added,
// changed and removed by a worker thread, shown by the desktop's tray through QSystemTrayIcon. The worker
// hands pictures as QImage (QPixmap and QIcon belong to the GUI thread); the tray icon itself is made and
// touched only on the GUI thread, which every call reaches queued.

#include <QImage>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

namespace platform
{
// What the animator of the folder monitor asks of the desktop: one icon, added, modified, removed.
// Implementations take the calls from any thread.
class INotifyIconSink
{
public:
    virtual ~INotifyIconSink() = default;

    // Puts the icon into the notification area with that picture and tip.
    virtual void add(const QImage& picture, const QString& strTip) = 0;
    // Changes the picture and tip of the icon; nothing shows when it is not in the area.
    virtual void modify(const QImage& picture, const QString& strTip) = 0;
    // Takes the icon out of the notification area; nothing happens when it is not there.
    virtual void remove() = 0;
};

// The sink over a QSystemTrayIcon that lives on the thread of this object (the GUI thread). Without a
// system tray the calls still keep the state that isAdded and toolTip read, and nothing is shown.
class CSystemTrayNotifyIcon : public QObject, public INotifyIconSink
{
    Q_OBJECT

public:
    explicit CSystemTrayNotifyIcon(QObject* pParent = nullptr);
    ~CSystemTrayNotifyIcon() override;

    void add(const QImage& picture, const QString& strTip) override;
    void modify(const QImage& picture, const QString& strTip) override;
    void remove() override;

    // The state the GUI thread has applied so far.
    bool isAdded() const;
    QString toolTip() const;
    QSystemTrayIcon* trayIcon() const { return m_pTray.get(); }

signals:
    // A click, double click or context request on the icon.
    void signal_activated(QSystemTrayIcon::ActivationReason eReason);

private:
    void _apply(int nCall, const QImage& picture, const QString& strTip);

    std::unique_ptr<QSystemTrayIcon> m_pTray;
};
} // namespace platform
