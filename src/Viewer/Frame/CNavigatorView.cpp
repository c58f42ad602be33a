/*
 * Keeps a small scaled view of a scene in step with a larger view and turns mouse work on it into
 * scene rectangles. slot_sceneRectChanged sets the scale and the panel's size;
 * slot_viewRectChanged relies on that scale to place the frame. Mouse and paint events of the
 * child widgets arrive in eventFilter, which picks a handler by object name. Press, move and
 * release share m_ptPress, where (-1, -1) means that no press is in progress, and
 * signal_frameMoved carries the result out. Visibility depends on the auto-hide timer, the other
 * panels and whether the user closed the panel.
 */
#include "CNavigatorView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

#include "CAnimatedButtons.h"
#include "CGUIControls.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace VIEWER
{
const char* const NAVFRAME_NAME = "__CNavigatorView_NavFrame";
const char* const NAVVIEW_NAME = "__CNavigatorView_SceneView";
const char* const NAVSHADOW_NAME = "__CNavigatorView_ShadowView";

namespace
{
const char* const FADE_DISABLED = "__show_fade_effect_disabled";
const double OVERVIEW_SIDE = 192.0;
const int BORDER = 8;

// Halves upwards: 47.5 pixels of overview make 48.
int roundUp(double d)
{
    return int(std::floor(d + 0.5));
}
} // namespace

QPixmap CShadowFrameCache::pixmap(QSize inner, QRect* pMargins)
{
    if (inner != m_size || m_pixmap.isNull())
    {
        // The pieces are loaded once for the process's life.
        static const QList<QPixmap> s_lstPieces = []
        {
            QList<QPixmap> lst;
            // The list is read by position below, so the order of these ids must match: the four
            // sides first (0 to 3), then the corners (4 to 7).
            for (int n = CSettings::IMG_VIEWER_NAVIGATOR_SHADOW_TOP; n <= CSettings::IMG_VIEWER_NAVIGATOR_SHADOW_BOTTOM_RIGHT;
                 ++n)
                lst << CSettings::getInstance().pixmap(CSettings::IMAGE_ID(n));
            return lst;
        }();
        const QPixmap& top = s_lstPieces.at(0);
        const QPixmap& bottom = s_lstPieces.at(1);
        const QPixmap& left = s_lstPieces.at(2);
        const QPixmap& right = s_lstPieces.at(3);
        m_nLeft = left.width();
        m_nTop = top.height();
        m_nRight = right.width();
        m_nBottom = bottom.height();
        m_size = inner;
        m_pixmap = makeFrame(inner, QPixmap(), top, s_lstPieces.at(4), s_lstPieces.at(5), left, right, bottom,
                             s_lstPieces.at(6), s_lstPieces.at(7));
    }
    // The rectangle is only a carrier for four numbers: read left(), top(), right() and bottom(),
    // not width() or height().
    if (pMargins)
        *pMargins = QRect(QPoint(m_nLeft, m_nTop), QPoint(m_nRight, m_nBottom));
    return m_pixmap;
}

CNavigatorView::CNavigatorView(bool bAutoHide, QGraphicsScene* pScene, QWidget* parent, Qt::Alignment)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("__navigator"));
    ASSERT(pScene);
    ASSERT(parent);
    m_pScene = pScene;
    m_bAutoHide = bAutoHide;
    // The parent's Resize events are needed to keep the panel in its corner.
    if (parent)
        parent->installEventFilter(this);

    m_pView = new QGraphicsView(pScene, this);
    m_pView->setCursor(Qt::CrossCursor);
    m_pView->viewport()->setObjectName(QLatin1String(NAVVIEW_NAME));
    m_pView->viewport()->installEventFilter(this);
    m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pView->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_pView->setRenderHint(QPainter::Antialiasing, true);
    m_pView->setFrameShape(QFrame::NoFrame);
    m_pView->setInteractive(false);

    m_pNavFrame = new QWidget(m_pView);
    m_pNavFrame->setObjectName(QLatin1String(NAVFRAME_NAME));
    m_pNavFrame->setCursor(Qt::OpenHandCursor);
    m_pNavFrame->installEventFilter(this);

    m_pShadowView = new QWidget(this);
    m_pShadowView->setObjectName(QLatin1String(NAVSHADOW_NAME));
    // This widget covers the whole panel and lies above the overview; without the attribute it
    // would take the mouse events meant for the view and the frame.
    m_pShadowView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pShadowView->installEventFilter(this);

    // Created after the shadow widget, so the button is stacked above it.
    if (!bAutoHide)
    {
        const QPixmap close(QStringLiteral(":/viewer/navigatorCloseBtn.png"));
        if (close.isNull())
            ASSERT(0);
        else
        {
            m_pCloseButton = new CFadeButton(this);
            m_pCloseButton->setCursor(Qt::PointingHandCursor);
            m_pCloseButton->setPixmap(close);
            m_pCloseButton->setMinimumSize(close.size());
            m_pCloseButton->setMaximumSize(close.size());
            VERIFY(g_connect(m_pCloseButton, SIGNAL(clicked()), this, SLOT(_slot_hideClicked())));
        }
    }

    m_ptPress = QPoint(-1, -1);
    if (pScene)
        VERIFY(g_connect(pScene, SIGNAL(sceneRectChanged(const QRectF&)), this, SLOT(slot_sceneRectChanged(QRectF))));
    _autoHide();
}

