#pragma once

// What the two watermark filters share: choosing the file, loading it with the size question, the 3 x 3
// grid over the picture (cells 0-8 row by row; the last pixel columns or rows of a size not divisible by 3
// belong to no cell), centring in a cell, and the grid's painting; and their common base, which holds the
// panel, the chosen file and its watermark. GUI thread, but for the picture size (under the base's lock).

#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "Creative/CreativeFilter.h"
#include "Filters/CQAbstractImageFilter.h"
#include "Image/CFIBitmap.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/TIfaceContainer.h"

class QPainter;

namespace WATERMARK
{
constexpr int c_nCells = 9;

// The open-file dialog over pParent: "Open File", no start folder, "Images (*.png *.bmp *.jpg)". Empty when
// cancelled.
QString chooseFile(QWidget* pParent);

enum ELoad
{
    LOAD_FAILED = 0,  // not a picture, or gone: nothing changes
    LOAD_REFUSED = 1, // larger than half the picture and the user did not say Yes
    LOAD_ACCEPTED = 2
};
// Loads the file into a new bitmap; a watermark wider or higher than half the picture (integer halves) asks
// the "Внимание" question over pParent. On acceptance pBitmap holds the new bitmap and pImage its picture.
ELoad load(const QString& strFile, const QSize& picture, QWidget* pParent, TIfaceContainer<CFIBitmap>* pBitmap,
           QImage* pImage);

// One grid cell's size for a picture's (integer thirds), and cell i's rectangle.
QSize cellSize(const QSize& picture);
QRect cell(int i, const QSize& cellSize);
// The first cell containing the point (edges included); -1 for none.
int cellAt(const QPoint& point, const QSize& cellSize);
// The top-left corner of a watermark of that size centred in the cell (halves truncated).
QPoint centred(const QRect& cell, const QSize& watermark);

// The grid's pen and the hovered cell's fill.
void paintGrid(QPainter* pPainter, const QSize& picture, const QSize& cellSize);
} // namespace WATERMARK

// The panel, the chosen file, its watermark and the slider of both watermark filters.
class CWatermarkBase : public CQAbstractImageFilter
{
public:
    CWatermarkBase(QLM::CMD_IDS id, QObject* pParent) : CQAbstractImageFilter(id, pParent) {}

    // Keeps the panel; a null one disconnects the filter from each direct child of the closing panel.
    void setQWidget(QWidget* pPanel) override;

    // ---- State, for tests ----
    QString file() const { return m_strFile; }
    QImage watermark() const { return m_oWatermark; }
    int transparency() const { return m_nTransparency; }
    QSize imageSize() const;

protected:
    // Asks the view for a repaint.
    virtual void _update() = 0;
    // Loads the chosen file for the picture's size (the size question over pParent): an accepted one
    // becomes the watermark, a refused one leaves none, a failure changes nothing.
    WATERMARK::ELoad _loadFile(QWidget* pParent);
    // The slider shows the kept value; the view is repainted while there is a watermark.
    void _setupSlider(QObject* pControl);
    // The destination's pixels for filter to stamp on (shared with the bitmap); null when there is nothing
    // to stamp, *pResult then REZ_OK without a watermark and 1 for a missing bitmap or one without pixels.
    static QImage stampTarget(const QImage& stamp, CFIBitmap* pSource, CFIBitmap* pDestination, QLM::RESULTS* pResult);

    QString m_strFile;
    QPointer<QWidget> m_pPanel;
    TIfaceContainer<CFIBitmap> m_pWatermark;
    QImage m_oWatermark;
    int m_nTransparency = 50;

    // Guards the picture size (written by prepare on a worker) and what each filter publishes for filter.
    mutable QMutex m_oLock;
    QSize m_oImageSize;
};
