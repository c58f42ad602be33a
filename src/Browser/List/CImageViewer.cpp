/*
 * Draws one picture in its cell, as a list thumbnail, on a print page, in the viewer or in a slide
 * show, from a bitmap it asks of its picture item. Painting drives the loading: a paint that holds
 * no bitmap asks for one and draws what it gets, and signal_ItemUpdated later drops it and
 * repaints. An empty m_rcImage means that the layout must be worked out again, a null m_oBitmap
 * that the picture must be asked for again. The underscored helpers that use the bitmap or its
 * image expect the caller to hold m_oMutex. In the browser and export modes hovering brings up the
 * meta panel, and a drag carries the ids and files of the selected pictures.
 */
#include "List/CImageViewer.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QStyleOptionGraphicsItem>
#include <QUrl>
#include <QWidget>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CCmdManager.h"
#include "CImagePushButton.h"
#include "CStaticLabel.h"
#include "CThumbDescr.h"
#include "Gui/CCursorTailWidget.h"
#include "Image/JpegScaledDecode.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CTumbTagsViewer.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

bool CImageViewer::s_bDragging = false;

namespace
{
// Halves rounded up, as the layout rounds.
int roundUp(double dValue)
{
    // The floor makes halves go up for negative values too: 2.5 gives 3 and -0.5 gives 0.
    return static_cast<int>(std::floor(dValue + 0.5));
}

// Equal within 1e-12 of the smaller magnitude.
bool fuzzyEqual(double a, double b)
{
    // With a zero on one side the tolerance is zero as well, so zero equals nothing but zero.
    return std::fabs(a - b) <= 1e-12 * std::min(std::fabs(a), std::fabs(b));
}

bool isPrintMode(QLM::THUMBNAIL_MODE eMode)
{
    return eMode == QLM::THUMB_PRINT || eMode == QLM::THUMB_PRINT_FIT;
}

// The list's selection outline, and the print page's.
void drawListSelection(QPainter* pPainter, const QRectF& rect)
{
    QPen pen(QColor(49, 185, 255));
    pen.setWidth(3);
    pen.setJoinStyle(Qt::RoundJoin);
    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    pPainter->setPen(pen);
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawRoundedRect(rect, 3, 3, Qt::AbsoluteSize);
    pPainter->restore();
}

void drawPrintSelection(QPainter* pPainter, const QRect& rect)
{
    QPen pen(QColor(0, 150, 255));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::RoundJoin);
    // A cosmetic pen stays 2 pixels wide however far the page is zoomed.
    pen.setCosmetic(true);
    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    pPainter->setPen(pen);
    pPainter->setBrush(Qt::NoBrush);
    // With a relative size the radii are percentages of the rectangle, so the corners grow with
    // the cell, unlike the fixed 3 units of the list's outline.
    pPainter->drawRoundedRect(rect, 2, 2, Qt::RelativeSize);
    pPainter->restore();
}
} // namespace

// Takes over pOwnedItem, which the destructor deletes. pItem may be empty: the cell then has the
// id 0 and nothing to ask a picture from.
CImageViewer::CImageViewer(TIfaceContainer<CImageItem> pItem, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode,
                           CImageViewer* pOwnedItem)
    : QObject(nullptr), LIST::CItem(pParent), m_oItem(pItem), m_eMode(eMode), m_pOwnedItem(pOwnedItem)
{
    // An update of the picture drops the bitmap held here, so the next paint asks for the new one.
    if (!m_oItem.isEmpty())
        VERIFY(g_connect(pItem.getIface(), SIGNAL(signal_ItemUpdated()), this, SLOT(slot_ImageChanged())));
    if (m_eMode == QLM::THUMB_BROWSER || m_eMode == QLM::THUMB_EXPORT)
    {
        setAcceptHoverEvents(true);
        setFlag(QGraphicsItem::ItemIsMovable, true);
        // A move hides a shown meta panel (itemChange).
        setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    }
    if (m_eMode != QLM::THUMB_VIEWER && m_eMode != QLM::THUMB_SLIDESHOW)
        setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Read once: the scene asks every item for its bounding rectangle at every repaint.
    if (isListThumbnail())
        m_nFrameMargin = CSettings::getInstance().value(CSettings::SETTING_METRIC_67, QString()).toInt() - 3;
    // Paint draws only the exposed part of a picture at scale 1.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    // The resting height, to which slot_MetaDisapeared returns the thumbnail once its panel has
    // gone.
    setZValue(1.0);
}

CImageViewer::~CImageViewer()
{
    unloadImage();
    // The panel goes while this item can still hear of it.
    CImageThumbMetaViewer* pMetaView = m_pMetaView;
    // Cleared before the delete, so that slot_MetaViewerDestroyed and itemChange find no panel
    // while it is being taken apart. The panel also holds the address of m_dElementScale, so it
    // must not outlive this item.
    m_pMetaView = nullptr;
    delete pMetaView;
    // The meta lines have no parent item: they are this item's own.
    delete m_pImageName;
    delete m_pRating;
    delete m_pDate;
    delete m_pImageDescr;
    delete m_pImageTags;
    delete m_pOwnedItem;
    m_pOwnedItem = nullptr;
}

// The modes that have a frame margin read from the settings; the viewer, the slide show and both
// print modes are left out.
bool CImageViewer::isListThumbnail() const
{
    return m_eMode != QLM::THUMB_VIEWER && m_eMode != QLM::THUMB_SLIDESHOW && !isPrintMode(m_eMode);
}

void CImageViewer::frameMargins(int& nLeft, int& nTop, int& nRight, int& nBottom) const
{
    // Left and top are negative because they go into QRectF::adjusted, which then grows the
    // rectangle outwards. A setting of 8 gives a margin of 5: the corner moves from (0, 0) to (-5,
    // -5), and the thumbnail painting moves back by 5 to reach the cell.
    nLeft = nTop = -m_nFrameMargin;
    nRight = nBottom = m_nFrameMargin;
}

