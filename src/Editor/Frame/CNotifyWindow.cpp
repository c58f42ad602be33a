/*
 * Shows a short text over a parent widget and takes it away again by timer. The constructor builds
 * the label, fixes the size and installs the notice as an event filter on its parent; from then on
 * eventFilter passes the parent's new size to _reposition. The timer calls close, and the
 * delete-on-close attribute turns that into deletion.
 */
#include "CNotifyWindow.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "tools/CLogger.h"

namespace EDITOR
{
CNotifyWindow::CNotifyWindow(const QString& strText, QWidget* pParent) : QFrame(pParent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (!pParent)
    {
        ASSERT(pParent);
        return;
    }
    pParent->installEventFilter(this);

    m_pLabel = new QLabel(this);
    m_pLabel->setText(strText);
    m_pLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_pLabel->font();
    font.setPointSize(10);
    font.setFamily(QStringLiteral("Arial"));
    m_pLabel->setFont(font);
    m_pLabel->setStyleSheet(QStringLiteral("color: white;"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pLabel);

    // Taken after the label has its font and its place in the layout, since the hint depends on
    // both.
    const QSize size = sizeHint() + QSize(5, 5);
    setMinimumSize(size);
    setMaximumSize(size);
    setStyleSheet(QStringLiteral(".QFrame{background-color: rgba(100,100,100, 200); border: 1px solid "
                                 "rgba(100,100,100, 100); border-radius: 10px;}"));
    resize(size);
    _reposition(pParent->size());
    QTimer::singleShot(c_nLifeMs, this, &QWidget::close);
}

QString CNotifyWindow::text() const
{
    return m_pLabel ? m_pLabel->text() : QString();
}

bool CNotifyWindow::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject != parent())
    {
        ASSERT(pObject == parent());
        return false;
    }
    if (pEvent->type() == QEvent::Resize)
    {
        if (auto* pResize = dynamic_cast<QResizeEvent*>(pEvent))
            _reposition(pResize->size());
        else
            ASSERT(!"a resize event that is no QResizeEvent");
    }
    // The resize is only watched: returning false lets the parent handle it as usual.
    return false;
}

void CNotifyWindow::_reposition(const QSize& size)
{
    if (!parentWidget())
    {
        ASSERT(parentWidget());
        return;
    }
    // For a parent of 800 x 600 the centre is (399, 299), so a notice of 205 x 35 lands at (297,
    // 282).
    QRect rc(QPoint(0, 0), this->size());
    rc.moveCenter(QRect(0, 0, size.width(), size.height()).center());
    move(rc.topLeft());
}
} // namespace EDITOR
