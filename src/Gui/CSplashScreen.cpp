/*
 * Shows the start-up picture and closes it when two things have happened: setReady was called and
 * the one-second timer fired. Each sets its own flag and then calls _tryClose, which acts only
 * when both are set, so their order does not matter.
 */
#include "CSplashScreen.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
QPixmap splashPicture()
{
    // Has to come first: the picture is read from a resource path while m_pixmap is initialised,
    // before the constructor's body runs.
    g_initResources();
    return QPixmap(QStringLiteral(":/general/spalsh.png"));
}
} // namespace

CSplashScreen::CSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pixmap(splashPicture())
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Per-pixel transparency where a compositor runs; the mask keeps the shape where none does.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Тарвик.Имзел"));

    // A picture that did not load leaves a window of one pixel, which closes by the same rules.
    const QSize size = m_pixmap.isNull() ? QSize(1, 1) : m_pixmap.deviceIndependentSize().toSize();
    QRect rcScreen;
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        rcScreen = pScreen->geometry();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, rcScreen));
    if (!m_pixmap.isNull() && m_pixmap.hasAlphaChannel())
        setMask(m_pixmap.mask());

    m_timer.setInterval(1000);
    VERIFY(connect(&m_timer, &QTimer::timeout, this, &CSplashScreen::slot_tryClose));
    m_timer.start(1000);
    show();
}

void CSplashScreen::setReady()
{
    m_bReady = true;
    _tryClose();
}

void CSplashScreen::slot_tryClose()
{
    // The timer repeats; one tick is enough.
    m_timer.stop();
    m_bTimePassed = true;
    _tryClose();
}

void CSplashScreen::_tryClose()
{
    if (m_bReady && m_bTimePassed)
        close();
}

void CSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the transparent pixels over the old ones; blending them would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!m_pixmap.isNull())
        painter.drawPixmap(0, 0, m_pixmap);
}
