/*
 * Shows a picture's details on a panel that grows around its thumbnail under the mouse, and passes
 * edits made there on to the picture. Hovering calls appear(), which shows the child elements,
 * starts the fade on the animation clock and begins a chain of hover checks; a check that finds
 * the mouse gone and nothing being edited calls disappear(), and the last fade tick emits
 * signal_MetaDisapeared. m_dProgress, from 0 to 1, drives the panel's size and opacity and,
 * inverted, the thumbnail's. placeAt() must first supply a picture rectangle with a real size, or
 * the panel neither appears nor paints.
 */
#include "List/CImageThumbMetaViewer.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>

#include <cmath>

#include "CCmdManager.h"
#include "CImagePushButton.h"
#include "CStaticLabel.h"
#include "CThumbDescr.h"
#include "Gui/CAnimationTimer.h"
#include "List/CImageViewer.h"
#include "List/CTumbTagsViewer.h"
#include "Provider/CContentProvider.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Progress per tick of the 30 ms animation clock: five ticks from hidden to shown.
constexpr double c_dStep = 0.2;
// The hover check's period.
constexpr int c_nCheckMs = 100;
// The thumbnail's z while its panel is up, and while something in the panel is edited.
constexpr double c_dZShown = 101.0;
constexpr double c_dZEditing = 102.0;
// A picture narrower than this is centred in a column of this width.
constexpr int c_nNarrowest = 50;

int metric(CSettings::SETTING_ID id)
{
    return CSettings::getInstance().value(id, QString()).toInt();
}

// Empty text and text that is no number both give 0, so a picture without a rating compares equal
// to button state 0.
qint64 storedNumber(const QString& strText)
{
    return strText.isEmpty() ? 0 : strText.toLongLong();
}

// Hiding an element takes its focus first, which commits a running edit.
void showMetaChild(QGraphicsItem* pItem, bool bShow)
{
    if (!pItem)
        return;
    if (bShow)
    {
        pItem->setEnabled(true);
        pItem->setVisible(true);
        return;
    }
    pItem->clearFocus();
    pItem->setEnabled(false);
    pItem->setVisible(false);
}
} // namespace

// One tally for all panels, matching QPixmapCache, which they share as well.
CImageThumbMetaViewer::SBackgroundCounts CImageThumbMetaViewer::s_oCounts;

CImageThumbMetaViewer::CImageThumbMetaViewer(QLM::THUMBNAIL_MODE eMode, TIfaceContainer<CImageItem> image,
                                             double* pdThumbOpacity, QGraphicsItem* pParent)
    : QObject(nullptr), QGraphicsItem(pParent), m_pdThumbOpacity(pdThumbOpacity), m_Image(image), m_eMode(eMode)
{
    m_dProgress = 0.0;
    m_dStep = c_dStep;
    m_nAnimFlags = 0;
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setAcceptHoverEvents(true);
    setZValue(50.0);
    // Leaves the four interactive elements disabled and invisible until appear() shows them.
    initElements(true);
    if (!m_Image.isEmpty())
        VERIFY(g_connect(m_Image.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(slot_ImageChanged())));
}

CImageThumbMetaViewer::~CImageThumbMetaViewer()
{
    if (isShown() && g_bLogging)
        qDebug() << "CImageThumbMetaViewer::~CImageThumbMetaViewer() delete showed meta";
    bool bConnected = isAnimating();
    CAnimationTimer::follow(this, SLOT(slot_Animation()), false, bConnected);
}

// Half the space missing to the narrowest column, rounded half up: a picture 31 wide lacks 19, so
// 9.5 becomes 10; from 50 upwards the shift is 0.
int CImageThumbMetaViewer::_narrowShift() const
{
    const int nWidth = static_cast<int>(m_rcPicture.width());
    return static_cast<int>(std::floor(qMax(c_nNarrowest - nWidth, 0) / 2.0 + 0.5));
}