CNavigatorView::~CNavigatorView() = default;

void CNavigatorView::slot_imageReseted()
{
    // A new picture: gone at once, not faded, and the fade comes back for the next showing.
    const QVariant old = property(FADE_DISABLED);
    // Set only around the hide below. When the property did not exist before, old is an invalid
    // QVariant, and writing that back removes the property again.
    setProperty(FADE_DISABLED, true);
    _dropTimer();
    // Otherwise slot_otherPanelsVisibility(true) could bring the panel back before the new picture
    // has reported a visible area.
    m_bShowWanted = false;
    _autoHide();
    setProperty(FADE_DISABLED, old);
}

void CNavigatorView::slot_sceneRectChanged(QRectF rect)
{
    if (!m_pView)
    {
        ASSERT(0);
        return;
    }
    // The view before its first picture has an empty scene: no scale, no size, and the panel stays hidden.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The smaller factor makes both sides fit. A 4000 x 3000 scene gives min(0.048, 0.064) =
    // 0.048, so an overview of 192 x 144 and, with the border on both sides, a panel of 208 x 160.
    const double s = std::min(OVERVIEW_SIDE / rect.width(), OVERVIEW_SIDE / rect.height());
    m_pView->setTransform(QTransform::fromScale(s, s));
    resize(roundUp(rect.width() * s) + 2 * BORDER, roundUp(rect.height() * s) + 2 * BORDER);
    _positioningSelf(QRect());
}

void CNavigatorView::slot_viewRectChanged(QRectF rect)
{
    // During a press the user's own frame is the source of the view changes; taking them back here
    // would move the frame under the pointer.
    if (m_ptPress != QPoint(-1, -1))
        return;
    const QRectF rcScene = m_pScene ? m_pScene->sceneRect() : QRectF();
    // The whole scene is visible, or there is none. _autoHide also forgets an earlier click on the
    // close button, so the panel may appear again at the next zoom in.
    if (rcScene.isEmpty() || (rcScene & rect) == rcScene)
    {
        _dropTimer();
        m_bShowWanted = false;
        _autoHide();
        return;
    }
    // The timer exists only while a countdown runs. It is made anew after each expiry, so a
    // changed setting takes effect with the next one.
    if (m_bAutoHide && !m_pTimerAutoHide)
    {
        m_pTimerAutoHide = new QTimer(this);
        m_pTimerAutoHide->setSingleShot(true);
        VERIFY(g_connect(m_pTimerAutoHide, SIGNAL(timeout()), this, SLOT(_slot_mouseExpired())));
        // A value that is not a number counts as 0; less than half a second is never allowed.
        const int nSetting =
            CSettings::getInstance().value(CSettings::SETTING_WND_VIEWER, QStringLiteral("__autohide_timeout")).toInt();
        m_pTimerAutoHide->setInterval(std::max(500, nSetting));
    }
    if (m_pTimerAutoHide)
    {
        // Starting a running timer begins its interval again: the panel stays until the visible
        // area has rested for the full time.
        m_pTimerAutoHide->start();
        // Stays set after the timer expires, so that the panel can return together with the other
        // panels. Without auto-hide it is never set.
        m_bShowWanted = true;
    }
    // Must come before the frame is placed: a panel resized while hidden gets its resizeEvent only
    // when shown, and _layoutChildren would then overwrite the frame's geometry.
    _showIfAllowed();
    if (m_pView && m_pNavFrame)
        // Mapped as a real rectangle: the corner points' polygon would take a pixel more on two sides.
        m_pNavFrame->setGeometry(m_pView->viewportTransform().mapRect(rect).toRect() & m_pView->rect());
    update();
}

void CNavigatorView::slot_otherPanelsVisibility(bool bVisible)
{
    // Hiding the other panels takes this one along at once, even in the middle of a countdown.
    m_bPanelsVisible = bVisible;
    if (!bVisible)
        _autoHide();
    else if (m_bShowWanted)
        _showIfAllowed();
}

