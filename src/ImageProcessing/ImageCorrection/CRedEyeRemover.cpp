/*
 * Turns rectangles dragged on the view into corrected pieces of the picture and paints them over
 * it. Mouse events arrive through slot_RemoteEvent and shape m_rectSelection; a release in
 * automatic mode, or pb_Correct, copies that into m_rectCorrect, which correct() takes when
 * makePreview runs. correct() works on the image prepare() stored, so prepare() has to come first,
 * and hands its patch to addToUndo. onPaint and filter both draw through paintImages.
 * m_listPatches and m_listPatchRects are parallel lists: entry i of one belongs to entry i of the
 * other, and they change together under m_mutex.
 */
#include "ImageCorrection/CRedEyeRemover.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "FilterImages.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CRedEyeDetector.h"
#include "ImageCorrection/ViewOverlays.h"
#include "Items/CImageItem.h"
#include "Settings/CSettings.h"
#include "resources/Resources.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Object names of the panel's controls. changeParam and setGUISettings choose their branch by
// comparing with them, so a control renamed in the panel has to be renamed here too.
const char* const g_szUndo = "pb_Cancel";
const char* const g_szUndo2 = "pb_Cancel_2";
const char* const g_szCorrect = "pb_Correct";
const char* const g_szAuto = "rb_Auto";
const char* const g_szPages = "stackedWidget";
// Hit squares of the corners, in view pixels.
constexpr double c_fHitSide = 10;
// The smallest rectangle greyed by hand.
constexpr int c_nManualMinWidth = 10;
constexpr int c_nManualMinHeight = 5;

// A dragged rectangle whose corner passed the opposite edge, with its edges swapped: the corners stay where
// the user put them. Qt 6's QRect::normalized moves both swapped edges in by one pixel, so a selection would
// shrink at every flip.
QRect normalizedRect(const QRect& rect)
{
    int nLeft = rect.left(), nRight = rect.right(), nTop = rect.top(), nBottom = rect.bottom();
    // A width is right - left + 1, so only a negative width is swapped: left 10 and right 4 become
    // 4 to 10, while right == left - 1 is width 0 and stays empty.
    if (nRight < nLeft - 1)
        std::swap(nLeft, nRight);
    if (nBottom < nTop - 1)
        std::swap(nTop, nBottom);
    return QRect(QPoint(nLeft, nTop), QPoint(nRight, nBottom));
}

qint64 area(const QRect& rect)
{
    // Each factor is widened before the multiplication; widening the product would come after an
    // int overflow.
    return qint64(rect.width()) * qint64(rect.height());
}
} // namespace

CRedEyeRemover::CRedEyeRemover(QLM::CMD_IDS id, QObject* pParent)
    : CQAbstractImageFilter(id, pParent), m_pTimer(std::make_unique<QTimer>())
{
    m_pixHandle = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_SMALL);
    m_pixHandleHover = CSettings::getInstance().pixmap(CSettings::IMG_GIZMO_BIG);
    m_pTimer->setInterval(30);
    VERIFY(g_connect(m_pTimer.get(), SIGNAL(timeout()), this, SLOT(slot_Timer())));
}

CRedEyeRemover::~CRedEyeRemover() = default;

QString CRedEyeRemover::name()
{
    return tr("Устранение красных глаз");
}

QIODevice* CRedEyeRemover::uiFile()
{
    // The file object is made on the first call and kept by this filter, so callers get a pointer
    // they do not own.
    if (!m_pUiFile)
    {
        g_initResources();
        m_pUiFile = std::make_unique<QFile>(QStringLiteral(":/FiltersUI/redeye.ui"));
    }
    return m_pUiFile.get();
}

void CRedEyeRemover::setOKEnabled(bool bEnabled)
{
    CQAbstractImageFilter::setOKEnabled(bEnabled);
    if (m_pButtonOK2)
        m_pButtonOK2->setEnabled(bEnabled);
}

void CRedEyeRemover::setQWidget(QWidget* pPanel)
{
    CQAbstractImageFilter::setQWidget(pPanel);
    m_pPanel = pPanel;
    // Looked up before setOKEnabled below, which then disables both OK buttons. With no panel the
    // pointer is null and setOKEnabled skips it.
    m_pButtonOK2 = pPanel ? pPanel->findChild<QWidget*>(QStringLiteral("ButtonOK_2")) : nullptr;
    setOKEnabled(false);
}

