/*
 * Lays the pictures out as cells on white sheets standing side by side in a graphics scene. New
 * pictures, a changed setting or a resize lead to _resetScene, which drops the old scene and fills
 * sheet after sheet through CPage::addImage. The arrows and the wheel call _nextStack, which only
 * sets m_iScrollTarget; _slot_timerScroll then moves the hidden scroll bar there tick by tick, and
 * drawItems blurs the frame by the distance left. Both the preview and the printer mode use this
 * one layout code and differ in the scale of the scene.
 */
#include "CPagesView.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "CAnimatedButtons.h"
#include "CAnimationTimer.h"
#include "CGUIControls.h"
#include "CToolButton.h"
#include "List/CImageViewer.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace PRINT
{
namespace
{
const QColor c_clrBackground(145, 147, 147);

// Equal within a relative tolerance of 1e-12; two zeros are equal.
bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative, so it grows with the values and vanishes near zero: 0 and 1e-13
    // count as different.
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

bool fuzzyEqual(const QRectF& a, const QRectF& b)
{
    return fuzzyEqual(a.left(), b.left()) && fuzzyEqual(a.top(), b.top()) && fuzzyEqual(a.right(), b.right()) &&
           fuzzyEqual(a.bottom(), b.bottom());
}

// Clipping to the usable area must leave the cell as it is. The tolerance lets rounding through: a
// right edge of 1000.0000000001 against 1000 still counts as inside.
bool liesInside(const QRectF& rcCandidate, const QRectF& rcUsable)
{
    return fuzzyEqual(rcCandidate.intersected(rcUsable), rcCandidate);
}
} // namespace

// ---- CMaskPage ----

CMaskPage::CMaskPage(const QRectF& rcPage, CPagesView* pView, QGraphicsItem* pPage)
    : QObject(nullptr), QGraphicsItem(pPage), m_rcPage(rcPage), m_pView(pView), m_pPage(pPage)
{
    // A high z value, so that the mask is painted over lower siblings on the same sheet.
    setZValue(100);
    // Whether the mask shows depends on where the sheet stands in the view, so each scroll step
    // has to repaint it.
    if (m_pView)
        VERIFY(g_connect(m_pView->horizontalScrollBar(), SIGNAL(valueChanged(int)), this, SLOT(_slot_stateChanged())));
}

// True while less than a third of the sheet's width shows between the enabled arrows. Of a sheet
// 300 px wide, 99 visible px leave it covered and 100 do not. Both rectangles are in viewport
// pixels.
bool CMaskPage::isCovering() const
{
    if (!m_pView || !m_pPage)
        return false;
    const QRect rcPage = m_pView->mapFromScene(m_pPage->sceneBoundingRect()).boundingRect();
    const QRect rcSeen = rcPage.intersected(m_pView->pagesArea(false));
    return rcPage.width() / 3.0 > rcSeen.width();
}

void CMaskPage::paint(QPainter* pPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // The background colour, nearly opaque, lets a sheet that is mostly out of view fade into the
    // backdrop.
    if (isCovering())
        pPainter->fillRect(m_rcPage,
                           QColor(c_clrBackground.red(), c_clrBackground.green(), c_clrBackground.blue(), 220));
}

void CMaskPage::_slot_stateChanged()
{
    update();
}

// ---- CPage ----

CPage::CPage(int nNumber, const QRectF& rcMargins, const QSizeF& size, CPagesView* pView)
    : m_nNumber(nNumber), m_rcMargins(rcMargins), m_rcPage(QPointF(0, 0), size),
      m_pMask(new CMaskPage(m_rcPage, pView, this))
{
}

void CPage::paint(QPainter* pPainter, const QStyleOptionGraphicsItem*, QWidget*)
{
    pPainter->fillRect(m_rcPage, Qt::white);
}

// m_rcMargins holds four margins, not a rectangle: x is the left, y the top, width the right and
// height the bottom one. A 210 x 297 sheet with margins 5, 5, 5, 10 is usable from (5, 5) to (205,
// 287).
QRectF CPage::usableRect() const
{
    return QRectF(QPointF(m_rcPage.left() + m_rcMargins.x(), m_rcPage.top() + m_rcMargins.y()),
                  QPointF(m_rcPage.right() - m_rcMargins.width(), m_rcPage.bottom() - m_rcMargins.height()));
}

// Places the picture to the right of the last cell, else at the start of a new row, else returns
// null so that the caller opens the next sheet. An empty sheet takes any picture: a cell too large
// for it goes to the corner. Without that, _resetScene could not place such a picture on any
// sheet.
CImageViewer* CPage::addImage(const ImageItemContainer& image, const QSizeF& cellSize, double dSpacing, bool bFit)
{
    const QRectF rcUsable = usableRect();
    const bool bFirst = m_lstChilds.isEmpty();
    // An empty rectangle at the corner stands in for the last cell, so the first picture takes the
    // same path as the rest.
    if (m_rcLast.isEmpty() && bFirst)
        m_rcLast.moveTopLeft(rcUsable.topLeft());
    // The whole sheet arrives here with a width of 0 and a negative height, and takes the full
    // usable area.
    const QSizeF size = (cellSize.width() <= 0 || cellSize.height() <= 0) ? rcUsable.size() : cellSize;

    QRectF rcCandidate(m_rcLast.topRight(), size);
    // No spacing in the first column. With a usable area from 5 to 205, cells 90 wide and a
    // spacing of 5, cells start at 5 and 100; the next would run from 195 to 285 and goes to a new
    // row.
    if (!fuzzyEqual(rcCandidate.left(), rcUsable.left()))
        rcCandidate.translate(dSpacing, 0);
    if (liesInside(rcCandidate, rcUsable))
        return createViewer(image, rcCandidate, bFit);

    // A new row begins one unit above the last cell's bottom edge.
    rcCandidate.moveTopLeft(QPointF(rcUsable.left(), m_rcLast.bottom() - 1.0));
    if (!fuzzyEqual(rcCandidate.top(), rcUsable.top()))
        rcCandidate.translate(0, dSpacing);
    if (liesInside(rcCandidate, rcUsable))
        return createViewer(image, rcCandidate, bFit);

    if (bFirst)
    {
        rcCandidate.moveTopLeft(rcUsable.topLeft());
        return createViewer(image, rcCandidate, bFit);
    }
    return nullptr;
}

CImageViewer* CPage::createViewer(const ImageItemContainer& image, const QRectF& rcCell, bool bFit)
{
    auto* pViewer = new CImageViewer(image, this, bFit ? QLM::THUMB_PRINT_FIT : QLM::THUMB_PRINT, nullptr);
    pViewer->setCellRect(rcCell, 0);
    // The next addImage continues from this cell. The last cell alone is enough to find the next
    // row, because _resetScene gives all cells one size.
    m_rcLast = rcCell;
    m_lstChilds.append(pViewer);
    return pViewer;
}

// Moves all cells by one vertical distance, so that the rows keep their spacing, and each row
// sideways by its own distance, so that a short last row is centred too. m_rcLast stays behind, so
// this may run only when the sheet takes no more pictures.
void CPage::moveChildsToCenter()
{
    const QRectF rcUsable = usableRect();
    QRectF rcBlock;
    for (CImageViewer* pChild : std::as_const(m_lstChilds))
    {
        if (!pChild)
        {
            ASSERT(pChild);
            continue;
        }
        rcBlock = rcBlock.united(pChild->cellRect());
    }
    const double dy = rcUsable.center().y() - rcBlock.center().y();

    QList<CImageViewer*> lstRow;
    QRectF rcRow;
    auto shiftRow = [&]()
    {
        // A row from 5 to 190 in a usable area from 5 to 205 moves by 105 - 97.5 = 7.5.
        const double dx = rcUsable.center().x() - rcRow.center().x();
        for (CImageViewer* pChild : std::as_const(lstRow))
            pChild->setCellRect(pChild->cellRect().translated(dx, dy), 0);
        lstRow.clear();
        rcRow = QRectF();
    };
    for (CImageViewer* pChild : std::as_const(m_lstChilds))
    {
        if (!pChild)
            continue;
        // Cells of a row take their top from one another, so an exact comparison works. The
        // collected row has not been moved yet, so old tops are compared with old tops.
        if (!lstRow.isEmpty() && pChild->cellRect().top() != lstRow.first()->cellRect().top())
            shiftRow();
        lstRow.append(pChild);
        rcRow = rcRow.united(pChild->cellRect());
    }
    if (!lstRow.isEmpty())
        shiftRow();
}

// ---- CPagesView ----

CPagesView::CPagesView(QWidget* pParent) : QGraphicsView(pParent)
{
    // Hidden, but the horizontal bar still holds the scroll position, which _slot_timerScroll sets
    // step by step.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // drawItems composes a picture of the full viewport each time, so the full viewport has to be
    // updated as well.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Qt paints through drawItems only with indirect painting: the strip's one off-screen pixmap needs it.
    setOptimizationFlag(QGraphicsView::IndirectPainting, true);

    const QPixmap pixbt(QStringLiteral(":/print/buttonNext.png"));
    ASSERT(!pixbt.isNull());
    m_pbtR = new CFadeButton(this);
    m_pbtL = new CFadeButton(this);
    if (!pixbt.isNull())
    {
        m_pbtR->setPixmap(pixbt);
        m_pbtR->setPressOffset(QPoint(2, 0));
        m_pbtL->setPixmap(QPixmap::fromImage(pixbt.toImage().mirrored(true, false)));
        m_pbtL->setPressOffset(QPoint(-2, 0));
    }
    for (CFadeButton* pButton : {m_pbtL, m_pbtR})
    {
        pButton->setCursor(Qt::PointingHandCursor);
        // A disabled arrow is invisible but keeps its place in the layout; pagesArea(false) gives
        // that room to the sheets.
        pButton->setDisabledOpacity(0);
        // An arrow held down repeats its click, so _nextStack has to cope with calls during a
        // running scroll.
        pButton->setAutoRepeat(true);
        pButton->setFlat(true);
    }
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pbtL);
    pLayout->addStretch(1000);
    pLayout->addWidget(m_pbtR);

    auto* pScene = new QGraphicsScene(this);
    pScene->setBackgroundBrush(c_clrBackground);
    setScene(pScene);

    VERIFY(g_connect(m_pbtL, SIGNAL(clicked()), this, SLOT(slot_prevStack())));
    VERIFY(g_connect(m_pbtR, SIGNAL(clicked()), this, SLOT(slot_nextStack())));
    // The end signals carry true when the end is reached, which is just what setDisabled takes.
    VERIFY(g_connect(this, SIGNAL(signal_lastReached(bool)), m_pbtR, SLOT(setDisabled(bool))));
    VERIFY(g_connect(this, SIGNAL(signal_firstReached(bool)), m_pbtL, SLOT(setDisabled(bool))));
}

