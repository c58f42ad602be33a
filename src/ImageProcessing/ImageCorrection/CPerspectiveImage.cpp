/*
 * Keeps a quadrilateral in scene coordinates and derives the rest from it. setupGUI starts it on
 * the picture's rectangle; a press picks a corner, and each accepted move replaces that corner,
 * recomputes the crop and asks for a repaint. onPaint draws the picture through the map from
 * m_polyOrigin to m_polyCorners and stores the view scale that hitSquare needs for the next mouse
 * event. filter hands the same two polygons and the crop to warp, so the result follows the last
 * accepted corners.
 */
#include "ImageCorrection/CPerspectiveImage.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/ViewOverlays.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Hit squares of the corners, in view pixels.
constexpr double c_fHitSide = 10;
// Guide spacing in view pixels: vertical lines, horizontal lines.
constexpr double c_fVerticalGuides = 31;
constexpr double c_fHorizontalGuides = 50;

bool inside(const QPolygon& polygon, const QPoint& point)
{
    return polygon.containsPoint(point, Qt::OddEvenFill);
}
} // namespace

CPerspectiveImage::CPerspectiveImage(QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_pTimer(std::make_unique<QTimer>())
{
    m_pixHandle = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_SMALL);
    m_pixHandleHover = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_BIG);
    // The timer stays idle until onHover starts it.
    m_pTimer->setInterval(30);
    VERIFY(g_connect(m_pTimer.get(), SIGNAL(timeout()), this, SLOT(slot_Timer())));
}

CPerspectiveImage::~CPerspectiveImage() = default;

QString CPerspectiveImage::name()
{
    return tr("Перспектива");
}

QIODevice* CPerspectiveImage::uiFile()
{
    // Built on the first call and kept, so later calls return the same object. The filter owns it,
    // and a caller must not delete it.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/persp.ui"));
    }
    return m_pUiFile.get();
}

void CPerspectiveImage::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    m_pPanel = pPanel;
    // Nothing has been dragged yet; onMouseMove enables OK after the first accepted step.
    setOKEnabled(false);
}

bool CPerspectiveImage::setupGUI()
{
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        ASSERT(0);
    else
    {
        TIfaceContainer<CImageItem> first = lstImages.first();
        m_sizeImage = first->size();
    }
    const double w = m_sizeImage.width(), h = m_sizeImage.height();
    // Clockwise from the top left, the order cropRect and acceptsPoint index by. An 800 x 600
    // picture gives (0,0), (800,0), (800,600), (0,600); with the origin equal to the corners the
    // map is the identity and the crop is the full 800 x 600.
    m_polyCorners = QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
    m_polyOrigin = m_polyCorners;
    m_rectCrop = cropRect(m_polyCorners);
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    return false;
}

void CPerspectiveImage::deactivate()
{
    // Set before the repaint request, so that the repaint already finds it and onPaint draws
    // nothing.
    m_bDeactivated = true;
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

QRect CPerspectiveImage::cropRect(const QPolygonF& corners)
{
    if (corners.size() != 4)
        return QRect();
    const QPointF &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
    // The start is the box between the inner corners: the larger x of the two left corners, the
    // smaller x of the two right ones, and likewise for y. QRect's bottom-right point is
    // inclusive, hence the - 1: corners at x = 0 and x = 100 give columns 0 to 99.
    const QRect start(QPoint(int(std::max(p0.x(), p3.x())), int(std::max(p0.y(), p1.y()))),
                      QPoint(int(std::min(p1.x(), p2.x())) - 1, int(std::min(p2.y(), p3.y())) - 1));
    const QPolygon polygon = corners.toPolygon();
    QRect current = start;
    // Each side in turn moves out one pixel at a time while both of its corners stay inside.
    const auto grow = [&](auto fnFirst, auto fnSecond, auto fnMove)
    {
        // last holds the latest position that passed, so the failing step is dropped; if the
        // starting position already fails, the side stays where it was.
        QRect last = current;
        QRect r = current;
        while (inside(polygon, fnFirst(r)) && inside(polygon, fnSecond(r)))
        {
            last = r;
            fnMove(r);
        }
        current = last;
    };
    // Each side starts from the result of the one before, so room taken by an earlier side limits
    // the later ones, and another order can give another rectangle. Testing the two end corners is
    // enough in a convex quadrilateral, because it then contains the whole side between them.
    grow([](const QRect& r) { return r.topLeft(); }, [](const QRect& r) { return r.bottomLeft(); },
         [](QRect& r) { r.setLeft(r.left() - 1); });
    grow([](const QRect& r) { return r.topLeft(); }, [](const QRect& r) { return r.topRight(); },
         [](QRect& r) { r.setTop(r.top() - 1); });
    grow([](const QRect& r) { return r.topRight(); }, [](const QRect& r) { return r.bottomRight(); },
         [](QRect& r) { r.setRight(r.right() + 1); });
    grow([](const QRect& r) { return r.bottomLeft(); }, [](const QRect& r) { return r.bottomRight(); },
         [](QRect& r) { r.setBottom(r.bottom() + 1); });
    return current;
}

QRectF CPerspectiveImage::hitSquare(int nCorner) const
{
    // Dividing by the view scale keeps the square the same size on screen: at scale 0.5 it is 20
    // scene units wide, which shows as 10 view pixels. The scale is that of the last paint, or 1
    // before the first.
    const double fSide = c_fHitSide / m_dScale;
    QRectF square(0, 0, fSide, fSide);
    square.moveCenter(m_polyCorners[nCorner]);
    return square;
}

void CPerspectiveImage::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); }, [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CPerspectiveImage::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    pEvent->accept();
    // A second button pressed during a drag must not switch corners.
    if (m_nActiveCorner != c_nNone)
        return;
    const QPointF q = pEvent->scenePos();
    // With one corner hit, the other three form the triangle that onMouseMove tests against. With
    // none hit, the active corner stays c_nNone and moves go on to onHover.
    m_polyOthers.clear();
    for (int i = 0; i < 4; ++i)
    {
        if (hitSquare(i).contains(q))
            m_nActiveCorner = i;
        else
            m_polyOthers << m_polyCorners[i];
    }
}