QRectF CImageViewer::boundingRect() const
{
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    frameMargins(nLeft, nTop, nRight, nBottom);
    // The margin is part of this rectangle but not of the base's, so code that needs the size of
    // the cell itself asks LIST::CItem::boundingRect().
    return LIST::CItem::boundingRect().adjusted(nLeft, nTop, nRight, nBottom);
}

quint64 CImageViewer::imageId()
{
    return m_oItem.isEmpty() ? 0 : m_oItem.getIface()->id();
}

QSize CImageViewer::originalImageSize()
{
    if (m_oItem.isEmpty())
    {
        ASSERT(0);
        return QSize();
    }
    return m_oItem->size();
}

QRect CImageViewer::imageAreaRect() const
{
    const QRectF rcCell = cellRect();
    // The height left above the meta lines is known once a paint has worked it out; while it is 1
    // or less the full cell height counts.
    const int h = m_dImageAreaHeight > 1.0 ? static_cast<int>(m_dImageAreaHeight) : static_cast<int>(rcCell.height());
    return QRect(0, 0, static_cast<int>(rcCell.width()), h);
}

// The height kept free under the picture for the meta lines, cut to whole pixels; the import and
// export lists have their own calculations.
int CImageViewer::_modeMetaHeight() const
{
    switch (m_eMode)
    {
    case QLM::THUMB_IMPORT:
        return static_cast<int>(calcMetaHeightImport(false));
    case QLM::THUMB_EXPORT:
        return static_cast<int>(calcMetaHeightIntegration(false));
    default:
        return static_cast<int>(calcMetaHeight(false));
    }
}

// ---- Picture request and release ----

bool CImageViewer::setCellRect(const QRectF& rect, int nStamp)
{
    // A cell that merely moves keeps its picture and layout; a new size needs a picture asked for
    // at that size.
    if (rect.size() != cellRect().size())
    {
        slot_ImageChanged();
        // Set after slot_ImageChanged, which clears the flag.
        m_bResizedOnly = true;
    }
    return LIST::CItem::setCellRect(rect, nStamp);
}

void CImageViewer::metaChanged(const QVariant& value, int nSettingId)
{
    // Only the layout is dropped: the next paint measures and places the meta lines again from the
    // image already held, without asking for the picture.
    m_rcImage = QRect();
    update();
}

void CImageViewer::unloadImage()
{
    // slot_ClearInternalImage calls this with the lock already held, so m_oMutex has to be
    // recursive.
    QMutexLocker locker(&m_oMutex);
    if (!m_oBitmap.isEmpty())
        m_oBitmap->resetCache();
    m_oBitmap = nullptr;
    m_oImage = QImage();
    // With nothing asked for, the next viewer request starts from the shown size again instead of
    // going straight to the whole picture.
    m_nAskedLonger = 0;
}

void CImageViewer::slot_ImageChanged()
{
    m_rcImage = QRect();
    slot_ClearInternalImage();
    m_bResizedOnly = false;
    update();
}

void CImageViewer::slot_ClearInternalImage()
{
    QMutexLocker locker(&m_oMutex);
    // Sent before the image is dropped, so that receivers still get its pixels.
    if (!m_oImage.isNull())
        emit signal_InternalImageCleared(m_oImage);
    unloadImage();
}

void CImageViewer::_requestImage(int nCellWidth, int nCellHeight)
{
    if (m_oItem.isEmpty())
        return;
    // The result may be empty while the picture is not there yet. m_oBitmap then stays empty and
    // the next paint asks again.
    m_oBitmap = m_oItem->image(QSize(nCellWidth, nCellHeight), true, false);
}

// Lets the viewer ask for its picture ahead of a paint, at the scale of a view that has just
// fitted it. Returns the size asked for, or an empty size when what is held or already asked for
// will do.
QSize CImageViewer::requestShownImage(double dScale)
{
    const QRectF rcCell = LIST::CItem::boundingRect();
    const int cw = roundUp(rcCell.width());
    const int ch = roundUp(rcCell.height());
    if (m_eMode != QLM::THUMB_VIEWER || cw < 1 || ch < 1)
        return QSize();
    QMutexLocker locker(&m_oMutex);
    // No paint is under way here, so the last argument is false: a sharper picture that is found
    // at once gets the whole cell repainted.
    return _requestShownImage(dScale, cw, ch, true, false);
}

// Device pixels for one unit of the item: a view zoomed to 0.5 on a screen with a pixel ratio of 2
// gives 1.0. Without a painter it is 1.
double CImageViewer::shownScale(const QPainter* pPainter)
{
    if (!pPainter)
        return 1.0;
    const QPaintDevice* pDevice = pPainter->device();
    return QStyleOptionGraphicsItem::levelOfDetailFromTransform(pPainter->worldTransform()) *
           (pDevice ? pDevice->devicePixelRatioF() : 1.0);
}