CPagesView::~CPagesView()
{
    _cnSysTimer(false);
    // The cells hold handles of catalogue items: they go before the view's members.
    if (scene())
        scene()->clear();
}

// While frozen, the picture handles are let go and the sheets on the scene stay as they are; a
// later rebuild would have nothing to lay out.
void CPagesView::setImages(const QList<ImageItemContainer>& lstImages)
{
    if (m_bFrozen)
    {
        m_images = QList<ImageItemContainer>();
        return;
    }
    m_images = lstImages;
    _resetScene();
}

// Paper and margins are in millimetres, the scales in printer dots per millimetre. Unchanged
// values return early, because a rebuild deletes every cell and stops a running scroll.
void CPagesView::setPaper(const QSize& paperMm, QRectF marginsMm, double dDotsPerMmX, double dDotsPerMmY)
{
    const bool bMarginsSame = qFuzzyCompare(marginsMm.x(), m_rcMargins.x()) &&
                              qFuzzyCompare(marginsMm.y(), m_rcMargins.y()) &&
                              qFuzzyCompare(marginsMm.width(), m_rcMargins.width()) &&
                              qFuzzyCompare(marginsMm.height(), m_rcMargins.height());
    if (paperMm == m_szPaper && bMarginsSame && dDotsPerMmX == m_fScaleX && dDotsPerMmY == m_fScaleY)
        return;
    m_szPaper = paperMm;
    m_rcMargins = marginsMm;
    m_fScaleX = m_dCurScaleX = dDotsPerMmX;
    m_fScaleY = m_dCurScaleY = dDotsPerMmY;
    _resetScene();
}