void CPerspectiveImage::onMouseRelease(QGraphicsSceneMouseEvent* pEvent)
{
    // The corners stay where the last accepted step left them. The event is not read, so a null
    // one does no harm.
    m_nActiveCorner = c_nNone;
}

void CPerspectiveImage::onHover(QGraphicsSceneMouseEvent* pEvent)
{
    QWidget* pWidget = pEvent->widget();
    if (!pWidget)
        return;
    const QPointF q = pEvent->scenePos();
    int nOver = c_nNone;
    for (const int i : {0, 1, 3, 2})
        if (hitSquare(i).contains(q))
        {
            nOver = i;
            break;
        }
    if (nOver != c_nNone)
    {
        pWidget->setCursor(Qt::PointingHandCursor);
        // The animation starts only when the corner changes; moves within the same square leave a
        // running animation alone.
        if (m_nHoverCorner != nOver)
        {
            m_nHoverCorner = nOver;
            m_nAnimDir = 1;
            m_pTimer->start();
        }
    }
    else
    {
        pWidget->setCursor(CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114));
        if (m_nHoverCorner != c_nNone)
        {
            m_nHoverCorner = c_nNone;
            m_nAnimDir = -1;
            m_pTimer->start();
        }
    }
    // Not cleared when the mouse leaves, so the timer still knows which handle to animate back.
    if (m_nHoverCorner != c_nNone)
        m_nAnimCorner = m_nHoverCorner;
}

// Keeps the left corners from passing the right ones and the top corners from passing the bottom
// ones, which cropRect's starting box relies on. Corner 0, for example, may go no further right
// than corners 1 and 2 and no lower than corners 2 and 3; with those at x = 600 and x = 640, its
// limit is 600. Equal coordinates are allowed.
bool CPerspectiveImage::acceptsPoint(const QPointF& c) const
{
    const QPointF &p0 = m_polyCorners[0], &p1 = m_polyCorners[1], &p2 = m_polyCorners[2], &p3 = m_polyCorners[3];
    const bool bNotRightOfRight = c.x() <= p1.x() && c.x() <= p2.x();
    const bool bNotLeftOfLeft = c.x() >= p0.x() && c.x() >= p3.x();
    const bool bNotBelowBottom = c.y() <= p2.y() && c.y() <= p3.y();
    const bool bNotAboveTop = c.y() >= p0.y() && c.y() >= p1.y();
    switch (m_nActiveCorner)
    {
    case 0:
        return bNotRightOfRight && bNotBelowBottom;
    case 1:
        return bNotLeftOfLeft && bNotBelowBottom;
    case 2:
        return bNotLeftOfLeft && bNotAboveTop;
    case 3:
        return bNotRightOfRight && bNotAboveTop;
    default:
        return false;
    }
}