// Creates each element on the first call and refreshes its content on every call, so it can run
// again at each appearance and each picture update. On the constructor's call placeAt() has not
// run yet; the elements get their real widths later, in layoutElements(). The date label is not
// among the elements hidden by bHide.
void CImageThumbMetaViewer::initElements(bool bHide)
{
    CSettings& settings = CSettings::getInstance();
    const int w = static_cast<int>(m_rcPicture.width());
    CImageItem* pPicture = m_Image.isEmpty() ? nullptr : m_Image.getIface();

    if (!m_pImageName)
    {
        m_pImageName = new CThumbDescr(this, w, &m_dProgress,
                                       settings.value(CSettings::SETTING_COLOR_70, QString()).value<QColor>(),
                                       CSettings::SETTING_FONT_97, 1, CSettings::SETTING_TEXT_ADD_NAME);
        m_pImageName->setMaxLength(metric(CSettings::SETTING_MAXLEN_124));
        VERIFY(g_connect(m_pImageName, SIGNAL(signal_StringChanged()), this, SLOT(slot_NameChanged())));
        m_pImageName->setVisible(true);
    }
    m_pImageName->setText(pPicture ? pPicture->name(false) : QString());

    if (!m_pRating)
    {
        m_pRating = new CImagePushButton(&m_dProgress, this, QLM::THUMB_BROWSER);
        VERIFY(g_connect(m_pRating, SIGNAL(signal_SateChanged(int)), this, SLOT(slot_RatingChanged(int))));
    }
    m_pRating->setState(pPicture ? int(storedNumber(pPicture->metadata(QLM::MF_RATING))) : 0);

    // Created after the rating button, because the label's width is what the button leaves free.
    if (!m_pDate)
        m_pDate = new CStaticLabel(this, CSettings::SETTING_FONT_96,
                                   static_cast<int>(w - m_pRating->boundingRect().width()), &m_dProgress);
    m_pDate->setDate(pPicture ? pPicture->dateTime(2).date() : QDate());

    if (!m_pImageDescr)
    {
        m_pImageDescr = new CThumbDescr(this, w, &m_dProgress, QColor(51, 51, 51), CSettings::SETTING_FONT_96, 2,
                                        CSettings::SETTING_TEXT_ADD_DESCRIPTION);
        m_pImageDescr->setMaxLength(metric(CSettings::SETTING_MAXLEN_123));
        VERIFY(g_connect(m_pImageDescr, SIGNAL(signal_StringChanged()), this, SLOT(slot_DescrChanged())));
        m_pImageDescr->setVisible(true);
    }
    m_pImageDescr->setText(pPicture ? pPicture->metadata(QLM::MF_DESCRIPTION).simplified() : QString());

    if (!m_pImageTags)
    {
        m_pImageTags = new CTumbTagsViewer(this, w, &m_dProgress, true, m_eMode == QLM::THUMB_BROWSER, nullptr);
        VERIFY(g_connect(m_pImageTags, SIGNAL(signal_TagsChanged()), this, SLOT(slot_TagsChanged())));
    }
    m_pImageTags->setTags(m_Image.isEmpty() ? QStringList()
                                            : CContentProvider::getInstance().imageKeywords(m_Image));

    if (bHide)
    {
        showMetaChild(m_pImageName, false);
        showMetaChild(m_pImageDescr, false);
        showMetaChild(m_pImageTags, false);
        showMetaChild(m_pRating, false);
    }
}

void CImageThumbMetaViewer::_showElements(bool bShow)
{
    showMetaChild(m_pImageName, bShow);
    showMetaChild(m_pImageDescr, bShow);
    showMetaChild(m_pImageTags, bShow);
    showMetaChild(m_pRating, bShow);
}

// The panel's origin lies up and left of the picture by the margin, plus the centring shift for
// narrow pictures. With a margin of 10 and a picture 30 wide at x = 100, the shift is -10 - 10 and
// the panel starts at x = 80; paint() adds the same 20 to find the picture again.
void CImageThumbMetaViewer::placeAt(const QPointF& origin, const QRectF& rcPicture)
{
    m_rcPicture = rcPicture;
    const int nMargin = metric(CSettings::SETTING_METRIC_67);
    m_ptShift = QPoint(-nMargin - _narrowShift(), -nMargin);
    layoutElements(QPointF(origin.x() + rcPicture.left() + m_ptShift.x(), origin.y() + rcPicture.top() + m_ptShift.y()));
}

