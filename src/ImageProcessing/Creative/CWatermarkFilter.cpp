/*
 * Lets the user place one watermark picture with the mouse and draws it there on apply. Panel
 * controls come in through setGUISettings and changeParam, view events through slot_RemoteEvent;
 * both change the working members, which onPaint reads directly. filter reads only the copy in
 * m_oStamp, so a change of picture, place or opacity must be followed by _publish, or the result
 * differs from what the view shows. The picture size must be known before the grid, the hovered
 * cell or the starting place can be worked out.
 */
#include "Creative/CWatermarkFilter.h"

#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>

#include "Creative/WatermarkShared.h"
#include "FilterImages.h"
#include "Gui/CGUIControls.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CWatermarkFilter::CWatermarkFilter(QLM::CMD_IDS id, QObject* pParent) : CWatermarkBase(id, pParent) {}

CWatermarkFilter::~CWatermarkFilter() = default;

QString CWatermarkFilter::name()
{
    return QObject::tr("ватермарк");
}

QIODevice* CWatermarkFilter::uiFile()
{
    // Created on the first request and owned by the filter; the caller gets a bare pointer that
    // lives no longer than the filter does.
    if (!m_pUIFile)
    {
        g_initResources();
        m_pUIFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/watermark.ui"));
    }
    return m_pUIFile.get();
}

void CWatermarkFilter::_update()
{
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CWatermarkFilter::_publish()
{
    QMutexLocker locker(&m_oLock);
    m_oStamp.image = m_oWatermark;
    m_oStamp.pos = m_oPos;
    m_oStamp.nOpacity = m_nTransparency;
}

int CWatermarkFilter::prepare(CFIBitmap* pPicture)
{
    if (!pPicture || pPicture->isEmpty())
        return 0;
    {
        // The lock ends before _update emits its signal, so a slot that runs at once can take it.
        // An empty bitmap has already returned above with m_bSized still false, which leaves the
        // size to a later one.
        QMutexLocker locker(&m_oLock);
        if (m_bSized)
            return 0;
        m_oImageSize = pPicture->size();
        m_bSized = true;
    }
    _update();
    return 0;
}

bool CWatermarkFilter::setupGUI()
{
    emit signal_WantSetupControll(QStringLiteral("sl_Transparent"));
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    return true;
}

void CWatermarkFilter::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String("le_File"))
    {
        const QSize image = imageSize();
        const WATERMARK::ELoad eLoad = _loadFile(m_pPanel);
        if (eLoad == WATERMARK::LOAD_FAILED)
            return;
        // A refused load keeps the old place but still publishes, so the stamp matches whatever
        // m_oWatermark holds now.
        if (eLoad == WATERMARK::LOAD_REFUSED)
        {
            _publish();
            return;
        }
        // Each half is truncated on its own: a 101 x 50 watermark on an 800 x 600 picture lands at
        // (400 - 50, 300 - 25) = (350, 275). One larger than the picture gets a negative corner.
        m_oPos = QPoint(image.width() / 2 - m_oWatermark.width() / 2, image.height() / 2 - m_oWatermark.height() / 2);
        _publish();
        _update();
        CGUIControls::setupLineEdit(pControl, m_strFile);
        _update();
    }
    else if (strName == QLatin1String("sl_Transparent"))
        _setupSlider(pControl);
}

bool CWatermarkFilter::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String("pb_Browse"))
    {
        if (!m_pPanel)
            return false;
        const QString strFile = WATERMARK::chooseFile(m_pPanel);
        // An empty name means nothing was chosen; the previous file stays.
        if (strFile.isEmpty())
            return false;
        m_strFile = strFile;
        emit signal_WantSetupControll(QStringLiteral("le_File"));
    }
    else if (strName == QLatin1String("sl_Transparent"))
    {
        // Used directly as opacity in percent: 0 is invisible, 100 opaque.
        m_nTransparency = value.toInt();
        _publish();
        _update();
    }
    return false;
}

