/*
 * Draws a horizontal strip of square thumbnails that scrolls until the current picture sits in the
 * middle. loadImages turns the pictures into scene items, and slot_setCurrentImage picks one and
 * starts timer ticks, on which _doScroll moves the scroll bar. Each scroll recomputes how far the
 * items near the middle are magnified, while hovering grows an item through its own animation.
 * Clicks and the wheel merely emit signal_currentImageChanged; the strip moves once
 * slot_setCurrentImage is called. paintEvent draws the items itself, taking their pixmaps from a
 * cache keyed by picture id, which an update of the picture clears.
 */
#include "CFilmStrip.h"

#include <QGraphicsScene>
#include <QGraphicsSceneEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "CAnimationTimer.h"
#include "CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "List/CImageViewer.h"
#include "PointerState.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace FILMSTRIP
{
namespace
{
const int FADE_WIDTH = 20;
const QColor MARKER_COLOUR(0, 138, 255);

// The eight pieces of the glow (first) and of the shadow frame, for the process's life.
const QList<QPixmap>& framePieces(bool bGlow)
{
    // The order of the ids matters: framePixmap reads positions 0 to 3 as top, bottom, left and
    // right, and hands 4 to 7 on to makeFrame.
    static const QList<QPixmap> s_lstGlow = []
    {
        QList<QPixmap> lst;
        for (int n = CSettings::IMG_VIEWER_FILM_STRIP_GLOW_TOP; n <= CSettings::IMG_VIEWER_FILM_STRIP_GLOW_TOP + 7; ++n)
            lst << CSettings::getInstance().pixmap(CSettings::IMAGE_ID(n));
        return lst;
    }();
    static const QList<QPixmap> s_lstShadow = []
    {
        QList<QPixmap> lst;
        for (int n = CSettings::IMG_VIEWER_FILM_STRIP_GLOW_TOP + 8; n <= CSettings::IMG_VIEWER_FILM_STRIP_GLOW_TOP + 15; ++n)
            lst << CSettings::getInstance().pixmap(CSettings::IMAGE_ID(n));
        return lst;
    }();
    return bGlow ? s_lstGlow : s_lstShadow;
}

// Picture 15 at the rest size, made once: what a thumbnail shows before its picture is decoded.
QPixmap placeholder(const QSize& size)
{
    // The size of the first call is the one kept; later sizes are ignored, and paint stretches the
    // result to its target. If the picture is missing, the null pixmap is kept as well.
    static const QPixmap s_placeholder = [size]
    {
        const QPixmap dummy = CSettings::getInstance().pixmap(CSettings::IMAGE_ID(15));
        return dummy.isNull() ? QPixmap() : dummy.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }();
    return s_placeholder;
}
} // namespace

// ---- CDecorationFrameMgr ---------------------------------------------------------------------------------

CDecorationFrameMgr::CDecorationFrameMgr()
{
    // These two calls build no frame. They fill in the paddings, which boundingRect needs before
    // the first frame has been drawn.
    framePixmap(QSize(0, 0), true, true);
    framePixmap(QSize(0, 0), false, true);
    ASSERT(m_paddingW.width() && m_paddingB.width());
}

// Returns the frame for an outer size, from the global pixmap cache where possible. The cache may
// drop entries at will, so a frame can be built again at any call. With bInitOnly the paddings are
// set and a null pixmap comes back.
QPixmap CDecorationFrameMgr::framePixmap(QSize size, bool bGlow, bool bInitOnly)
{
    const QString strKey =
        QStringLiteral("_filmstrp_glow_%1_%2_%3").arg(bGlow ? 1 : 0).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (!bInitOnly && QPixmapCache::find(strKey, &pixmap))
        return pixmap;
    const QList<QPixmap>& p = framePieces(bGlow);
    const QPixmap& top = p.at(0);
    const QPixmap& bottom = p.at(1);
    const QPixmap& left = p.at(2);
    const QPixmap& right = p.at(3);
    // The padding is a QRect used as four margins: left and top are those margins, while width is
    // the right margin and height the bottom one. Its right() and bottom() therefore mean nothing
    // here.
    QRect& rcPadding = bGlow ? m_paddingW : m_paddingB;
    if (rcPadding.width() <= 0)
        rcPadding = QRect(left.width(), top.height(), right.width(), bottom.height());
    if (bInitOnly)
        return QPixmap();
    // The size asked for includes the margins. With margins of 10 on all sides, 120 by 100 leaves
    // an inner area of 100 by 80; a size smaller than the margins gives 0 instead of a negative
    // length.
    const QSize inner(std::max(0, size.width() - rcPadding.left() - rcPadding.width()),
                      std::max(0, size.height() - rcPadding.top() - rcPadding.height()));
    pixmap = makeFrame(inner, QPixmap(), top, p.at(4), p.at(5), left, right, bottom, p.at(6), p.at(7));
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

// ---- Animations and the hover catcher --------------------------------------------------------------------

CAnimation::CAnimation(CItem* pItem) : m_pItem(pItem), m_timer(new CTimerContainer(this))
{
    VERIFY(g_connect(m_timer, SIGNAL(signal_valueChanged(qreal)), this, SLOT(_slot_doAnimation(qreal))));
    VERIFY(g_connect(m_timer, SIGNAL(signal_finished()), this, SLOT(_slot_finishAnimation())));
}

CAnimation::~CAnimation() = default;

// Reached from the timer's finished signal, from stop() and from a phase that has nowhere to go,
// so it has to work just once per animation.
void CAnimation::_slot_finishAnimation()
{
    if (!m_pItem)
        return;
    // Cut off first, so that no late tick or finished signal arrives between here and the deferred
    // deletion of this object.
    QObject::disconnect(m_timer, nullptr, this, nullptr);
    CItem* pItem = m_pItem;
    // Once: a silent stop after the end finishes nothing more.
    m_pItem = nullptr;
    pItem->onFinishedAnimation(this);
}

// Follows the shared animation timer and compares the pointer with the item on every tick, so a
// thumbnail that slides away from under a resting pointer is noticed too.
CHoverCatcher::CHoverCatcher(CItem* pItem) : m_pItem(pItem)
{
    CAnimationTimer::follow(this, SLOT(_slot_unhoverCatcher()), true, m_bConnected);
}

void CHoverCatcher::detach()
{
    CAnimationTimer::follow(this, SLOT(_slot_unhoverCatcher()), false, m_bConnected);
    m_pItem = nullptr;
}

// The hover ends when no view of the scene has the pointer inside the item's present rectangle,
// which includes the frame's margins while the item is grown.
void CHoverCatcher::_slot_unhoverCatcher()
{
    if (!m_pItem || !m_pItem->scene())
        return;
    const QPoint ptGlobal = g_pointerState().ptGlobal;
    for (QGraphicsView* pView : m_pItem->scene()->views())
    {
        const QPointF ptScene = pView->mapToScene(pView->viewport()->mapFromGlobal(ptGlobal));
        if (m_pItem->boundingRect().contains(m_pItem->mapFromScene(ptScene)))
            return;
    }
    // Kept in a local because detach() clears m_pItem. The item then schedules this catcher for
    // deletion, so nothing here may touch it after the call.
    CItem* pItem = m_pItem;
    detach();
    pItem->_onHoverLeave();
}
} // namespace FILMSTRIP

CPhaseAnimation::CPhaseAnimation(double from, double to, FILMSTRIP::CItem* pItem, FILMSTRIP::ANIMATION eKind)
    : FILMSTRIP::CAnimation(pItem), m_type(eKind), m_from(from), m_to(to)
{
}

void CPhaseAnimation::start()
{
    m_timer->run(true);
}

// The silent timer stop sends no finished signal, so the finish is called by hand. When this
// returns, the item has already let go of the animation.
void CPhaseAnimation::stop()
{
    m_timer->stop(true);
    _slot_finishAnimation();
}

void CPhaseAnimation::_slot_doAnimation(qreal dProgress)
{
    if (!m_pItem)
    {
        ASSERT(0);
        return;
    }
    // Copied because finishing clears m_pItem, yet the last value must still reach the item.
    FILMSTRIP::CItem* pItem = m_pItem;
    // Both sides are raised by 1 because qFuzzyCompare is of no use when a value is 0, a usual end
    // point here. Equal ends finish at once instead of ticking through the whole duration.
    if (qFuzzyCompare(m_from + 1, m_to + 1))
        _slot_finishAnimation();
    // Linear between the two ends: from 0.4 to 0 at progress 0.25 gives 0.3.
    pItem->_setHover(m_from + (m_to - m_from) * dProgress);
}

namespace FILMSTRIP
{
// Makes a thumbnail of exactly szMax that is filled by the middle of the picture, with the
// proportions kept. A null picture or an empty size gives a null image.
QImage g_makeThumbnail(const QImage& image, const QSize& szMax)
{
    if (image.isNull() || szMax.isEmpty())
        return QImage();
    // The smaller ratio decides, so that the cut fits inside the picture both ways. A 400 by 300
    // picture for a 100 by 100 square gives min(4, 3) = 3, hence a cut of 300 by 300 at x 50 to
    // 349. A 400 by 50 one gives 0.5 and is drawn unscaled at (-150, 25).
    const double s = std::min(image.width() / double(szMax.width()), image.height() / double(szMax.height()));
    if (s < 1)
    {
        // Smaller than the square: unscaled in its middle, what sticks out cut off.
        QImage square(szMax, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter p(&square);
        p.drawImage(QPointF((szMax.width() - image.width()) / 2.0, (szMax.height() - image.height()) / 2.0), image);
        p.end();
        return square;
    }
    QRect rcCut(0, 0, qRound(szMax.width() * s), qRound(szMax.height() * s));
    rcCut.moveCenter(image.rect().center());
    // Rounding may carry the cut past the picture's edge, and the view below must not reach
    // outside the pixel buffer.
    rcCut &= image.rect();
    // Reduced by area through OpenCV, from a view of the cut that copies no pixels: a cached picture may be
    // the full decode, and Qt's smooth scaling of a large cut is several times slower.
    const QImage input = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    // Four bytes per pixel, hence the fixed format of input. The row stride stays that of the
    // whole picture, and input must outlive this view because it owns the pixels.
    const QImage cut(input.constBits() + qsizetype(rcCut.y()) * input.bytesPerLine() + qsizetype(rcCut.x()) * 4,
                     rcCut.width(), rcCut.height(), input.bytesPerLine(), QImage::Format_ARGB32);
    const QImage reduced = g_resizeImage(cut, szMax, cv::INTER_AREA);
    if (!reduced.isNull())
        return reduced;
    return input.copy(rcCut).scaled(szMax, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- CItem -----------------------------------------------------------------------------------------------

CItem::CItem(ImageItemContainer img, TIfaceContainer<CItemSettings> settings, int nIndex, QObject* pFrame)
    : m_nIndex(nIndex), m_img(std::move(img)), m_settings(std::move(settings)), m_pFrame(pFrame)
{
    setAcceptHoverEvents(true);
    setCursor(Qt::PointingHandCursor);
}

// Both helpers point back at this item and are driven by timers, so they must go with it. Ones
// already waiting for deleteLater have dropped their pointer before.
CItem::~CItem()
{
    delete m_pHoverCatcher;
    delete m_pAnimation;
}

// An empty container counts as id 0, the same value loadImages uses when it looks for an item to
// keep.
quint64 CItem::itemID() const
{
    if (m_img.isEmpty())
    {
        ASSERT(!m_img.isEmpty());
        return 0;
    }
    return m_img->id();
}

// The growth from 0 (at rest) to 1 (full size). The larger cause wins and the two are not added: a
// hover of 0.3 on an item zoomed to 0.6 leaves it at 0.6.
double CItem::_factor() const
{
    return std::max(m_dHover, m_dZoom);
}

// Linear between the two sizes: with 60 at rest and 100 at most, z = 0.5 gives 80.
QSizeF CItem::_itemSize(double z) const
{
    const QSizeF n = m_settings->m_szNormal;
    const QSizeF m = m_settings->m_szMax;
    return n + (m - n) * z;
}

// Centred on the origin, so the item's position is the middle of its thumbnail and it grows evenly
// to all sides; layout and scrolling rely on that. The frame's margins are added as soon as z is
// above 0. It depends on both phases, so a change of either must be announced to the scene first.
QRectF CItem::boundingRect() const
{
    const double z = _factor();
    if (z <= 0)
    {
        QRectF rc(QPointF(0, 0), QSizeF(m_settings->m_szNormal));
        rc.moveCenter(QPointF(0, 0));
        return rc;
    }
    const QRect P = m_settings->m_decoration.paddings(m_dHover > 0);
    const QSizeF s = _itemSize(z);
    QRectF rc(0, 0, s.width() + P.left() + P.width(), s.height() + P.top() + P.height());
    rc.moveCenter(QPointF(0, 0));
    return rc;
}

// Looks in the strip's cache first, then asks the picture, then falls back to the placeholder. The
// placeholder is not cached, so every paint asks again until the picture is there.
void CItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    CFrame* pFrame = qobject_cast<CFrame*>(m_pFrame);
    const quint64 nId = m_img.isEmpty() ? 0 : m_img->id();
    QPixmap picture = pFrame ? pFrame->_cachedPixmap(nId) : QPixmap();
    if (picture.isNull() && pFrame && !m_img.isEmpty())
    {
        const QSize szMax = m_settings->m_szMax;
        const int m = std::max(szMax.width(), szMax.height());
        // The cache decodes a picture to fit inside the size asked for; the square is cut from the middle, so
        // the picture is asked for at the size whose shorter side covers m (never above its own size).
        QSize szAsk(m, m);
        // With m = 100, a 4000 by 3000 picture is asked for at 133 by 100, and a 50 by 40 one at
        // its own size. While the size is unknown, the plain square is asked for.
        const QSize szPicture = m_img->size();
        if (szPicture.width() > 0 && szPicture.height() > 0)
            szAsk = szPicture.scaled(m, m, Qt::KeepAspectRatioByExpanding).boundedTo(szPicture);
        // Asynchronous: an empty answer now, the item announces the decoded picture later.
        TIfaceContainer<CFIBitmap> bitmap = m_img->image(szAsk, true, false);
        const QImage image = bitmap.isEmpty() ? QImage() : bitmap->toQImage(false);
        if (!image.isNull())
        {
            // Made at the largest size and scaled down while drawing, so one cached pixmap serves
            // all stages of growth.
            const QPixmap made = QPixmap::fromImage(g_makeThumbnail(image, szMax));
            pFrame->_setCachedPixmap(nId, made);
            picture = made;
        }
    }
    if (picture.isNull())
        picture = placeholder(m_settings->m_szNormal);
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double z = _factor();
    const QRectF B = boundingRect();
    QRectF T(QPointF(0, 0), _itemSize(z));
    if (z > 0)
    {
        const bool bGlow = m_dHover > 0;
        const QRect P = m_settings->m_decoration.paddings(bGlow);
        T.moveTopLeft(B.topLeft() + QPointF(P.left(), P.top()));
        // Asked for at the rounded outer size, so a growing item uses a different cached frame for
        // each whole-pixel step. The opacity makes the frame fade in with the growth; it is set
        // back before the picture is drawn.
        const QPixmap frame = m_settings->m_decoration.framePixmap(B.size().toSize(), bGlow, false);
        painter->setOpacity(z);
        painter->drawPixmap(B, frame, QRectF(frame.rect()));
    }
    else
        T.moveCenter(B.center());
    painter->setOpacity(1.0);
    painter->drawPixmap(T, picture, QRectF(picture.rect()));
}

// A press is passed to the strip by index, so the index must be kept in step with the layout. The
// event still goes on to the base class.
bool CItem::sceneEvent(QEvent* event)
{
    if (!event)
    {
        ASSERT(0);
        return false;
    }
    switch (event->type())
    {
    case QEvent::GraphicsSceneMousePress:
        if (CFrame* pFrame = qobject_cast<CFrame*>(m_pFrame))
            pFrame->_onItemClicked(m_nIndex);
        break;
    case QEvent::GraphicsSceneHoverEnter:
        _onHoverEnter();
        break;
    case QEvent::GraphicsSceneHoverLeave:
        _onHoverLeave();
        break;
    default:
        break;
    }
    return QGraphicsItem::sceneEvent(event);
}

// A hover-in already running is left to run. The catcher is made once and lives until the hover
// ends.
void CItem::_onHoverEnter()
{
    if (!m_pAnimation || m_pAnimation->type() != ANIM_HOVER_IN)
    {
        QVariant unused;
        runAnimation(ANIM_HOVER_IN, unused);
    }
    if (!m_pHoverCatcher)
        m_pHoverCatcher = new CHoverCatcher(this);
}

// Called by the scene's leave event, by the catcher and when the pointer leaves the viewport, so
// it must bear being called more than once for one hover.
void CItem::_onHoverLeave()
{
    if (m_pHoverCatcher)
    {
        m_pHoverCatcher->detach();
        // Deferred because the catcher may be the caller, still inside its own slot.
        m_pHoverCatcher->deleteLater();
        m_pHoverCatcher = nullptr;
    }
    if (!m_pAnimation || m_pAnimation->type() != ANIM_HOVER_OUT)
    {
        QVariant unused;
        runAnimation(ANIM_HOVER_OUT, unused);
    }
}

// Replaces the running animation by a new one that starts at the present hover value. Leaving at
// 0.4 therefore shrinks from 0.4 and does not jump to full size first. The QVariant is not used.
void CItem::runAnimation(ANIMATION eKind, QVariant&)
{
    CPhaseAnimation* pNew = nullptr;
    if (eKind == ANIM_HOVER_IN)
    {
        pNew = new CPhaseAnimation(m_dHover, 1.0, this, eKind);
        // Above its neighbours while it grows.
        if (m_dZoom == 0)
            setZValue(1.0);
    }
    else if (eKind == ANIM_HOVER_OUT)
        pNew = new CPhaseAnimation(m_dHover, 0.0, this, eKind);
    else
        ASSERT(0);
    if (!isEnabled())
    {
        setEnabled(true);
        setCursor(Qt::PointingHandCursor);
    }
    if (m_pAnimation)
        // A silent stop that still finishes: onFinishedAnimation clears the field (and may reset z).
        static_cast<CPhaseAnimation*>(m_pAnimation)->stop();
    // The stop above must have emptied the field. If it did not, or the kind is unknown, the new
    // animation is dropped, so that two never drive one item.
    if (pNew && !m_pAnimation)
    {
        m_pAnimation = pNew;
        pNew->start();
    }
    else
    {
        ASSERT(0);
        delete pNew;
    }
}

// Called at the natural end and from stop() alike. After a hover-out the item drops back among its
// neighbours, unless it is zoomed, in which case _updateFactors decides its stacking.
void CItem::onFinishedAnimation(CAnimation* p)
{
    if (!p)
    {
        ASSERT(0);
        return;
    }
    if (p == m_pAnimation)
        m_pAnimation = nullptr;
    else
        ASSERT(0);
    if (p->type() == ANIM_HOVER_OUT && m_dZoom == 0)
        setZValue(0);
    // Never inside its own signal.
    p->deleteLater();
}

void CItem::_onZoomed(double& rValue, double fValTo)
{
    ASSERT(fValTo >= 0);
    if (rValue == fValTo)
        return;
    // Must come before the value changes: boundingRect is computed from it, and the scene has to
    // learn of the change while the old rectangle still holds.
    prepareGeometryChange();
    rValue = fValTo;
    if (scene())
        scene()->update();
}

// ---- CFrame ----------------------------------------------------------------------------------------------

CFrame::CFrame(QWidget* parent) : QGraphicsView(parent), m_settings(new CItemSettings(), false)
{
    // The marker and the faded ends stay put in the viewport: a scroll repaints instead of moving pixels.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

CFrame::~CFrame()
{
    _cn(false);
    // The items go with the scene; their connections with this strip go with it.
    m_items.clear();
}

// Turns the scroll ticks on or off. _doScroll turns them off itself on arrival, so whoever changes
// the target or the layout has to turn them on again.
void CFrame::_cn(bool bConnect)
{
    CAnimationTimer::follow(this, SLOT(_slot_scrollAnimation()), bConnect, m_bConnected);
}

// Replaces the pictures but keeps the items of those that were already shown, along with their
// hover state. Ticks are off meanwhile, so no scroll step meets a half-built list.
bool CFrame::loadImages(const QList<ImageItemContainer>& images, int nCurrent)
{
    _cn(false);
    if (!scene())
        setScene(new QGraphicsScene(this));
    if (!scene())
    {
        ASSERT(0);
        return false;
    }
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    // A multi-hash, because one picture may stand in the list several times. Each match is taken
    // out once used; what remains at the end has no place in the new list.
    QMultiHash<quint64, CItem*> hashOld;
    for (CItem* pItem : std::as_const(m_items))
        hashOld.insert(pItem->itemID(), pItem);
    m_items.clear();
    for (int i = 0; i < images.size(); ++i)
    {
        const ImageItemContainer& img = images.at(i);
        const quint64 nId = img.isEmpty() ? 0 : img->id();
        CItem* pItem = nullptr;
        auto it = hashOld.find(nId);
        if (it != hashOld.end())
        {
            pItem = it.value();
            hashOld.erase(it);
            pItem->setIndex(i);
        }
        else
        {
            pItem = new CItem(img, m_settings, i, this);
            scene()->addItem(pItem);
            // Unique, so several thumbnails of one picture share a single connection. For that
            // reason it may be cut only when the last of them is gone.
            if (!img.isEmpty())
                QObject::connect(img.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_imageUpdated()),
                                 Qt::UniqueConnection);
        }
        m_items << pItem;
    }
    QSet<quint64> setKept;
    for (CItem* pItem : std::as_const(m_items))
        setKept.insert(pItem->itemID());
    for (CItem* pItem : std::as_const(hashOld))
    {
        const ImageItemContainer img = pItem->imageContainer();
        if (!img.isEmpty() && !setKept.contains(img->id()))
            VERIFY(g_disconnect(img.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_imageUpdated())));
        scene()->removeItem(pItem);
        delete pItem;
    }
    _layoutItems();
    // Forces the next call to treat the index as new. The same index may now mean another picture,
    // and the factors must be computed for the new layout.
    m_nCurrent = -1;
    slot_setCurrentImage(std::clamp(nCurrent, 0, std::max(0, int(m_items.size()) - 1)));
    // Jumps straight to the picture; the ticks started above then find the remaining distance at
    // nothing and end themselves.
    _doScroll(false);
    return true;
}

// Takes out one thumbnail per list entry, the first with that id; a picture listed twice in the
// strip keeps its other one. Empty containers are passed over.
void CFrame::removeImages(QList<ImageItemContainer> images, int)
{
    if (!scene())
    {
        ASSERT(0);
        return;
    }
    bool bRemoved = false;
    for (const ImageItemContainer& img : std::as_const(images))
    {
        if (img.isEmpty())
            continue;
        const quint64 nId = img->id();
        for (int i = 0; i < m_items.size(); ++i)
        {
            CItem* pItem = m_items.at(i);
            if (pItem->itemID() != nId)
                continue;
            m_items.removeAt(i);
            bool bStillShown = false;
            for (CItem* pOther : std::as_const(m_items))
                bStillShown = bStillShown || pOther->itemID() == nId;
            if (!bStillShown)
                VERIFY(g_disconnect(img.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(_slot_imageUpdated())));
            scene()->removeItem(pItem);
            delete pItem;
            bRemoved = true;
            break;
        }
    }
    // Also renumbers the items behind the gap; otherwise a click on one would report its former
    // index.
    if (bRemoved)
        _layoutItems();
    else
        ASSERT(0);
}

void CFrame::_layoutItems()
{
    if (!scene() || m_items.isEmpty())
        return;
    const int w = viewport()->width();
    const int h = viewport()->height();
    const int n = int(m_items.size());
    const int s = m_settings->m_szNormal.width();
    const int g = m_settings->m_nSpacing;
    // Half a viewport of room on either side lets the first and last thumbnails reach the middle.
    // With w = 800, s = 60, g = 10 and n = 5 the scene is 1140 wide, the centres lie at 400 to
    // 680, and the view's centre can travel from 400 to 740.
    scene()->setSceneRect(0, 0, w + n * (s + g) - g, h);
    for (int i = 0; i < n; ++i)
    {
        m_items.at(i)->setPos(w / 2 + i * (s + g), h / 2);
        m_items.at(i)->setIndex(i);
    }
}

// Returns true if the current index changed. The index is clamped, not refused, and an empty strip
// has the index -1.
bool CFrame::slot_setCurrentImage(int nIndex)
{
    if (m_items.isEmpty())
    {
        m_nCurrent = -1;
        return false;
    }
    nIndex = std::clamp(nIndex, 0, int(m_items.size()) - 1);
    if (nIndex == m_nCurrent)
        return false;
    m_nCurrent = nIndex;
    // Moves nothing, but recomputes the magnification for the present scroll position.
    scrollContentsBy(0, 0);
    _cn(true);
    return true;
}

void CFrame::_slot_scrollAnimation()
{
    _doScroll(true);
}

// Takes one step towards the current thumbnail and returns true on arrival, which also ends the
// ticks. Without animation, or while hidden, the whole distance is taken at once.
bool CFrame::_doScroll(bool bAnimated)
{
    bool bFinished = true;
    if (m_nCurrent >= 0)
    {
        QScrollBar* pBar = horizontalScrollBar();
        CItem* pItem = m_nCurrent < m_items.size() ? m_items.at(m_nCurrent) : nullptr;
        if (!scene() || !pBar || !pItem)
            ASSERT(0);
        else
        {
            const double d = pItem->sceneBoundingRect().center().x() - _visibleSceneRect().center().x();
            int k = (isVisible() && bAnimated) ? 5 : 1;
            int dx = 0;
            while (k > 0)
            {
                // A fifth of the way per tick, but at least a pixel while any is left.
                dx = qRound(transform().m11() * d / k);
                // The divisor shrinks until the step rounds to a whole pixel. A distance of 12
                // gives 12 / 5, so 2 pixels; a distance of 2 gives 0 at 5 and 1 at 4. If even the
                // full distance rounds to 0, k ends at 0 and the strip has arrived.
                if (std::abs(dx) >= 1)
                    break;
                --k;
            }
            pBar->setValue(pBar->value() + dx);
            bFinished = k == 0 && dx == 0;
        }
    }
    if (bFinished)
    {
        _cn(false);
        viewport()->update();
    }
    return bFinished;
}

QRectF CFrame::_visibleSceneRect() const
{
    return mapToScene(viewport()->rect()).boundingRect();
}

void CFrame::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    if (!scene())
        return;
    // The magnification depends on the distance from the view's centre, so it changes with every
    // scroll.
    _updateFactors();
}

void CFrame::_visibleSlots(int& nFirst, int& nLast) const
{
    // From the layout: with no item index, asking the scene would visit every thumbnail. A slot counts while
    // a fully grown thumbnail of it could reach into sight.
    const QRectF V = _visibleSceneRect();
    const double dSlot = m_settings->m_szNormal.width() + m_settings->m_nSpacing;
    const double x0 = viewport()->width() / 2;
    const double dReach = m_settings->m_szMax.width();
    // With x0 = 400, a slot of 70, a reach of 100 and a view from 700 to 1500, the range is
    // ceil(2.86) = 3 to floor(17.14) = 17, before the cap at the last item. An empty strip gives a
    // last index of -1, so the callers' loops do nothing.
    nFirst = std::max(0, int(std::ceil((V.left() - dReach - x0) / dSlot)));
    nLast = std::min(int(m_items.size()) - 1, int(std::floor((V.right() + dReach - x0) / dSlot)));
}

void CFrame::_updateFactors()
{
    if (m_items.isEmpty())
        return;
    const double cx = _visibleSceneRect().center().x();
    const double W = m_settings->m_szNormal.width();
    int nFirst = 0;
    int nLast = -1;
    _visibleSlots(nFirst, nLast);
    for (int i = nFirst; i <= nLast; ++i)
    {
        CItem* pItem = m_items.at(i);
        // 1 in the middle, falling to 0 one thumbnail width away: with W = 60, a thumbnail 15 off
        // the centre gets 0.75 and the z value 7.5. Disabling begins at 0.9, so within 6 of the
        // centre.
        const double f = std::max(0.0, W - std::fabs(cx - pItem->pos().x())) / W;
        // The one in the middle is the current picture: no hover, no click.
        pItem->setEnabled(f < 0.9);
        pItem->_setZoom(f);
        pItem->setZValue(10 * f);
    }
}

// All centres are measured from half the viewport's width, so a new size moves them and the strip
// has to scroll to the current picture again.
void CFrame::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    _layoutItems();
    _cn(true);
}

void CFrame::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_nCurrent < 0 || m_items.isEmpty())
        return;
    const int n = int(m_items.size());
    // Wheel down goes forward, and both ends wrap round: with five pictures, down from index 4
    // gives 0 and up from 0 gives 4. m_nCurrent stays as it is until the new index is set from
    // outside.
    int nNext = m_nCurrent + (event->angleDelta().y() < 0 ? 1 : -1);
    if (nNext < 0)
        nNext = n - 1;
    else if (nNext >= n)
        nNext = 0;
    emit signal_currentImageChanged(nNext);
}

