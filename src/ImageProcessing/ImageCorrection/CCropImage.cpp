/*
 * Lets the user crop and straighten a picture. The frame stays an upright QRect in its own
 * coordinates, which are turned by m_dAngle about the picture's centre; m_trToImage and
 * m_trToFrame lead from one system to the other. Mouse drags, the aspect list, the rotate button
 * and the angle slider all change the frame, and _fitFrame then restores its ratio and brings it
 * back to the picture. A new angle goes out as RC_ROTATE_VIEW, and the matrices are rebuilt only
 * when RE_TRANSFORM_CHANGED arrives. init has to run first, since it supplies the size and centre;
 * filter finally cuts the picture with the same frame, angle and centre.
 */
#include "ImageCorrection/CCropImage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QPen>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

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
// Degrees either way; _setFrame clamps every requested angle to it.
constexpr double c_fMaxAngle = 45;
// An angle step at or below this only refits the frame: the view is not turned again.
constexpr double c_fAngleStep = 0.01;
// Slider moves within this time are merged into one turn of the view.
constexpr int c_nAngleDelayMs = 100;

// Short side over long side by aspect id; ids 0 and 1 are square, 7 is free.
double ratioOf(int nAspect)
{
    switch (nAspect)
    {
    case 2:
        return 2.0 / 3.0;
    case 3:
        return 0.75;
    case 4:
        return 0.8;
    case 5:
        return 5.0 / 7.0;
    case 6:
        return 0.7;
    default:
        return 1.0;
    }
}

// The panel list's order: "2x3", "3x4", "4x5", "5x7", "7x10", "1x1", "Свободное".
constexpr int c_aIndexToAspect[] = {2, 3, 4, 5, 6, 1, 7};

int indexOfAspect(int nAspect)
{
    for (int i = 0; i < int(std::size(c_aIndexToAspect)); ++i)
        if (c_aIndexToAspect[i] == nAspect)
            return i;
    // An id missing from the table, such as 0, shows as the first item.
    return 0;
}

// Turning by dAngle degrees about the centre (Qt's order: the last operation added applies first).
QTransform turnAbout(const QPointF& centre, double dAngle, QTransform t = QTransform())
{
    // The centre maps onto itself, and a passed t is applied after the turn. With centre (100, 50)
    // and 90 degrees, the point (110, 50) goes to (100, 60).
    t.translate(centre.x(), centre.y());
    t.rotate(dAngle);
    t.translate(-centre.x(), -centre.y());
    return t;
}
} // namespace

CCropImage::CCropImage(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent)
{
    m_szImage = QSize(-1, -1);
    m_pmHandle = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_SMALL);
    m_pmHandleHover = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_BIG);
    m_pTimer = new QTimer();
    // Each tick moves the handle highlight by one phase.
    m_pTimer->setInterval(30);
    VERIFY(g_connect(m_pTimer, SIGNAL(timeout()), this, SLOT(slot_Timer())));
}

CCropImage::~CCropImage()
{
    // The timer and the UI file are created without a QObject parent, so they must be deleted
    // here.
    delete m_pTimer;
    m_pTimer = nullptr;
    delete m_pUIFile;
    m_pUIFile = nullptr;
}

QString CCropImage::name()
{
    return tr("Кадрирование");
}

QIODevice* CCropImage::uiFile()
{
    // Created on the first call and kept, so later calls return the same object, which this class
    // goes on owning.
    if (!m_pUIFile)
    {
        g_initResources();
        m_pUIFile = new QFile(QStringLiteral(":/FiltersUI/crop.ui"));
    }
    return m_pUIFile;
}