QRect CWatermarkFilter::_cellAt() const
{
    if (!m_bMouseKnown)
        return QRect();
    const QSize cellSize = WATERMARK::cellSize(imageSize());
    const int i = WATERMARK::cellAt(m_oMousePos, cellSize);
    return i < 0 ? QRect() : WATERMARK::cell(i, cellSize);
}

void CWatermarkFilter::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); }, [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CWatermarkFilter::onPaint(QPainter* pPainter)
{
    const QSize image = imageSize();
    if (!pPainter || image.width() < 1 || image.height() < 1)
        return;
    pPainter->save();
    WATERMARK::paintGrid(pPainter, image, WATERMARK::cellSize(image));
    if (!m_oWatermark.isNull())
    {
        // The inner save and restore keep the watermark's opacity from dimming the cell highlight
        // drawn after it.
        pPainter->save();
        pPainter->setOpacity(m_nTransparency / 100.0);
        pPainter->drawImage(m_oPos, m_oWatermark);
        pPainter->restore();
    }
    if (m_eMouseMode == MM_IDLE)
    {
        pPainter->setBrush(QColor(255, 255, 255, 100));
        const QRect hovered = _cellAt();
        if (!hovered.isNull())
            pPainter->drawRect(hovered);
    }
    pPainter->restore();
}

void CWatermarkFilter::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent || m_oWatermark.isNull())
        return;
    const QPoint point = pEvent->scenePos().toPoint();
    // _cellAt works from the last move or release, not from this press. A press that misses the
    // watermark leaves the placing to onMouseRelease.
    if (QRect(m_oPos, m_oWatermark.size()).contains(point) && _cellAt() == m_oHoverCell)
    {
        m_eMouseMode = MM_DRAGGING;
        // Keeps the grabbed point under the cursor: with the watermark at (100, 80) and a press at
        // (120, 90) the offset is (20, 10), so a move to (200, 150) puts it at (180, 140).
        m_oDragOffset = point - m_oPos;
    }
    else
    {
        m_eMouseMode = MM_PRESSED;
        m_oDragOffset = QPoint(0, 0);
    }
}

void CWatermarkFilter::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    const QPoint point = pEvent->scenePos().toPoint();
    m_oMousePos = point;
    m_bMouseKnown = true;
    if (!m_oWatermark.isNull() && m_eMouseMode == MM_DRAGGING)
    {
        m_oPos = point - m_oDragOffset;
        _publish();
        _update();
    }
    const QRect hovered = _cellAt();
    // Repaints for the highlight only when the cell changes, not at every mouse step.
    if (hovered != m_oHoverCell)
    {
        m_oHoverCell = hovered;
        _update();
    }
}

void CWatermarkFilter::onMouseRelease(QGraphicsSceneMouseEvent* pEvent)
{
    if (pEvent)
    {
        // Taken before _cellAt is asked, so the target is the cell under the release, not under
        // the last move.
        m_oMousePos = pEvent->scenePos().toPoint();
        m_bMouseKnown = true;
    }
    if (m_eMouseMode == MM_PRESSED && !m_oWatermark.isNull())
    {
        // Decided: a release outside every cell leaves the watermark where it is.
        const QRect target = _cellAt();
        if (!target.isNull())
        {
            m_oPos = WATERMARK::centred(target, m_oWatermark.size());
            _publish();
            _update();
        }
    }
    m_eMouseMode = MM_IDLE;
}

QLM::RESULTS CWatermarkFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect /*rect*/)
{
    SStamp stamp;
    {
        QMutexLocker locker(&m_oLock);
        // Copying the QImage shares its pixels, so the lock is held briefly; a later change on the
        // GUI thread does not reach this copy.
        stamp = m_oStamp;
    }
    QLM::RESULTS eResult = QLM::REZ_OK;
    QImage target = stampTarget(stamp.image, pSource, pDestination, &eResult);
    // A null target ends the run with the code stampTarget left in eResult.
    if (target.isNull())
        return eResult;
    emit signal_Progress(0.0);
    QPainter painter(&target);
    painter.setOpacity(stamp.nOpacity / 100.0);
    painter.drawImage(stamp.pos, stamp.image);
    return QLM::REZ_OK;
}