// Accepted without any action, so keys neither scroll the view nor travel on to the parent widget.
void CFrame::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

bool CFrame::viewportEvent(QEvent* event)
{
    // Without a global pointer position (Wayland) the catcher cannot tell; leaving the strip un-hovers.
    if (event->type() == QEvent::Leave)
        for (CItem* pItem : std::as_const(m_items))
            if (pItem->hoverCatcher())
                pItem->_onHoverLeave();
    return QGraphicsView::viewportEvent(event);
}

void CFrame::drawItems(QPainter* painter, int numItems, QGraphicsItem* items[], const QStyleOptionGraphicsItem options[])
{
    QGraphicsView::drawItems(painter, numItems, items, options);
}

// Replaces the view's own painting; the base class paints just when there is no scene.
void CFrame::paintEvent(QPaintEvent* event)
{
    if (!scene())
    {
        QGraphicsView::paintEvent(event);
        return;
    }
    const QSize sz = viewport()->size();
    if (sz.isEmpty())
        return;
    // The thumbnails in sight, into a layer whose alpha then fades at both ends; the viewport itself keeps
    // what lies behind the strip.
    QImage layer(sz, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        int nFirst = 0;
        int nLast = -1;
        _visibleSlots(nFirst, nLast);
        QList<CItem*> lstShown;
        for (int i = nFirst; i <= nLast; ++i)
            lstShown << m_items.at(i);
        // The scene's stacking has to be redone by hand here. Being stable, the sort leaves items
        // of equal z in list order.
        std::stable_sort(lstShown.begin(), lstShown.end(),
                         [](const CItem* a, const CItem* b) { return a->zValue() < b->zValue(); });
        QStyleOptionGraphicsItem option;
        for (CItem* pItem : std::as_const(lstShown))
        {
            p.save();
            // From item to scene to viewport coordinates, which are also the layer's.
            p.setTransform(pItem->sceneTransform() * viewportTransform());
            option.exposedRect = pItem->boundingRect();
            pItem->paint(&p, &option, viewport());
            p.restore();
        }
        // The cap at one half keeps the two inner stops from crossing when the strip is narrower
        // than 40. At 400 wide the stop is 0.05, so the thumbnails are fully opaque from 20 to
        // 380.
        const double dStop = std::min(0.5, double(FADE_WIDTH) / sz.width());
        QLinearGradient mask(0, 0, sz.width(), 0);
        mask.setColorAt(0, QColor(0, 0, 0, 0));
        mask.setColorAt(dStop, QColor(0, 0, 0, 255));
        mask.setColorAt(1 - dStop, QColor(0, 0, 0, 255));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        // Keeps the layer's colours and multiplies their alpha by the mask's, so the mask's black
        // is never seen.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(layer.rect(), mask);
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, layer);
    // The marker of the middle slot, one pixel up and left of the magnified square.
    const QSize szMax = m_settings->m_szMax;
    QRect rcMarker(sz.width() / 2 - szMax.width() / 2, sz.height() / 2 - szMax.height() / 2, szMax.width(),
                   szMax.height());
    rcMarker.adjust(-1, -1, -1, -1);
    painter.setOpacity(1.0);
    painter.setPen(QPen(MARKER_COLOUR, 1.0, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rcMarker);
    // Drawn after the layer, so these two stay at full strength over the faded ends.
    const QPixmap left = CSettings::getInstance().pixmap(CSettings::IMAGE_ID(65));
    const QPixmap right = CSettings::getInstance().pixmap(CSettings::IMAGE_ID(66));
    painter.drawPixmap(0, (sz.height() - left.height()) / 2, left);
    painter.drawPixmap(sz.width() - right.width(), (sz.height() - right.height()) / 2, right);
}

// Has to be called through a signal, since it identifies the picture by sender(). Dropping the
// cached pixmap makes the next paint ask the picture again.
void CFrame::_slot_imageUpdated()
{
    CImageItem* pItem = qobject_cast<CImageItem*>(sender());
    if (!pItem)
    {
        ASSERT(0);
        return;
    }
    // By the sender's id: the same picture may sit at another index by now.
    _setCachedPixmap(pItem->id(), QPixmap());
    viewport()->update();
}

QPixmap CFrame::_cachedPixmap(quint64 nId)
{
    const TIfaceContainer<CThumbPixmap> entry = m_cache.object(nId);
    return entry.isEmpty() ? QPixmap() : entry->m_pixmap;
}

// A null pixmap removes the entry, so a thumbnail that could not be made is tried again at the
// next paint.
void CFrame::_setCachedPixmap(quint64 nId, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        m_cache.remove(nId);
    else
        m_cache.insert(nId, TIfaceContainer<CThumbPixmap>(new CThumbPixmap(pixmap), false), 1);
}

void CFrame::_onItemClicked(int nIndex)
{
    emit signal_currentImageChanged(nIndex);
}
} // namespace FILMSTRIP
