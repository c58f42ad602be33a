/*
 * Plays the opening or closing of a two-page stack with still pictures in place of the live pages.
 * Page 0 is the expanded content and page 1 the header alone. The constructor photographs both,
 * then adds the pane to the stack as its current page. After that slot_doAnimation supplies the
 * progress, from 0 for the page being left to 1 for the page being entered, and paintEvent blends
 * the pictures accordingly. As the stack changes height, resizeEvent moves the pictures of
 * floating panels along.
 */
#include "CAnimPane.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>

#include "CGUIControls.h"
#include "CLabel.h"
#include "CLayoutChange.h"
#include "tools/CLogger.h"

namespace PANESPLITTER
{
namespace
{
QPixmap renderChildren(QWidget* pw, const QSize& size, const QRect& rcSource)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    // Draws the children without the widget's own background, so uncovered parts stay transparent.
    // A given source rectangle lands at the pixmap's top left corner.
    pw->render(&pixmap, QPoint(), rcSource.isNull() ? QRegion() : QRegion(rcSource), QWidget::DrawChildren);
    return pixmap;
}
// A page that was never shown has not laid its children out yet: done now, for the snapshot.
void layOutHidden(QWidget* pPage)
{
    if (QLayout* pLayout = pPage->layout())
    {
        pLayout->invalidate();
        pLayout->activate();
        pLayout->setGeometry(pPage->rect());
    }
}
} // namespace

CAnimPane::CAnimPane(QStackedWidget* psw, bool bExpand, const int nNewHeight, const int nOldHeight)
    : QWidget(psw), m_bExpand(bExpand)
{
    // The stack must hold exactly its two pages. The pane becomes a third one below, so a second
    // pane is refused while the first is still in the stack.
    if ((nNewHeight == 0 && nOldHeight == 0) || !psw || psw->count() != 2 ||
        !psw->property("__SPLITTERPANE_CFrame_pane_expanded_height").isValid())
    {
        ASSERT(0);
        return;
    }
    m_pFilter = new GUITOOLS::CEventFilter(this);
    m_pFilter->addType(QEvent::Paint);

    QWidget* pPage0 = psw->widget(0);
    QWidget* pPage1 = psw->widget(1);
    QWidget* pLeaving = bExpand ? pPage1 : pPage0;
    QWidget* pEntering = bExpand ? pPage0 : pPage1;
    for (QWidget* pw : psw->findChildren<QWidget*>())
    {
        if (!pw->property("splitterExpandAnimation_rotate").toBool())
            continue;
        // The turning picture is taken before the widget stops painting itself.
        if (m_pixRotate.isNull() && pLeaving && pLeaving->isAncestorOf(pw))
        {
            m_rcRotate = QRectF(QRect(psw->mapFromGlobal(pw->mapToGlobal(QPoint(0, 0))), pw->size()));
            m_pixRotate = renderChildren(pw, pw->size(), QRect());
        }
        pw->installEventFilter(m_pFilter);
    }

    QLayout* pHeaderLayout = pPage1 ? pPage1->layout() : nullptr;
    m_nHeaderH = pHeaderLayout ? pHeaderLayout->minimumSize().height() : 0;
    // The larger height is the expanded one in either direction: heights of 300 and 40 with a
    // header of 40 leave a body of 260.
    const int nBodyH = qMax(nNewHeight, nOldHeight) - m_nHeaderH;
    if (nBodyH < 0)
    {
        ASSERT(0);
        return;
    }
    m_pixHeaderFrom = QPixmap(psw->width(), qMax(1, m_nHeaderH));
    m_pixHeaderFrom.fill(Qt::transparent);
    m_pixHeaderTo = m_pixHeaderFrom;
    // At least 1 px high, because a pixmap of zero height is null and cannot be painted on.
    m_pixBody = QPixmap(psw->width(), qMax(1, nBodyH));
    m_pixBody.fill(Qt::transparent);

    QRect rcGeom;
    if (bExpand)
    {
        rcGeom = psw->geometry();
        ASSERT(rcGeom.height() <= nBodyH + m_nHeaderH);
        // The stack is still collapsed when expanding, so it takes the full height for the
        // snapshots and gets its old geometry back after them.
        psw->resize(psw->width(), nBodyH + m_nHeaderH);
    }
    if (pPage0)
    {
        // Laid out at the full expanded height for the snapshot, without being shown.
        pPage0->resize(psw->width(), nBodyH + m_nHeaderH);
        layOutHidden(pPage0);
        if (nBodyH > 0)
            m_pixBody = renderChildren(pPage0, m_pixBody.size(), QRect(0, m_nHeaderH, psw->width(), nBodyH));
    }
    else
        ASSERT(pPage0);
    if (pPage1)
    {
        // The collapsed page is the header alone: laid out at that height for its snapshot.
        pPage1->resize(psw->width(), m_nHeaderH);
        layOutHidden(pPage1);
    }
    const QRect rcHeader(0, 0, psw->width(), m_nHeaderH);
    if (m_nHeaderH > 0)
    {
        if (pEntering)
            m_pixHeaderTo = renderChildren(pEntering, m_pixHeaderTo.size(), rcHeader);
        if (pLeaving)
            m_pixHeaderFrom = renderChildren(pLeaving, m_pixHeaderFrom.size(), rcHeader);
    }
    if (bExpand)
        psw->setGeometry(rcGeom);

    psw->addWidget(this);
    psw->setCurrentWidget(this);
    // Frees the height for the animation: the stack may now shrink to the header or grow as far as
    // needed.
    psw->setMinimumHeight(m_nHeaderH);
    psw->setMaximumHeight(16777215);

    // Floating panels over the page being left stay in sight as pictures that follow the page.
    QWidget* pWindow = psw->window();
    for (CLayoutStub* pStub : pLeaving ? pLeaving->findChildren<CLayoutStub*>() : QList<CLayoutStub*>())
    {
        QWidget* pwReal = pStub->realWidget();
        if (!pwReal || !pWindow)
        {
            ASSERT(0);
            continue;
        }
        if (!pwReal->property("splitterExpandAnimation_popup").toBool())
            continue;
        const QPixmap pixmap = renderChildren(pwReal, pwReal->size(), QRect());
        auto* pLabel = new QLabel(pWindow);
        pLabel->setPixmap(pixmap);
        pLabel->setGeometry(QRect(pWindow->mapFromGlobal(pwReal->mapToGlobal(QPoint(0, 0))), pixmap.size()));
        // The panel's place in the pane's own coordinates, from which resizeEvent works out its
        // place in the window again.
        pLabel->setProperty("__PANESPLITTER_CAnimPane_align", mapFromGlobal(pwReal->mapToGlobal(QPoint(0, 0))));
        pLabel->show();
        pLabel->raise();
        m_listPopups << pLabel;
        pwReal->installEventFilter(m_pFilter);
    }
}