// Works with the longer side of the cell, of the held bitmap and of the request, so one number
// stands for a size. dScale is in device pixels for one cell unit. An empty result means that
// nothing was asked for.
QSize CImageViewer::_requestShownImage(double dScale, int cw, int ch, bool bFitted, bool bWholeCellPainted)
{
    if (m_oItem.isEmpty())
        return QSize();
    const int nCell = std::max(cw, ch);
    // The small subtraction keeps a rounding error from costing a pixel: 300.0000001 becomes 300,
    // not 301. The upper limit means that zooming in past scale 1 never asks for more than the
    // cell's own size.
    int nShown = std::clamp(int(std::ceil(nCell * dScale - 1e-6)), 1, nCell);
    // A few pixels short of the shown size cannot be seen, but a decode just past one of the decoder's
    // own scales costs the next larger scale and a reduction: the scale's size it is then.
    const QSize atScale = g_jpegScaledSize(QSize(cw, ch), nShown * 50 / 51);
    // This can only lower the wish, by about 2 percent: for 1020 the decoder is asked about 1000,
    // and if its scale gives exactly 1000, nShown becomes 1000.
    if (std::max(atScale.width(), atScale.height()) < nShown)
        nShown = std::max(atScale.width(), atScale.height());
    const int nHeld = m_oBitmap.isEmpty() ? 0 : std::max(m_oBitmap->width(), m_oBitmap->height());
    // Sharp enough where it is shown, or the larger picture already asked for: drawn as it is meanwhile.
    if (nHeld > 0 && (nHeld >= nShown || nShown <= m_nAskedLonger))
        return QSize();
    // The picture at the size it is shown, which the decoder makes at its own reduced scale; once a paint
    // finds the view zoomed past what was asked for, the whole picture, in one step rather than one per
    // zoom step. A view that has fitted the picture anew (another window size) asks for the fitted size.
    const int nAsk =
        bFitted || m_nAskedLonger == 0 || nShown <= m_nAskedLonger ? std::max(nShown, m_nAskedLonger) : nCell;
    // Noted before the request, so that paints during the loading see that this size is under way
    // and go on drawing the coarser picture. In a cell of 4000 with 1000 asked for and held, a
    // paint that needs 1500 asks for 4000, while a fitted view asks for 1500.
    m_nAskedLonger = nAsk;
    // Both sides shrink by the same factor, rounded up so that neither becomes 0: a cell of 4000 x
    // 3000 with nAsk 1000 asks for 1000 x 750.
    const QSize ask(int(std::ceil(double(cw) * nAsk / nCell)), int(std::ceil(double(ch) * nAsk / nCell)));
    const TIfaceContainer<CFIBitmap> bitmap = m_oItem->image(ask, true, false);
    // A bitmap that is no larger than the held one is ignored, so the coarse picture stays on
    // screen until something sharper comes.
    if (nHeld == 0 || (!bitmap.isEmpty() && std::max(bitmap->width(), bitmap->height()) > nHeld))
    {
        m_oBitmap = bitmap;
        m_oImage = QImage();
        // Taken at once because m_dScale must match the new pixel count: going from 1000 to 4000
        // pixels in a cell of 4000 changes it from 4 to 1.
        _takeImage(cw, ch);
        // A paint that found the sharper picture but covers only a part of what the view shows of the cell
        // (a panel fading over it) would leave the rest showing the coarse one until something else
        // repaints it: the cell is painted again. The next paint finds the picture held.
        if (!bWholeCellPainted && !m_oImage.isNull())
            update();
    }
    return ask;
}

// Makes the drawable image from the bitmap and sets m_dScale to the largest factor at which it
// fits the given cell: 1000 x 750 in 4000 x 3000 gives 4. The thumbnail and print layouts put
// their own scale in its place afterwards.
void CImageViewer::_takeImage(int nCellWidth, int nCellHeight)
{
    if (m_oBitmap.isEmpty())
        return;
    m_oImage = m_oBitmap->toQImage(false);
    // A picture without pixels counts as none.
    if (m_oImage.width() < 1 || m_oImage.height() < 1)
    {
        m_oImage = QImage();
        m_oBitmap = nullptr;
        return;
    }
    m_dScale = std::min(double(nCellWidth) / m_oImage.width(), double(nCellHeight) / m_oImage.height());
}

// ---- Painting ----

void CImageViewer::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (!pPainter || !pPainter->isActive())
        return;
    LIST::CItem::paint(pPainter, pOption, pWidget);
    // Held until the paint ends, so the bitmap, its image and the scale stay together while the
    // helpers draw.
    QMutexLocker locker(&m_oMutex);
    const QRectF rcCell = LIST::CItem::boundingRect();
    const int cw = roundUp(rcCell.width());
    const int ch = roundUp(rcCell.height());
    if (cw < 1 || ch < 1)
        return;
    pPainter->save();
    // The origin becomes the corner of the framed rectangle; the list modes step inwards again by
    // the margin.
    pPainter->translate(boundingRect().topLeft());
    if (m_eMode == QLM::THUMB_VIEWER)
    {
        // Whether this paint draws all of the cell that its view shows (a zoomed view shows a part).
        bool bWholeShown = true;
        if (pOption)
        {
            // The view's visible area brought into the item's coordinates and cut to the cell.
            // Without a view the whole cell counts as shown.
            QRectF rcShown = rcCell;
            if (auto* pView = pWidget ? qobject_cast<QGraphicsView*>(pWidget->parentWidget()) : nullptr)
                rcShown &= mapFromScene(pView->mapToScene(pView->viewport()->rect()).boundingRect()).boundingRect();
            // One unit of slack on each side absorbs the rounding of the exposed rectangle. An
            // empty rectangle needs no further paint either.
            bWholeShown = rcShown.isEmpty() || pOption->exposedRect.adjusted(-1, -1, 1, 1).contains(rcShown);
        }
        _requestShownImage(shownScale(pPainter), cw, ch, false, bWholeShown);
    }
    else if (m_oBitmap.isEmpty())
    {
        // The other modes ask once at cell size and keep what they get, whatever the zoom, until
        // it is unloaded.
        _requestImage(cw, ch);
        _takeImage(cw, ch);
    }
    switch (m_eMode)
    {
    case QLM::THUMB_VIEWER:
        _paintViewer(pPainter, pOption, cw, ch);
        break;
    case QLM::THUMB_SLIDESHOW:
        _paintSlideShow(pPainter, cw, ch);
        break;
    default:
    {
        const TIfaceContainer<CFIBitmap> bitmap = m_oBitmap;
        // In the list modes a missing picture shows the placeholder, while the viewer and the
        // slide show draw nothing.
        if (bitmap.isEmpty() || m_oImage.isNull())
        {
            _paintPlaceholder(pPainter, cw, ch);
            break;
        }
        pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (isPrintMode(m_eMode))
            _paintPrint(pPainter);
        else
            _paintThumbnail(pPainter, pOption, pWidget, cw, ch);
        break;
    }
    }
    pPainter->restore();
}