// In printer mode one scene unit is one printer dot. At 300 dpi, about 11.81 dots per millimetre,
// a 90 mm cell becomes about 1063 units wide.
void CPagesView::setPrinterMode(bool bPrinterMode)
{
    if (bPrinterMode == m_bPrinterMode)
        return;
    m_bPrinterMode = bPrinterMode;
    _resetScene();
}

// In printer dots even while the scene has the preview scale, since it uses m_fScaleX and
// m_fScaleY.
QSizeF CPagesView::marginOffset() const
{
    return QSizeF(m_rcMargins.x() * m_fScaleX, m_rcMargins.y() * m_fScaleY);
}

void CPagesView::slot_nextStack()
{
    if (m_pbtR && m_pbtR->isVisible())
        _nextStack(true);
}

void CPagesView::slot_prevStack()
{
    if (m_pbtL && m_pbtL->isVisible())
        _nextStack(false);
}

// Millimetres; an empty size such as 0 x -1 makes each cell fill the usable area.
void CPagesView::slot_setImagesSize(QSize size)
{
    if (size == m_szImages)
        return;
    m_szImages = size;
    _resetScene();
}

void CPagesView::slot_setCopyCount(int nCount)
{
    if (nCount == m_nCopyCount)
        return;
    m_nCopyCount = nCount;
    _resetScene();
}

