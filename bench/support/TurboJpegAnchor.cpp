/*
 * Times a plain TurboJPEG decode as a yardstick: one decoder handle, created with the object and
 * reused by every call, so its set-up stays out of the measured time.
 */
#include "support/TurboJpegAnchor.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <vector>

#include "Image/JpegScaledDecode.h"

namespace tz::bench
{
CTurboJpegAnchor::CTurboJpegAnchor() : m_hDecoder(tjInitDecompress()) {}

CTurboJpegAnchor::~CTurboJpegAnchor()
{
    if (m_hDecoder)
        tjDestroy(m_hDecoder);
}

double CTurboJpegAnchor::decodeMs(const QString& strPath, const QSize& view)
{
    if (!m_hDecoder)
        return 0;
    // Started before the open, so the disk read, the header parse and the buffer's allocation all
    // count.
    QElapsedTimer timer;
    timer.start();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray baJpeg = file.readAll();
    const auto* pBytes = reinterpret_cast<const unsigned char*>(baJpeg.constData());
    int nWidth = 0, nHeight = 0, nSubsampling = 0, nColourSpace = 0;
    if (tjDecompressHeader3(m_hDecoder, pBytes, (unsigned long)baJpeg.size(), &nWidth, &nHeight, &nSubsampling,
                            &nColourSpace) != 0)
        return 0;
    const QSize scaled = g_jpegScaledSize(QSize(nWidth, nHeight), std::max(view.width(), view.height()));
    // Four bytes per BGRA pixel with no row padding, matching the pitch of width * 4 below: 1500 x
    // 1000 takes 6,000,000 bytes. The size_t cast comes first so the product is not computed in
    // int.
    std::vector<unsigned char> pixels(size_t(scaled.width()) * scaled.height() * 4);
    if (tjDecompress2(m_hDecoder, pBytes, (unsigned long)baJpeg.size(), pixels.data(), scaled.width(),
                      scaled.width() * 4, scaled.height(), TJPF_BGRA, TJFLAG_FASTDCT) != 0)
        return 0;
    // Nothing reads the pixels, so this keeps the compiler from treating them as unused.
    benchmark::DoNotOptimize(pixels.data());
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace tz::bench