void CNavigatorView::_slot_mouseExpired()
{
    if (!m_pTimerAutoHide)
    {
        ASSERT(0);
        return;
    }
    _dropTimer();
    // With the other panels up the navigator stays; slot_otherPanelsVisibility(false) hides it
    // later.
    if (!m_bPanelsVisible)
        _autoHide();
}

void CNavigatorView::_slot_hideClicked()
{
    // hide() is called directly because _autoHide would clear the flag just set, and the next view
    // change would show the panel again.
    m_bClosedByUser = true;
    hide();
}

void CNavigatorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layoutChildren();
}

// An empty rectangle stands for the parent's whole area. For a parent of 800 x 600 and a panel of
// 208 x 160 the position is x = 799 - 5 - 208 + 1 = 587 and y = 599 - 60 - 160 + 1 = 380.
void CNavigatorView::_positioningSelf(QRect rect)
{
    if (rect.isEmpty())
    {
        QWidget* pParent = parentWidget();
        if (!pParent)
        {
            ASSERT(0);
            return;
        }
        rect = pParent->rect();
    }
    // Bottom edge 60 pixels above the area's, right edge 5 pixels left of it (QRect's right and bottom are
    // the last pixels inside).
    move(rect.right() - 5 - width() + 1, rect.bottom() - 60 - height() + 1);
}

void CNavigatorView::_layoutChildren()
{
    const QRect R = rect();
    if (m_pNavFrame)
        m_pNavFrame->setGeometry(BORDER, BORDER, R.width() - 2 * BORDER, R.height() - 2 * BORDER);
    if (m_pShadowView)
        m_pShadowView->setGeometry(R);
    if (m_pView)
        m_pView->setGeometry(R.adjusted(BORDER, BORDER, -BORDER, -BORDER));
    if (m_pCloseButton)
        m_pCloseButton->move(R.right() - m_pCloseButton->width() + 1, R.top());
}

void CNavigatorView::_autoHide()
{
    m_bClosedByUser = false;
    hide();
}

void CNavigatorView::_showIfAllowed()
{
    if (!m_bClosedByUser)
        show();
}

void CNavigatorView::_dropTimer()
{
    if (!m_pTimerAutoHide)
        return;
    m_pTimerAutoHide->stop();
    m_pTimerAutoHide->deleteLater();
    // Cleared at once, although the object is deleted later, so that the next view change makes a
    // new timer instead of starting the dying one.
    m_pTimerAutoHide = nullptr;
}

// Undoes the overview's scale. At 0.048 a frame of 48 x 36 pixels stands for 1000 x 750 scene
// units. The argument is in the overview's coordinates, which the frame has as its child.
QRectF CNavigatorView::_frameInScene(const QRect& rcFrame) const
{
    return m_pView->viewportTransform().inverted().mapRect(QRectF(rcFrame));
}

bool CNavigatorView::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched || !event || !m_pView || !m_pNavFrame)
    {
        ASSERT(0);
        return false;
    }
    const QString strName = watched->objectName();
    ASSERT(strName == NAVFRAME_NAME || strName == NAVVIEW_NAME || strName == NAVSHADOW_NAME || watched == parent());
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
        return _filterPress(strName, event);
    case QEvent::MouseMove:
        return _filterMove(strName, event);
    case QEvent::MouseButtonRelease:
        return _filterRelease(watched, strName, event);
    case QEvent::Paint:
        return _filterPaint(watched, strName);
    case QEvent::Resize:
        if (watched == parent())
        {
            const QResizeEvent* pResize = static_cast<QResizeEvent*>(event);
            // The result stays false, so the parent still handles its own resize.
            _positioningSelf(QRect(QPoint(0, 0), pResize->size()));
        }
        return false;
    default:
        return false;
    }
}

bool CNavigatorView::_filterPress(const QString& strName, QEvent* event)
{
    QMouseEvent* pMouse = dynamic_cast<QMouseEvent*>(event);
    if (!pMouse)
    {
        ASSERT(0);
        return false;
    }
    if (strName == NAVVIEW_NAME)
        m_ptPress = pMouse->position().toPoint();
    else if (strName == NAVFRAME_NAME)
    {
        // Global, unlike the press on the overview: the frame moves under the pointer while
        // dragged, so positions relative to it would shift with it.
        m_ptPress = pMouse->globalPosition().toPoint();
        m_pNavFrame->setCursor(Qt::ClosedHandCursor);
    }
    return true;
}

