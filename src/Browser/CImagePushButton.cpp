/*
 * Draws and runs a two-state picture button in a graphics scene. The hover and press handlers
 * change m_bHovered or m_nState and then call runAnimation, which starts, turns round or takes
 * over the single animation the button can have. While it follows the clock, slot_Animation moves
 * m_dProgress on at each tick and asks for a repaint. paint chooses the pictures from the hover
 * flag, the state, the animation type and the progress.
 */
#include "CImagePushButton.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "Gui/CAnimatedButtons.h"
#include "Gui/CAnimationTimer.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace
{
constexpr double c_dStep = 0.1;
// Ten steps of 0.1 fall short of 1 by a rounding error: the end is reached within this distance.
constexpr double c_dEndTolerance = 0.0001;

// Positions in m_listStates. The constructor fills the list in this order, so a change here needs
// the same change there.
enum
{
    PIC_MARKED_HOVERED = 0,
    PIC_UNMARKED_HOVERED = 1,
    PIC_MARKED = 2,
    PIC_UNMARKED = 3,
};
} // namespace

CImagePushButton::CImagePushButton(double* pdOpacity, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode)
    : QGraphicsItem(pParent), m_pdOpacity(pdOpacity)
{
    if (eMode == QLM::THUMB_BROWSER)
        m_listStates = {CSettings::IMG_THUMB_FAVOR_CHECKED_1, CSettings::IMG_THUMB_FAVOR_HOVERED,
                        CSettings::IMG_THUMB_FAVOR_CHECKED, CSettings::IMG_THUMB_FAVOR_UN_CHECKED};
    ASSERT(m_listStates.size());
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    setAcceptHoverEvents(true);
    setCursor(Qt::PointingHandCursor);
}

CImagePushButton::~CImagePushButton()
{
    // The button can be destroyed in the middle of an animation, so it leaves the clock here.
    CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
}

QPixmap CImagePushButton::_picture(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_listStates.size())
    {
        ASSERT(m_listStates.size());
        return QPixmap();
    }
    const QPixmap img = CSettings::getInstance().pixmap(CSettings::IMAGE_ID(m_listStates.at(nIndex)));
    ASSERT(!img.isNull());
    return img;
}

QRectF CImagePushButton::boundingRect() const
{
    if (m_listStates.isEmpty())
    {
        ASSERT(m_listStates.size());
        return QRectF();
    }
    // Picture 0 gives the size for all four. The extent must not vary with hover or state, because
    // no handler here calls prepareGeometryChange.
    return QRectF(QPointF(0, 0), CSettings::getInstance().pixmap(CSettings::IMAGE_ID(m_listStates.at(0))).size());
}

void CImagePushButton::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    m_bHovered = true;
    update();
    runAnimation(ANIM_HOVER);
    pEvent->accept();
}

void CImagePushButton::hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) {}

// Leaving while the enter fade stands at 0.3 swaps the two pictures in paint, and runAnimation
// turns the progress to 0.7. Each picture then keeps the opacity it had, one full and the other
// 0.6, so nothing jumps.
void CImagePushButton::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    m_bHovered = false;
    pEvent->accept();
    runAnimation(ANIM_HOVER);
    update();
}

void CImagePushButton::mousePressEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // Any non-zero state counts as marked and becomes 0. The flip comes at the press, not the
    // release, and Qt's default double-click handler calls this method too, so two quick clicks
    // flip it twice.
    m_nState = m_nState ? 0 : 1;
    pEvent->accept();
    runAnimation(ANIM_PRESS);
    update();
    emit signal_SateChanged(m_nState);
}

// Weighs a request against the animation under way. From rest it starts at 0 and joins the clock;
// a press during a hover fade takes over at the progress reached, being on the clock already.
// ANIM_NONE is not a valid request and ends in the assertion.
void CImagePushButton::runAnimation(ANIMATION_TYPE eType)
{
    // A hover never cuts a click short.
    if (m_eAnimation == ANIM_PRESS && eType == ANIM_HOVER)
        return;
    if (m_eAnimation == ANIM_NONE && eType != ANIM_NONE)
    {
        m_dProgress = 0;
        m_dStep = c_dStep;
        m_eAnimation = eType;
        CAnimationTimer::follow(this, SLOT(slot_Animation()), true, m_bTickConnected);
    }
    else if (eType == m_eAnimation && eType != ANIM_NONE)
        m_dProgress = 1 - m_dProgress; // turns round where it stands
    else if (m_eAnimation == ANIM_HOVER && eType == ANIM_PRESS)
    {
        m_dStep = c_dStep;
        m_eAnimation = ANIM_PRESS;
    }
    else
        ASSERT(0);
}

