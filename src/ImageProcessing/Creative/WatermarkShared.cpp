/*
 * Loads a watermark picture, lays out the 3 x 3 grid it is placed on, and holds the panel and file
 * handling of the watermark filters' base class. The grid functions are plain arithmetic on sizes,
 * each taking the cell size that cellSize derives from the picture. The base class keeps the
 * loaded image and follows the panel's opening and closing, and stampTarget gives a filter the
 * image it draws into.
 */
#include "Creative/WatermarkShared.h"

#include <QMessageBox>
#include <QMutexLocker>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "CCmdManager.h"
#include "Creative/CreativeFilter.h"
#include "Gui/CGUIControls.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace WATERMARK
{
QString chooseFile(QWidget* pParent)
{
    return g_chooseOpenFile(pParent, QObject::tr("Open File"), QString(), QObject::tr("Images (*.png *.bmp *.jpg)"));
}

ELoad load(const QString& strFile, const QSize& picture, QWidget* pParent, TIfaceContainer<CFIBitmap>* pBitmap,
           QImage* pImage)
{
    // Loaded into a local first: the caller's bitmap and image are written only once the watermark
    // is accepted.
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap, false);
    if (strFile.isEmpty() || bitmap->loadImage(strFile, QSize(), false) != QLM::REZ_OK)
        return LOAD_FAILED;
    const QImage image = bitmap->toQImage(false);
    if (image.isNull())
        return LOAD_FAILED;
    // One side over half is enough to ask: on a 1000 x 800 picture 500 x 400 passes, while 501 x
    // 10 brings up the question.
    if (image.width() > picture.width() / 2 || image.height() > picture.height() / 2)
    {
        QMessageBox box(QMessageBox::Warning, QObject::tr("Внимание"),
                        QObject::tr("Водяной знак по размеру больше 50% от изображения, Вы уверены, что хотите "
                                    "продолжить?"),
                        QMessageBox::Yes | QMessageBox::No, pParent);
        box.setDefaultButton(QMessageBox::No);
        // Closing the box counts as a refusal, like every answer but Yes.
        if (CCmdManager::runBox(box) != QMessageBox::Yes)
            return LOAD_REFUSED;
    }
    *pBitmap = bitmap;
    // Premultiplied once here: drawn at every repaint and into every picture.
    *pImage = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return LOAD_ACCEPTED;
}

QSize cellSize(const QSize& picture)
{
    // Division drops the remainder: a width of 1000 gives cells of 333, which together cover
    // columns 0 to 998.
    return QSize(picture.width() / 3, picture.height() / 3);
}

QRect cell(int i, const QSize& cellSize)
{
    // Cells run row by row, so cell 5 is column 2 of row 1.
    return QRect(QPoint((i % 3) * cellSize.width(), (i / 3) * cellSize.height()), cellSize);
}

int cellAt(const QPoint& point, const QSize& cellSize)
{
    // The lowest index wins on a shared edge: with cells 333 wide, x = 333 in the top row is cell
    // 0, not 1.
    for (int i = 0; i < c_nCells; ++i)
    {
        const QRect r = cell(i, cellSize);
        // Edges included: the right and bottom edges are the next cell's first column and row.
        if (point.x() >= r.left() && point.x() <= r.left() + r.width() && point.y() >= r.top() &&
            point.y() <= r.top() + r.height())
            return i;
    }
    return -1;
}

QPoint centred(const QRect& cell, const QSize& watermark)
{
    // A cell at 333, 333 wide, puts a watermark 100 wide at 333 + 166 - 50 = 449. One wider than
    // the cell starts left of it, possibly at a negative position.
    return QPoint(cell.left() + cell.width() / 2 - watermark.width() / 2,
                  cell.top() + cell.height() / 2 - watermark.height() / 2);
}

void paintGrid(QPainter* pPainter, const QSize& picture, const QSize& cellSize)
{
    QPen pen(QColor(0, 0, 0, 80));
    // A cosmetic pen keeps its width of 2 at any zoom.
    pen.setCosmetic(true);
    pen.setWidth(2);
    pPainter->setPen(pen);
    // The painter is not saved here, so this clip and the pen stay set after the call.
    pPainter->setClipRect(QRect(QPoint(0, 0), picture), Qt::ReplaceClip);
    for (int i = 1; i <= 2; ++i)
    {
        pPainter->drawLine(QPoint(i * cellSize.width(), 0), QPoint(i * cellSize.width(), picture.height()));
        pPainter->drawLine(QPoint(0, i * cellSize.height()), QPoint(picture.width(), i * cellSize.height()));
    }
}
} // namespace WATERMARK

void CWatermarkBase::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    if (pPanel)
    {
        m_pPanel = pPanel;
        return;
    }
    // Must come before the pointer is cleared, since the remembered panel is the only way to reach
    // the controls being disconnected.
    TZ_DISCONNECT_FROM_PANEL(m_pPanel);
    m_pPanel = nullptr;
}

QSize CWatermarkBase::imageSize() const
{
    QMutexLocker locker(&m_oLock);
    return m_oImageSize;
}

WATERMARK::ELoad CWatermarkBase::_loadFile(QWidget* pParent)
{
    TIfaceContainer<CFIBitmap> bitmap;
    QImage loaded;
    // imageSize returns a copy and releases the lock, so it is not held while the size question
    // waits for an answer. A failed load keeps the previous watermark; a refusal empties the
    // image.
    const WATERMARK::ELoad eLoad = WATERMARK::load(m_strFile, imageSize(), pParent, &bitmap, &loaded);
    if (eLoad == WATERMARK::LOAD_REFUSED)
        m_oWatermark = QImage();
    else if (eLoad == WATERMARK::LOAD_ACCEPTED)
    {
        m_pWatermark = bitmap;
        m_oWatermark = loaded;
    }
    return eLoad;
}

void CWatermarkBase::_setupSlider(QObject* pControl)
{
    CGUIControls::setupSlider(pControl, m_nTransparency);
    // Without a watermark only the slider is set up.
    if (!m_oWatermark.isNull())
        _update();
}

QImage CWatermarkBase::stampTarget(const QImage& stamp, CFIBitmap* pSource, CFIBitmap* pDestination,
                                   QLM::RESULTS* pResult)
{
    *pResult = QLM::REZ_OK;
    // A null image has two meanings, told apart by the result: REZ_OK when there is no stamp to
    // draw, 1 when a bitmap is missing.
    if (stamp.isNull())
        return QImage();
    *pResult = 1;
    if (!pSource || !pDestination)
        return QImage();
    return pDestination->toQImage(true);
}