// The argument is the reverse of the member. While pictures are fitted the cells stay apart
// whatever is set here, as the spacing in _resetScene shows.
void CPagesView::slot_setGaps(bool bNoGaps)
{
    if (!bNoGaps == m_bGaps)
        return;
    m_bGaps = !bNoGaps;
    _resetScene();
}

void CPagesView::slot_setCenterBlock(bool bCenter)
{
    if (bCenter == m_bCenterBlock)
        return;
    m_bCenterBlock = bCenter;
    _resetScene();
}

void CPagesView::slot_setCrop(bool bCrop)
{
    slot_setFit(!bCrop);
}

void CPagesView::slot_setFit(bool bFit)
{
    if (bFit == m_bFit)
        return;
    m_bFit = bFit;
    _resetScene();
}

// With bInset both arrows always take their room, so the layout does not depend on which of them
// is enabled. Without it only enabled arrows count, which gives the area where sheets can be seen.
// In a viewport 800 px wide with arrows of 40 px the inset area is 45 to 754; at the first sheet,
// with the left arrow disabled, the other one is 0 to 759.
QRect CPagesView::pagesArea(bool bInset) const
{
    QRect rc = viewport()->rect();
    if (m_pbtL && (bInset || m_pbtL->isEnabled()))
    {
        // The arrows are children of the view, so their position has to be mapped before it can
        // limit the viewport's rectangle.
        const QRect rcButton(viewport()->mapFrom(this, m_pbtL->geometry().topLeft()), m_pbtL->size());
        rc.setLeft(rcButton.left() + rcButton.width());
    }
    if (m_pbtR && (bInset || m_pbtR->isEnabled()))
    {
        const QRect rcButton(viewport()->mapFrom(this, m_pbtR->geometry().topLeft()), m_pbtR->size());
        rc.setRight(rcButton.left() - 1);
    }
    if (bInset)
        rc.adjust(5, 0, -5, 0);
    return rc;
}

// Pixels the bar still has to move, positive while its value grows; 0 when idle, which a target of
// -1 marks.
int CPagesView::pageScrollDistance() const
{
    const QScrollBar* pBar = horizontalScrollBar();
    if (!pBar)
    {
        ASSERT(pBar);
        return 0;
    }
    return m_iScrollTarget >= 0 ? m_iScrollTarget - pBar->value() : 0;
}

// The scene lists its items by stacking order, with cells and masks among them, so the sheets are
// picked out and sorted by number.
QList<CPage*> CPagesView::pages() const
{
    QList<CPage*> lstPages;
    if (!scene())
        return lstPages;
    const QList<QGraphicsItem*> lstItems = scene()->items();
    for (QGraphicsItem* pItem : lstItems)
    {
        if (auto* pPage = dynamic_cast<CPage*>(pItem))
            lstPages.append(pPage);
    }
    std::sort(lstPages.begin(), lstPages.end(), [](CPage* a, CPage* b) { return a->number() < b->number(); });
    return lstPages;
}

// Copies of a picture share one id, so only the first one met is taken. Unselected cells are
// skipped before their id is noted and so cannot hide a selected one.
QList<ImageItemContainer> CPagesView::getItems(bool bSelectedOnly) const
{
    QList<ImageItemContainer> lstItems;
    QSet<quint64> setSeen;
    const QList<CPage*> lstPages = pages();
    for (CPage* pPage : lstPages)
    {
        for (CImageViewer* pViewer : pPage->childs())
        {
            if (!pViewer || (bSelectedOnly && !pViewer->isSelected()))
                continue;
            const quint64 nId = pViewer->imageId();
            if (setSeen.contains(nId))
                continue;
            setSeen.insert(nId);
            lstItems.append(pViewer->image());
        }
    }
    return lstItems;
}

// A twentieth of the paper's shorter side, cut to whole scene units: 210 x 297 mm at 2 units per
// millimetre gives 21.
double CPagesView::_gap() const
{
    return std::trunc(std::min(m_szPaper.width(), m_szPaper.height()) * m_dCurScaleX / 20.0);
}

QSizeF CPagesView::_sheetSize() const
{
    return QSizeF(m_szPaper.width() * m_dCurScaleX, m_szPaper.height() * m_dCurScaleY);
}

