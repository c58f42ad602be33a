#pragma once

// A picture stretched over a larger or smaller whole, one part at a time: each target pixel is sampled
// bilinearly from its absolute place in the whole, so that tiles drawn separately join into exactly the
// pixels of one whole-picture draw (Qt's clipped smooth scaling steps from each clip's own start and
// differs by a level or two between a tile and the whole). Any thread.

#include <QImage>
#include <QRect>
#include <QSize>

// The part (in whole's coordinates) of picture (32-bit) stretched over a picture of size whole, as an
// opaque ARGB32 image of the part's size. Null for a null picture or an empty part.
QImage g_stretchedPart(const QImage& picture, const QSize& whole, const QRect& part);