void CCropImage::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    // A null panel means detaching: the widget pointers are cleared, and the slots that test them
    // then do nothing.
    if (!pPanel)
    {
        VERIFY(g_disconnect(this, nullptr, nullptr, nullptr));
        m_pRatioList = nullptr;
        m_pSliderHorizont = nullptr;
        m_pSpinHorizont = nullptr;
        m_pWidget = nullptr;
        return;
    }
    m_pWidget = pPanel;
    m_pRatioList = pPanel->findChild<QComboBox*>(QStringLiteral("comboBox"));
    if (m_pRatioList)
    {
        for (const char* pText : {"2x3", "3x4", "4x5", "5x7", "7x10", "1x1"})
            m_pRatioList->addItem(QString::fromLatin1(pText), QVariant());
        m_pRatioList->addItem(tr("Свободное"), QVariant());
        // The items and the current index are set before the connection is made, so filling the
        // list does not run slot_AspectChanged and refit the frame.
        m_pRatioList->setCurrentIndex(indexOfAspect(m_nAspect));
        VERIFY(g_connect(m_pRatioList, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_AspectChanged(int))));
    }
    m_pSliderHorizont = pPanel->findChild<QSlider*>(QStringLiteral("sl_Perspective"));
    if (m_pSliderHorizont)
        VERIFY(g_connect(m_pSliderHorizont, SIGNAL(valueChanged(int)), this, SLOT(slot_SliderHorizont(int))));
    m_pSpinHorizont = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("sp_Perspective"));
    if (m_pSpinHorizont)
        VERIFY(g_connect(m_pSpinHorizont, SIGNAL(valueChanged(double)), this, SLOT(slot_SpinHorizont(double))));
    // This carries the angle back to the panel once the view has turned: the spin box takes it and
    // passes it to the slider. The circle ends because Qt's setValue sends valueChanged only for a
    // value that differs.
    if (m_pSliderHorizont && m_pSpinHorizont)
        VERIFY(g_connect(this, SIGNAL(signal_ChangeAngle(double)), this, SLOT(slot_ChangeAngle(double))));
    setOKEnabled(false);
}

bool CCropImage::setupGUI()
{
    init();
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    return false;
}