bool CRedEyeRemover::hasChanges()
{
    QMutexLocker locker(&m_mutex);
    // A rectangle still waiting for correct() counts as a change, although no patch exists for it
    // yet.
    return !m_rectCorrect.isEmpty() || !m_listPatches.isEmpty();
}

bool CRedEyeRemover::hasPatches()
{
    QMutexLocker locker(&m_mutex);
    return !m_listPatches.isEmpty();
}

bool CRedEyeRemover::setupGUI()
{
    m_rectSelection = QRect();
    m_eMoveType = MOVE_NONE;
    m_bNewSelection = false;
    const QList<TIfaceContainer<CImageItem>> lstImages = images();
    if (lstImages.isEmpty() || lstImages.first().isEmpty())
        ASSERT(0);
    else
    {
        TIfaceContainer<CImageItem> first = lstImages.first();
        m_sizeImage = first->size();
    }
    // Sets the size that filter() compares with and that the mouse code clamps to, and with it the
    // pixel budget of addToUndo.
    setPictureSizeForTest(m_sizeImage);
    emit signal_WantSetupControll(QLatin1String(g_szUndo));
    emit signal_WantSetupControll(QLatin1String(g_szUndo2));
    emit signal_RemoteCommand(QLM::RC_ZOOM, QVariant(0.0));
    return false;
}

void CRedEyeRemover::setGUISettings(QObject* pControl)
{
    if (!pControl)
        return;
    const QString strName = pControl->objectName();
    if (strName == QLatin1String(g_szPages))
    {
        // Page 1 goes with the manual mode, page 0 with the automatic one.
        if (auto* pPages = qobject_cast<QStackedWidget*>(pControl))
            pPages->setCurrentIndex(isManual() ? 1 : 0);
    }
    else if (strName == QLatin1String(g_szUndo) || strName == QLatin1String(g_szUndo2))
    {
        const bool bPatches = hasPatches();
        if (auto* pWidget = qobject_cast<QWidget*>(pControl))
            pWidget->setEnabled(bPatches);
        setOKEnabled(bPatches);
    }
}

bool CRedEyeRemover::undo()
{
    QMutexLocker locker(&m_mutex);
    // Lists of different length no longer pair up, so nothing is removed.
    if (m_listPatches.isEmpty() || m_listPatches.size() != m_listPatchRects.size())
        return false;
    m_rectSelection = QRect();
    m_listPatches.removeLast();
    // A patch is as large as its rectangle, so the rectangle's area is exactly what addToUndo
    // added for it. A folded front patch goes in one step, with all the corrections it holds.
    m_nCurUndoWeight -= area(m_listPatchRects.takeLast());
    ASSERT(m_nCurUndoWeight >= 0);
    return true;
}

bool CRedEyeRemover::changeParam(QString strName, QVariant value)
{
    if (strName == QLatin1String(g_szUndo) || strName == QLatin1String(g_szUndo2))
    {
        // undo() releases the mutex before it returns, so the signals below go out without it.
        if (undo())
        {
            emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
            if (!hasPatches())
            {
                emit signal_WantSetupControll(QLatin1String(g_szUndo));
                emit signal_WantSetupControll(QLatin1String(g_szUndo2));
            }
        }
        setOKEnabled(hasPatches());
        return false;
    }
    if (strName == QLatin1String(g_szCorrect))
    {
        QMutexLocker locker(&m_mutex);
        // The selection stays in place, so the manual ellipse can be moved on and corrected again.
        // The answer is true only when there is something to correct.
        m_rectCorrect = normalizedRect(m_rectSelection);
        return !m_rectCorrect.isEmpty();
    }
    if (strName == QLatin1String(g_szAuto))
    {
        {
            // The scope ends the lock before the signals, so it is not held while their slots run.
            QMutexLocker locker(&m_mutex);
            // The value 0 of the automatic button means manual mode; anything else is automatic.
            m_bManual = value.toInt() == 0;
        }
        emit signal_WantSetupControll(QLatin1String(g_szPages));
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        return false;
    }
    return false;
}