void CImageViewer::_paintViewer(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, int cw, int ch)
{
    if (m_oBitmap.isEmpty())
        return;
    if (m_oImage.isNull())
        _takeImage(cw, ch);
    if (m_oImage.isNull())
        return;
    const double iw = m_oImage.width();
    const double ih = m_oImage.height();
    // At scale 1 cell units and picture pixels coincide, so the exposed rectangle serves as source
    // and as target, and a large picture costs no more than the part to be redrawn.
    if (pOption && fuzzyEqual(m_dScale, 1.0))
    {
        const QRectF rcExposed = pOption->exposedRect & QRectF(0, 0, iw, ih);
        pPainter->drawImage(rcExposed, m_oImage, rcExposed);
        return;
    }
    double sx = m_dScale;
    double sy = m_dScale;
    // Reduced sizes are rounded and may miss the cell's proportions slightly. For 1000 x 667 in
    // 3000 x 2000 the common scale of 2.9985 would leave 1.5 units bare at the right; separate
    // factors of 3 and 2.9985 fill the cell.
    if (!fuzzyEqual(iw / ih, double(cw) / ch))
    {
        sx = cw / iw;
        sy = ch / ih;
    }
    pPainter->scale(sx, sy);
    pPainter->drawImage(0, 0, m_oImage);
}

// Gives the viewer's image only when one of its pixels is one cell unit; in the other cases the
// result is a null image, which the caller has to expect.
QImage CImageViewer::unscaledViewerImage()
{
    QMutexLocker locker(&m_oMutex);
    if (m_eMode != QLM::THUMB_VIEWER || m_oBitmap.isEmpty() || m_oImage.isNull() || !fuzzyEqual(m_dScale, 1.0))
        return QImage();
    return m_oImage;
}

void CImageViewer::_paintSlideShow(QPainter* pPainter, int cw, int ch)
{
    if (m_oBitmap.isEmpty())
        return;
    if (m_oImage.isNull())
        _takeImage(cw, ch);
    if (m_oImage.isNull())
        return;
    QImage picture = m_oImage;
    double iw = picture.width();
    double ih = picture.height();
    double s = std::min(cw / iw, ch / ih);
    // Without a mask the painter's own scaling is enough. The reduced image replaces m_oImage, so
    // the next frame finds it at the shown size and does not reduce it again.
    if (s < 1 && std::fabs(cw - iw) > 2 && std::fabs(ch - ih) > 2 && !m_oAlphaMask.isNull())
    {
        // Reduced once by area: the mask is applied to every frame of the transition, at the shown size.
        m_oImage = g_resizeImage(picture, QSize(roundUp(iw * s), roundUp(ih * s)), cv::INTER_AREA);
        picture = m_oImage;
        iw = picture.width();
        ih = picture.height();
        s = 1;
    }
    if (picture.isNull())
    {
        LOG(3, "CImageViewer::paint eeeeeeeeerrrrrrrrroooooooorrrrrrr image is null!!!!!!!!!!!");
        return;
    }
    int dx = 0;
    int dy = 0;
    // An original smaller than the cell both ways is centred at its own size: 800 x 600 in 1920 x
    // 1080 starts at (560, 240). In the other case the image is scaled to fill the cell from its
    // corner.
    if (!m_oItem.isEmpty() && m_oItem->width() < cw && m_oItem->height() < ch)
    {
        dx = static_cast<int>((cw - iw) / 2);
        dy = static_cast<int>((ch - ih) / 2);
    }
    else
    {
        double sx = s;
        double sy = s;
        if (!fuzzyEqual(iw / ih, double(cw) / ch))
        {
            sx = cw / iw;
            sy = ch / ih;
        }
        pPainter->scale(sx, sy);
    }
    // The mask goes into the local picture and m_oImage stays unmasked, so the next frame can
    // apply another mask to the same pixels.
    if (!m_oAlphaMask.isNull())
        picture = applyAlphaMask(picture, m_oAlphaMask);
    pPainter->drawImage(dx, dy, picture);
}

// The mask may have any size; it is stretched over the picture by taking one mask pixel for each
// picture pixel. If either image is null the picture comes back unchanged.
QImage CImageViewer::applyAlphaMask(const QImage& picture, const QImage& mask)
{
    if (picture.isNull() || mask.isNull())
        return picture;
    // The alpha goes into a non-premultiplied copy of the pixels: the picture itself stays as it was.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage maskPixels = mask.depth() == 32 ? mask : mask.convertToFormat(QImage::Format_ARGB32);
    const int iw = result.width();
    const int ih = result.height();
    const int mw = maskPixels.width();
    const int mh = maskPixels.height();
    // The mask column for each picture column is worked out once and used for all rows.
    std::vector<int> vecColumns(iw);
    for (int x = 0; x < iw; ++x)
    {
        // Whole-number scaling: a picture 4 wide with a mask 2 wide takes the mask columns 0, 0,
        // 1, 1. The products are 64-bit because twice the product of two sides can exceed an int.
        const int u = static_cast<int>((2LL * x * mw + std::min(iw, mw) - 1) / (2LL * iw));
        vecColumns[x] = u >= mw ? mw - 1 : u;
    }
    for (int r = 0; r < ih; ++r)
    {
        int v = static_cast<int>((2LL * r * mh + std::min(ih, mh) - 1) / (2LL * ih));
        if (v >= mh)
            v = mh - 1;
        const QRgb* pMask = reinterpret_cast<const QRgb*>(maskPixels.constScanLine(v));
        QRgb* pLine = reinterpret_cast<QRgb*>(result.scanLine(r));
        // The lowest byte of the mask pixel, its blue, becomes the alpha and replaces the
        // picture's own: a mask pixel of 0xFF808080 gives 128. The alpha of the mask plays no
        // part.
        for (int x = 0; x < iw; ++x)
            pLine[x] = (pLine[x] & 0x00FFFFFFu) | ((pMask[vecColumns[x]] & 0xFFu) << 24);
    }
    return result;
}

