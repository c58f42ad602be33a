/*
 * Stamps one picture into any number of nine cells and blends it through the MULTIPLY functions.
 * m_vPositions holds the top-left corner of each cell's stamp in picture pixels, or nothing for a
 * cell that is off; buttons, stored settings and dragging change it, painting and hit tests read
 * it. _publish turns these corners into shifts from the centred place, and filter adds the shifts
 * to the cells of the bitmap it gets. The picture size and the watermark must be known before a
 * cell is placed, because both go into the centring.
 */
#include "Creative/CWatermarkFilter2.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>

#include "Creative/WatermarkShared.h"
#include "FilterImages.h"
#include "Gui/CGUIControls.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// The index is the cell number used by m_vPositions, by WATERMARK::cell and in the stored
// "watermark_position"; another order would tie buttons to other cells and change the meaning of
// saved settings.
const char* const c_aszButtons[9] = {"pb_lt", "pb_t", "pb_rt", "pb_l", "pb_m", "pb_r", "pb_lb", "pb_b", "pb_rb"};

QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_WATERMARK, QString::fromLatin1(szKey));
}

void store(const char* szKey, const QVariant& value)
{
    CSettings::getInstance().setValue(CSettings::SETTING_WATERMARK, QString::fromLatin1(szKey), value);
}

// A plain file: a folder of that name does not count.
bool fileExists(const QString& strPath)
{
    return !strPath.isEmpty() && QFileInfo(strPath).isFile();
}
} // namespace

CWatermarkFilter2::CWatermarkFilter2(QLM::CMD_IDS id, QObject* pParent) : CWatermarkBase(id, pParent)
{
    // Only the path is taken here; setupGUI checks that the file exists and then asks for
    // "le_File", whose branch in setGUISettings loads it.
    m_strFile = stored("file").toString();
}

CWatermarkFilter2::~CWatermarkFilter2() = default;

QString CWatermarkFilter2::name()
{
    return QObject::tr("Водяной знак");
}

QIODevice* CWatermarkFilter2::uiFile()
{
    if (!m_pUIFile)
    {
        g_initResources();
        m_pUIFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/watermark2.ui"));
    }
    return m_pUIFile.get();
}

QString CWatermarkFilter2::buttonName(int nCell)
{
    return nCell >= 0 && nCell < 9 ? QString::fromLatin1(c_aszButtons[nCell]) : QString();
}

std::optional<QPoint> CWatermarkFilter2::point(int nCell) const
{
    // A cell number outside 0 to 8 gives the same answer as a cell that is off.
    return nCell >= 0 && nCell < 9 ? m_vPositions[size_t(nCell)] : std::nullopt;
}

QList<int> CWatermarkFilter2::usedCells() const
{
    QList<int> lst;
    for (int i = 0; i < 9; ++i)
        if (m_vPositions[size_t(i)])
            lst << i;
    return lst;
}

QRect CWatermarkFilter2::_cellRect(int nCell) const
{
    if (nCell < 0 || nCell >= 9)
        return QRect();
    return WATERMARK::cell(nCell, WATERMARK::cellSize(imageSize()));
}

void CWatermarkFilter2::_place(int nCell)
{
    if (nCell < 0 || nCell >= 9)
        return;
    // Overwrites a dragged position. A null watermark counts as 0 x 0, so cells placed before a
    // picture is loaded have to be placed again afterwards, as setGUISettings does.
    m_vPositions[size_t(nCell)] = WATERMARK::centred(_cellRect(nCell), m_oWatermark.size());
}

int CWatermarkFilter2::_hitTest(const QPoint& point) const
{
    // Where stamps overlap, the lowest cell number wins. Without a watermark the rectangles are
    // empty and nothing is hit.
    for (int i = 0; i < 9; ++i)
        if (m_vPositions[size_t(i)] && QRect(*m_vPositions[size_t(i)], m_oWatermark.size()).contains(point))
            return i;
    return c_nNoCell;
}

