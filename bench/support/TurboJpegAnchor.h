#pragma once

// The anchor of the picture benchmarks that show a file at a view's size: TurboJPEG itself decoding the
// file, read from disk, at the decoder's scale that fits the view (the work a pre-load has to hide).

#include <QSize>
#include <QString>

namespace tz::bench
{
class CTurboJpegAnchor
{
public:
    CTurboJpegAnchor();
    ~CTurboJpegAnchor();
    CTurboJpegAnchor(const CTurboJpegAnchor&) = delete;
    CTurboJpegAnchor& operator=(const CTurboJpegAnchor&) = delete;

    // Milliseconds from the file's read to its pixels at the scale for the view; 0 when it cannot be decoded.
    double decodeMs(const QString& strPath, const QSize& view);

private:
    void* m_hDecoder = nullptr;
};
} // namespace tz::bench
