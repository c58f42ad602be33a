#include "Filters/CAbstractImageFilter.h"

#include <QMetaType>
#include <QTransform>

#include <mutex>

CAbstractImageFilter::CAbstractImageFilter(QLM::CMD_IDS id) : m_eCmdId(id)
{
    g_registerFilterMetaTypes();
}

CAbstractImageFilter::~CAbstractImageFilter()
{
    m_lstImages.clear();
}

QString CAbstractImageFilter::name()
{
    return QStringLiteral("фильтр");
}

void CAbstractImageFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    if (pDestination)
        *pDestination = QImage();
}

void CAbstractImageFilter::setImages(const QList<TIfaceContainer<CImageItem>>& images)
{
    m_lstImages = images;
}

QList<TIfaceContainer<CImageItem>> CAbstractImageFilter::images() const
{
    return m_lstImages;
}

void g_registerFilterMetaTypes()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       qRegisterMetaType<QLM::CMD_REMOTE_IDS>("QLM::CMD_REMOTE_IDS");
                       qRegisterMetaType<QLM::REMOTE_EVENTS>("QLM::REMOTE_EVENTS");
                       qRegisterMetaType<QLM::ROTATION_ANGLE>("QLM::ROTATION_ANGLE");
                       qRegisterMetaType<QPainter*>("QPainter*");
                       qRegisterMetaType<QGraphicsSceneMouseEvent*>("QGraphicsSceneMouseEvent*");
                       qRegisterMetaType<QKeyEvent*>("QKeyEvent*");
                       qRegisterMetaType<QTransform>("QTransform");
                   });
}