void CWatermarkFilter2::_update()
{
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

// Returns the faded watermark from a cache that is rebuilt only when the picture's cacheKey or the
// transparency changes, so repaints and drag steps do not fade it anew. The slider value is a true
// transparency here: 30 gives the factor (100 - 30) / 100 = 0.7, and 100 gives 0. The reference is
// to m_oFaded, which the next call may replace.
const QImage& CWatermarkFilter2::_faded()
{
    if (m_oWatermark.isNull())
        m_oFaded = QImage();
    else if (m_oWatermark.cacheKey() != m_nFadedKey || m_nTransparency != m_nFadedTransparency || m_oFaded.isNull())
        m_oFaded = MULTIPLY::faded(m_oWatermark, (100 - m_nTransparency) / 100.0);
    m_nFadedKey = m_oWatermark.cacheKey();
    m_nFadedTransparency = m_nTransparency;
    return m_oFaded;
}

void CWatermarkFilter2::_publish()
{
    SStamp stamp;
    stamp.image = m_oWatermark;
    stamp.faded = _faded();
    stamp.nTransparency = m_nTransparency;
    // A cell that is on but not dragged gets the shift (0, 0), which differs from no shift at all.
    // A stamp centred at (700, 500) and dragged to (710, 490) gets (10, -10).
    for (int i = 0; i < 9; ++i)
        if (m_vPositions[size_t(i)])
            stamp.aOffsets[size_t(i)] =
                *m_vPositions[size_t(i)] - WATERMARK::centred(_cellRect(i), m_oWatermark.size());
    // Locked only now that the stamp is complete, so filter never sees a half-filled one and waits
    // only for the assignment.
    QMutexLocker locker(&m_oLock);
    m_oStamp = stamp;
}

int CWatermarkFilter2::prepare(CFIBitmap* pPicture)
{
    // Each bitmap with pixels replaces the size. filter does not rely on it, since it works out
    // its cells from the target's own size.
    if (pPicture && !pPicture->isEmpty())
    {
        QMutexLocker locker(&m_oLock);
        m_oImageSize = pPicture->size();
    }
    return 0;
}

bool CWatermarkFilter2::setupGUI()
{
    emit signal_WantSetupControll(QStringLiteral("sl_Transparent"));
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        return false;
    TIfaceContainer<CImageItem> first = lstImages.first();
    {
        QMutexLocker locker(&m_oLock);
        // Set before any _place call, because the cells are cut from this size.
        m_oImageSize = first->size();
    }
    // Asked for ahead of the cells, since centring needs the watermark's size. A path whose file
    // is gone is dropped from the member.
    if (fileExists(m_strFile))
        emit signal_WantSetupControll(QStringLiteral("le_File"));
    else
        m_strFile.clear();
    const QString strPlaces = stored("watermark_position").toString();
    if (strPlaces.isEmpty())
    {
        // With no stored places the stamp goes to cell 8, the one of "pb_rb".
        _place(8);
        emit signal_WantSetupControll(buttonName(8));
    }
    else
    {
        for (const QString& strPart : strPlaces.split(u',', Qt::KeepEmptyParts))
        {
            bool bOk = false;
            const int nCell = strPart.toInt(&bOk, 10);
            // Skips bad and repeated entries: "8,8,x,12,0" switches on cells 8 and 0, as the
            // second 8 is already placed, "x" is no number and 12 is out of range.
            if (!bOk || nCell < 0 || nCell >= 9 || m_vPositions[size_t(nCell)])
                continue;
            _place(nCell);
            emit signal_WantSetupControll(buttonName(nCell));
        }
    }
    _publish();
    _update();
    return false;
}

void CWatermarkFilter2::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String("le_File"))
    {
        const WATERMARK::ELoad eLoad = _loadFile(m_pPanel ? m_pPanel->window() : nullptr);
        if (eLoad == WATERMARK::LOAD_FAILED)
            return;
        if (eLoad == WATERMARK::LOAD_REFUSED)
        {
            m_strFile.clear();
            // Cleared in the settings too, so the next filter object does not start with the
            // refused file.
            store("file", QString());
            CGUIControls::setupLineEdit(pControl, QString());
            _publish();
            _update();
            return;
        }
        _update();
        CGUIControls::setupLineEdit(pControl, m_strFile);
        _update();
        // The new picture may have another size, so each used cell is centred again and a dragged
        // shift is lost. At transparency 100 the positions stay as they are.
        if (fileExists(m_strFile) && m_nTransparency != 100)
            for (int i = 0; i < 9; ++i)
                if (m_vPositions[size_t(i)])
                    _place(i);
        _publish();
    }
    else if (strName == QLatin1String("sl_Transparent"))
        _setupSlider(pControl);
    else
    {
        // setupGUI asks for a cell's button right after placing that cell, so checked is the state
        // that matches m_vPositions.
        for (int i = 0; i < 9; ++i)
            if (strName == buttonName(i))
                CGUIControls::setupButton(pControl, true);
    }
}