void CPerspectiveImage::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    if (m_nActiveCorner == c_nNone)
    {
        onHover(pEvent);
        return;
    }
    QWidget* pWidget = pEvent->widget();
    if (!pWidget)
    {
        ASSERT(0);
        return;
    }
    QPoint point = pWidget->mapFromGlobal(pEvent->screenPos());
    // Clamping to the viewport keeps the corner within reach: in a viewport 800 wide, a mouse at
    // 850 counts as 799. The inner max keeps the upper bound from falling below 0 for an empty
    // widget, which std::clamp does not permit.
    point.setX(std::clamp(point.x(), 0, std::max(pWidget->width() - 1, 0)));
    point.setY(std::clamp(point.y(), 0, std::max(pWidget->height() - 1, 0)));
    auto* pView = qobject_cast<QGraphicsView*>(pWidget->parentWidget());
    if (!pView)
    {
        ASSERT(0);
        return;
    }
    const QPointF c = pView->mapToScene(point);
    if (!acceptsPoint(c))
        return;
    QPolygonF candidate = m_polyCorners;
    candidate[m_nActiveCorner] = c;
    // A corner inside the triangle of the other three would make the shape concave, and a
    // projective map cannot fill such a shape. A refused step leaves the corner at its last
    // accepted place.
    if (g_isConcaveQuad(candidate) || m_polyOthers.containsPoint(c, Qt::OddEvenFill))
        return;
    // Kept for the way back, because the new corners are stored before the map has been checked.
    const QPolygonF previous = m_polyCorners;
    m_polyCorners = candidate;
    m_rectCrop = cropRect(m_polyCorners);
    QTransform t;
    bool bGood = QTransform::quadToQuad(m_polyOrigin, m_polyCorners, t);
    if (bGood)
    {
        const QPoint tl = t.map(m_rectCrop.topLeft()), tr = t.map(m_rectCrop.topRight());
        const QPoint bl = t.map(m_rectCrop.bottomLeft()), br = t.map(m_rectCrop.bottomRight());
        // Mapping a QPoint rounds to whole units, so this refuses a map that squeezes the crop
        // flat: each top corner must land on another row than each bottom one, and each left
        // corner in another column than each right one.
        bGood = tl.y() != br.y() && tl.y() != bl.y() && tr.y() != br.y() && tr.y() != bl.y() && tl.x() != tr.x() &&
                tl.x() != br.x() && bl.x() != tr.x() && bl.x() != br.x();
    }
    if (bGood)
    {
        setOKEnabled(true);
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        return;
    }
    // A degenerate map (also when quadToQuad finds none): the step is taken back.
    m_polyCorners = previous;
    // The crop depends on the corners alone, so computing it again restores the earlier rectangle.
    m_rectCrop = cropRect(m_polyCorners);
    qDebug() << "Got bsd transform! undo!";
}

