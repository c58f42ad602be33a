#include "List/CImageThumbMetaViewer.h"

#include <cmath>

#include "List/CImageViewer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CImageThumbMetaViewer::CImageThumbMetaViewer(QLM::THUMBNAIL_MODE eMode, TIfaceContainer<CImageItem> image,
                                             double* pdThumbOpacity, QGraphicsItem* pParent)
    : QObject(nullptr), QGraphicsItem(pParent), m_pdThumbOpacity(pdThumbOpacity), m_Image(image), m_eMode(eMode)
{
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setAcceptHoverEvents(true);
    setZValue(50.0);
}

QRectF CImageThumbMetaViewer::boundingRect() const
{
    if (m_rcPicture.width() <= 0 || m_rcPicture.height() <= 0 || !m_bAppeared)
        return m_rcPicture;
    const int nMargin = CSettings::getInstance().value(CSettings::SETTING_METRIC_67, QString()).toInt();
    return QRectF(0, 0, qMax(m_rcPicture.width(), 50.0) + 2 * nMargin,
                  m_rcPicture.height() + CImageViewer::calcMetaHeight(true) + 2 * nMargin);
}

void CImageThumbMetaViewer::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) {}

void CImageThumbMetaViewer::placeAt(const QPointF& origin, const QRectF& rcPicture)
{
    m_rcPicture = rcPicture;
    const int nWidth = static_cast<int>(rcPicture.width());
    const int q = static_cast<int>(std::floor(qMax(50 - nWidth, 0) / 2.0 + 0.5));
    const int nMargin = CSettings::getInstance().value(CSettings::SETTING_METRIC_67, QString()).toInt();
    m_ptShift = QPoint(-nMargin - q, -nMargin);
    const QPointF pos(origin.x() + rcPicture.left() + m_ptShift.x(), origin.y() + rcPicture.top() + m_ptShift.y());
    if (pos != this->pos())
    {
        prepareGeometryChange();
        setPos(pos);
    }
}

void CImageThumbMetaViewer::appear()
{
    prepareGeometryChange();
    m_bAppeared = true;
    m_dStep = 0.2;
    _setProgress(1.0);
    show();
}

void CImageThumbMetaViewer::disappear(bool bSkipNextCheck)
{
    m_bSkipNextCheck = bSkipNextCheck;
    if (!m_bAppeared)
        return;
    prepareGeometryChange();
    m_dStep = 0.0;
    m_bAppeared = false;
    _setProgress(0.0);
    hide();
    emit signal_MetaDisapeared();
}

void CImageThumbMetaViewer::stopAll()
{
    VERIFY(g_disconnect(this, nullptr, nullptr, nullptr));
}

void CImageThumbMetaViewer::slot_ThumbViewerDestroyed(QObject* pThumb)
{
    m_pdThumbOpacity = nullptr;
}

void CImageThumbMetaViewer::_setProgress(double dProgress)
{
    m_dProgress = dProgress;
    if (m_pdThumbOpacity)
        *m_pdThumbOpacity = 1.0 - m_dProgress;
}