// Builds the whole strip anew: stops the scroll, empties the scene, finds the scale, fills the
// sheets, then sets the scene's size and the zoom. No pointer to a sheet or a cell may be kept
// across this call.
void CPagesView::_resetScene()
{
    // The target is a position in the old layout and means nothing in the new one.
    if (m_iScrollTarget >= 0)
    {
        m_iScrollTarget = -1;
        _cnSysTimer(false);
    }
    m_nTargetPage = 0;
    QGraphicsScene* pScene = scene();
    if (!pScene)
    {
        ASSERT(pScene);
        return;
    }
    ++m_nLayouts;
    // This deletes the cells, so the pointers in m_viewers must go right after it, before a
    // picture is looked up.
    pScene->clear();
    m_viewers.clear();

    // Leaves 40 px above the sheet and 60 below it, where the caption goes. In a tiny view the
    // size would turn negative and is raised to 0.
    QRectF rcArea = QRectF(pagesArea(true)).adjusted(0, 40, 0, -60);
    rcArea.setSize(rcArea.size().expandedTo(QSizeF(0, 0)));
    double fW = m_fScaleX;
    double fH = m_fScaleY;
    // The preview scale is pixels per millimetre of the tighter side: an area of 700 x 500 px for
    // paper of 210 x 297 mm gives min(3.33, 1.68) = 1.68.
    if (!m_bPrinterMode)
    {
        // A view too small for a sheet, or no paper, gives the scale 0 and an empty layout.
        fH = (m_szPaper.width() > 0 && m_szPaper.height() > 0)
                 ? std::min(rcArea.width() / m_szPaper.width(), rcArea.height() / m_szPaper.height())
                 : 0.0;
        // A printer may have different resolutions across and down. Keeping their ratio gives the
        // preview the proportions of the printer layout: at 600 x 1200 dpi fW is half of fH.
        fW = (m_fScaleY != 0) ? fH * m_fScaleX / m_fScaleY : fH;
        ASSERT(fH == 0 || qFuzzyCompare(fW / fH, m_fScaleX / m_fScaleY));
    }
    // _gap and _sheetSize read these members, so they must be set before either is called.
    m_dCurScaleX = fW;
    m_dCurScaleY = fH;
    m_iPageCount = 0;

    const double dGap = _gap();
    const QSizeF szSheet = _sheetSize();
    const double zoom = g_calcZoom(rcArea.size(), szSheet, 0);
    const double dOffset = std::trunc(zoom * 20);
    const QRectF rcMargins(m_rcMargins.x() * fW, m_rcMargins.y() * fH, m_rcMargins.width() * fW,
                           m_rcMargins.height() * fH);

    CPage* pPage = nullptr;
    for (const ImageItemContainer& image : std::as_const(m_images))
    {
        // Copies are the inner loop, so those of one picture follow one another.
        for (int nCopy = 1; nCopy <= m_nCopyCount; ++nCopy)
        {
            const QSizeF szCell(m_szImages.width() * fW, m_szImages.height() * fH);
            // 5 mm in scene units, cut to a whole number. Fitted pictures keep this spacing even
            // when gaps are turned off.
            const double dSpacing = std::trunc(((m_bGaps || m_bFit) ? 5.0 : 0.0) * fW);
            CImageViewer* pViewer = pPage ? pPage->addImage(image, szCell, dSpacing, m_bFit) : nullptr;
            // Either there is no sheet yet or the current one is full. A full sheet can be centred
            // now, since nothing more is added to it.
            if (!pViewer)
            {
                if (pPage && m_bCenterBlock)
                    pPage->moveChildsToCenter();
                auto* pNext = new CPage(++m_iPageCount, rcMargins, szSheet, this);
                pScene->addItem(pNext);
                pNext->setPos(pPage ? pPage->pos() + QPointF(pPage->boundingRect().width() + dGap, 0)
                                    : QPointF(dOffset, 0));
                pPage = pNext;
                CImageViewer* piv = pPage->addImage(image, szCell, dSpacing, m_bFit);
                if (!piv)
                {
                    ASSERT(piv);
                    continue;
                }
                pViewer = piv;
            }
            // Grouped by picture id, so that _pressAt can toggle all copies together, on whatever
            // sheet they lie.
            m_viewers[qint64(pViewer->imageId())].append(pViewer);
        }
    }
    if (pPage && m_bCenterBlock)
        pPage->moveChildsToCenter();

    // While the view is too small to show a sheet the scale stays as it is and the caption room is left
    // out: the next resize lays the strip out again.
    const double dCaptionRoom = zoom > 0 ? 20.0 / zoom : 0.0;
    // n sheets with n - 1 gaps between them and dOffset at both ends. The caption's 20 px are
    // turned into scene units, so at a zoom of 0.1 they take 200.
    pScene->setSceneRect(0, 0, (szSheet.width() + dGap) * m_iPageCount - dGap + 2 * dOffset,
                         szSheet.height() + dCaptionRoom);
    if (zoom > 0)
        setTransform(QTransform::fromScale(zoom, zoom));
    _emitEnds();
}