void CPerspectiveImage::slot_Timer()
{
    // c_nNone is 4, one past the last corner, so it must be ruled out before indexing.
    const QPointF ptHandle = m_nAnimCorner != c_nNone ? m_polyCorners[m_nAnimCorner] : QPointF();
    const QRectF area = g_stepHandleAnimation(*m_pTimer, m_nAnimPhase, m_nAnimDir, c_nPhases, m_nAnimCorner, c_nNone,
                                              ptHandle, m_pixHandleHover.size());
    // An empty area names no part of the view to refresh, so the whole view is asked for instead.
    if (!area.isEmpty())
        emit signal_RemoteCommand(QLM::RC_UPDATE_VIEW_RECT, QVariant(area));
    else
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CPerspectiveImage::onPaint(QPainter* pPainter)
{
    if (!pPainter || m_bDeactivated || m_sizeImage.isEmpty())
        return;
    const int w = m_sizeImage.width(), h = m_sizeImage.height();
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    pen.setWidth(1);
    pPainter->setPen(pen);
    pPainter->fillRect(QRect(0, 0, w, h), QColor(62, 75, 77, 255));
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawPolygon(m_polyCorners, Qt::OddEvenFill);
    // Read before the perspective map is multiplied in, since m11 would no longer be the plain
    // view scale afterwards. The lower bound protects the divisions here and in hitSquare from
    // zero.
    const double s = pPainter->worldTransform().m11();
    m_dScale = std::max(s, 0.00001);

    pPainter->save();
    QTransform t;
    QTransform::quadToQuad(m_polyOrigin, m_polyCorners, t);
    // The clip is set while the painter still works in scene coordinates; after the next line the
    // rectangle would be warped as well. From here on, each way out must call restore.
    pPainter->setClipRect(m_rectCrop, Qt::ReplaceClip);
    pPainter->setWorldTransform(t, true);
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    TIfaceContainer<CFIBitmap> bitmap;
    if (!lstImages.isEmpty() && !lstImages.first().isEmpty())
    {
        TIfaceContainer<CImageItem> first = lstImages.first();
        bitmap = first->image(QSize(), true);
    }
    if (bitmap.isEmpty() || bitmap->width() == 0 || bitmap->height() == 0)
    {
        pPainter->restore();
        return;
    }
    double k = 1;
    // The bitmap may differ in size from the picture the corners refer to, so it is scaled to fit:
    // 400 x 300 for an 800 x 600 picture gives k = 2.
    if (bitmap->size() != m_sizeImage)
        k = std::min(double(w) / bitmap->width(), double(h) / bitmap->height());
    pPainter->scale(k, k);
    pPainter->drawImage(0, 0, bitmap->toQImage(false));
    pPainter->scale(1 / k, 1 / k);

    // Cancels the map, so that the frame and the guides are drawn upright over the warped picture.
    pPainter->setWorldTransform(t.inverted(), true);
    pPainter->drawRect(m_rectCrop);
    pPainter->setPen(pen);
    pPainter->setOpacity(0.5);
    const QRect& crop = m_rectCrop;
    // The wanted spacing is turned into a whole number of equal parts. At scale 0.5 and a crop 800
    // wide, v is 62, n is round(12.9) = 13, and the final spacing is about 61.5.
    double v = std::max(c_fVerticalGuides / m_dScale, 0.001);
    int n = qRound(crop.width() / v);
    // A crop narrower than half a spacing rounds to no parts, and the division below needs n above
    // 0.
    if (n == 0)
    {
        pPainter->restore();
        return;
    }
    v = double(crop.width()) / n;
    for (double x = crop.left() + v; x < crop.left() + crop.width(); x += v)
        pPainter->drawLine(int(x), crop.top(), int(x), crop.top() + crop.height());
    v = std::max(c_fHorizontalGuides / m_dScale, 0.001);
    n = qRound(crop.height() / v);
    if (n == 0)
    {
        pPainter->restore();
        return;
    }
    v = double(crop.height()) / n;
    for (double y = crop.top() + v; y < crop.top() + crop.height(); y += v)
        pPainter->drawLine(crop.left(), int(y), crop.left() + crop.width(), int(y));
    // The handles sit on the corners, largely outside the crop, so the clip, the half opacity and
    // the map must be gone before they are drawn.
    pPainter->restore();
    g_drawHandles(pPainter, m_nAnimPhase, c_nPhases, s, m_pixHandle, m_pixHandleHover, m_polyCorners, m_nAnimCorner);
}

QLM::RESULTS CPerspectiveImage::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (m_rectCrop.isEmpty() || !pSource || !pDestination)
        return QLM::RESULTS(1);
    if (pSource->size() != m_sizeImage)
    {
        // The corners were dragged over the first picture; another size would be cut at random.
        LOG(1, "CPerspectiveImage::filter: a %dx%d picture is not the %dx%d one the corners were set on; skipped",
            pSource->width(), pSource->height(), m_sizeImage.width(), m_sizeImage.height());
        return QLM::RESULTS(1);
    }
    warp(*pSource, *pDestination, m_polyOrigin, m_polyCorners, m_rectCrop);
    return QLM::REZ_OK;
}

void CPerspectiveImage::warp(CFIBitmap& source, CFIBitmap& destination, const QPolygonF& origin,
                             const QPolygonF& corners, const QRect& crop)
{
    // Resizing comes before toMat, because target must describe the buffer at its final size.
    destination.changeSize(crop.size());
    destination.copyMetadata(source, true);
    // Every pixel is written: those the map leaves uncovered get the transparent border value.
    cv::Mat target = destination.toMat();
    QTransform t;
    // Without a map the result is still defined: the crop's size, filled with zeros.
    if (!QTransform::quadToQuad(origin, corners, t))
    {
        target.setTo(cv::Scalar::all(0));
        return;
    }
    // Qt maps pixel areas, OpenCV pixel centres: the map is taken half a pixel over and back, and the
    // crop's origin moved to (0, 0). OpenCV's matrix is the transpose of Qt's row-vector one.
    const QTransform m =
        QTransform::fromTranslate(0.5, 0.5) * t * QTransform::fromTranslate(-crop.left() - 0.5, -crop.top() - 0.5);
    // Qt keeps the shift in m31 and m32, while OpenCV expects it in the third column, so m31 ends
    // the first row.
    const cv::Matx33d map(m.m11(), m.m21(), m.m31(), m.m12(), m.m22(), m.m32(), m.m13(), m.m23(), m.m33());
    // The map runs from source to destination, and OpenCV inverts it itself because
    // WARP_INVERSE_MAP is not passed. The result is written through target and not copied back, so
    // target must share the destination's pixels, and its size and type must match the output or
    // OpenCV allocates another buffer.
    cv::warpPerspective(source.toMat(), target, map, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar::all(0));
}