void CImageThumbMetaViewer::layoutElements(const QPointF& pt)
{
    const int m = metric(CSettings::SETTING_METRIC_67);
    const int s = metric(CSettings::SETTING_METRIC_74);
    // A wide picture gets one unit more than its width, 120 giving 121; up to 50 the column width
    // applies.
    const int W = m_rcPicture.width() > c_nNarrowest ? static_cast<int>(m_rcPicture.width() + 1) : c_nNarrowest;
    const int H = static_cast<int>(m_rcPicture.height());
    if (pt != pos())
    {
        prepareGeometryChange();
        setPos(pt);
    }
    m_pImageName->setWidth(W);
    const QRectF rcButton = m_pRating->boundingRect();
    m_pRating->setPos(m + 1, m + H - rcButton.height() + 1);
    m_pDate->setPos(m + rcButton.width() - 1, m + H - m_pDate->boundingRect().height());
    m_pDate->setWidth(static_cast<int>(W - rcButton.width() - 4));
    // Name, description and tags are stacked, each y built on the element above, so the order
    // matters and each width is set before that element's height is read. With m = 5, H = 80 and s
    // = 4 the name sits at 89; if it is 15 high and the description 20, they put the description
    // at 104 and the tags at 128.
    m_pImageName->setPos(m - 1, m + H + s);
    m_pImageDescr->setWidth(W);
    m_pImageDescr->setPos(m - 1, m_pImageName->pos().y() + m_pImageName->boundingRect().height());
    m_pImageTags->setWidth(W);
    m_pImageTags->setPos(m - 1, m_pImageDescr->pos().y() + m_pImageDescr->boundingRect().height() + s);
}

// While hidden, the item covers just the picture's rectangle, which is enough for the hover event
// that brings the panel up. The result depends on m_bAppeared, so a change of that flag that
// alters the rectangle must be announced with prepareGeometryChange() first.
QRectF CImageThumbMetaViewer::boundingRect() const
{
    if (m_rcPicture.width() <= 0 || m_rcPicture.height() <= 0 || !m_bAppeared)
        return m_rcPicture;
    const int nMargin = metric(CSettings::SETTING_METRIC_67);
    return QRectF(0, 0, qMax(m_rcPicture.width(), double(c_nNarrowest)) + 2 * nMargin,
                  m_rcPicture.height() + CImageViewer::calcMetaHeight(true) + 2 * nMargin);
}

// Everything getMetaBG2() varies by has to be in the key, or panels would get each other's
// background. Six significant digits are kept: 123.4567 becomes 123.457, so holes differing by
// less share one pixmap.
QString CImageThumbMetaViewer::metaBGKey(const QSize& size, const QRectF& rcHole, bool bSelected)
{
    const auto real = [](double d) { return QString::number(d, 'g', 6); };
    return QStringLiteral("getMetaBG2_%1_%2_%3_%4_%5_%6_%7")
        .arg(size.width())
        .arg(size.height())
        .arg(real(rcHole.left()), real(rcHole.top()), real(rcHole.width()), real(rcHole.height()))
        .arg(bSelected ? 1 : 0);
}