// Tells the arrows whether an end has been reached. If the whole strip fits into the view, minimum
// and maximum are equal and both arrows are disabled.
void CPagesView::_emitEnds()
{
    const QScrollBar* pBar = horizontalScrollBar();
    if (!pBar)
    {
        ASSERT(pBar);
        return;
    }
    emit signal_lastReached(pBar->value() == pBar->maximum());
    emit signal_firstReached(pBar->value() == pBar->minimum());
}

// Finds the next sheet that sticks out of the centred stack of whole sheets and sets the target
// that brings its outer edge to the edge of the stack. The movement is left to _slot_timerScroll.
// The second round of the loop is reached only by a call during a running scroll.
void CPagesView::_nextStack(bool bForward)
{
    QScrollBar* pBar = horizontalScrollBar();
    if (!pBar)
    {
        ASSERT(pBar);
        return;
    }
    const int nDir = bForward ? 1 : -1;
    for (int i = 0; i < 2; ++i)
    {
        const double dGap = _gap();
        const QSizeF szSheet = _sheetSize();
        const QRectF rcVisible = mapToScene(pagesArea(false)).boundingRect();
        // The number of whole sheets that fit: a visible width of 1000 with sheets of 300 and gaps
        // of 15 gives trunc(1015 / 315) = 3, a stack 930 wide.
        const double n = std::trunc((rcVisible.width() + dGap) / (szSheet.width() + dGap));
        QRectF rcStack(0, 0, (szSheet.width() + dGap) * n - dGap, szSheet.height());
        rcStack.moveCenter(rcVisible.center());
        // Half a sheet ahead in the first round, a full one in the second. A stack from 0 to 930
        // probes 150 to 1080 and so touches the fourth sheet, which runs from 945 to 1245.
        const QRectF rcProbe = rcStack.translated(szSheet.width() * (i + 1) * nDir / 2.0, 0);

        CPage* pFound = nullptr;
        const QList<QGraphicsItem*> lstItems = scene() ? scene()->items(rcProbe) : QList<QGraphicsItem*>();
        for (QGraphicsItem* pItem : lstItems)
        {
            auto* pPage = dynamic_cast<CPage*>(pItem);
            if (!pPage)
                continue;
            // Of the sheets touched, the furthest in the direction of travel is the one to bring
            // in.
            if (!pFound || (bForward ? pPage->x() > pFound->x() : pPage->x() < pFound->x()))
                pFound = pPage;
        }
        if (!pFound)
        {
            ASSERT(pFound);
            return;
        }
        const QRectF rcPage = pFound->sceneBoundingRect();
        // In the example 930 - 1245 = -315, one sheet and its gap. The sign is dropped, as nDir
        // gives the direction. The zoom in m11 turns scene units into pixels, so at 0.5 the bar
        // moves by 158.
        const double dDelta = std::trunc(bForward ? rcStack.right() - rcPage.right() : rcStack.left() - rcPage.left());
        const int nTarget = std::clamp(pBar->value() + int(std::lround(transform().m11() * std::abs(dDelta) * nDir)),
                                       pBar->minimum(), pBar->maximum());
        // A press while the scroll towards this sheet still runs reaches one sheet further. The target alone
        // does not tell it: the arrow behind, enabled by the first press, narrows the stack a little.
        const bool bPending = m_iScrollTarget >= 0 && (nTarget == m_iScrollTarget || pFound->number() == m_nTargetPage);
        // The second round takes what it finds, even the same sheet again.
        if (!bPending || i == 1)
        {
            m_iScrollTarget = nTarget;
            m_nTargetPage = pFound->number();
            break;
        }
    }
    // Also the case at either end of the strip, where the clamp holds the target at the bar's
    // limit.
    if (pBar->value() == m_iScrollTarget)
    {
        // Nothing to scroll: the strip is idle again.
        m_iScrollTarget = -1;
        _cnSysTimer(false);
        return;
    }
    // The arrow behind is enabled at once, without waiting for the first tick.
    if (bForward)
        emit signal_firstReached(false);
    else
        emit signal_lastReached(false);
    _cnSysTimer(true);
}

void CPagesView::_cnSysTimer(bool bOn)
{
    CAnimationTimer::follow(this, SLOT(_slot_timerScroll()), bOn, m_bClockConnected);
}

