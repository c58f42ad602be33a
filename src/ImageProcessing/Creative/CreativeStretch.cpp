/*
 * Resamples one part of a picture as if the whole had been stretched first and cut afterwards. The
 * sampling of columns and of rows is tabulated once per call, then each target pixel blends four
 * source pixels, first across and then down. The blending is in integers, with weights out of 256.
 */
#include "Creative/CreativeStretch.h"

#include <algorithm>
#include <vector>

namespace
{
// One axis of the stretch: for each target position its two source positions and the second's weight
// (0..256), computed from the absolute position alone so that every tile samples like the whole picture.
struct SAxis
{
    std::vector<int> vecFirst;
    std::vector<int> vecSecond;
    std::vector<int> vecWeight;
};

SAxis stretchAxis(int nSource, int nTarget, int nFrom, int nCount)
{
    SAxis axis;
    axis.vecFirst.resize(size_t(nCount));
    axis.vecSecond.resize(size_t(nCount));
    axis.vecWeight.resize(size_t(nCount));
    const double fScale = double(nSource) / nTarget;
    for (int i = 0; i < nCount; ++i)
    {
        // Pixel centres are matched, hence the two halves. Stretching 2 pixels to 4 gives u =
        // -0.25, 0.25, 0.75, 1.25, clamped to 0, 0.25, 0.75, 1, so the weights are 0, 64, 192, 0.
        // The clamp repeats the border pixel and keeps both indexes inside the source.
        const double u = std::clamp((nFrom + i + 0.5) * fScale - 0.5, 0.0, double(nSource - 1));
        const int n0 = int(u);
        axis.vecFirst[size_t(i)] = n0;
        axis.vecSecond[size_t(i)] = std::min(n0 + 1, nSource - 1);
        // Rounding can give 256 itself, which mix takes as the second pixel alone.
        axis.vecWeight[size_t(i)] = int((u - n0) * 256 + 0.5);
    }
    return axis;
}

} // namespace

QImage g_stretchedPart(const QImage& picture, const QSize& whole, const QRect& part)
{
    if (picture.isNull() || part.isEmpty() || whole.isEmpty())
        return QImage();
    const QImage overlay = picture.depth() == 32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    QImage result(part.size(), QImage::Format_ARGB32);
    const SAxis xs = stretchAxis(overlay.width(), whole.width(), part.left(), part.width());
    const SAxis ys = stretchAxis(overlay.height(), whole.height(), part.top(), part.height());
    const auto mix = [](quint32 a, quint32 b, int w)
    {
        // Two channels share one word: the weights add up to 256, so each sum is at most 255 x 256
        // = 65280 and cannot carry into its neighbour.
        const quint32 rb = ((a & 0xFF00FF) * quint32(256 - w) + (b & 0xFF00FF) * quint32(w)) >> 8;
        const quint32 g = (((a >> 8) & 0xFF00FF) * quint32(256 - w) + ((b >> 8) & 0xFF00FF) * quint32(w)) >> 8;
        return (rb & 0xFF00FF) | ((g & 0xFF00FF) << 8);
    };
    for (int y = 0; y < part.height(); ++y)
    {
        const auto* pTop = reinterpret_cast<const quint32*>(overlay.constScanLine(ys.vecFirst[size_t(y)]));
        const auto* pBottom = reinterpret_cast<const quint32*>(overlay.constScanLine(ys.vecSecond[size_t(y)]));
        const int wy = ys.vecWeight[size_t(y)];
        auto* pOut = reinterpret_cast<quint32*>(result.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
        {
            const int x0 = xs.vecFirst[size_t(x)], x1 = xs.vecSecond[size_t(x)], wx = xs.vecWeight[size_t(x)];
            const quint32 top = mix(pTop[x0], pTop[x1], wx);
            const quint32 bottom = mix(pBottom[x0], pBottom[x1], wx);
            pOut[x] = 0xFF000000u | (mix(top, bottom, wy) & 0xFFFFFF);
        }
    }
    return result;
}