// Returns the panel's background from the cache or draws it in three steps: a black and white
// mask, the same mask as alpha, then the coloured panel cut by it. An empty size gives a null
// pixmap that is neither counted nor cached.
QPixmap CImageThumbMetaViewer::getMetaBG2(const QSize& size, const QRectF& rcHole, bool bSelected)
{
    const QString strKey = metaBGKey(size, rcHole, bSelected);
    QPixmap pixmap;
    if (QPixmapCache::find(strKey, &pixmap))
    {
        ++s_oCounts.nHits;
        return pixmap;
    }
    if (size.isEmpty())
        return QPixmap();
    ++s_oCounts.nMisses;
    s_oCounts.nBytesMade += qint64(size.width()) * size.height() * 4;

    // The mask: white where the panel is, black (transparent) outside its rounded corners and in the hole.
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 5, 5);
        if (!rcHole.isEmpty())
        {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::black);
            // The pen, one pixel wide, reaches half a pixel beyond the shape, so the cut ends
            // about half a pixel inside rcHole.
            painter.drawRect(rcHole.adjusted(1, 1, -1, -1));
        }
    }
    // Black is no panel: the mask's lightness becomes its alpha.
    QImage alpha(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
    {
        const QRgb* pIn = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        QRgb* pOut = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
        {
            // The antialiased edges are grey and become partly transparent. All four channels get
            // the same value because the format is premultiplied: 128 means white at half
            // strength, and no colour channel may exceed the alpha.
            const int a = qGray(pIn[x]);
            pOut[x] = qRgba(a, a, a, a);
        }
    }

    QImage colour(size, QImage::Format_ARGB32_Premultiplied);
    colour.fill(Qt::transparent);
    {
        QPainter painter(&colour);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(49, 185, 255));
        pen.setWidth(3);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(QColor(228, 235, 245));
        painter.drawRoundedRect(QRectF(3, 3, size.width() - 6, size.height() - 6), 3, 3);
        // DestinationIn keeps the painted colour in proportion to the alpha image, which removes
        // the corners and the hole in one go.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, alpha);
        if (bSelected)
        {
            // Back to normal drawing, since under DestinationIn the frame would erase the panel.
            // It is drawn after the cut so that the half of its line lying inside the hole
            // survives.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QPen frame(QColor(187, 223, 247));
            frame.setWidth(3);
            frame.setJoinStyle(Qt::RoundJoin);
            painter.setPen(frame);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rcHole, 3, 3);
        }
    }
    pixmap = QPixmap::fromImage(colour);
    // The cache may drop entries at its limit; a dropped background is simply drawn again at the
    // next paint.
    QPixmapCache::insert(strKey, pixmap);
    return pixmap;
}

void CImageThumbMetaViewer::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (m_rcPicture.width() <= 0 || m_rcPicture.height() <= 0 || !m_bAppeared)
        return;
    const int m = metric(CSettings::SETTING_METRIC_67);
    const QRectF R = boundingRect();
    const QRect T(m + _narrowShift(), m, static_cast<int>(m_rcPicture.width()), static_cast<int>(m_rcPicture.height()));
    const double p = m_dProgress;
    QRectF rcDrawn = R;
    // Blends from the picture's rectangle at p = 0 to the whole panel at p = 1. With the picture
    // 20 from the left and p = 0.4, the drawn rectangle starts at 12 and the hole at 8 within it,
    // so the hole stays at 20. Close to 1 the full rectangle is taken as it is, free of rounding.
    if (std::fabs(p - 1) > 0.001)
        rcDrawn = QRectF(T.left() * (1 - p), T.top() * (1 - p), T.width() + (R.width() - T.width()) * p,
                         T.height() + (R.height() - T.height()) * p);
    pPainter->save();
    pPainter->setOpacity(CSettings::getInstance().value(CSettings::SETTING_SCALE_73, QString()).toDouble() * p);
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // In the drawn rectangle's coordinates the hole stays over the picture while the panel grows.
    const QRectF rcHole(T.left() * p, T.top() * p, m_rcPicture.width(), m_rcPicture.height());
    const bool bSelected = parentItem() && parentItem()->isSelected();
    pPainter->drawPixmap(rcDrawn.topLeft().toPoint(), getMetaBG2(rcDrawn.size().toSize(), rcHole, bSelected));
    pPainter->restore();
}

void CImageThumbMetaViewer::_followAnimation()
{
    // Must be read before the flag below is set, as it has to describe the connection as it was
    // before this call.
    bool bConnected = isAnimating();
    m_nAnimFlags |= 1;
    // Connected once however often the panel turns: a second connection would step it twice a tick.
    CAnimationTimer::follow(this, SLOT(slot_Animation()), true, bConnected);
}

void CImageThumbMetaViewer::_setThumbZ(double dZ)
{
    if (QGraphicsItem* pThumb = parentItem())
        pThumb->setZValue(dZ);
}

void CImageThumbMetaViewer::appear()
{
    if (m_rcPicture.width() <= 0 || m_rcPicture.height() <= 0 || isShown())
        return;
    // The bounding rectangle grows with the appearance: announced before it changes.
    prepareGeometryChange();
    m_bAppeared = true;
    m_dStep = c_dStep;
    _followAnimation();
    setEnabled(true);
    setVisible(true);
    // Refreshes the texts, tags and rating while the elements are hidden; _showElements(true)
    // below then enables them.
    initElements(true);
    _setThumbZ(c_dZShown);
    _showElements(true);
    slot_CheckAppearence();
}

