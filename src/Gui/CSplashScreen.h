#pragma once

// The start-up picture: a frameless, always-on-top window shaped by the picture's alpha, centred on the
// primary screen. It stays at least a second and closes (and deletes) itself once the application is
// ready too, in either order.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class CSplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit CSplashScreen(QWidget* parent = nullptr);

    // The application is ready; closes now when the minimum time has passed, else when it passes.
    void setReady();

    bool isReady() const { return m_bReady; }
    bool timePassed() const { return m_bTimePassed; }
    const QTimer& minimumTimer() const { return m_timer; }
    const QPixmap& picture() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private slots:
    void slot_tryClose();

private:
    void _tryClose();

    QTimer m_timer;
    QPixmap m_pixmap;
    bool m_bReady = false;
    bool m_bTimePassed = false;
};
