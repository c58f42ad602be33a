#pragma once

// What the two watermark filters share: choosing the file, loading it with the size question, the 3 x 3
// grid over the picture (cells 0-8 row by row; the last pixel columns or rows of a size not divisible by 3
// belong to no cell), centring in a cell, and the grid's painting. GUI thread.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "Creative/CreativeFilter.h"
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