// Resets the frame to the whole picture with a free aspect. The size is read from the first image
// only while none is known, so a second call starts again on the same size.
void CCropImage::init()
{
    if (!_hasImage())
    {
        const QList<TIfaceContainer<CImageItem>> lstImages = images();
        if (lstImages.isEmpty() || lstImages.first().isEmpty())
            ASSERT(0);
        else
        {
            TIfaceContainer<CImageItem> first = lstImages.first();
            m_szImage = first->size();
        }
    }
    m_bApplied = false;
    // A square picture counts as portrait.
    m_bPortrait = m_szImage.width() <= m_szImage.height();
    m_rcFrame = QRect(QPoint(0, 0), m_szImage);
    m_bRefit = false;
    _setAspect(c_nFree);
    m_rcStart = m_rcFrame;
    // Kept in fractions, so a width of 5 gives 2.5. Every turn, in the view and in the final cut,
    // uses this point; a different one in either place would shift the result against the frame
    // shown.
    m_ptCenter = QPointF(m_szImage.width() / 2.0, m_szImage.height() / 2.0);
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

// The free aspect leaves m_dRatio as it was, which does no harm because applyRatio returns before
// reading it.
void CCropImage::_setAspect(int nAspect)
{
    m_nAspect = nAspect;
    if (nAspect > 6)
    {
        m_nAspect = c_nFree;
        return;
    }
    m_dRatio = ratioOf(nAspect);
}

void CCropImage::slot_AspectChanged(int nIndex)
{
    // The list has seven items; an index outside them (the list being emptied) chooses nothing.
    if (nIndex < 0 || nIndex >= int(std::size(c_aIndexToAspect)))
        return;
    _setAspect(c_aIndexToAspect[nIndex]);
    // Passing false makes the refitted frame the new m_rcStart, from which later angle changes
    // begin.
    _fitFrame(false);
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    _updateOK();
}

// Keeps one side and derives the other from the ratio, which is short side over long side. At 2/3
// a landscape width of 900 gives a height of 600, and a portrait width of 600 gives a height of
// 900.
void CCropImage::applyRatio(bool bHeightFromWidth)
{
    if (m_nAspect == c_nFree)
        return;
    // The ratio is a divisor below. The table's values are all 2/3 or more, but a Ctrl drag takes
    // its ratio from the frame itself, which can be very thin.
    if (std::abs(m_dRatio) < 0.001)
    {
        ASSERT(0);
        return;
    }
    const int W = m_rcFrame.width(), H = m_rcFrame.height();
    int w = W, h = H;
    if (bHeightFromWidth)
        h = m_bPortrait ? qRound(W / m_dRatio) : qRound(W * m_dRatio);
    else
        w = m_bPortrait ? qRound(H * m_dRatio) : qRound(H / m_dRatio);
    const int dx = w - W, dy = h - H;
    QRect& r = m_rcFrame;
    // The change in size goes to the dragged side or corner, so the opposite one stays put.
    // Dragging the left edge (1) with dx = -50 moves left 50 to the right. An edge drag changes
    // the other dimension at the bottom or right. Mode 9 moves the whole frame and alters no size
    // here.
    switch (m_nDragMode)
    {
    case 0:
        r.setWidth(w);
        r.setHeight(h);
        break;
    case 1:
        r.setLeft(r.left() - dx);
        r.setHeight(h);
        break;
    case 2:
        r.setRight(r.right() + dx);
        r.setHeight(h);
        break;
    case 3:
        r.setTop(r.top() - dy);
        r.setWidth(w);
        break;
    case 4:
        r.setBottom(r.bottom() + dy);
        r.setWidth(w);
        break;
    case 5:
        r.setTopLeft(QPoint(r.left() - dx, r.top() - dy));
        break;
    case 6:
        r.setTopRight(QPoint(r.right() + dx, r.top() - dy));
        break;
    case 7:
        r.setBottomLeft(QPoint(r.left() - dx, r.bottom() + dy));
        break;
    case 8:
        r.setBottomRight(QPoint(r.right() + dx, r.bottom() + dy));
        break;
    default:
        break;
    }
}

QPolygon CCropImage::_pictureCorners() const
{
    // QRect's inclusive corners: a frame over the whole picture maps onto the picture's last row and column.
    const QRect& r = m_rcFrame;
    return m_trToImage.map(QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

// Works in three steps: give the frame its ratio, shrink it if its turned outline is larger than
// the picture, then shift it back inside. Without a picture it does nothing, since the size serves
// as a divisor.
void CCropImage::_fitFrame(bool bKeepStart)
{
    if (!_hasImage())
        return;
    const int nWidth = m_szImage.width(), nHeight = m_szImage.height();
    const QRect picture(0, 0, nWidth, nHeight);
    // The leading side is normally the long one, but a dragged edge decides for itself; otherwise
    // the ratio would undo the user's drag.
    bool bWidthStays = !m_bPortrait;
    if (m_nDragMode == 1 || m_nDragMode == 2)
        bWidthStays = true;
    else if (m_nDragMode == 3 || m_nDragMode == 4)
        bWidthStays = false;
    // The second pass derives the leading side back from the rounded other side, so the two agree.
    // In landscape at 0.7, a width of 1002 gives a height of 701, which then gives a width of
    // 1001.
    applyRatio(bWidthStays);
    applyRatio(!bWidthStays);

    QRect M = _pictureCorners().boundingRect();
    if (!picture.contains(M))
    {
        // The larger overrun sets one factor for both sides, which keeps the ratio. An outline of
        // 3600x2100 on a 3000x2000 picture gives 1.2 and 1.05, so both sides are divided by 1.2.
        // At 1 or less the frame only needs the shift below.
        const double fScale = std::max(double(std::max(M.width(), 1)) / nWidth,
                                       double(std::max(M.height(), 1)) / nHeight);
        if (fScale > 1)
        {
            const QRect before = m_rcFrame;
            // qFuzzyCompare is of no use against zero, hence the added 1. A free, unturned frame
            // has each side limited separately, so an overrun in width does not cost height.
            if (m_nAspect == c_nFree && qFuzzyCompare(std::abs(m_dAngle) + 1, 1))
            {
                m_rcFrame.setHeight(std::min(m_rcFrame.height(), nHeight));
                m_rcFrame.setWidth(std::min(m_rcFrame.width(), nWidth));
            }
            else
            {
                // The tiny addend keeps an exact quotient (4000 / (4 / 3)) from truncating a pixel short.
                m_rcFrame.setWidth(std::max(int(m_rcFrame.width() / fScale + 1e-9), 1));
                m_rcFrame.setHeight(std::max(int(m_rcFrame.height() / fScale + 1e-9), 1));
            }
            // The side opposite the dragged handle stays where it was.
            switch (m_nDragMode)
            {
            case 1:
                m_rcFrame.moveRight(before.right());
                break;
            case 2:
                m_rcFrame.moveLeft(before.left());
                break;
            case 3:
                m_rcFrame.moveBottom(before.bottom());
                break;
            case 4:
                m_rcFrame.moveTop(before.top());
                break;
            case 5:
                m_rcFrame.moveBottomRight(before.bottomRight());
                break;
            case 6:
                m_rcFrame.moveBottomLeft(before.bottomLeft());
                break;
            case 7:
                m_rcFrame.moveTopRight(before.topRight());
                break;
            case 8:
                m_rcFrame.moveTopLeft(before.topLeft());
                break;
            default:
                m_rcFrame.moveTopLeft(before.topLeft());
                break;
            }
        }
        // Measured again because the size may have changed. QRect's right and bottom are
        // inclusive: with a width of 1000 and M.right() at 1010, dx is -11 and the edge lands on
        // 999.
        M = _pictureCorners().boundingRect();
        int dx = 0, dy = 0;
        if (M.left() < 0)
            dx = -M.left();
        else if (M.right() >= nWidth)
            dx = -(M.right() - (nWidth - 1));
        if (M.top() < 0)
            dy = -M.top();
        else if (M.bottom() >= nHeight)
            dy = -(M.bottom() - (nHeight - 1));
        // The shift is in picture coordinates while the frame's axes may be turned, so the corner
        // is mapped to the picture, shifted there and mapped back.
        const QPoint topLeft = m_trToImage.map(m_rcFrame.topLeft()) + QPoint(dx, dy);
        m_rcFrame.moveTopLeft(m_trToFrame.map(topLeft));
    }
    // Callers that pass true keep the frame from before the shrinking, so it can grow back when
    // the angle gets smaller.
    if (!bKeepStart)
        m_rcStart = m_rcFrame;
    M = _pictureCorners().boundingRect();
    // An outline still larger than the picture, for example after rounding, gets another pass at
    // the next _paint.
    m_bRefit = M.width() > nWidth || M.height() > nHeight;
    emit signal_RemoteCommand(QLM::RC_ENSURE_VISIBLE, QVariant(_pictureCorners()));
}

void CCropImage::_updateOK()
{
    // OK is available only when there is something to do: turning back to 0 with the frame over
    // the whole picture disables it again.
    setOKEnabled(!qFuzzyCompare(1 + m_dAngle, 1) || m_rcFrame != QRect(QPoint(0, 0), m_szImage));
}

bool CCropImage::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String("pb_Rotate"))
    {
        // The orientation flips before _fitFrame, which would otherwise force the old one back.
        // Width and height swap about the centre: a 300x200 frame at (100, 100) becomes 200x300 at
        // (150, 50).
        m_bPortrait = !m_bPortrait;
        const QPointF centre = QRectF(m_rcFrame).center();
        const int w = m_rcFrame.height(), h = m_rcFrame.width();
        m_rcFrame = QRect(qRound(centre.x() - w / 2.0), qRound(centre.y() - h / 2.0), w, h);
        _fitFrame(false);
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        _updateOK();
    }
    else if (strName == QLatin1String("sl_Perspective"))
    {
        // The slider counts tenths of a degree, so 37 means 3.7.
        const int v = value.toInt();
        if (m_pSpinHorizont)
            m_pSpinHorizont->setValue(v / 10.0);
        m_dPendingAngle = v / 10.0;
        // Only the first move starts the timer; later ones just overwrite m_dPendingAngle, so
        // slot_applyAngle uses the newest value.
        if (!m_bAnglePending)
        {
            m_bAnglePending = true;
            QTimer::singleShot(c_nAngleDelayMs, this, SLOT(slot_applyAngle()));
        }
    }
    return false;
}

void CCropImage::slot_applyAngle()
{
    m_bAnglePending = false;
    // Starts from m_rcStart and not from the current frame, or each step of the slider would
    // shrink an already shrunken frame further.
    _setFrame(m_rcStart, m_dPendingAngle);
    _updateOK();
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CCropImage::_setFrame(const QRect& frame, double dAngle)
{
    dAngle = std::clamp(dAngle, -c_fMaxAngle, c_fMaxAngle);
    // When the view has to turn, no fitting is done here, because the matrices still belong to the
    // old angle. It follows in RE_TRANSFORM_CHANGED, or in _paint through this flag.
    m_bRefit = true;
    m_rcFrame = frame;
    if (std::abs(dAngle - m_dAngle) > c_fAngleStep)
        _rotateView(dAngle);
    else
    {
        _fitFrame(false);
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    }
    _updateOK();
}

void CCropImage::_rotateView(double dAngle)
{
    // The turn's centre travels as the centre of the picture's rectangle.
    QLM::ROTATION_ANGLE turn;
    turn.angle = dAngle;
    turn.rect = QRect(QPoint(0, 0), m_szImage);
    // Must be set before the signal: a directly connected receiver may answer with
    // RE_TRANSFORM_CHANGED inside the emit, and that handler builds the matrices from m_dAngle.
    m_dAngle = dAngle;
    emit signal_RemoteCommand(QLM::RC_ROTATE_VIEW, QVariant::fromValue(turn));
}

void CCropImage::slot_SpinHorizont(double dValue)
{
    // Tenths again: 2.3 puts the slider at 23, the same scale that changeParam reads.
    if (m_pSliderHorizont)
        m_pSliderHorizont->setValue(int(dValue * 10));
}

void CCropImage::slot_ChangeAngle(double dAngle)
{
    if (m_pSpinHorizont)
        m_pSpinHorizont->setValue(dAngle);
}

// Drawing positions: zones 1 to 4 are the left, right, top and bottom edges, 5 to 8 the top left,
// top right, bottom left and bottom right corners. The added 1 turns QRect's inclusive right and
// bottom into the outer edge: a frame over columns 0 to 99 has its handles at 0, 50 and 100.
QPointF CCropImage::_handlePoint(int nZone) const
{
    const QRect& r = m_rcFrame;
    const double cx = r.left() + r.width() / 2.0, cy = r.top() + r.height() / 2.0;
    switch (nZone)
    {
    case 1:
        return QPointF(r.left(), cy);
    case 2:
        return QPointF(r.right() + 1, cy);
    case 3:
        return QPointF(cx, r.top());
    case 4:
        return QPointF(cx, r.bottom() + 1);
    case 5:
        return QPointF(r.left(), r.top());
    case 6:
        return QPointF(r.right() + 1, r.top());
    case 7:
        return QPointF(r.left(), r.bottom() + 1);
    case 8:
        return QPointF(r.right() + 1, r.bottom() + 1);
    default:
        return QPointF(0, 0);
    }
}

void CCropImage::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    switch (id)
    {
    case QLM::RE_PAINT:
        _paint(g_eventPointer<QPainter>(payload));
        break;
    case QLM::RE_MOUSE_PRESS:
        _mousePress(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_RELEASE:
        _mouseRelease(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_MOVE:
        _mouseMove(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_TRANSFORM_CHANGED:
    {
        if (!payload.canConvert<QTransform>())
            break;
        m_trView = payload.value<QTransform>();
        // All three depend on m_dAngle and must be ready before _fitFrame maps the corners.
        // m_trViewFrame turns frame coordinates into picture coordinates first and then applies
        // the view's transform.
        m_trToImage = turnAbout(m_ptCenter, -m_dAngle);
        m_trToFrame = turnAbout(m_ptCenter, m_dAngle);
        m_trViewFrame = turnAbout(m_ptCenter, -m_dAngle, m_trView);
        _fitFrame(true);
        emit signal_ChangeAngle(m_dAngle);
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        break;
    }
    default:
        // The keys and the unused number: the frame has no keyboard control.
        break;
    }
}

void CCropImage::slot_Timer()
{
    m_nPhase += m_nPhaseStep;
    const int nZone = m_nHighlightZone;
    // Fading out ends at 0, and only then is the highlighted zone forgotten, so the handle stays
    // known while it shrinks.
    if (m_nPhase <= 0 && m_nPhaseStep < 0)
    {
        m_pTimer->stop();
        m_nPhase = 0;
        m_nHighlightZone = 0;
    }
    if (m_nPhase >= c_nPhases && m_nPhaseStep > 0)
    {
        m_pTimer->stop();
        m_nPhase = c_nPhases;
    }
    // While the animation runs, only the handle's surroundings are redrawn. The tick that stops
    // the timer falls through to a full update.
    if (nZone != 0 && m_pTimer->isActive())
    {
        // Centred on the handle in picture coordinates, the size in view pixels.
        QRectF area(QPointF(0, 0), QSizeF(m_pmHandleHover.size()));
        area.moveCenter(m_trToImage.map(_handlePoint(nZone)));
        emit signal_RemoteCommand(QLM::RC_UPDATE_VIEW_RECT, QVariant(area));
    }
    else
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CCropImage::_clampToImage(QPoint& point) const
{
    if (point.x() < 0)
        point.setX(0);
    if (point.y() < 0)
        point.setY(0);
    // Coordinates end at size - 1: in a picture 1000 wide, 1000 becomes 999.
    if (point.x() >= m_szImage.width())
        point.setX(m_szImage.width() - 1);
    if (point.y() >= m_szImage.height())
        point.setY(m_szImage.height() - 1);
}

// Ten view pixels expressed in frame units, so handles are equally easy to hit at any zoom: a
// scale of 0.25 gives 40, a scale of 2 gives 5. The negated test also catches NaN, and the 1e8 cap
// keeps qRound within int.
int CCropImage::hitRadius() const
{
    const double fScale = m_trViewFrame.m11();
    if (!(fScale > 0))
        return 1;
    return std::max(qRound(std::min(10 / fScale, 1e8)), 1);
}

bool CCropImage::_hitsHandle(int nZone, const QPoint& scene) const
{
    // Hit points on the inclusive edges, the halves rounded toward zero.
    const QRect& f = m_rcFrame;
    const int cx = f.left() + f.width() / 2, cy = f.top() + f.height() / 2;
    QPoint centre;
    switch (nZone)
    {
    case 1:
        centre = QPoint(f.left(), cy);
        break;
    case 2:
        centre = QPoint(f.right(), cy);
        break;
    case 3:
        centre = QPoint(cx, f.top());
        break;
    case 4:
        centre = QPoint(cx, f.bottom());
        break;
    case 5:
        centre = f.topLeft();
        break;
    case 6:
        centre = f.topRight();
        break;
    case 7:
        centre = f.bottomLeft();
        break;
    case 8:
        centre = f.bottomRight();
        break;
    default:
        return false;
    }
    const int r = hitRadius();
    // The square is built upright in frame coordinates and then mapped, so it turns with the
    // frame, while the pointer stays in scene coordinates.
    const QPolygonF square = m_trToImage.map(QPolygonF(QRectF(centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r)));
    return square.containsPoint(QPointF(scene), Qt::OddEvenFill);
}

int CCropImage::_handleAt(const QPoint& scene, const int (&aOrder)[8]) const
{
    // In a small frame the squares overlap, and the first match in the caller's order wins.
    for (const int nZone : aOrder)
        if (_hitsHandle(nZone, scene))
            return nZone;
    return 0;
}

bool CCropImage::_insideFrame(const QPoint& scene) const
{
    return QPolygonF(_pictureCorners()).containsPoint(QPointF(scene), Qt::OddEvenFill);
}

void CCropImage::_mousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    pEvent->accept();
    // A second button pressed during a drag must not change the handle or the starting frame.
    if (m_nDragMode != 0 || !_hasImage())
        return;
    // Corners come first, so a press where a corner and an edge overlap takes the corner.
    static constexpr int c_aPressOrder[8] = {5, 6, 7, 8, 3, 4, 1, 2};
    const QPoint scene = pEvent->scenePos().toPoint();
    int nZone = _handleAt(scene, c_aPressOrder);
    if (nZone == 0 && _insideFrame(scene))
    {
        nZone = 9;
        // Zone 9 moves the whole frame. The pointer's offset from the top left corner is kept so
        // the frame does not jump: with the corner at (100, 50) and a grab at (130, 80) it is (30,
        // 30), and a pointer at (150, 90) then moves the frame by (20, 10).
        m_ptGrab = m_trToFrame.map(pEvent->scenePos()).toPoint() - m_rcFrame.topLeft();
    }
    m_nDragMode = nZone;
    m_ptLastScreen = pEvent->screenPos();
    m_rcStart = m_rcFrame;
}

void CCropImage::_mouseRelease(QGraphicsSceneMouseEvent* pEvent)
{
    if (pEvent)
        pEvent->accept();
    m_nDragMode = 0;
    m_rcFrame = m_rcFrame.normalized();
}

void CCropImage::_mouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    if (m_nDragMode == 0)
    {
        _hover(pEvent);
        return;
    }
    pEvent->accept();
    // The scene position can change without the pointer when the view itself moves; such an event
    // must not alter the frame.
    if (pEvent->screenPos() == m_ptLastScreen)
        return;
    QRect E = m_rcFrame;
    // Saved because a Ctrl drag replaces both for this one move; they are put back at the end.
    const int nAspect = m_nAspect;
    const double dRatio = m_dRatio;
    if (m_nAspect == c_nFree && (pEvent->modifiers() & Qt::ControlModifier) && E.width() != 0 && E.height() != 0)
    {
        // This move keeps the frame's current proportion.
        m_nAspect = 0;
        // Formed the way applyRatio reads it for the current orientation: a landscape frame of
        // 600x400 gives 400 / 600, which turns a width of 600 back into 400.
        m_dRatio = m_bPortrait ? double(E.width()) / E.height() : double(E.height()) / E.width();
    }
    QPoint p = m_trToFrame.map(pEvent->scenePos()).toPoint();
    // Only the handles are held to the picture's range. While the whole frame is moved the pointer
    // may go outside, and _fitFrame brings the frame back.
    if (m_nDragMode >= 1 && m_nDragMode <= 8)
        _clampToImage(p);
    switch (m_nDragMode)
    {
    case 1:
        E.setLeft(p.x());
        break;
    case 2:
        E.setRight(p.x());
        break;
    case 3:
        E.setTop(p.y());
        break;
    case 4:
        E.setBottom(p.y());
        break;
    case 5:
        E.setTopLeft(p);
        break;
    case 6:
        E.setTopRight(p);
        break;
    case 7:
        E.setBottomLeft(p);
        break;
    case 8:
        E.setBottomRight(p);
        break;
    case 9:
        E.translate(p - (m_rcFrame.topLeft() + m_ptGrab));
        break;
    default:
        break;
    }
    m_ptLastScreen = pEvent->screenPos();
    // The unchanged angle makes _setFrame refit at once without turning the view, so m_rcFrame is
    // up to date for the checks below.
    _setFrame(E, m_dAngle);
    // Dragged inside out: the drag goes on with the mirrored handle.
    if (m_rcFrame.height() < 1)
    {
        // Swaps top and bottom, alone and in the corners: 3 with 4, 5 with 7, 6 with 8. Both
        // mirror checks must come before normalized(), which removes the negative size they look
        // for.
        static constexpr int c_aMirrorY[10] = {0, 1, 2, 4, 3, 7, 8, 5, 6, 9};
        m_nDragMode = c_aMirrorY[m_nDragMode];
        m_nHighlightZone = c_aMirrorY[m_nHighlightZone];
    }
    if (m_rcFrame.width() < 1)
    {
        static constexpr int c_aMirrorX[10] = {0, 2, 1, 3, 4, 6, 5, 8, 7, 9};
        m_nDragMode = c_aMirrorX[m_nDragMode];
        m_nHighlightZone = c_aMirrorX[m_nHighlightZone];
    }
    m_rcFrame = m_rcFrame.normalized();
    m_rcStart = m_rcFrame;
    m_nAspect = nAspect;
    m_dRatio = dRatio;
}

void CCropImage::_hover(QGraphicsSceneMouseEvent* pEvent)
{
    pEvent->accept();
    if (!_hasImage())
        return;
    static constexpr int c_aHoverOrder[8] = {3, 4, 1, 2, 5, 6, 7, 8};
    const QPoint scene = pEvent->scenePos().toPoint();
    const int nZone = _handleAt(scene, c_aHoverOrder);
    QWidget* pWidget = pEvent->widget();
    if (nZone != 0)
    {
        if (pWidget)
            pWidget->setCursor(Qt::PointingHandCursor);
        // The animation starts only on a change of handle, not at every mouse move over the same
        // one.
        if (nZone != m_nHoverZone)
        {
            m_nHoverZone = nZone;
            m_nPhaseStep = 1;
            m_pTimer->start();
        }
    }
    else
    {
        if (m_nHoverZone != 0)
        {
            m_nHoverZone = 0;
            m_nPhaseStep = -1;
            m_pTimer->start();
        }
        if (pWidget)
            pWidget->setCursor(CSettings::getInstance().cursor(_insideFrame(scene) ? CSettings::SETTING_CURSOR_119
                                                                                   : CSettings::SETTING_CURSOR_114));
    }
    // On leaving a handle the highlighted zone is kept, so that it can fade out; slot_Timer clears
    // it at phase 0.
    if (m_nHoverZone != 0)
        m_nHighlightZone = m_nHoverZone;
}

void CCropImage::_paint(QPainter* pPainter)
{
    // Once filter has run, the overlay is no longer drawn until init clears the flag.
    if (!pPainter || m_bApplied || !_hasImage())
        return;
    if (m_bRefit)
        _fitFrame(true);
    QPen pen(Qt::white);
    // A cosmetic pen stays one pixel wide at any zoom.
    pen.setCosmetic(true);
    pen.setWidth(1);
    double s = pPainter->worldTransform().m11();
    const QRect N = m_rcFrame.normalized();
    pPainter->setBrush(QColor(62, 75, 77));
    pPainter->setPen(Qt::NoPen);
    pPainter->setOpacity(0.5);
    // Into frame coordinates: the frame is upright there.
    const bool bTurned = pPainter->worldTransform().type() > QTransform::TxScale;
    pPainter->translate(m_ptCenter);
    pPainter->rotate(-m_dAngle);
    pPainter->translate(-m_ptCenter);
    // m11 is the plain scale only without a rotation. An unturned painter is therefore read before
    // the frame's turn is added, a turned one afterwards.
    if (bTurned)
        s = pPainter->worldTransform().m11();
    // The picture's bounds in frame coordinates, grown by half their size on each side, so the
    // shade reaches past the picture: 1000x800 becomes 2000x1600.
    QRect B = m_trToFrame.mapRect(QRect(QPoint(0, 0), m_szImage));
    B.adjust(-B.width() / 2, -B.height() / 2, B.width() / 2, B.height() / 2);
    // Leaves the frame's inside out of the shade. The clip is then reset to all of B, or the grid
    // and handles drawn next would be cut off.
    pPainter->setClipRegion(QRegion(B).subtracted(QRegion(N)), Qt::ReplaceClip);
    pPainter->drawRect(B);
    pPainter->setClipRect(B, Qt::ReplaceClip);

    pPainter->setBrush(Qt::NoBrush);
    pPainter->setOpacity(1);
    pen.setColor(QColor(220, 220, 220));
    pPainter->setPen(pen);
    const QRectF F(m_rcFrame);
    // Two rectangles give the four lines of a grid of thirds: in a frame 300 wide, this one has
    // its sides at 100 and 200.
    pPainter->drawRect(QRectF(F.left() + F.width() / 3, F.top(), F.width() / 3, F.height()));
    pPainter->drawRect(QRectF(F.left(), F.top() + F.height() / 3, F.width(), F.height() / 3));
    pen.setColor(Qt::white);
    pPainter->setPen(pen);
    pPainter->drawRect(m_rcFrame);
    QPolygonF points;
    for (int nZone = 1; nZone <= 8; ++nZone)
        points << _handlePoint(nZone);
    // Points are numbered from 0 and zones from 1; with nothing highlighted the index is -1.
    g_drawHandles(pPainter, m_nPhase, c_nPhases, s, m_pmHandle, m_pmHandleHover, points, m_nHighlightZone - 1);
}

QLM::RESULTS CCropImage::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect)
{
    if (!pSource || !pDestination)
        return QLM::RESULTS(1);
    if (pSource->size() != m_szImage)
    {
        // The frame and the angle were set on the first picture; another size would be cut at random.
        LOG(1, "CCropImage::filter: a %dx%d picture is not the %dx%d one the frame was set on; skipped",
            pSource->width(), pSource->height(), m_szImage.width(), m_szImage.height());
        return QLM::RESULTS(1);
    }
    // Stops _paint from drawing the frame over the result.
    m_bApplied = true;
    cut(*pSource, *pDestination, m_rcFrame, m_dAngle, m_ptCenter);
    return QLM::REZ_OK;
}

void CCropImage::cut(CFIBitmap& source, CFIBitmap& destination, const QRect& rcFrame, double dAngle,
                     const QPointF& centre)
{
    // A frame dragged inside out is put right, and an empty one still gives a picture of at least
    // one pixel.
    QRect frame = rcFrame.normalized();
    if (frame.width() < 1)
        frame.setWidth(1);
    if (frame.height() < 1)
        frame.setHeight(1);
    const QImage picture = source.toQImage(true);
    destination.changeSize(frame.size());
    // Corners that the turned picture does not reach stay zero. The qint64 keeps the row offset
    // from overflowing: 40000 rows of 60000 bytes pass the int limit.
    for (int y = 0; y < destination.height(); ++y)
        std::memset(destination.bits() + qint64(y) * destination.pitch(), 0, size_t(destination.pitch()));
    destination.copyMetadata(source, true);
    // Nothing is copied back after painting, so the code relies on this image sharing the
    // destination's pixels. It has to be taken after changeSize.
    QImage target = destination.toQImage(true);
    QPainter painter(&target);
    // Straight copies of the source's pixels: nothing blended with the cleared background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The last operation applies first: the picture turns by dAngle about the centre, just as
    // m_trToFrame does, and then the frame's top left corner moves to the origin. At angle 0 with
    // a frame at (200, 100), source pixel (200, 100) lands on (0, 0).
    painter.translate(-frame.left(), -frame.top());
    painter.translate(centre);
    painter.rotate(dAngle);
    painter.translate(-centre);
    painter.drawImage(0, 0, picture);
    painter.end();
}
