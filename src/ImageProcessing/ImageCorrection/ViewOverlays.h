#pragma once

// What the interactive filters draw over the editor's view, shared by them: the preview frame of the
// noise and sharpen filters, the animated handles of the perspective, crop and red-eye filters, and the
// convexity test of a dragged quadrilateral. GUI thread (they paint with the view's painter).

#include <QPixmap>
#include <QPolygonF>
#include <QRectF>

class QPainter;
class QTimer;

// The frame that marks a filter's preview area on the view: white, cosmetic, 3 pixels, drawn by XOR so that
// it inverts what lies under it (the raster engine is needed for that), without antialiasing.
void drawPreviewFrame(QPainter* pPainter, const QRectF& rect);

// One handle centred on each point, at a constant size on the screen (dScale: view pixels per scene unit).
// The handle at nHover (none when out of range) uses the hover picture and grows with the phase: at phases
// 0 and nPhases at the hover picture's size, in between scaled down by f = (r - 1)(nPhases - nPhase) /
// nPhases + 1, r the ratio of the two pictures' widths.
void g_drawHandles(QPainter* pPainter, int nPhase, int nPhases, double dScale, const QPixmap& pixNormal,
                   const QPixmap& pixHover, const QPolygonF& points, int nHover);

// One step of the handle timer (every 30 ms): the phase moves by the direction; shrinking to 0 stops the timer
// and leaves no animated handle (nNone), growing to nPhases stops it too. Answers the area to repaint, the
// hover picture's square centred on ptHandle (where the animated handle was before the step) while the timer
// runs for a handle; an empty rectangle (everything) otherwise.
QRectF g_stepHandleAnimation(QTimer& timer, int& nPhase, int nDir, int nPhases, int& nAnimHandle, int nNone,
                             const QPointF& ptHandle, const QSizeF& sizeHover);

// Some vertex lies inside the triangle of the other three (odd-even rule), tested in order.
bool g_isConcaveQuad(const QPolygonF& quad);
