#include "CColorSurface.h"

#include <QPainter>

CColorSurface::CColorSurface(QWidget* parent) : QFrame(parent) {}

CColorSurface::~CColorSurface() = default;

void CColorSurface::paintEvent(QPaintEvent*)
{
    // Plain fills: the tint lies over the dark base, and what is behind the strip shows through both.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 166));
    painter.fillRect(rect(), m_color);
}