// Each tick covers half of what is left, so the strip slows down towards the target: 100 px go in
// steps of 50, 25, 13, 6, 3, 2 and 1.
void CPagesView::_slot_timerScroll()
{
    QScrollBar* pBar = horizontalScrollBar();
    if (!pBar)
    {
        ASSERT(pBar);
        return;
    }
    bool bFinish = true;
    if (m_iScrollTarget >= 0)
    {
        // Halves are rounded upwards, so with one px left to go backwards the step is floor(-0.5 +
        // 0.5) = 0; the branch below then sets the target directly.
        const int nStep = int(std::floor((m_iScrollTarget - pBar->value()) / 2.0 + 0.5));
        if (nStep != 0)
        {
            pBar->setValue(pBar->value() + nStep);
            bFinish = false;
        }
        else
            pBar->setValue(m_iScrollTarget);
    }
    else
        ASSERT(m_iScrollTarget >= 0);
    if (bFinish)
    {
        m_iScrollTarget = -1;
        _cnSysTimer(false);
    }
    // The last tick may leave the bar where it is, yet the frame has to be drawn once more without
    // the blur.
    viewport()->update();
    _emitEnds();
}

// Toggles the topmost picture under the point together with its copies and tells whether anything
// changed. A mask lying above is no viewer and is passed over, so a dimmed picture can be pressed
// too.
bool CPagesView::_pressAt(const QPointF& ptViewport)
{
    bool bChanged = false;
    const QList<QGraphicsItem*> lstItems = items(ptViewport.toPoint());
    for (QGraphicsItem* pItem : lstItems)
    {
        auto* pViewer = dynamic_cast<CImageViewer*>(pItem);
        if (!pViewer)
            continue;
        const QList<CImageViewer*> lstCopies = m_viewers.value(qint64(pViewer->imageId()));
        for (CImageViewer* pCopy : lstCopies)
        {
            pCopy->setSelected(!pCopy->isSelected());
            pCopy->update();
            bChanged = true;
        }
        break;
    }
    return bChanged;
}

// Presses end here and are not passed on to the scene. A double click counts as a second press and
// toggles the picture again.
bool CPagesView::viewportEvent(QEvent* pEvent)
{
    if (!pEvent)
    {
        ASSERT(pEvent);
        return false;
    }
    switch (pEvent->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    {
        auto* pMouse = dynamic_cast<QMouseEvent*>(pEvent);
        if (!pMouse || !scene())
        {
            ASSERT(pMouse && scene());
            return false;
        }
        if (_pressAt(pMouse->position()))
            emit signal_selectionChanged();
        pEvent->accept();
        QTimer::singleShot(0, viewport(), qOverload<>(&QWidget::update));
        return true;
    }
    case QEvent::Resize:
        // The sheet's scale and place are computed from the viewport's size, so a new size needs a
        // new layout.
        _resetScene();
        break;
    case QEvent::Wheel:
        // Turning the wheel towards the user goes forward. Unlike the arrows' slots, this does not
        // ask whether an arrow is visible.
        if (auto* pWheel = dynamic_cast<QWheelEvent*>(pEvent))
            _nextStack(pWheel->angleDelta().y() < 0);
        break;
    default:
        break;
    }
    return QGraphicsView::viewportEvent(pEvent);
}