int CRedEyeRemover::prepare(CFIBitmap* pPicture)
{
    QMutexLocker locker(&m_mutex);
    m_pSourceBitmap = TIfaceContainer<CFIBitmap>(pPicture);
    // A null picture gives a null image, on which correct() stops without making a patch.
    m_imgSource = pPicture ? pPicture->toQImage(true) : QImage();
    return QLM::REZ_OK;
}

void CRedEyeRemover::makePreview(QImage* /*pSource*/, QImage* /*pDestination*/, QRectF /*rect*/)
{
    // The undo buttons are set up again after the correction, because their state depends on
    // whether a patch now exists.
    correct();
    emit signal_WantSetupControll(QLatin1String(g_szUndo));
    emit signal_WantSetupControll(QLatin1String(g_szUndo2));
}

void CRedEyeRemover::correct()
{
    QImage source;
    QRect c;
    bool bManual = false;
    {
        QMutexLocker locker(&m_mutex);
        // Copying a QImage only shares its pixels, so the lock is held briefly and the slow work
        // below runs without it.
        source = m_imgSource;
        c = m_rectCorrect;
        bManual = m_bManual;
        // The rectangle is corrected once: the processor also asks for previews when the view scrolls or
        // zooms, and each of them would otherwise add the same correction again as another undo step.
        m_rectCorrect = QRect();
    }
    if (source.isNull() || c.isEmpty())
        return;

    QImage patch(c.size(), QImage::Format_ARGB32);
    patch.fill(0);
    {
        // The block ends the painter before the patch's pixels are read and written directly
        // further down.
        QPainter painter(&patch);
        // Source mode copies the pixels with their alpha instead of blending them with the empty
        // patch.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(QPoint(0, 0), c.size()), source, c);
        // Earlier patches have to blend again: the transparent gaps of a folded one would erase
        // the picture in Source mode.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Moves picture coordinates to patch coordinates: with c at (100, 50), an earlier patch at
        // (110, 60) lands at (10, 10).
        painter.translate(-c.topLeft());
        // The correction starts from what the user sees, earlier patches included, so correcting
        // an overlapping area builds on them instead of bringing red pixels back.
        paintImages(&painter);
    }

    if (!bManual)
    {
        CRedEyeDetector detector;
        // No patch is stored when the detector reports nothing, so undo gets no empty step.
        if (detector.run(&patch) <= 0)
            return;
    }
    else
    {
        const int w = c.width(), h = c.height();
        // The pending rectangle was already cleared above, so one that is too small is dropped and
        // not tried again.
        if (w < c_nManualMinWidth || h < c_nManualMinHeight)
            return;
        try
        {
            cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
            // Sets the mask to 1 inside the inscribed ellipse. For 20 x 10 the centre is (10, 5)
            // and the half axes are 10 and 5.
            cv::ellipse(mask, cv::Point(w / 2, h / 2), cv::Size(w / 2, h / 2), 0, 0, 360, cv::Scalar(1), cv::FILLED,
                        cv::LINE_8, 0);
            for (int y = 0; y < h; ++y)
            {
                // Row starts are fetched separately for the mask and the patch, since their rows
                // differ in length: one byte a pixel against four.
                const uchar* pMask = mask.ptr<uchar>(y);
                uchar* p = patch.scanLine(y);
                for (int x = 0; x < w; ++x, p += 4)
                    if (pMask[x])
                        p[0] = p[1] = p[2] = std::min({p[0], p[1], p[2]});
            }
        }
        catch (const cv::Exception& e)
        {
            LOG(1, "CRedEyeRemover::correct: %s", e.what());
            return;
        }
    }
    addToUndo(patch, c);
}

void CRedEyeRemover::paintImages(QPainter* pPainter)
{
    if (!pPainter)
        return;
    // Called from the GUI thread for the view and from the worker by correct() and filter(), so
    // the lists must not change during the loop.
    QMutexLocker locker(&m_mutex);
    if (m_listPatches.size() != m_listPatchRects.size())
    {
        ASSERT(0);
        return;
    }
    for (int i = 0; i < m_listPatches.size(); ++i)
        pPainter->drawImage(m_listPatchRects[i].topLeft(), m_listPatches[i]);
}

