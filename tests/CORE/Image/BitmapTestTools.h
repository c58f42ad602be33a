#pragma once

// What the bitmap tests share: the quadrant colours, switching the log on, and the corner check.

#include <QColor>

#include <gtest/gtest.h>

#include "Image/CFIBitmap.h"
#include "support/PictureFixtures.h"

namespace bitmap_test
{
inline const QColor g_red(255, 0, 0);
inline const QColor g_green(0, 255, 0);
inline const QColor g_blue(0, 0, 255);
inline const QColor g_white(255, 255, 255);

// Assertions reach the debug stream only while logging is on.
struct CLoggingOn
{
    CLoggingOn() : m_bOld(g_bLogging) { g_bLogging = true; }
    ~CLoggingOn() { g_bLogging = m_bOld; }
    bool m_bOld;
};

inline QColor at(CFIBitmap& bitmap, int x, int y)
{
    return tz::test::pixelOf(bitmap.bits(), bitmap.pitch(), x, y);
}

// The four corners of the shown (top-down) picture, two pixels in from the edges.
inline void expectCorners(CFIBitmap& bitmap, const QColor& tl, const QColor& tr, const QColor& bl, const QColor& br,
                          int nTolerance = 24)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    EXPECT_TRUE(tz::test::nearColour(at(bitmap, 2, 2), tl, nTolerance)) << at(bitmap, 2, 2).name().toStdString();
    EXPECT_TRUE(tz::test::nearColour(at(bitmap, w - 3, 2), tr, nTolerance));
    EXPECT_TRUE(tz::test::nearColour(at(bitmap, 2, h - 3), bl, nTolerance));
    EXPECT_TRUE(tz::test::nearColour(at(bitmap, w - 3, h - 3), br, nTolerance));
}
} // namespace bitmap_test