void CImagePushButton::slot_Animation()
{
    m_dProgress += m_dStep;
    if (m_dProgress > 1 - c_dEndTolerance || m_dProgress < 0)
    {
        // With the type back at ANIM_NONE, paint draws just the current picture, and the next
        // start sets the progress to 0 again.
        m_dProgress = qBound(0.0, m_dProgress, 1.0);
        CAnimationTimer::follow(this, SLOT(slot_Animation()), false, m_bTickConnected);
        m_eAnimation = ANIM_NONE;
    }
    update();
}

void CImagePushButton::_drawPicture(QPainter* pPainter, int nIndex) const
{
    const QPixmap img = _picture(nIndex);
    if (!img.isNull())
        pPainter->drawPixmap(0, 0, img);
}

// With opacity 0.8, progress 0.25 draws the old picture at 0.8 and the new one at 0.4; progress
// 0.75 draws the old at 0.4 and the new at 0.8. At 0.5 both are at 0.8, so the two halves meet
// without a step.
void CImagePushButton::_crossFade(QPainter* pPainter, int nFrom, int nTo, double dOpacity, double dProgress) const
{
    // The old picture stays until the new one is half in, then fades while the new one stays.
    if (dProgress < 0.5)
    {
        pPainter->setOpacity(dOpacity);
        _drawPicture(pPainter, nFrom);
        pPainter->setOpacity(dOpacity * 2 * dProgress);
        _drawPicture(pPainter, nTo);
    }
    else
    {
        pPainter->setOpacity(dOpacity * 2 * (1 - dProgress));
        _drawPicture(pPainter, nFrom);
        pPainter->setOpacity(dOpacity);
        _drawPicture(pPainter, nTo);
    }
}

void CImagePushButton::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (m_listStates.isEmpty())
    {
        ASSERT(m_listStates.size());
        return;
    }
    double b = 1;
    if (m_pdOpacity)
    {
        // QPainter::setOpacity replaces the value instead of multiplying it, which is why
        // _crossFade gets b and works it into each of its own opacities.
        b = *m_pdOpacity;
        pPainter->setOpacity(b);
    }
    const int nCurrent =
        m_bHovered ? (m_nState ? PIC_MARKED_HOVERED : PIC_UNMARKED_HOVERED) : (m_nState ? PIC_MARKED : PIC_UNMARKED);
    // The same state with the opposite hover: for a marked button under the pointer nCurrent is 0
    // and nOther is 2.
    const int nOther =
        m_bHovered ? (m_nState ? PIC_MARKED : PIC_UNMARKED) : (m_nState ? PIC_MARKED_HOVERED : PIC_UNMARKED_HOVERED);
    const double l = m_dProgress;
    pPainter->save();
    switch (m_eAnimation)
    {
    case ANIM_NONE:
        _drawPicture(pPainter, nCurrent);
        break;
    case ANIM_HOVER:
        _crossFade(pPainter, nOther, nCurrent, b, l);
        break;
    // Unmarking fades towards the picture that will be current at the end, so a pointer that has
    // left meanwhile causes no jump when the animation stops.
    case ANIM_PRESS:
        if (m_nState)
        {
            // The mark grows from nothing about its centre, overshoots its size and settles.
            _drawPicture(pPainter, PIC_UNMARKED_HOVERED);
            const QPixmap img = _picture(PIC_MARKED);
            if (!img.isNull())
            {
                const double s = g_overshootCurve(l);
                const double w = img.width();
                const double h = img.height();
                // Keeps the centre in place while scaling: a 20 pixel picture at s = 0.5 is moved
                // by 5 and covers 5 to 15. The move comes before the scale, so it is measured in
                // unscaled pixels.
                pPainter->translate((w - w * s) / 2, (h - h * s) / 2);
                pPainter->scale(s, s);
                pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
                pPainter->drawPixmap(0, 0, img);
            }
        }
        else
            _crossFade(pPainter, PIC_MARKED_HOVERED, m_bHovered ? PIC_UNMARKED_HOVERED : PIC_UNMARKED, b, l);
        break;
    }
    pPainter->restore();
}