void CRedEyeRemover::addToUndo(QImage& patch, QRect rect)
{
    QMutexLocker locker(&m_mutex);
    const qint64 b = qint64(patch.width()) * qint64(patch.height());
    // Keeps the stored pixels within the budget by folding old patches into one. Overlaps then
    // count once: in a 100 x 100 picture (budget 10000), two 90 x 55 patches on the same spot
    // weigh 9900, and a new 20 x 20 one makes 10300. Folded they weigh 4950, and with the new
    // patch 5350.
    if (m_nMaxUndoWeight > 0 && m_nCurUndoWeight + b > m_nMaxUndoWeight)
    {
        // Not negative as long as the patch is no larger than the picture the budget came from.
        const qint64 nNeeded = m_nMaxUndoWeight - b;
        ASSERT(nNeeded >= 0);
        const QList<QRect> lstRects = m_listPatchRects;
        QRect united;
        int k = 0;
        while (k < lstRects.size())
        {
            // The bounding rectangle grows from the oldest patch on, so the steps most recently
            // made are the last to be folded.
            united = united.united(lstRects[k]);
            ++k;
            if (area(united) >= nNeeded)
                break;
        }
        // The folded image holds every pixel of the bounding rectangle, gaps included, so that
        // whole area is its weight.
        m_nCurUndoWeight = area(united);
        bool bFoldNew = false;
        // Two 100 x 50 patches covering a 100 x 100 picture fold to 10000, which leaves no room
        // for 400 more. The new patch then goes into the same image and the weight stays 10000.
        if (m_nCurUndoWeight + b > m_nMaxUndoWeight)
        {
            // The new patch folds in as well. So do the patches between the folded ones and it: painted
            // before it in the front patch and over it afterwards, they would hide the new correction.
            while (k < lstRects.size())
                united = united.united(lstRects[k++]);
            united = united.united(rect);
            m_nCurUndoWeight = area(united);
            bFoldNew = true;
        }
        QImage folded(united.size(), QImage::Format_ARGB32);
        folded.fill(c_nFoldFill);
        qDebug() << "CRedEyeRemover::addToUndo deleted " << k << " steps";
        {
            // The painter has to be finished before the image is put into the list, hence the
            // block.
            QPainter painter(&folded);
            for (int i = 0; i < k; ++i)
            {
                const QRect r = m_listPatchRects.takeFirst();
                const QImage image = m_listPatches.takeFirst();
                // Drawn oldest first, so later corrections cover earlier ones as they did before.
                // Positions are relative to the folded corner: (15, 40) within a fold at (10, 20)
                // is drawn at (5, 20).
                painter.drawImage(r.topLeft() - united.topLeft(), image);
            }
            if (bFoldNew)
                painter.drawImage(rect.topLeft() - united.topLeft(), patch);
        }
        // The fold holds the oldest corrections, so it goes to the front, where paintImages draws
        // it first.
        m_listPatchRects.prepend(united);
        m_listPatches.prepend(folded);
        // The new patch is already inside the fold and its area; appending it would draw and count
        // it twice.
        if (bFoldNew)
            return;
    }
    m_nCurUndoWeight += b;
    m_listPatches.append(patch);
    m_listPatchRects.append(rect);
}

QLM::RESULTS CRedEyeRemover::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    if (!pSource || !pDestination || pSource->isEmpty())
    {
        ASSERT(pSource && pDestination);
        return QLM::RESULTS(1);
    }
    if (pSource->size() != m_sizeImage)
    {
        // The patches were made on the first picture; at their places in another one they would paint
        // pieces of that picture over it.
        LOG(1, "CRedEyeRemover::filter: a %dx%d picture is not the %dx%d one the patches were made on; skipped",
            pSource->width(), pSource->height(), m_sizeImage.width(), m_sizeImage.height());
        return QLM::RESULTS(1);
    }
    // The destination must have the source's size before the matrices are taken, as one region is
    // used on both.
    if (pDestination->size() != pSource->size())
        pDestination->changeSize(pSource->size());
    // The whole pixel with its alpha: a fresh destination has none of its own to keep.
    const cv::Mat source = pSource->toMat();
    cv::Mat target = pDestination->toMat();
    // OpenCV throws on a region that reaches outside the matrix, so the rectangle is cut to the
    // picture first.
    const QRect clipped = rect.intersected(QRect(QPoint(0, 0), pSource->size()));
    if (!clipped.isEmpty())
    {
        const cv::Rect roi(clipped.x(), clipped.y(), clipped.width(), clipped.height());
        cv::Mat region = target(roi);
        // region is only a view into target; with equal size and type copyTo writes through it
        // into the destination's pixels.
        source(roi).copyTo(region);
    }
    QImage image = pDestination->toQImage(true);
    QPainter painter(&image);
    // Patches are drawn at their picture positions and are not limited to rect.
    paintImages(&painter);
    painter.end();
    return QLM::REZ_OK;
}