CAnimPane::~CAnimPane()
{
    // The labels are children of the window, not of the pane, so they would outlive it if not
    // deleted here.
    qDeleteAll(m_listPopups);
}

void CAnimPane::slot_doAnimation(qreal dValue)
{
    m_dValue = dValue;
    update();
}

void CAnimPane::paintEvent(QPaintEvent*)
{
    // How far the pane is closed.
    const qreal v = m_bExpand ? 1 - m_dValue : m_dValue;
    QPainter painter(this);
    QImage body = m_pixBody.toImage();
    if (!body.isNull())
    {
        // The blur grows as the pane closes and stops at 10: v = 0.2 gives 3, while v = 0.8 gives
        // 12 and is cut to 10.
        g_blurImage(&body, 0, qBound(0, qRound(15 * v), 10));
        painter.setClipRect(QRect(0, m_nHeaderH, width(), height() - m_nHeaderH));
        // The body hangs from the lower edge, so it slides under the header: at a pane height of
        // 120, a body of 260 starts at -140 and the clip hides what lies above the header's end.
        painter.drawImage(0, height() - body.height(), body);
    }
    painter.setClipping(false);
    painter.drawPixmap(QRect(0, 0, width(), m_pixHeaderTo.height()), m_pixHeaderTo);
    // The entered page's header lies opaque underneath while the left one fades out over it; at
    // 0.8 the old header keeps an opacity of 0.2.
    painter.setOpacity(1 - m_dValue);
    painter.drawPixmap(QRect(0, 0, width(), m_pixHeaderFrom.height()), m_pixHeaderFrom);
    if (!m_pixRotate.isNull())
    {
        painter.setOpacity(1);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPointF ptCentre = m_rcRotate.center();
        painter.translate(ptCentre);
        // Turns about the picture's own centre, hence the shift there and back. Halfway through,
        // the angle is 45 degrees when expanding and -45 when collapsing.
        painter.rotate(m_bExpand ? m_dValue * 90 : m_dValue * -90);
        painter.translate(-ptCentre);
        painter.drawPixmap(m_rcRotate.topLeft(), m_pixRotate);
    }
}

void CAnimPane::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    for (QLabel* pLabel : std::as_const(m_listPopups))
    {
        const QVariant valAlign = pLabel->property("__PANESPLITTER_CAnimPane_align");
        QWidget* pParent = pLabel->parentWidget();
        if (!pParent || valAlign.metaType().id() != QMetaType::QPoint)
        {
            ASSERT(0);
            break;
        }
        pLabel->move(pParent->mapFromGlobal(mapToGlobal(valAlign.toPoint())));
    }
}
} // namespace PANESPLITTER