// A width or height of 0 stands for the picture's own. When it returns false, the three results
// are left as they were.
bool CImageViewer::calcImageGeometry(int* pnAngle, QRect* pRect, double* pdScale, int nWidth, int nHeight)
{
    if (m_oItem.isEmpty() || !pnAngle || !pRect || !pdScale)
        return false;
    const int w = nWidth != 0 ? nWidth : m_oItem->width();
    const int h = nHeight != 0 ? nHeight : m_oItem->height();
    return g_calcPrintGeometry(QSize(w, h), boundingRect().size(), m_eMode == QLM::THUMB_PRINT_FIT, pnAngle, pRect,
                               pdScale);
}

// The rectangle is that of the unturned picture, centred on the cell, and the caller turns it
// about the cell's centre. A picture of 3000 x 2000 in a cell of 400 x 600 gets the angle 90, the
// scale 0.2 and the rectangle (-100, 100, 600, 400), which covers the cell exactly once turned.
bool g_calcPrintGeometry(const QSize& picture, const QSizeF& cell, bool bFit, int* pnAngle, QRect* pRect,
                         double* pdScale)
{
    if (!pnAngle || !pRect || !pdScale)
        return false;
    const int cw = roundUp(cell.width());
    const int ch = roundUp(cell.height());
    const int w = picture.width();
    const int h = picture.height();
    if (w == 0 || h == 0 || cw == 0 || ch == 0)
        return false;
    // The picture is turned when it is wide and the cell tall, or the other way round. A square
    // picture or a square cell leaves it as it is.
    int nAngle = 0;
    if (w > h)
        nAngle = cw < ch ? 90 : 0;
    else if (w < h)
        nAngle = ch < cw ? 90 : 0;
    const double wTurned = nAngle == 90 ? h : w;
    const double hTurned = nAngle == 90 ? w : h;
    const double rx = cw / wTurned;
    const double ry = ch / hTurned;
    // Fitting takes the smaller factor and shows the whole picture; filling takes the larger one,
    // and what hangs over the cell is cut off when painting.
    const double dScale = bFit ? std::min(rx, ry) : std::max(rx, ry);
    *pnAngle = nAngle;
    *pdScale = dScale;
    *pRect = QRect(static_cast<int>((cw - w * dScale) / 2), static_cast<int>((ch - h * dScale) / 2),
                   roundUp(w * dScale), roundUp(h * dScale));
    return true;
}

void CImageViewer::_paintPrint(QPainter* pPainter)
{
    const double iw = m_oImage.width();
    const double ih = m_oImage.height();
    // A picture larger than the one laid out has come, so the angle, the scale and the rectangle
    // no longer hold.
    if (roundUp(iw * m_dScale) > m_rcImage.width() || roundUp(ih * m_dScale) > m_rcImage.height())
        m_rcImage = QRect();
    if (m_rcImage.isEmpty())
        calcImageGeometry(&m_nAngle, &m_rcImage, &m_dScale, m_oImage.width(), m_oImage.height());
    const QRectF rcBound = LIST::CItem::boundingRect();
    // Cuts off what a filling picture has outside the cell. It is set before the turn because it
    // is meant in cell coordinates.
    pPainter->setClipRect(rcBound, Qt::ReplaceClip);
    const QPointF c = rcBound.center();
    pPainter->save();
    // Read from the last step back: the picture is scaled, moved to its rectangle and then turned
    // about the centre of the cell.
    pPainter->translate(c);
    pPainter->rotate(m_nAngle);
    pPainter->translate(-c);
    pPainter->translate(m_rcImage.topLeft());
    pPainter->scale(m_dScale, m_dScale);
    pPainter->drawImage(0, 0, m_oImage);
    pPainter->restore();
    if (isSelected())
    {
        // The outline lies on the cell's edge, and the clip would cut away its outer half.
        pPainter->setClipping(false);
        drawPrintSelection(pPainter, rcBound.toRect());
    }
}