QPointF CRedEyeRemover::handlePos(int nHandle) const
{
    const QRect& r = m_rectSelection;
    switch (nHandle)
    {
    case MOVE_TOPLEFT:
        return QPointF(r.left(), r.top());
    case MOVE_TOPRIGHT:
        // QRect's right and bottom are the last pixels inside, so the outer edge is one further:
        // left 10 and width 20 give right 29 and a handle at 30.
        return QPointF(r.right() + 1, r.top());
    case MOVE_BOTTOMLEFT:
        return QPointF(r.left(), r.bottom() + 1);
    case MOVE_BOTTOMRIGHT:
        return QPointF(r.right() + 1, r.bottom() + 1);
    default:
        return QPointF(0, 0);
    }
}

void CRedEyeRemover::clampToImage(QPointF& point) const
{
    // Without a picture there is no valid pixel, so the point goes to the origin instead of to -1.
    if (m_sizeImage.width() <= 0 || m_sizeImage.height() <= 0)
    {
        point = QPointF(0, 0);
        return;
    }
    if (point.x() < 0)
        point.setX(0);
    else if (point.x() >= m_sizeImage.width())
        point.setX(m_sizeImage.width() - 1);
    if (point.y() < 0)
        point.setY(0);
    else if (point.y() >= m_sizeImage.height())
        point.setY(m_sizeImage.height() - 1);
}

int CRedEyeRemover::hitHalfSide() const
{
    const double s = m_transform.m11();
    // m11 is the horizontal zoom: at 2 the result is 5 picture pixels, at 0.1 it is 100, and at 20
    // the 0.5 is raised to 1. The cap keeps the conversion to int in range at tiny zooms.
    const double c = s > 0 ? std::min(c_fHitSide / s, 1e6) : 1;
    return std::max(int(c), 1);
}