void CWatermarkFilter2::deactivate()
{
    // Makes onPaint draw nothing, and the repaint then clears the stamps from the view; filter
    // does not look at this flag.
    m_bDeactivated = true;
    _update();
}

bool CWatermarkFilter2::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String("pb_Browse"))
    {
        if (m_pPanel)
        {
            const QString strFile = WATERMARK::chooseFile(m_pPanel);
            if (!strFile.isEmpty())
            {
                m_strFile = strFile;
                // Stored at once, so the choice outlives a cancelled run; the cells are stored
                // only by finish.
                store("file", m_strFile);
                emit signal_WantSetupControll(QStringLiteral("le_File"));
            }
        }
    }
    else if (strName == QLatin1String("sl_Transparent"))
    {
        m_nTransparency = value.toInt();
        _publish();
        _update();
    }
    else
    {
        for (int i = 0; i < 9; ++i)
        {
            if (strName != buttonName(i))
                continue;
            // Switching a cell on always starts from its centre, even if its stamp had been
            // dragged before.
            if (value.toBool())
                _place(i);
            else
                m_vPositions[size_t(i)].reset();
            // With cells 0 and 8 on, a click on cell 4 leaves only 4; with Ctrl held all three
            // stay on. This runs before _publish so that the stamp has the final set.
            if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
                _selectOnlyCell(i);
            _publish();
            _update();
        }
    }
    _updateOK();
    return false;
}

void CWatermarkFilter2::_selectOnlyCell(int nCell)
{
    if (!m_pPanel || nCell < 0 || nCell >= 9)
        return;
    for (int i = 0; i < 9; ++i)
        if (i != nCell)
            m_vPositions[size_t(i)].reset();
    // Looks at the panel's direct children only, so a cell button nested in another widget would
    // stay checked. The clicked button is passed over and keeps its own state.
    for (QObject* pChild : m_pPanel->children())
    {
        const QString strName = pChild->objectName();
        if (strName == buttonName(nCell))
            continue;
        for (int i = 0; i < 9; ++i)
            if (strName == buttonName(i))
                if (auto* pButton = qobject_cast<QPushButton*>(pChild))
                    pButton->setChecked(false);
    }
}

void CWatermarkFilter2::_updateOK()
{
    // Applying needs an existing file, a stamp that is not fully transparent and at least one
    // cell.
    setOKEnabled(fileExists(m_strFile) && m_nTransparency != 100 && !usedCells().isEmpty());
}