void CImageViewer::_paintThumbnail(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget,
                                   int cw, int ch)
{
    int nLeft = 0, nTop = 0, m = 0, nBottom = 0;
    frameMargins(nLeft, nTop, m, nBottom);
    // Undoes the margin that paint included, so that (0, 0) is the corner of the cell from here
    // on.
    pPainter->translate(m, m);

    double iw = m_oImage.width();
    double ih = m_oImage.height();
    const int nShownWidth = roundUp(iw * m_dScale);
    const int nShownHeight = roundUp(ih * m_dScale);
    // The shown size is compared with the laid out one, which finds a replaced picture without a
    // flag: larger in one direction or smaller in both means a new layout.
    if (nShownWidth > m_rcImage.width() || nShownHeight > m_rcImage.height())
        m_rcImage = QRect();
    else if (nShownWidth < m_rcImage.width() && nShownHeight < m_rcImage.height())
        m_rcImage = QRect(); // a smaller picture than the one laid out came back
    if (m_rcImage.isNull())
    {
        int H = _modeMetaHeight();
        if (H > ch)
        {
            LOG(2, "Cell too small!!! (meta = %d; cell = %d)", H, ch);
            H = ch;
        }
        // A cell with no room beside the meta lines ends up with 0 here, and the picture is then
        // not drawn.
        m_dImageAreaHeight = ch - H;
        const int nGap = CSettings::getInstance().value(CSettings::SETTING_METRIC_74, QString()).toInt();
        initMeta();
        double s = std::min(cw / iw, m_dImageAreaHeight / ih);
        if (s < 1)
        {
            // Reduced once to the shown size; later paints draw it unscaled.
            const QImage reduced = m_oImage.scaled(cw, static_cast<int>(m_dImageAreaHeight), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation);
            // The reduced image replaces m_oImage, while m_oBitmap stays and keeps the following
            // paints from asking for the picture again.
            if (!reduced.isNull())
            {
                m_oImage = reduced;
                iw = m_oImage.width();
                ih = m_oImage.height();
                s = 1;
            }
        }
        else if (!m_oItem.isEmpty() && std::max(m_oItem->width(), m_oItem->height()) < std::max(cw, ch))
            s = std::min(1.0, s); // a picture smaller than the cell is never enlarged
        // Above 1 only when the original is larger than the cell but a smaller bitmap came: 160 x
        // 120 in an area of 320 x 240 is drawn at 2 until something better arrives.
        m_dScale = s;
        // Centred in the area above the meta lines: 200 x 133 in a cell of 200 x 240 with 40 for
        // the meta lines starts at (0, 33), the half pixel being dropped.
        m_rcImage = QRect(static_cast<int>((cw - iw * s) / 2), static_cast<int>((ch - H - ih * s) / 2), roundUp(iw * s),
                          roundUp(ih * s));
        _layoutMeta(roundUp(m_dImageAreaHeight) + nGap);
    }

    // Keeps the picture's shift and scale from reaching the meta lines and the selection outline,
    // which are drawn in cell coordinates.
    pPainter->save();
    if (isMetaShown())
        _paintMetaBackground(pPainter, cw);
    if (m_dImageAreaHeight >= 1)
    {
        pPainter->translate(m_rcImage.topLeft());
        pPainter->scale(m_dScale, m_dScale);
        if (std::fabs(m_dScale - 1) < 0.001 && pOption)
        {
            // The exposed rectangle is brought from cell into picture coordinates: with the
            // picture at (0, 33), an exposed area of 200 x 100 from the cell's corner leaves the
            // picture's top 67 rows to draw.
            const QRectF r = pOption->exposedRect.translated(-QPointF(m_rcImage.topLeft())) &
                             QRectF(0, 0, m_oImage.width(), m_oImage.height());
            pPainter->drawImage(r, m_oImage, r);
        }
        else
            pPainter->drawImage(0, 0, m_oImage);
    }
    pPainter->restore();
    _paintMeta(pPainter, pOption, pWidget);
    _paintSelection(pPainter, cw);
}

void CImageViewer::_paintPlaceholder(QPainter* pPainter, int cw, int ch)
{
    // Set here too, because the drag area and the placing of the panel depend on it while no
    // picture has been laid out.
    m_dImageAreaHeight = ch - _modeMetaHeight();
    if (isPrintMode(m_eMode))
    {
        if (isSelected())
            drawPrintSelection(pPainter, LIST::CItem::boundingRect().toRect());
        return;
    }
    int nLeft = 0, nTop = 0, m = 0, nBottom = 0;
    frameMargins(nLeft, nTop, m, nBottom);
    pPainter->translate(m, m);
    if (isMetaShown())
        _paintMetaBackground(pPainter, cw);
    const QPixmap placeholder = CSettings::getInstance().pixmap(CSettings::IMG_THUMBDUMMY);
    if (!placeholder.isNull() && m_dImageAreaHeight > 0)
    {
        // The smaller factor keeps the placeholder whole and in proportion; unlike a small
        // picture, it is also enlarged to fill the area.
        const double t = std::min(double(cw) / placeholder.width(), m_dImageAreaHeight / placeholder.height());
        pPainter->save();
        pPainter->translate((cw - placeholder.width() * t) / 2, (m_dImageAreaHeight - placeholder.height() * t) / 2);
        pPainter->scale(t, t);
        pPainter->drawPixmap(0, 0, placeholder);
        pPainter->restore();
    }
    _paintSelection(pPainter, cw);
}

void CImageViewer::_paintSelection(QPainter* pPainter, int cw)
{
    // While the panel is up its own background carries the selection frame, and a second outline
    // would show through around the picture.
    if (!isSelected() || isMetaShown())
        return;
    drawListSelection(pPainter, QRectF(0, 0, cw, m_dImageAreaHeight).adjusted(-1, -1, 1, 1));
}

void CImageViewer::_paintMetaBackground(QPainter* pPainter, int cw)
{
    const QColor color(244, 246, 251);
    pPainter->setPen(color);
    pPainter->setBrush(color);
    // One unit wider than the picture area on each side, with pen and brush in one colour, so no
    // seam shows against the panel around it.
    pPainter->drawRect(QRectF(-1, -1, cw + 2, static_cast<int>(m_dImageAreaHeight) + 2));
}

// ---- Hover and the meta panel ----

namespace
{
// Read at each hover, so a changed setting works on thumbnails that already exist.
bool panelsOn()
{
    return CSettings::getInstance().value(CSettings::SETTING_THUMB_FLAG_65, QString()).toBool();
}
} // namespace

bool CImageViewer::isMetaShown() const
{
    return m_pMetaView && m_pMetaView->isShown();
}