// Draws a frame of shadow pictures around the sheet: four corners, then the sides tiled between
// them. rc is in the painter's pixels.
void CPagesView::drawShadow(QPainter* pPainter, const QRect& rc)
{
    CSettings& settings = CSettings::getInstance();
    const QPixmap top = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_TOP);
    const QPixmap bottom = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_BOTTOM);
    const QPixmap left = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_LEFT);
    const QPixmap right = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_RIGHT);
    const QPixmap topLeft = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_TOP_LEFT);
    const QPixmap topRight = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_TOP_RIGHT);
    const QPixmap bottomLeft = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_BOTTOM_LEFT);
    const QPixmap bottomRight = settings.pixmap(CSettings::IMG_VIEWER_SHADOW_BOTTOM_RIGHT);
    // The frame is 2 px smaller than sheet plus borders, so the right and bottom borders reach 2
    // px under the sheet. For a sheet 100 px wide at x 50 with borders of 8 the frame covers 42 to
    // 155, and the right border starts at 148, inside the sheet's 50 to 149.
    const QSize szFrame = rc.size() + QSize(left.width() + right.width(), top.height() + bottom.height()) - QSize(2, 2);
    const QRect rcFrame(rc.topLeft() - QPoint(left.width(), top.height()), szFrame);

    pPainter->drawPixmap(rcFrame.topLeft(), topLeft);
    pPainter->drawPixmap(rcFrame.right() + 1 - topRight.width(), rcFrame.top(), topRight);
    pPainter->drawPixmap(rcFrame.left(), rcFrame.bottom() + 1 - bottomLeft.height(), bottomLeft);
    pPainter->drawPixmap(rcFrame.right() + 1 - bottomRight.width(), rcFrame.bottom() + 1 - bottomRight.height(),
                         bottomRight);
    // On a sheet too small for its corners nothing is left between them, and the sides are not
    // drawn.
    const int nSideHeight = rcFrame.height() - topLeft.height() - bottomLeft.height();
    if (nSideHeight > 0)
    {
        pPainter->drawTiledPixmap(QRect(rcFrame.left(), rcFrame.top() + topLeft.height(), left.width(), nSideHeight),
                                  left);
        pPainter->drawTiledPixmap(
            QRect(rcFrame.right() + 1 - right.width(), rcFrame.top() + topRight.height(), right.width(), nSideHeight),
            right);
    }
    const int nTopWidth = rcFrame.width() - topLeft.width() - topRight.width();
    if (nTopWidth > 0)
    {
        pPainter->drawTiledPixmap(QRect(rcFrame.left() + topLeft.width(), rcFrame.top(), nTopWidth, top.height()), top);
        pPainter->drawTiledPixmap(
            QRect(rcFrame.left() + topLeft.width(), rcFrame.bottom() + 1 - bottom.height(), nTopWidth, bottom.height()),
            bottom);
    }
}

// Paints in layers: shadows, then the sheets with their cells and masks, then the captions, and at
// last the blur over all of it. Shadows and captions are placed in viewport pixels, so the zoom
// does not scale them.
void CPagesView::drawItems(QPainter* pPainter, int nItems, QGraphicsItem* pItems[],
                           const QStyleOptionGraphicsItem pOptions[])
{
    if (!pPainter || !pItems || !pOptions)
    {
        ASSERT(pPainter && pItems && pOptions);
        return;
    }
    // One off-screen picture per frame, drawn in the format the blur and the screen take as they are: no
    // conversion before the blur nor after it.
    QImage frame(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    QList<CPage*> lstPages;
    for (int i = 0; i < nItems; ++i)
    {
        auto* pPage = dynamic_cast<CPage*>(pItems[i]);
        if (!pPage)
            continue;
        lstPages.append(pPage);
        const QRect rcMapped = mapFromScene(pPage->sceneBoundingRect()).boundingRect();
        // All shadows are drawn before the first sheet, so a sheet hides the overlap and no shadow
        // falls on a neighbour.
        drawShadow(&painter, QRect(mapFromScene(pPage->scenePos()), rcMapped.size()));
    }
    // The items are in scene units and need the view's transform; it is reset afterwards for the
    // captions.
    painter.setTransform(pPainter->transform());
    QGraphicsView::drawItems(&painter, nItems, pItems, pOptions);
    painter.resetTransform();

    const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_103, QString()).value<QFont>();
    for (CPage* pPage : std::as_const(lstPages))
    {
        const QRect rcPage = mapFromScene(pPage->sceneBoundingRect()).boundingRect();
        // The caption takes the 20 px right below the sheet, the room that _resetScene added to
        // the scene's height.
        const QRect rcBand(rcPage.left(), rcPage.bottom() + 1, rcPage.width(), 20);
        const QPixmap caption =
            g_getTextPixmap(rcBand.width(), tr("Страница %1 из %2").arg(pPage->number()).arg(m_iPageCount), font,
                            Qt::ElideRight, Qt::white, Qt::transparent, 3, Qt::AlignCenter);
        if (caption.isNull())
            continue;
        const QSize szCaption = caption.deviceIndependentSize().toSize();
        painter.drawPixmap(rcBand.left() + (rcBand.width() - szCaption.width()) / 2,
                           rcBand.bottom() + 1 - szCaption.height(), caption);
    }
    // The painter has to let go of the image before the blur changes its pixels.
    painter.end();

    // The frame is already in viewport pixels, so the view's transform must not be applied a
    // second time.
    pPainter->resetTransform();
    const int nDistance = pageScrollDistance();
    // One step of blur for each 6 px still to go, up to 9: 30 px give 5, and 54 px or more give 9.
    // The sign follows the direction of the scroll.
    if (nDistance != 0)
        g_blurImage(&frame, std::clamp(nDistance / 6, -9, 9), 0);
    pPainter->drawImage(0, 0, frame);
}
} // namespace PRINT