void CWatermarkFilter2::finish(CFIBitmap* /*pResult*/)
{
    if (isCanceled())
        return;
    QStringList lst;
    {
        QMutexLocker locker(&m_oLock);
        // Reads the published stamp under the lock instead of m_vPositions, which the GUI handlers
        // change without one. Cells 0 and 8 are stored as "0,8", the form setupGUI splits; dragged
        // shifts are not kept.
        for (int i = 0; i < 9; ++i)
            if (m_oStamp.aOffsets[size_t(i)])
                lst << QString::number(i);
    }
    store("watermark_position", lst.join(u','));
}

void CWatermarkFilter2::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    g_dispatchViewEvent(
        id, payload, [this](QPainter* p) { onPaint(p); }, [this](QGraphicsSceneMouseEvent* e) { onMousePress(e); },
        [this](QGraphicsSceneMouseEvent* e) { onMouseRelease(e); }, [this](QGraphicsSceneMouseEvent* e) { onMouseMove(e); });
}

void CWatermarkFilter2::onPaint(QPainter* pPainter)
{
    const QSize image = imageSize();
    if (!pPainter || m_bDeactivated || image.width() < 1 || image.height() < 1)
        return;
    const QImage& faded = _faded();
    if (faded.isNull())
        return;
    const QRect picture(QPoint(0, 0), image);
    for (int i = 0; i < 9; ++i)
        if (m_vPositions[size_t(i)])
            MULTIPLY::paintStamp(pPainter, faded, *m_vPositions[size_t(i)], picture, &m_oShown);
}

void CWatermarkFilter2::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent || m_oWatermark.isNull())
        return;
    const QPoint point = pEvent->scenePos().toPoint();
    const int c = _hitTest(point);
    if (c == c_nNoCell)
        return;
    m_nDragIndex = c;
    // Remembers where the stamp was grabbed, so it does not jump to the cursor at the first move.
    m_oDragOffset = point - *m_vPositions[size_t(c)];
    m_eMouseMode = 2;
}

void CWatermarkFilter2::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    const QPoint point = pEvent->scenePos().toPoint();
    QWidget* pWidget = pEvent->widget();
    // The cell may have been switched off since the press; without the test on its position, the
    // assignment below would switch it on again.
    if (m_nDragIndex != c_nNoCell && m_vPositions[size_t(m_nDragIndex)] && !m_oWatermark.isNull() &&
        m_eMouseMode == 2)
    {
        m_vPositions[size_t(m_nDragIndex)] = point - m_oDragOffset;
        _publish();
        _update();
        if (pWidget)
            pWidget->setCursor(Qt::ClosedHandCursor);
    }
    else if (!m_oWatermark.isNull() && pWidget)
        pWidget->setCursor(_hitTest(point) != c_nNoCell ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void CWatermarkFilter2::onMouseRelease(QGraphicsSceneMouseEvent* /*pEvent*/)
{
    // Nothing is published here because each drag step in onMouseMove has already done so.
    m_eMouseMode = 0;
    m_nDragIndex = c_nNoCell;
}

QLM::RESULTS CWatermarkFilter2::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect /*rect*/)
{
    SStamp stamp;
    {
        QMutexLocker locker(&m_oLock);
        stamp = m_oStamp;
    }
    QLM::RESULTS eResult = QLM::REZ_OK;
    QImage target = stampTarget(stamp.image, pSource, pDestination, &eResult);
    if (target.isNull())
        return eResult;
    emit signal_Progress(0.0);
    // Cells come from the target's size, not from m_oImageSize. The shifts are added as plain
    // pixels without scaling, so (10, -10) stays (10, -10) on a bitmap of any size.
    const QSize cellSize = WATERMARK::cellSize(target.size());
    for (int i = 0; i < 9; ++i)
        if (stamp.aOffsets[size_t(i)])
            MULTIPLY::stamp(&target, stamp.faded,
                            WATERMARK::centred(WATERMARK::cell(i, cellSize), stamp.image.size()) +
                                *stamp.aOffsets[size_t(i)],
                            target.rect());
    return QLM::REZ_OK;
}