void CImageViewer::makeMetaViewer()
{
    // Made once and then reused, hidden in between, so thumbnails the mouse never visits cost no
    // panel.
    if (!m_pMetaView)
    {
        m_pMetaView = new CImageThumbMetaViewer(m_eMode, m_oItem, &m_dElementScale, this);
        m_pMetaView->setZValue(zValue() + 1.0);
        VERIFY(g_connect(m_pMetaView, SIGNAL(signal_MetaDisapeared()), this, SLOT(slot_MetaDisapeared())));
        VERIFY(g_connect(m_pMetaView, SIGNAL(destroyed(QObject*)), this, SLOT(slot_MetaViewerDestroyed(QObject*))));
        // The two objects watch each other's end, so neither keeps a pointer to the other after it
        // has gone.
        VERIFY(g_connect(this, SIGNAL(destroyed(QObject*)), m_pMetaView, SLOT(slot_ThumbViewerDestroyed(QObject*))));
    }
    // Placed anew at each call, as the cell or the height above the meta lines may have changed
    // since the last one.
    m_pMetaView->placeAt(QPointF(0, 0), QRectF(0, 0, cellRect().width(), m_dImageAreaHeight));
    m_pMetaView->show();
}

void CImageViewer::hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent)
{
    if ((m_eMode == QLM::THUMB_BROWSER || m_eMode == QLM::THUMB_EXPORT) && panelsOn())
    {
        makeMetaViewer();
        if (m_pMetaView)
            m_pMetaView->appear();
    }
    pEvent->accept();
}

void CImageViewer::hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    if (!(m_eMode == QLM::THUMB_BROWSER || m_eMode == QLM::THUMB_EXPORT) || !panelsOn())
        return;
    // Catches a mouse that was already inside when the panels were switched on, and below, one
    // that still moves here after the panel has hidden.
    if (!m_pMetaView)
        hoverEnterEvent(pEvent);
    else if (!m_pMetaView->isShown())
        m_pMetaView->appear();
}

// Leaves the panel alone: it checks the mouse itself, and leaving the thumbnail may just mean
// entering the panel.
void CImageViewer::hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent)
{
    if (m_eMode != QLM::THUMB_BROWSER)
        return;
    if (boundingRect().contains(pEvent->pos()))
        return;
    pEvent->accept();
}

QVariant CImageViewer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Sent before the position changes, so the panel starts to go as the move begins. With false
    // it may come back if the mouse is still there at its next check.
    if (change == QGraphicsItem::ItemPositionChange && scene() && m_pMetaView && m_pMetaView->isShown())
        m_pMetaView->disappear(false);
    return LIST::CItem::itemChange(change, value);
}

void CImageViewer::slot_MetaDisapeared()
{
    setZValue(1.0);
}

void CImageViewer::slot_MetaViewerDestroyed(QObject* pObject)
{
    // The pointer is only compared: when destroyed() comes, the panel's own part of the object is
    // already gone.
    if (pObject == m_pMetaView)
        m_pMetaView = nullptr;
}

// ---- Mouse and drag ----

void CImageViewer::mousePressEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // A press beside the picture is taken without telling the base, so it neither selects the cell
    // nor passes to an item below.
    if (m_rcImage.contains(pEvent->pos().toPoint()))
        LIST::CItem::mousePressEvent(pEvent);
    else
        pEvent->accept();
}

void CImageViewer::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    if (m_rcImage.contains(pEvent->pos().toPoint()))
        LIST::CItem::mouseDoubleClickEvent(pEvent);
    else
        pEvent->accept();
}

QByteArray CImageViewer::dragText()
{
    QList<QUrl> lstUrls;
    int nCount = 1;
    return _dragData(lstUrls, nCount);
}

// The text starts with this picture, followed by the other selected ones in display order:
// dragging id 5 with 3, 5 and 8 selected gives "copy,9,5,3,8" and a count of 3. The file list
// follows display order throughout and includes this picture if it is selected.
QByteArray CImageViewer::_dragData(QList<QUrl>& lstUrls, int& nCount)
{
    QString strText = QStringLiteral("copy,9,") + QString::number(imageId());
    nCount = 1;
    lstUrls.clear();
    if (!scene())
        return strText.toLatin1();
    // The scene's selection comes in no stable order: the list's display order (the item index) it is.
    QList<CImageViewer*> lstSelected;
    for (QGraphicsItem* pItem : scene()->selectedItems())
    {
        if (CImageViewer* pViewer = dynamic_cast<CImageViewer*>(pItem))
            lstSelected << pViewer;
    }
    std::stable_sort(lstSelected.begin(), lstSelected.end(),
                     [](CImageViewer* a, CImageViewer* b) { return a->idx() < b->idx(); });
    for (CImageViewer* pViewer : std::as_const(lstSelected))
    {
        if (!pViewer->m_oItem.isEmpty())
            lstUrls << QUrl::fromLocalFile(pViewer->m_oItem->name(true));
        // This picture's id already leads the text, so it is neither repeated nor counted twice.
        if (pViewer->imageId() != imageId())
        {
            strText += QLatin1Char(',') + QString::number(pViewer->imageId());
            ++nCount;
        }
    }
    return strText.toLatin1();
}

// Returns only when the drag has ended, with the action the target took or Qt::IgnoreAction.
Qt::DropAction CImageViewer::_execDrag(QDrag* pDrag)
{
    return pDrag->exec(Qt::CopyAction);
}