// With bSkipNextCheck the next slot_CheckAppearence() just clears the flag and returns without
// arming another timer, which ends the chain of checks. The check itself passes false, because it
// has no shot pending when it calls this.
void CImageThumbMetaViewer::disappear(bool bSkipNextCheck)
{
    m_bSkipNextCheck = bSkipNextCheck;
    // m_dProgress is left alone, so a panel turned back halfway shrinks from the size it has
    // reached.
    m_dStep = -c_dStep;
    _followAnimation();
    // The elements go at once, committing a running edit, while the background still needs its
    // remaining ticks.
    _showElements(false);
}

void CImageThumbMetaViewer::slot_Animation()
{
    if (m_nAnimFlags & 1)
    {
        m_dProgress = qBound(0.0, m_dProgress + m_dStep, 1.0);
        if (m_pdThumbOpacity)
            *m_pdThumbOpacity = 1 - m_dProgress;
        // The limit is one step and not zero, so a rounding remainder cannot cost an extra tick.
        // From 1 the values run 0.8, 0.6, 0.4, 0.2 and then almost 0, which is below 0.2 and is
        // set to exactly 0.
        if (m_dStep < 0 && m_dProgress < c_dStep)
        {
            prepareGeometryChange();
            m_bAppeared = false;
            m_nAnimFlags &= ~1;
            m_dProgress = 0;
            m_dStep = 0;
            if (m_pdThumbOpacity)
                *m_pdThumbOpacity = 1;
            // Sent once the state is reset, but members are still used below: a directly connected
            // receiver must not delete the panel here.
            emit signal_MetaDisapeared();
        }
        else if (m_dStep > 0 && m_dProgress >= 1)
        {
            m_bAppeared = true;
            m_dProgress = 1;
            m_dStep = 0;
            if (m_pdThumbOpacity)
                *m_pdThumbOpacity = 0;
            m_nAnimFlags &= ~1;
        }
    }
    // With no animation left the panel leaves the clock, so an idle panel costs no ticks.
    if (m_nAnimFlags == 0)
    {
        bool bConnected = true;
        CAnimationTimer::follow(this, SLOT(slot_Animation()), false, bConnected);
    }
    if (parentItem())
        parentItem()->update();
    update();
}

// Disabled elements do not count, so after _showElements(false) nothing here can keep the panel
// up.
bool CImageThumbMetaViewer::isChildEditing() const
{
    return (m_pImageDescr && m_pImageDescr->isEnabled() && m_pImageDescr->isEditing()) ||
           (m_pImageName && m_pImageName->isEnabled() && m_pImageName->isEditing()) ||
           (m_pImageTags && m_pImageTags->isVisible() && m_pImageTags->isEnabled() && m_pImageTags->isBusy());
}

// Polls the mouse position through a chain of single shots: a path that keeps the panel arms the
// next check, the others end the chain. The timer is bound to this object, so a pending shot dies
// with it.
void CImageThumbMetaViewer::slot_CheckAppearence()
{
    if (m_bSkipNextCheck)
    {
        m_bSkipNextCheck = false;
        return;
    }
    // A scene no view shows has no mouse over it: nothing to watch.
    QGraphicsScene* pScene = scene();
    if (!pScene || pScene->views().isEmpty())
        return;
    for (QGraphicsView* pView : pScene->views())
    {
        const QPointF ptScene = pView->mapToScene(pView->viewport()->mapFromGlobal(QCursor::pos()));
        QList<CImageThumbMetaViewer*> lstShown;
        for (QGraphicsItem* pItem : pScene->items(ptScene))
        {
            auto* pPanel = dynamic_cast<CImageThumbMetaViewer*>(pItem);
            if (pPanel && pPanel->isShown())
                lstShown << pPanel;
        }
        if (!lstShown.contains(this))
            continue;
        QGraphicsItem* pThumb = parentItem();
        const bool bOverThumb = pThumb && pThumb->boundingRect().contains(pThumb->mapFromScene(ptScene));
        // Where shown panels overlap, the one whose own thumbnail is under the mouse stays. If A
        // and B overlap and the mouse is over B's thumbnail, A fails both tests and goes, unless
        // it is being edited; a panel alone under the mouse stays wherever on it the mouse is.
        if (lstShown.count() == 1 || bOverThumb)
        {
            _setThumbZ(isChildEditing() ? c_dZEditing : c_dZShown);
            m_bAppeared = true;
            QTimer::singleShot(c_nCheckMs, this, SLOT(slot_CheckAppearence()));
            return;
        }
    }
    // The mouse has left the panel: it stays only while something in it is edited.
    if (isChildEditing())
    {
        m_bAppeared = true;
        QTimer::singleShot(c_nCheckMs, this, SLOT(slot_CheckAppearence()));
        _setThumbZ(c_dZEditing);
        return;
    }
    _setThumbZ(c_dZShown);
    disappear(false);
}