int CRedEyeRemover::cornerAt(const QPoint& point) const
{
    const int c = hitHalfSide();
    const QRect& r = m_rectSelection;
    const QPoint corners[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    const int codes[4] = {MOVE_TOPLEFT, MOVE_TOPRIGHT, MOVE_BOTTOMLEFT, MOVE_BOTTOMRIGHT};
    // The first match wins, so where the squares of a small selection overlap the top left corner
    // is taken.
    for (int i = 0; i < 4; ++i)
    {
        QRect square(0, 0, 2 * c, 2 * c);
        square.moveCenter(corners[i]);
        if (square.contains(point))
            return codes[i];
    }
    return 0;
}

void CRedEyeRemover::slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload)
{
    switch (id)
    {
    case QLM::RE_PAINT:
        onPaint(g_eventPointer<QPainter>(payload));
        break;
    case QLM::RE_MOUSE_PRESS:
        onMousePress(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_RELEASE:
        onMouseRelease(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_MOUSE_MOVE:
        onMouseMove(g_eventPointer<QGraphicsSceneMouseEvent>(payload));
        break;
    case QLM::RE_TRANSFORM_CHANGED:
        // The zoom has to be current here because hitHalfSide reads it for the next press or
        // hover.
        if (payload.canConvert<QTransform>())
            m_transform = payload.value<QTransform>();
        break;
    default:
        break;
    }
}

void CRedEyeRemover::onMousePress(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    const QPoint p = pEvent->scenePos().toPoint();
    pEvent->accept();
    // A further press during a drag is accepted but leaves that drag as it is.
    if (m_eMoveType != MOVE_NONE)
        return;
    if (m_rectSelection.isEmpty())
    {
        QPointF start = pEvent->scenePos();
        clampToImage(start);
        // All four corners of this single pixel coincide, so a press inside the picture grabs
        // MOVE_TOPLEFT below; onMouseMove turns that into the right corner once the drag crosses
        // over.
        m_rectSelection = QRect(int(start.x()), int(start.y()), 1, 1);
    }
    // Corners are tested before the inside, because their hit squares reach into the selection and
    // would otherwise start a move.
    const int nCorner = cornerAt(p);
    if (nCorner != 0)
    {
        m_eMoveType = EMoveType(nCorner);
        static const char* const names[4] = {"topLeft = ", "topRight = ", "bottomLeft = ", "bottomRight = "};
        qDebug() << names[nCorner - MOVE_TOPLEFT] << p;
    }
    else if (m_rectSelection.contains(p))
    {
        m_eMoveType = MOVE_ALL;
        qDebug() << "move = " << p;
    }
    else
    {
        // A press away from the selection replaces it. Which corner is dragged is still open, so
        // the mode stays MOVE_NONE until onMouseMove sees a direction.
        m_bNewSelection = true;
        m_rectSelection = QRect(p, QSize(1, 1));
        m_eMoveType = MOVE_NONE;
        qDebug() << "new = " << p;
    }
    m_ptLast = pEvent->scenePos();
}

void CRedEyeRemover::onHover(QGraphicsSceneMouseEvent* pEvent)
{
    QWidget* pWidget = pEvent->widget();
    if (!pWidget)
        return;
    const QPoint p = pEvent->scenePos().toPoint();
    if (m_rectSelection.isNull())
    {
        m_nHoverHandle = m_nAnimHandle = 0;
        pWidget->setCursor(CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_121));
        return;
    }
    const int nCorner = cornerAt(p);
    if (nCorner != 0)
    {
        pWidget->setCursor(Qt::PointingHandCursor);
        // The animation starts only when the corner changes, not on each move within the same hit
        // square.
        if (m_nHoverHandle != nCorner)
        {
            m_nHoverHandle = nCorner;
            m_nAnimDir = 1;
            m_pTimer->start();
        }
    }
    else
    {
        if (m_nHoverHandle != 0)
        {
            m_nHoverHandle = 0;
            m_nAnimDir = -1;
            m_pTimer->start();
        }
        pWidget->setCursor(CSettings::getInstance().cursor(
            m_rectSelection.contains(p) ? CSettings::SETTING_CURSOR_119 : CSettings::SETTING_CURSOR_121));
    }
    // Keeps the last corner after the pointer has left it, since slot_Timer needs its position
    // while the handle shrinks back.
    if (m_nHoverHandle != 0)
        m_nAnimHandle = m_nHoverHandle;
}

void CRedEyeRemover::onMouseMove(QGraphicsSceneMouseEvent* pEvent)
{
    if (!pEvent)
        return;
    QPointF q = pEvent->scenePos();
    if (m_eMoveType == MOVE_NONE)
    {
        onHover(pEvent);
        if (!m_bNewSelection)
            return;
        // The direction needs a difference on both axes. After a press at (50, 50), (60, 50) still
        // waits, and (60, 45) lies right and above and gives MOVE_TOPRIGHT.
        if (q.x() == m_ptLast.x() || q.y() == m_ptLast.y())
            return;
        const bool bRight = q.x() >= m_ptLast.x(), bBelow = q.y() >= m_ptLast.y();
        if (bRight && bBelow)
            m_eMoveType = MOVE_BOTTOMRIGHT;
        else if (!bRight && !bBelow)
            m_eMoveType = MOVE_TOPLEFT;
        else if (bRight)
            m_eMoveType = MOVE_TOPRIGHT;
        else
            m_eMoveType = MOVE_BOTTOMLEFT;
        ASSERT(m_eMoveType != MOVE_NONE);
        if (QWidget* pWidget = pEvent->widget())
            pWidget->setCursor(Qt::PointingHandCursor);
        m_nAnimHandle = m_eMoveType;
        m_nAnimDir = 1;
        m_pTimer->start();
        m_bNewSelection = false;
        qDebug() << "curren point " << int(m_eMoveType);
    }
    pEvent->accept();
    // Only MOVE_ALL uses the step; a corner takes the clamped pointer position itself.
    const QPointF d = q - m_ptLast;
    if (d.isNull())
        return;
    QRect r = m_rectSelection;
    QPointF clamped = q;
    clampToImage(clamped);
    const QPoint corner = clamped.toPoint();
    switch (m_eMoveType)
    {
    case MOVE_TOPLEFT:
        r.setTopLeft(corner);
        break;
    case MOVE_TOPRIGHT:
        r.setTopRight(corner);
        break;
    case MOVE_BOTTOMLEFT:
        r.setBottomLeft(corner);
        break;
    case MOVE_BOTTOMRIGHT:
        r.setBottomRight(corner);
        break;
    case MOVE_ALL:
        r.translate(d.toPoint());
        break;
    default:
        break;
    }
    m_ptLast = q;
    updateSelection(r);
    // A corner dragged past the opposite edge becomes that edge's corner: top 30 over bottom 20 is
    // height -9, so MOVE_TOPLEFT turns into MOVE_BOTTOMLEFT. This has to be read before
    // normalizedRect below swaps the edges and hides the crossing.
    if (m_rectSelection.height() < 1)
    {
        static const EMoveType flipped[4] = {MOVE_BOTTOMLEFT, MOVE_BOTTOMRIGHT, MOVE_TOPLEFT, MOVE_TOPRIGHT};
        if (m_eMoveType >= MOVE_TOPLEFT && m_eMoveType <= MOVE_BOTTOMRIGHT)
        {
            m_eMoveType = flipped[m_eMoveType - MOVE_TOPLEFT];
            m_nAnimHandle = m_eMoveType;
        }
    }
    // Works on the code the height check may just have changed, so crossing both edges leads from
    // top left to bottom right.
    if (m_rectSelection.width() < 1)
    {
        static const EMoveType flipped[4] = {MOVE_TOPRIGHT, MOVE_TOPLEFT, MOVE_BOTTOMRIGHT, MOVE_BOTTOMLEFT};
        if (m_eMoveType >= MOVE_TOPLEFT && m_eMoveType <= MOVE_BOTTOMRIGHT)
        {
            m_eMoveType = flipped[m_eMoveType - MOVE_TOPLEFT];
            m_nAnimHandle = m_eMoveType;
        }
    }
    m_rectSelection = normalizedRect(m_rectSelection);
    emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CRedEyeRemover::updateSelection(QRect rect)
{
    // The limits are read from an ordered copy, but the rectangle is stored with its edges as
    // dragged, because onMouseMove still needs the sign of its size.
    const QRect n = normalizedRect(rect);
    const int w = m_sizeImage.width(), h = m_sizeImage.height();
    if (n.width() > w)
        rect.setWidth(w);
    if (n.height() > h)
        rect.setHeight(h);
    if (n.left() < 0)
        rect.translate(-n.left(), 0);
    if (n.top() < 0)
        rect.translate(0, -n.top());
    // The selection is shifted, not cut, so moving it against the border keeps its size: in a
    // picture 100 wide, 80 to 109 moves by -10 to 70 to 99.
    if (n.right() >= w)
        rect.translate(-(n.right() - w + 1), 0);
    if (n.bottom() >= h)
        rect.translate(0, -(n.bottom() - h + 1));
    m_rectSelection = rect;
}

void CRedEyeRemover::onMouseRelease(QGraphicsSceneMouseEvent* /*pEvent*/)
{
    bool bCorrect = false;
    {
        QMutexLocker locker(&m_mutex);
        m_eMoveType = MOVE_NONE;
        m_bNewSelection = false;
        const QRect picture(QPoint(0, 0), m_sizeImage);
        // A selection begun outside the picture may still reach over its border; correct() would
        // otherwise get an area without pixels.
        if (!picture.contains(m_rectSelection))
        {
            m_rectSelection = m_rectSelection.intersected(picture);
            // The mutex is held here but is recursive, so a slot that comes back into this filter
            // on the same thread does not block.
            emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
        }
        if (!m_bManual)
        {
            const QRect n = normalizedRect(m_rectSelection);
            if (!n.isEmpty())
            {
                m_rectCorrect = n;
                // Cleared once handed over, so the next press starts a fresh selection.
                m_rectSelection = QRect();
            }
            bCorrect = !m_rectCorrect.isEmpty();
        }
    }
    if (bCorrect)
    {
        // Sent after the lock is released, since correct() on the worker needs the mutex to take
        // the rectangle.
        emit signal_RemoteCommand(QLM::RC_PARAMS_CHANGED, QVariant());
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
    }
    if (m_nAnimHandle != 0)
    {
        m_nAnimDir = -1;
        m_pTimer->start();
    }
}

void CRedEyeRemover::slot_Timer()
{
    const QRectF area = g_stepHandleAnimation(*m_pTimer, m_nAnimPhase, m_nAnimDir, c_nPhases, m_nAnimHandle, 0,
                                              handlePos(m_nAnimHandle), m_pixHandleHover.size());
    // A known area limits the repaint to the handle; an empty one asks for the general update.
    if (!area.isEmpty())
        emit signal_RemoteCommand(QLM::RC_UPDATE_VIEW_RECT, QVariant(area));
    else
        emit signal_RemoteCommand(QLM::RC_UPDATE_RECT, QVariant());
}

void CRedEyeRemover::onPaint(QPainter* pPainter)
{
    if (!pPainter || m_sizeImage.isEmpty())
        return;
    // Patches come first so that the outline and handles lie on top of them.
    paintImages(pPainter);
    if (normalizedRect(m_rectSelection).isEmpty())
        return;
    pPainter->save();
    QPen pen(Qt::white);
    // A cosmetic pen stays one view pixel wide at any zoom.
    pen.setCosmetic(true);
    pen.setWidth(1);
    pPainter->setPen(pen);
    pPainter->setBrush(Qt::NoBrush);
    pPainter->setRenderHint(QPainter::Antialiasing, true);
    // The painter's transform is kept, so the corner hit squares match the zoom last drawn.
    m_transform = pPainter->worldTransform();
    const double s = m_transform.m11();
    if (isManual())
        pPainter->drawEllipse(m_rectSelection);
    else
        pPainter->drawRect(m_rectSelection);
    // The order must follow the codes 5 to 8, because the active handle is passed below as an
    // index, its code minus 5. Without an active handle that index is -5 and matches no point.
    const QPolygonF points(
        {handlePos(MOVE_TOPLEFT), handlePos(MOVE_TOPRIGHT), handlePos(MOVE_BOTTOMLEFT), handlePos(MOVE_BOTTOMRIGHT)});
    g_drawHandles(pPainter, m_nAnimPhase, c_nPhases, s, m_pixHandle, m_pixHandleHover, points,
                  m_nAnimHandle - MOVE_TOPLEFT);
    pPainter->restore();
}

// ---- State, for tests ----

QRect CRedEyeRemover::correctionRect()
{
    QMutexLocker locker(&m_mutex);
    return m_rectCorrect;
}

bool CRedEyeRemover::isManual()
{
    QMutexLocker locker(&m_mutex);
    return m_bManual;
}

QList<QImage> CRedEyeRemover::patches()
{
    QMutexLocker locker(&m_mutex);
    return m_listPatches;
}

QList<QRect> CRedEyeRemover::patchRects()
{
    QMutexLocker locker(&m_mutex);
    return m_listPatchRects;
}

qint64 CRedEyeRemover::undoWeight()
{
    QMutexLocker locker(&m_mutex);
    return m_nCurUndoWeight;
}

qint64 CRedEyeRemover::undoBudget()
{
    QMutexLocker locker(&m_mutex);
    return m_nMaxUndoWeight;
}

void CRedEyeRemover::setPictureSizeForTest(const QSize& size)
{
    m_sizeImage = size;
    QMutexLocker locker(&m_mutex);
    // No picture leaves the budget at 0, no limit.
    m_nMaxUndoWeight = size.isEmpty() ? 0 : area(QRect(QPoint(0, 0), size));
}

void CRedEyeRemover::setPatchesForTest(const QList<QImage>& lstPatches, const QList<QRect>& lstRects)
{
    QMutexLocker locker(&m_mutex);
    // The weight is not counted anew here and stays at its earlier value.
    m_listPatches = lstPatches;
    m_listPatchRects = lstRects;
}