void CImageViewer::mouseMoveEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // The base is never called: the item does not move with the mouse.
    if (!(pEvent->buttons() & Qt::LeftButton) || s_bDragging ||
        !imageAreaRect().contains(pEvent->buttonDownPos(Qt::LeftButton).toPoint()))
        return;
    // Measured on the screen, so the zoom of the view does not change how far the mouse has to
    // travel.
    const double dDistance = QLineF(pEvent->screenPos(), pEvent->buttonDownScreenPos(Qt::LeftButton)).length();
    if (dDistance < QApplication::startDragDistance())
        return;

    QObject* pSource = pEvent->widget() ? static_cast<QObject*>(pEvent->widget()) : static_cast<QObject*>(this);
    QDrag* pDrag = new QDrag(pSource);
    QMimeData* pMime = new QMimeData;
    QList<QUrl> lstUrls;
    int nCount = 1;
    const QByteArray text = _dragData(lstUrls, nCount);
    // The file list serves receivers that know files; the ids go under a type of their own.
    pMime->setUrls(lstUrls);
    pMime->setData(QStringLiteral("image/indexes"), text);
    pDrag->setMimeData(pMime);
    const QImage picture = dragImage(nCount);
    pDrag->setPixmap(QPixmap::fromImage(picture));
    // Puts the cursor 10 pixels inside the lower right corner, so the picture hangs above and to
    // the left of it.
    pDrag->setHotSpot(QPoint(picture.width() - 10, picture.height() - 10));

    QPointer<CCursorTailWidget> pTail;
    if (pEvent->widget())
        pTail = new CCursorTailWidget(pEvent->widget()->window(), pDrag, nCount);
    // The drag runs a nested event loop in which a merge or the scene's killer may delete this item or its
    // scene: afterwards both are reached only through guards.
    QPointer<CImageViewer> pSelf(this);
    QPointer<QGraphicsScene> pScene(scene());
    QPointer<QDrag> pDragGuard(pDrag);
    // Shared by all thumbnails: mouse moves delivered during the nested loop must not start a
    // second drag from any of them.
    s_bDragging = true;
    const Qt::DropAction eAction = _execDrag(pDrag);
    // The selection stays after a cancelled drag, and also when this item was deleted or moved to
    // another scene meanwhile.
    if (eAction != Qt::IgnoreAction && pSelf && pScene && pSelf->scene() == pScene)
        pScene->clearSelection();
    s_bDragging = false;
    delete pTail.data();
    // The drag is a child of its source, so it is already gone if the source was deleted during
    // the nested loop.
    if (pDragGuard)
        pDragGuard->deleteLater();
}

// Draws the picture that follows the cursor, at most 100 x 100, with the number of dragged
// pictures in the middle. A missing picture gives a grey square, so the drag has an image in any
// case.
QImage CImageViewer::dragImage(int nCount)
{
    const QString strLabel = QString::number(nCount);
    const QFont font(QStringLiteral("Arial"), 20);
    const QFontMetrics metrics(font);
    const QRect rcLabel = metrics.boundingRect(strLabel);

    QImage picture;
    if (!m_oItem.isEmpty())
    {
        TIfaceContainer<CFIBitmap> bitmap = m_oItem->image(QSize(100, 100), false, false);
        if (!bitmap.isEmpty())
            picture = bitmap->toQImage(true).scaled(100, 100, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    if (picture.isNull())
    {
        picture = QImage(100, 100, QImage::Format_ARGB32);
        picture.fill(QColor(200, 200, 200));
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = picture.width();
    const int h = picture.height();
    QImage alpha(picture.size(), QImage::Format_Grayscale8);
    alpha.fill(200);

    QPainter painter(&picture);
    const int d = std::max(rcLabel.width(), rcLabel.height());
    // A number too large for a very narrow picture is left out rather than cut off.
    if (rcLabel.width() < w && rcLabel.height() < h)
    {
        // A dark spot fading outwards keeps the white digits readable on a bright picture.
        QRadialGradient gradient(w / 2, h / 2, d / 2);
        gradient.setColorAt(0.0, QColor(0, 0, 0, 255));
        gradient.setColorAt(0.7, QColor(0, 0, 0, 170));
        gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setPen(Qt::transparent);
        painter.setBrush(gradient);
        painter.drawRect((w - d) / 2, (h - d) / 2, d, d);
        QPen pen(Qt::white);
        pen.setWidth(4);
        painter.setPen(pen);
        painter.setFont(font);
        // drawText takes the baseline, so the ascent is added to the top of the centred label.
        painter.drawText((w - rcLabel.width()) / 2, (h - rcLabel.height()) / 2 + metrics.ascent(), strLabel);
    }
    QPen frame(QColor(0, 255, 255));
    frame.setWidth(5);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the image's edge, so roughly half of its 5 pixels fall outside and the
    // visible frame is thinner.
    painter.drawRect(0, 0, w - 1, h - 1);
    // Painting has to end first, as Qt refuses to change the alpha channel of an image with an
    // active painter.
    painter.end();
    // Applied last, so the picture, the digits and the frame become translucent alike, opaque
    // pixels getting an alpha of 200 out of 255.
    picture.setAlphaChannel(alpha);
    return picture;
}

// Resizes to exactly the given size without keeping proportions, which is left to the caller. A
// null image comes back for an empty source or size and when OpenCV fails.
QImage g_resizeImage(const QImage& source, const QSize& size, int nInterpolation)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    // Both sides use four bytes a pixel, and OpenCV treats the channels alike, so their order does
    // not matter. The local copy keeps the pixels alive while matSource points into them.
    QImage input = source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage target(size, QImage::Format_ARGB32);
    const QImage& constInput = input;
    // The source is only read: wrap its pixels without detaching them.
    cv::Mat matSource(constInput.height(), constInput.width(), CV_8UC4, const_cast<uchar*>(constInput.constBits()),
                      size_t(constInput.bytesPerLine()));
    cv::Mat matTarget = CFIBitmap::qImageToMat(&target);
    if (matSource.empty() || matTarget.empty())
        return QImage();
    try
    {
        // The target already has the requested size and type, so OpenCV writes into its memory
        // instead of allocating another, and the pixels arrive in the returned image.
        cv::resize(matSource, matTarget, matTarget.size(), 0, 0, nInterpolation);
    }
    catch (const cv::Exception& e)
    {
        // Caught here because this runs inside a paint; the caller sees the failure as a null
        // image.
        LOG(1, "g_resizeImage: %s", e.what());
        return QImage();
    }
    return target;
}
