/*
 * Draws the frame and handles laid over a picture view, advances the handles' hover animation and
 * tests a quadrilateral's shape. The functions keep no state: phase, animated handle and timer
 * belong to the caller, who passes the phase that g_stepHandleAnimation updates on to
 * g_drawHandles.
 */
#include "ImageCorrection/ViewOverlays.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

void drawPreviewFrame(QPainter* pPainter, const QRectF& rect)
{
    if (!pPainter)
        return;
    pPainter->save();
    QPen pen(QColor(255, 255, 255, 255));
    pen.setCosmetic(true);
    pen.setWidth(3);
    pPainter->setPen(pen);
    pPainter->setBrush(Qt::NoBrush);
    // XOR with white inverts what lies beneath, so the frame shows on light and dark content;
    // antialiasing would blend the edges.
    pPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    pPainter->setRenderHint(QPainter::Antialiasing, false);
    pPainter->drawRect(rect);
    pPainter->restore();
}

void g_drawHandles(QPainter* pPainter, int nPhase, int nPhases, double dScale, const QPixmap& pixNormal,
                   const QPixmap& pixHover, const QPolygonF& points, int nHover)
{
    if (!pPainter || dScale == 0)
        return;
    pPainter->save();
    pPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    double f = 1;
    if (nPhase != 0 && nPhase != nPhases && nPhases != 0 && pixNormal.width() != 0)
    {
        const double r = double(pixHover.width()) / double(pixNormal.width());
        // Early phases shrink the hover pixmap to near normal size. With widths 10 and 20 and four
        // phases, phase 1 gives f = 1.75 and a drawn width of 11.4, phase 3 gives 16.
        f = (r - 1) * (nPhases - nPhase) / nPhases + 1;
    }
    for (int i = 0; i < points.size(); ++i)
    {
        const bool bHover = i == nHover;
        const QPixmap& pix = bHover ? pixHover : pixNormal;
        const double fScale = bHover ? 1 / (f * dScale) : 1 / dScale;
        pPainter->translate(points[i]);
        pPainter->scale(fScale, fScale);
        pPainter->drawPixmap(int(-pix.width() / 2.0), int(-pix.height() / 2.0), pix);
        pPainter->scale(1 / fScale, 1 / fScale);
        pPainter->translate(-points[i]);
    }
    pPainter->restore();
}

QRectF g_stepHandleAnimation(QTimer& timer, int& nPhase, int nDir, int nPhases, int& nAnimHandle, int nNone,
                             const QPointF& ptHandle, const QSizeF& sizeHover)
{
    nPhase += nDir;
    // Saved first, because a finished backward run resets nAnimHandle.
    const int nHandle = nAnimHandle;
    if (nPhase <= 0 && nDir < 0)
    {
        timer.stop();
        nPhase = 0;
        nAnimHandle = nNone;
    }
    else if (nPhase >= nPhases && nDir > 0)
    {
        timer.stop();
        nPhase = nPhases;
    }
    // The step that reaches either end has stopped the timer, so it returns an empty rectangle
    // too.
    if (nHandle == nNone || !timer.isActive())
        return QRectF();
    return QRectF(ptHandle - QPointF(sizeHover.width() / 2, sizeHover.height() / 2), sizeHover);
}

// A quad is concave when one corner lies in the triangle of the other three, as (2,2) does among
// (0,0), (10,0) and (0,10).
bool g_isConcaveQuad(const QPolygonF& quad)
{
    if (quad.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        QPolygonF triangle;
        for (int j = 0; j < 4; ++j)
            if (j != i)
                triangle << quad[j];
        if (triangle.containsPoint(quad[i], Qt::OddEvenFill))
            return true;
    }
    return false;
}