void CImageThumbMetaViewer::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    QGraphicsItem::hoverEnterEvent(pEvent);
    appear();
}

void CImageThumbMetaViewer::hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    // A panel that went away beneath a resting mouse gets no new enter event, so the next move has
    // to bring it back.
    if (!isShown())
        appear();
    pEvent->accept();
}

// Leaving hides nothing by itself; slot_CheckAppearence() decides, because it also weighs
// overlapping panels and running edits.
void CImageThumbMetaViewer::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    QGraphicsItem::hoverLeaveEvent(pEvent);
}

void CImageThumbMetaViewer::mousePressEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::RightButton && g_bLogging)
        qDebug() << "CImageThumbMetaViewer::mousePressEvent RightButton";
    QGraphicsItem::mousePressEvent(pEvent);
}

QVariant CImageThumbMetaViewer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    return QGraphicsItem::itemChange(change, value);
}

void CImageThumbMetaViewer::stopAll()
{
    VERIFY(g_disconnect(this, nullptr, nullptr, nullptr));
}

void CImageThumbMetaViewer::slot_ThumbViewerDestroyed(QObject* /*pThumb*/)
{
    // The pointer refers to a value outside this object. Once it is null, slot_Animation() skips
    // its writes and the fade can still finish.
    m_pdThumbOpacity = nullptr;
}

// ---- Edits back to the catalogue ----

void CImageThumbMetaViewer::slot_ImageChanged()
{
    // Passing false leaves visibility as it is, so an update arriving while the panel is up does
    // not make its elements vanish.
    initElements(false);
    update();
}

void CImageThumbMetaViewer::slot_NameChanged()
{
    if (m_Image.isEmpty() || !m_pImageName)
        return;
    m_Image->rename(m_pImageName->text());
}

void CImageThumbMetaViewer::slot_DescrChanged()
{
    if (m_Image.isEmpty() || !m_pImageDescr)
        return;
    // Both sides are simplified, so a change in spacing or line breaks alone is no edit: "a  b"
    // equals "a b" and nothing is written.
    const QString strNew = m_pImageDescr->text().simplified();
    const QString strOld = m_Image->metadata(QLM::MF_DESCRIPTION).simplified();
    if (strNew == strOld)
        return;
    m_Image->setMetadata(QLM::MF_DESCRIPTION, strNew);
    // A new text may have another height, and the tags are placed below it.
    layoutElements(pos());
}

void CImageThumbMetaViewer::slot_RatingChanged(int nState)
{
    if (m_Image.isEmpty())
        return;
    const int nCurrent = int(storedNumber(m_Image->metadata(QLM::MF_RATING)));
    // An unchanged state runs no command, so a button merely set from the picture's rating cannot
    // trigger one.
    if (nState == nCurrent)
        return;
    QList<TIfaceContainer<CImageItem>> lstPictures = {m_Image};
    CCmdManager::getInstance().runCommand(QLM::CMD_TOGGLE_FAVOURITE, nState != 0, &lstPictures, false);
}

void CImageThumbMetaViewer::slot_TagsChanged()
{
    if (m_Image.isEmpty() || !m_pImageTags)
        return;
    CContentProvider& provider = CContentProvider::getInstance();
    provider.setKeywords(m_Image, m_pImageTags->tags(), false);
    // Read back after writing, so the field shows the keywords as the catalogue returns them, not
    // as they were typed.
    m_pImageTags->setTags(provider.imageKeywords(m_Image));
    m_Image->emitUpdated();
    update();
}