bool CNavigatorView::_filterMove(const QString& strName, QEvent* event)
{
    if (m_ptPress == QPoint(-1, -1))
        return false;
    QMouseEvent* pMouse = dynamic_cast<QMouseEvent*>(event);
    if (!pMouse)
    {
        ASSERT(0);
        return false;
    }
    QRect F;
    if (strName == NAVVIEW_NAME)
    {
        // Both corners inclusive, whichever way the rectangle was drawn.
        const QPoint pt = pMouse->position().toPoint();
        // A press at (50, 40) and a move to (20, 70) give the corners (20, 40) and (50, 70), 31 x
        // 31 pixels.
        F = QRect(QPoint(std::min(pt.x(), m_ptPress.x()), std::min(pt.y(), m_ptPress.y())),
                  QPoint(std::max(pt.x(), m_ptPress.x()), std::max(pt.y(), m_ptPress.y()))) &
            m_pView->rect();
        // Too small to be a selection. If no move gets past this, m_bSelecting stays false and the
        // release counts as a click.
        if (F.width() < 2 || F.height() < 2)
            return false;
        m_pNavFrame->setGeometry(F);
        m_bSelecting = true;
    }
    else if (strName == NAVFRAME_NAME)
    {
        const QPoint ptGlobal = pMouse->globalPosition().toPoint();
        F = m_pNavFrame->geometry().translated(ptGlobal - m_ptPress);
        const QRect O = m_pView->rect();
        // The frame is shifted back, keeping its size. In an overview 192 wide, a frame 60 wide
        // pushed to left = 150 would end at 209, so it is moved to end at 191 and starts at 132.
        if (F.left() < O.left())
            F.moveLeft(O.left());
        if (F.top() < O.top())
            F.moveTop(O.top());
        if (F.right() > O.right())
            F.moveRight(O.right());
        if (F.bottom() > O.bottom())
            F.moveBottom(O.bottom());
        // Each move is measured from the one before, because the geometry it is added to has
        // already moved.
        m_ptPress = ptGlobal;
        m_pNavFrame->setGeometry(F);
    }
    else
        return false;
    emit signal_frameMoved(_frameInScene(F));
    return true;
}

bool CNavigatorView::_filterRelease(QObject* watched, const QString& strName, QEvent* event)
{
    if (m_ptPress == QPoint(-1, -1))
        return false;
    // Reset before the signal below, so that view changes which follow from it are taken by
    // slot_viewRectChanged again.
    m_ptPress = QPoint(-1, -1);
    ASSERT(strName == NAVFRAME_NAME || strName == NAVVIEW_NAME);
    if (strName == NAVFRAME_NAME)
    {
        // The moves have reported the area already.
        m_pNavFrame->setCursor(Qt::OpenHandCursor);
        return true;
    }
    if (strName != NAVVIEW_NAME)
        return true;
    if (!m_bSelecting)
    {
        // A click: the frame is centred on it, and cut (not shifted) where it would leave the navigator.
        QMouseEvent* pMouse = dynamic_cast<QMouseEvent*>(event);
        if (!pMouse)
        {
            ASSERT(0);
            return false;
        }
        const QRect R = rect();
        QRect F = R & m_pNavFrame->geometry();
        F.moveCenter(pMouse->position().toPoint());
        if (F.top() < R.top())
            F.setTop(R.top());
        if (F.left() < R.left())
            F.setLeft(R.left());
        if (F.right() > R.right())
            F.setRight(R.right());
        if (F.bottom() > R.bottom())
            F.setBottom(R.bottom());
        m_pNavFrame->setGeometry(F);
    }
    Q_UNUSED(watched);
    // The next press starts as a possible click again.
    m_bSelecting = false;
    emit signal_frameMoved(_frameInScene(m_pNavFrame->geometry()));
    return true;
}

bool CNavigatorView::_filterPaint(QObject* watched, const QString& strName)
{
    if (strName == NAVFRAME_NAME)
    {
        // XOR inverts what lies under the outline, so it stays visible over light and dark parts alike.
        QPainter painter(m_pNavFrame);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(Qt::white), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // One less in width and height, since the outline is drawn on the far edges and would
        // otherwise be cut off at the right and bottom.
        painter.drawRect(m_pNavFrame->rect().adjusted(0, 0, -1, -1));
        return true;
    }
    if (strName == NAVSHADOW_NAME)
    {
        QWidget* pWidget = qobject_cast<QWidget*>(watched);
        if (!pWidget)
        {
            ASSERT(0);
            return false;
        }
        QPainter painter(pWidget);
        // A panel of 208 x 160 asks for an inner size of 188 x 140. The result fills the widget
        // exactly only if the pieces' opposite margins add up to 20.
        painter.drawPixmap(0, 0, m_shadow.pixmap(pWidget->size() - QSize(20, 20)));
        return true;
    }
    return false;
}
} // namespace VIEWER
